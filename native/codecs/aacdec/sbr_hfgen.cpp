// SBR HF generation: chirp factors from the inverse-filtering modes, a second-order linear
// predictor per source band (covariance method) and the patches that copy the filtered low
// band upwards into the high band. Integer throughout: the low band is normalised by one
// shift, the covariances are 16 x 16 sums on 14-bit samples, the coefficients Q15 quotients
// of alpha / 4, the chirp factors Q31.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

namespace {

// Chirp factors in Q31: 0.98, 0.9, 0.75, 0.6.
int32_t NewChirp(int32_t mode, int32_t prevMode) {
    switch (mode) {
    case 3:
        return 0x7D70A3D7;
    case 2:
        return 0x73333333;
    case 1:
        return prevMode == 0 ? 0x4CCCCCCD : 0x60000000;
    default:
        return prevMode == 1 ? 0x4CCCCCCD : 0;
    }
}

// Q31 x Q31: upper 32 bits of the product, doubled with saturation.
inline int32_t MulQ31(int32_t a, int32_t b) { return SbrSat32((int64_t(a) * b >> 32) * 2); }

}  // namespace

int32_t SbrComputeLpc(const int32_t (*x)[2], int16_t alpha0[2], int16_t alpha1[2]) {
    // Samples reduced to their upper 14 bits; sums of 16 x 16 products over n = 0..37 with
    // x(n) at index n + 2, accumulated with saturation.
    int16_t s[40][2];
    for (int n = 0; n < 40; ++n) {
        s[n][0] = int16_t(x[n][0] >> 18);
        s[n][1] = int16_t(x[n][1] >> 18);
    }
    // phi(i, j) = sum of x(n - i) conj(x(n - j)).
    auto phi = [&](int i, int j, int32_t* re, int32_t* im) {
        int32_t r = 0, m = 0;
        for (int n = 2; n < 40; ++n) {
            const int16_t* a = s[n - i];
            const int16_t* b = s[n - j];
            r = SbrAdd32(r, int32_t(a[0]) * b[0] + int32_t(a[1]) * b[1]);
            m = SbrAdd32(m, int32_t(a[1]) * b[0] - int32_t(a[0]) * b[1]);
        }
        *re = r;
        *im = m;
    };
    int32_t r01[2], r02[2], r12[2], r11, r22, unused;
    phi(0, 1, &r01[0], &r01[1]);
    phi(0, 2, &r02[0], &r02[1]);
    phi(1, 2, &r12[0], &r12[1]);
    phi(1, 1, &r11, &unused);
    phi(2, 2, &r22, &unused);
    // One common shift brings the largest term to the full 32-bit range.
    int32_t bits = SbrMagnitude(r11) | SbrMagnitude(r22);
    for (int c = 0; c < 2; ++c) {
        bits |= SbrMagnitude(r01[c]) | SbrMagnitude(r02[c]) | SbrMagnitude(r12[c]);
    }
    int32_t shift = SbrNorm32(bits);
    r11 <<= shift;
    r22 <<= shift;
    for (int c = 0; c < 2; ++c) {
        r01[c] <<= shift;
        r02[c] <<= shift;
        r12[c] <<= shift;
    }

    // Coefficients as alpha / 4 in Q15; a refused division zeroes the band.
    bool failed = false;
    auto divide = [&](int32_t num, int32_t den) {
        int32_t absNum = num == INT32_MIN ? INT32_MAX : std::abs(num);
        int32_t absDen = den == INT32_MIN ? INT32_MAX : std::abs(den);
        if (absNum >= absDen) {
            failed = true;
            return 0;
        }
        return SbrDivQ15(num, den);
    };
    int32_t a1[2] = {0, 0}, a0[2] = {0, 0};
    int32_t det = SbrSub32(MulQ31(r11, r22), SbrAdd32(MulQ31(r12[0], r12[0]), MulQ31(r12[1], r12[1])));
    if (det != 0) {
        int32_t numRe = SbrSub32(SbrSub32(MulQ31(r01[0], r12[0]), MulQ31(r01[1], r12[1])),
                                 MulQ31(r02[0], r11));
        int32_t numIm = SbrSub32(SbrAdd32(MulQ31(r01[0], r12[1]), MulQ31(r01[1], r12[0])),
                                 MulQ31(r02[1], r11));
        a1[0] = divide(numRe >> 2, det);
        a1[1] = divide(numIm >> 2, det);
    }
    if (r11 != 0) {
        // alpha1 conj(r12), alpha1 already quartered
        int32_t tRe = SbrAdd32(SbrMulQ31Q15(r12[0], a1[0]), SbrMulQ31Q15(r12[1], a1[1]));
        int32_t tIm = SbrSub32(SbrMulQ31Q15(r12[0], a1[1]), SbrMulQ31Q15(r12[1], a1[0]));
        a0[0] = divide(SbrSat32(-int64_t(SbrAdd32(r01[0] >> 2, tRe))), r11);
        a0[1] = divide(SbrSat32(-int64_t(SbrAdd32(r01[1] >> 2, tIm))), r11);
    }
    // |alpha|^2 >= 16, that is |alpha / 4|^2 >= 1 in Q30, makes the predictor unusable.
    auto tooLarge = [](const int32_t* a) {
        return int64_t(a[0]) * a[0] + int64_t(a[1]) * a[1] >= 0x40000000;
    };
    if (failed || tooLarge(a0) || tooLarge(a1)) {
        a0[0] = a0[1] = a1[0] = a1[1] = 0;
    }
    for (int c = 0; c < 2; ++c) {
        alpha0[c] = int16_t(a0[c]);
        alpha1[c] = int16_t(a1[c]);
    }
    return failed ? 0 : 1;
}

void SbrGenerateHf(SbrChannelState* ch, const SbrFreqTables* t, const SbrPatchSet* patches,
                   const SbrChannelData* data) {
    // Chirp factors per noise band, Q31, smoothed with Q15 weights.
    int32_t bw[5];
    for (int32_t i = 0; i < t->nNoise; ++i) {
        int32_t next = NewChirp(data->invfMode[i], ch->prevInvf[i]);
        int32_t prev = ch->prevBw[i];
        int32_t v = next < prev
                        ? SbrAdd32(SbrMulQ31Q15(next, 0x6000), SbrMulQ31Q15(prev, 0x2000))
                        : SbrAdd32(SbrMulQ31Q15(next, 0x7400), SbrMulQ31Q15(prev, 0x0C00));
        if (v < 0x2000000) {
            v = 0;
        } else if (v > 0x7F800000) {
            v = 0x7F800000;
        }
        bw[i] = v;
    }
    for (int32_t i = 0; i < t->nNoise; ++i) {
        ch->prevBw[i] = bw[i];
        ch->prevInvf[i] = data->invfMode[i];
    }

    int32_t first = 2 * data->tE[0];
    int32_t end = 2 * data->tE[data->numEnv];
    for (int32_t l = 0; l < kSbrHighSlots; ++l) {
        std::memset(ch->xHigh[l], 0, sizeof(ch->xHigh[l]));
    }

    // Block exponent of the low band: a common shift brings its largest value just below
    // 2^31. The generated band keeps two bits of headroom below that.
    int32_t bits = 0;
    for (int32_t l = 0; l < kSbrLowSlots; ++l) {
        for (int32_t k = 0; k < 32; ++k) {
            int32_t re = ch->xLow[l][k][0], im = ch->xLow[l][k][1];
            bits |= SbrMagnitude(re) | SbrMagnitude(im);
        }
    }
    const int32_t shift = SbrNorm32(bits);
    ch->highScale = kQmfLowScale + shift - 2;

    int16_t alpha0[32][2], alpha1[32][2];
    int32_t column[kSbrLowSlots][2];
    int32_t loaded = -1;
    bool computed[32] = {};
    int32_t k = t->kx;
    for (int32_t p = 0; p < patches->numPatches; ++p) {
        const SbrPatch& patch = patches->patches[p];
        for (int32_t j = 0; j < patch.numBands; ++j, ++k) {
            int32_t src = patch.sourceStart + j;
            if (k >= 64 || src < 0 || src >= 32) {
                return;
            }
            if (loaded != src) {
                for (int32_t l = 0; l < kSbrLowSlots; ++l) {
                    column[l][0] = int32_t(uint32_t(ch->xLow[l][src][0]) << shift);
                    column[l][1] = int32_t(uint32_t(ch->xLow[l][src][1]) << shift);
                }
                loaded = src;
            }
            if (!computed[src]) {
                SbrComputeLpc(column, alpha0[src], alpha1[src]);
                computed[src] = true;
            }
            int32_t g = 0;
            while (g + 1 < t->nNoise && k >= t->fNoise[g + 1]) {
                ++g;
            }
            int32_t bw16 = bw[g] >> 16;
            int32_t bw2 = (bw16 * bw16) >> 15;
            int32_t c0r = SbrMulQ15(bw16, alpha0[src][0]), c0i = SbrMulQ15(bw16, alpha0[src][1]);
            int32_t c1r = SbrMulQ15(bw2, alpha1[src][0]), c1i = SbrMulQ15(bw2, alpha1[src][1]);
            if (bw2 == 0) {
                c0r = c0i = c1r = c1i = 0;
            }
            for (int32_t i = first; i < end; ++i) {
                const int32_t* x0 = column[i + 2];
                const int32_t* x1 = column[i + 1];
                const int32_t* x2 = column[i];
                int64_t re = int64_t(x0[0] >> 2) + ((int64_t(x1[0]) * c0r) >> 15) -
                             ((int64_t(x1[1]) * c0i) >> 15) + ((int64_t(x2[0]) * c1r) >> 15) -
                             ((int64_t(x2[1]) * c1i) >> 15);
                int64_t im = int64_t(x0[1] >> 2) + ((int64_t(x1[1]) * c0r) >> 15) +
                             ((int64_t(x1[0]) * c0i) >> 15) + ((int64_t(x2[1]) * c1r) >> 15) +
                             ((int64_t(x2[0]) * c1i) >> 15);
                int32_t* y = ch->xHigh[i + 2][k];
                y[0] = SbrSat32(re);
                y[1] = SbrSat32(im);
            }
        }
    }
}

}  // namespace aacdec
