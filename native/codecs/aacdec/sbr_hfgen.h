// SBR HF generation: patches of low QMF bands copied upwards, a second-order linear predictor
// per source band (covariance method), chirp factors from the inverse-filtering modes, and on
// the low-power path the degree of aliasing per band for the adjustment.
//
// Both generators work in place on a channel's QMF work matrix (kSbrMatrixSlots slots; slot n
// of the matrix is sample n of every band, n = -2 and -1 come from the history below) and
// write the regenerated band under highExp = min(prevLowExp, lowExp) - 2: two bits of headroom
// over the low band.
#pragma once

#include <cstddef>
#include <cstdint>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

// One patch: source bands sourceStart .. sourceEnd - 1 land on targetStart + (b - sourceStart).
struct SbrPatch {
    int16_t sourceStart;
    int16_t sourceEnd; // one past the last source band
    int16_t targetStart;
    int16_t targetStartCopy; // the same value as targetStart
    int16_t shift;           // target minus source, always even
    int16_t numBands;
};

// The patches of the current band tables; one per decoder, shared by both channels.
struct SbrPatchSet {
    int16_t numSlots; // QMF slots per frame (32), set when the channel is initialised
    int16_t numPatches;
    int16_t minSource;       // lowest source band of any patch
    int16_t maxSourceEnd;    // one past the highest source band of any patch
    int16_t noiseBorders[5]; // upper borders of the noise bands: fNoise[1..NQ]
    int16_t reserved[4];
    SbrPatch patches[6];
};
static_assert(offsetof(SbrPatchSet, patches) == 13 * sizeof(int16_t));

// The samples of the previous frame's last two QMF slots (matrix slots 30 and 31 after its
// generation and adjustment), bands 0..31, which enter the next frame's predictors as the
// samples n = -2 and n = -1. The channel refills them after every frame; they carry the
// exponent prevLowExp of the next frame.
struct SbrHfHistory {
    int32_t re[2][32]; // re[0]: slot -2 (old matrix slot 30), re[1]: slot -1 (old slot 31)
    int32_t im[2][32]; // imaginary parts, same order; unused on the low-power path
};

// One per SBR channel.
struct SbrHfGenState {
    SbrPatchSet* patches;
    int32_t prevBw[6];     // last frame's chirp factor per noise band, Q31
    SbrHfHistory* history; // in the decoder's shared work area
};

// Builds the patches from kx, the master table (nMaster + 1 borders), the noise-band borders
// fNoise[0..nq], k2 and the output rate. 0 on success; 1 when k0 < 5 or 64 rounds do not reach
// k2, -1 when more than six patches are needed. The caller clears the chirp history of every
// channel (SbrResetHfGen) after a rebuild.
int32_t SbrBuildPatches(SbrPatchSet* set, int32_t kx, const int16_t* master, int32_t nMaster, const int16_t* fNoise,
                        int32_t nq, int32_t k2, uint32_t outRate);

// Forgets the chirp factors of the previous frame (after the patches were rebuilt).
void SbrResetHfGen(SbrHfGenState* state);

// Regenerates bands kx .. 63 of matrix slots 2 * tE0 .. 2 * (tEL16 + 16) - 1 from the low band
// (complex slots of 64 interleaved (re, im) pairs) and sets scale->highExp. invfMode and
// prevInvfMode hold nq inverse-filtering modes; prevBw is updated.
void SbrGenerateHfComplex(SbrHfGenState* state, SbrScaleInfo* scale, int32_t* matrix, int32_t tE0, int32_t tEL16,
                          int32_t nq, int32_t kx, const int32_t* invfMode, const int32_t* prevInvfMode);
// The same on real slots of 64 values; also writes the degree of aliasing of every band
// (Q15, 0 where none) into aliasDegree[64].
void SbrGenerateHfReal(SbrHfGenState* state, SbrScaleInfo* scale, int32_t* matrix, int16_t* aliasDegree, int32_t tE0,
                       int32_t tEL16, int32_t nq, int32_t kx, const int32_t* invfMode, const int32_t* prevInvfMode);

// ---- Building blocks (exposed for the tests) --------------------------------------------------

// Chirp factor (Q31) of one noise band from its modes and the previous chirp factor.
int32_t SbrChirpFactor(int32_t mode, int32_t prevMode, int32_t prevBw);

// Copies count samples of one band, taken every stride words from src, to dst (words per
// sample: 1 real, 2 complex), shifted right by shift (limited to 31).
void SbrGatherSlots(int32_t* dst, const int32_t* src, int32_t stride, int32_t count, int32_t shift, int32_t complex);

// Predictor of one band from its 40 samples x[0..39] (n = -2..37): alpha0 and alpha1 as
// alpha / 4 in Q15 (zero when refused). The real form returns the reflection coefficient in
// Q15; the complex form returns 1, or 0 when the coefficients were refused.
int32_t SbrLpcReal(const int32_t* x, int16_t* alpha0, int16_t* alpha1);
int32_t SbrLpcComplex(const int32_t (*x)[2], int16_t alpha0[2], int16_t alpha1[2]);

// y(n) = x(n) / 4 + c0 x(n - 1) + c1 x(n - 2) for n = 0..count-1, with x pointing at x(0)
// (x(-1), x(-2) before it) and y written every stride words. Coefficients Q15; saturating.
void SbrFilterReal(const int32_t* x, int32_t* y, int32_t stride, int32_t count, int32_t c0, int32_t c1);
// The complex form: c0 = (c0[0] + j c0[1]), c1 likewise; x and y are (re, im) pairs.
void SbrFilterComplex(const int32_t (*x)[2], int32_t* y, int32_t stride, int32_t count, const int32_t c0[2],
                      const int32_t c1[2]);

} // namespace aacdec
