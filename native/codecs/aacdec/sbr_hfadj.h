// SBR HF adjustment: per envelope the regenerated high band is measured, brought to the
// transmitted energies with limited, boosted and time-smoothed gains, and given its noise floor
// and sinusoids, in place in the channel's QMF work matrix. It also chooses the block exponents
// with which the high band leaves the frame (SbrScaleInfo highExp / prevHighExp).
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

// Per-band arrays of one channel's adjustment. Pair arrays and sineStart are indexed by QMF band
// minus kx, aliasDegree by QMF band, aliasAllowed by QMF band minus kx.
struct SbrAdjustWork {
    SbrMantExp refEnergy[48];  // E_orig
    SbrMantExp estEnergy[48];  // E_curr
    SbrMantExp gain[48];       // G, then its amplitude
    SbrMantExp sineLevel[48];  // S_M, then its amplitude
    SbrMantExp noiseLevel[48]; // Q_M, then its amplitude (m: a 16-bit value at exponent e - 4)
    int16_t aliasDegree[64];   // Q15, written by the low-power HF generation
    int16_t aliasAllowed[64];
    int16_t sineStart[48]; // first envelope in which the band carries a sinusoid; 5 = never
};

// Gain and noise smoothing across envelopes and frames. The two history arrays live in the
// decoder's shared work area (kSbrSmoothHistoryBytes per channel); SbrInitSmoothState points the
// state at them.
struct SbrSmoothState {
    SbrMantExp* gainHistory; // 48 pairs
    int16_t* noiseHistory;   // 48 values at noiseHistExp
    int16_t noiseHistExp;
    int16_t sinePhase;        // 0..3
    int16_t historyReset;     // 1: the histories are invalid and are filled before use
    int16_t noiseIndex;       // 0..511
    int16_t prevTransient;    // 0 when this frame's envelope 0 follows a transient at the border
    uint32_t prevSineBits[3]; // last frame's sinusoid flags, highest band first, 16 per word
};

constexpr int kSbrSmoothHistoryBytes = 48 * int(sizeof(SbrMantExp)) + 48 * int(sizeof(int16_t));

// Creation: points the state at a channel's histories (48 pairs, 48 values), marks them
// invalid, prevTransient = -1, everything else cleared.
void SbrInitSmoothState(SbrSmoothState* state, SbrMantExp* gainHistory, int16_t* noiseHistory);
// Band-table rebuild: histories invalid, noise exponent and noise index cleared.
void SbrResetSmoothState(SbrSmoothState* state);

// Adjusts the regenerated band kx..k2-1 (kx = frameData->frameKx) of the 38-slot work matrix
// (32-bit words, 64 real or 64 interleaved complex values per slot) for one frame with SBR
// data. On entry scale->highExp is the exponent of the generated band; on return highExp and
// prevHighExp hold the exponents the high band leaves the frame with.
void SbrAdjustHf(SbrScaleInfo* scale, SbrSmoothState* smooth, const SbrHeader* header, const SbrFreqTables* tables,
                 const SbrChannelData* frameData, const SbrPrevFrame* prev, int32_t* matrix, SbrAdjustWork* work,
                 int32_t lowPower);

// What one slot's application needs: per band from kx, the gain amplitude pairs (smoothed or
// current), the 16-bit noise amplitudes at exp - 4 (null: no noise, a transient envelope) and
// the sine amplitude pairs with their start envelopes.
struct SbrSlotGains {
    const SbrMantExp* gain;
    const int16_t* noise;
    const SbrMantExp* sine;
    const int16_t* sineStart;
    int32_t envelope; // j: a band has a sinusoid when j >= its sineStart
    int32_t kx, count;
    int32_t exp;                // output exponent of the slot
    int32_t genExp;             // 15 - highExp of the generated band
    int32_t phase;              // sinusoid phase 0..3
    const uint32_t* noiseTable; // kSbrNoiseQ11 at the slot's noise index
    int32_t lowExp;             // block exponent of the slot's low band (low-power leakage into kx - 1)
};
// One complex slot (64 interleaved pairs) or one real slot (64 values) of the band kx..kx+count-1;
// on the real path also the leakage of sinusoids into bands kx - 1 and kx + count.
void SbrApplySlotComplex(int32_t* slot, const SbrSlotGains& gains);
void SbrApplySlotReal(int32_t* slot, const SbrSlotGains& gains);

// Normalisation shift of the OR of all magnitudes in bands firstBand..endBand-1 of slots
// firstSlot..endSlot-1 (OR seeded with 1, so at most 30).
int32_t SbrRegionHeadroom(const int32_t* matrix, int32_t firstBand, int32_t endBand, int32_t firstSlot, int32_t endSlot,
                          int32_t real);
// Multiplies the region by 2^shift (shift clipped to -31..31); left shifts saturate when asked.
void SbrScaleRegion(int32_t* matrix, int32_t firstBand, int32_t endBand, int32_t firstSlot, int32_t endSlot,
                    int32_t shift, int32_t saturate, int32_t real);

// Brings count 16-bit mantissas from *exp to newExp: right by at most 15, or left saturating.
void SbrRescaleArray(int16_t* values, int16_t* exp, int32_t newExp, int32_t count);
// The gain ceiling of a limiter band: (sumRef / sumCurr) times the maximum of the
// bs_limiter_gains setting, capped at (0x3000, 34).
SbrMantExp SbrLimiterGainMax(SbrMantExp sumRef, SbrMantExp sumCurr, int32_t limiterGains);
// Boost of one limiter band first..end-1 (relative to kx): G, S_M and Q_M multiplied by
// sumRef / sum(E_curr G + S_M + Q_M'), at most 2.51189. Returns the boost applied.
SbrMantExp SbrBoostBand(SbrAdjustWork* work, int32_t first, int32_t end, SbrMantExp sumRef, int32_t transient);
// Low-power aliasing reduction over the n bands from kx: runs of up to four bands that alias
// into their upper neighbour have their gains pulled towards the run's mean by the degree of
// aliasing, keeping the run's energy.
void SbrReduceAliasing(SbrAdjustWork* work, int32_t kx, int32_t n);
// Square roots of the count gains, sine and noise levels; noise amplitudes become 16-bit values
// at outExp - 4.
void SbrGainsToAmplitudes(SbrAdjustWork* work, int32_t outExp, int32_t count);
// Fills the histories from the current gains and noise amplitudes (at noiseExp).
void SbrInitHistory(SbrSmoothState* state, const SbrAdjustWork* work, int32_t noiseExp, int32_t count);

// The noise table: Q11 (re << 16 | im) words; entry i is the standard table's entry
// (i + 1) mod 512, valid for i = -1 .. 558.
extern const uint32_t* const kSbrNoiseQ11;

} // namespace aacdec
