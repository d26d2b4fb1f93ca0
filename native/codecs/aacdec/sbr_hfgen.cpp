// SBR HF generation: patch construction, chirp factors from the inverse-filtering modes, a
// second-order linear predictor per source band and the filtered copies of the low band into
// the high band, in place in the channel's QMF work matrix. Integer throughout: the covariances
// are 16 x 16 sums on the upper 14 bits of the samples, the coefficients Q15 quotients of
// alpha / 4, the chirp factors Q31.
#include "native/codecs/aacdec/sbr_hfgen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace aacdec {

namespace {

// Goal band of the patches per output rate index; 0 where no goal applies.
constexpr int16_t kPatchGoal[12] = {21, 23, 32, 43, 46, 64, 85, 93, 128, 0, 0, 0};

// Samples per band in the predictor's work array: n = -2..37.
constexpr int kWorkSamples = 2 + kSbrMatrixSlots;

// Q31 x Q31: upper 32 bits of the product, doubled with saturation.
inline int32_t MulQ31(int32_t a, int32_t b)
{
    return SbrSat32((int64_t(a) * b >> 32) * 2);
}
inline int32_t AbsSat(int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : std::abs(v);
}
inline int32_t NegSat(int32_t v)
{
    return SbrSat32(-int64_t(v));
}
inline int32_t Shl(int32_t v, int32_t s)
{
    return int32_t(uint32_t(v) << s);
}
// Q15 x 32-bit sample, shifted back by 15. |c| <= 32768 keeps the result within 32 bits.
inline int32_t MulQ15(int32_t x, int32_t c)
{
    return int32_t((int64_t(x) * c) >> 15);
}

// A quotient the predictor may use only when it is below one: otherwise the band's
// coefficients are refused.
inline int32_t Divide(int32_t num, int32_t den, bool* refused)
{
    if (AbsSat(num) >= AbsSat(den)) {
        *refused = true;
        return 0;
    }
    return SbrDivQ15(num, den);
}

int32_t NewChirp(int32_t mode, int32_t prevMode)
{
    switch (mode) {
    case 3: return 0x7D70A3D7;                              // 0.98
    case 2: return 0x73333333;                              // 0.9
    case 1: return prevMode == 0 ? 0x4CCCCCCD : 0x60000000; // 0.6 : 0.75
    default: return prevMode == 1 ? 0x4CCCCCCD : 0;
    }
}

// This frame's chirp factors per noise band; they become the channel's history.
void UpdateChirps(SbrHfGenState* state, int32_t nq, const int32_t* invfMode, const int32_t* prevInvfMode, int32_t* bw)
{
    for (int32_t i = 0; i < nq; ++i) {
        bw[i] = SbrChirpFactor(invfMode[i], prevInvfMode[i], state->prevBw[i]);
    }
    for (int32_t i = 0; i < nq; ++i) {
        state->prevBw[i] = bw[i];
    }
}

// First band above the last patch; everything from there to 63 is cleared.
int32_t PatchedEnd(const SbrPatchSet* set, int32_t kx)
{
    if (set->numPatches < 1) {
        return kx;
    }
    const SbrPatch& last = set->patches[set->numPatches - 1];
    return last.targetStart + last.numBands;
}

// Clears the bands from the end of the last patch up to 63 in slots first..first+count-1
// (perBand words a band).
void ClearAbovePatches(const SbrPatchSet* set, int32_t kx, int32_t* matrix, int32_t stride, int32_t perBand,
                       int32_t first, int32_t count)
{
    const int32_t from = PatchedEnd(set, kx);
    for (int32_t n = first; n < first + count; ++n) {
        std::memset(matrix + n * stride + perBand * from, 0, sizeof(int32_t) * perBand * (64 - from));
    }
}

// Noise band of target band t, advancing a patch's running index.
inline int32_t NoiseBand(const SbrPatchSet* set, int32_t nq, int32_t t, int32_t* index)
{
    int32_t i = *index;
    while (i < nq - 1 && t >= set->noiseBorders[i]) {
        ++i;
    }
    *index = i;
    return i;
}

// The slots a frame generates and the shifts that bring the saved and the new low-band slots
// to the generated band's exponent.
struct GenerationSpan {
    int32_t first;    // first slot written
    int32_t count;    // slots written
    int32_t oldShift; // for the slots saved from the previous frame
    int32_t newShift; // for this frame's slots
};

// Start of either generator: this frame's chirps, the bands above the patches cleared, and the
// generated band's exponent, two bits of headroom under the common low-band exponent.
GenerationSpan BeginGeneration(SbrHfGenState* state, SbrScaleInfo* scale, int32_t* matrix, int32_t stride,
                               int32_t perBand, int32_t tE0, int32_t tEL16, int32_t nq, int32_t kx,
                               const int32_t* invfMode, const int32_t* prevInvfMode, int32_t* bw)
{
    UpdateChirps(state, nq, invfMode, prevInvfMode, bw);
    GenerationSpan span;
    span.first = 2 * tE0;
    span.count = 2 * tEL16 + 32 - span.first;
    ClearAbovePatches(state->patches, kx, matrix, stride, perBand, span.first, span.count);
    const int32_t s = std::min(scale->prevLowExp, scale->lowExp);
    scale->highExp = int16_t(s - 2);
    span.oldShift = std::min(scale->prevLowExp - s, 31);
    span.newShift = scale->lowExp - s;
    return span;
}

// Runs filter(t, bw16) for every patch that copies source band b to a target band t at or above
// kx, with the Q15 chirp of t's noise band. False when a target lies beyond the last QMF band,
// which ends the frame's generation.
template <typename Filter>
bool FilterIntoTargets(const SbrPatchSet* set, int32_t b, int32_t kx, int32_t nq, const int32_t* bw,
                       int32_t* noiseIndex, Filter filter)
{
    for (int32_t p = 0; p < set->numPatches; ++p) {
        const SbrPatch& patch = set->patches[p];
        if (b < patch.sourceStart || b >= patch.sourceEnd) {
            continue;
        }
        int32_t t = b + patch.shift;
        if (t >= 64) {
            return false;
        }
        if (t < kx) {
            continue;
        }
        filter(t, bw[NoiseBand(set, nq, t, &noiseIndex[p])] >> 16);
    }
    return true;
}

} // namespace

// ---- Patches ---------------------------------------------------------------------------------

int32_t SbrBuildPatches(SbrPatchSet* set, int32_t kx, const int16_t* master, int32_t nMaster, const int16_t* fNoise,
                        int32_t nq, int32_t k2, uint32_t outRate)
{
    const int32_t k0 = master[0];
    if (k0 < 5) {
        return 1;
    }
    int32_t r = SbrRateIndex(outRate);
    int32_t g = r >= 0 ? kPatchGoal[r] : 0;
    int32_t d;
    if (k0 >= g) {
        d = k0;
    } else if (master[nMaster] <= g) {
        d = master[nMaster];
    } else {
        int32_t i = 1;
        while (i < nMaster && master[i] < g) {
            ++i;
        }
        d = master[i];
    }
    int32_t goal = std::abs(d - k2) < 4 ? k2 : d;

    int32_t f = kx; // next target band
    int32_t h = kx - k0 + 1;
    int32_t count = 0;
    int32_t rounds = 0;
    while (f < k2) {
        if (count >= 6) {
            return -1;
        }
        SbrPatch* p = &set->patches[count];
        p->targetStart = int16_t(f);
        p->targetStartCopy = int16_t(f);
        int32_t n = goal - f;
        if (n >= k0 - h) {
            // Up to the master border at or below the highest source the low band offers.
            int32_t o = k0 + ((f - h) & ~1);
            int32_t m;
            if (master[0] >= o) {
                m = master[0];
            } else {
                int32_t i = nMaster;
                while (i > 0 && master[i] > o) {
                    --i;
                }
                m = master[i];
            }
            n = m - f;
        }
        if (n > 0) {
            int32_t shift = (f + n - k0 + 1) & ~1;
            p->shift = int16_t(shift);
            p->sourceStart = int16_t(f - shift);
            p->sourceEnd = int16_t(f - shift + n);
            p->numBands = int16_t(n);
            f += n;
            ++count;
        }
        if (std::abs(f - goal) < 3) {
            goal = k2;
        }
        h = 1;
        if (++rounds >= 64) {
            return 1;
        }
    }
    // A last patch of one or two bands is not worth its own predictor run.
    if (count >= 2 && set->patches[count - 1].numBands < 3) {
        --count;
        f = set->patches[count - 1].targetStart + set->patches[count - 1].numBands;
    }
    if (count > 6) {
        return -1;
    }
    set->numPatches = int16_t(count);
    int32_t minSource = f;
    int32_t maxEnd = 0;
    for (int32_t i = 0; i < count; ++i) {
        minSource = std::min<int32_t>(minSource, set->patches[i].sourceStart);
        maxEnd = std::max<int32_t>(maxEnd, set->patches[i].sourceEnd);
    }
    set->minSource = int16_t(minSource);
    set->maxSourceEnd = int16_t(maxEnd);
    for (int32_t i = 0; i < 5; ++i) {
        set->noiseBorders[i] = int16_t(i < nq ? fNoise[i + 1] : 0);
    }
    return 0;
}

void SbrResetHfGen(SbrHfGenState* state)
{
    std::memset(state->prevBw, 0, sizeof(state->prevBw));
}

// ---- Building blocks ---------------------------------------------------------------------------

int32_t SbrChirpFactor(int32_t mode, int32_t prevMode, int32_t prevBw)
{
    int32_t next = NewChirp(mode, prevMode);
    // Falling chirps follow faster (0.75 / 0.25) than rising ones (0.90625 / 0.09375).
    int32_t bw = next < prevBw ? SbrAdd32(SbrMulQ31Q15(next, 0x6000), SbrMulQ31Q15(prevBw, 0x2000))
                               : SbrAdd32(SbrMulQ31Q15(next, 0x7400), SbrMulQ31Q15(prevBw, 0x0C00));
    if (bw < 0x2000000) {
        return 0;
    }
    return std::min(bw, 0x7F800000);
}

void SbrGatherSlots(int32_t* dst, const int32_t* src, int32_t stride, int32_t count, int32_t shift, int32_t complex)
{
    shift = std::min(shift, 31);
    if (complex) {
        for (int32_t n = 0; n < count; ++n, src += stride, dst += 2) {
            dst[0] = src[0] >> shift;
            dst[1] = src[1] >> shift;
        }
    } else {
        for (int32_t n = 0; n < count; ++n, src += stride) {
            dst[n] = src[0] >> shift;
        }
    }
}

int32_t SbrLpcReal(const int32_t* x, int16_t* alpha0, int16_t* alpha1)
{
    // Sums over n = 0..37 (x(n) at index n + 2) of 16 x 16 products of the upper 14 bits.
    int16_t s[kWorkSamples];
    for (int i = 0; i < kWorkSamples; ++i) {
        s[i] = int16_t(x[i] >> 18);
    }
    int32_t r11 = 0, r22 = 0, r01 = 0, r02 = 0, r12 = 0;
    for (int i = 2; i < kWorkSamples; ++i) {
        int32_t a = s[i], b = s[i - 1], c = s[i - 2];
        r11 = SbrAdd32(r11, b * b);
        r22 = SbrAdd32(r22, c * c);
        r01 = SbrAdd32(r01, a * b);
        r02 = SbrAdd32(r02, a * c);
        r12 = SbrAdd32(r12, b * c);
    }
    int32_t bits = SbrMagnitude(r11) | SbrMagnitude(r22) | SbrMagnitude(r01) | SbrMagnitude(r02) | SbrMagnitude(r12);
    int32_t shift = bits < (1 << 7) ? 24 : SbrNorm32(bits);
    r11 = Shl(r11, shift);
    r22 = Shl(r22, shift);
    r01 = Shl(r01, shift);
    r02 = Shl(r02, shift);
    r12 = Shl(r12, shift);

    bool refused = false;
    int32_t a1 = 0, a0 = 0;
    int32_t det = SbrSub32(MulQ31(r11, r22), MulQ31(r12, r12));
    if (det != 0) {
        int32_t num = SbrSub32(MulQ31(r01, r12), MulQ31(r02, r11));
        a1 = Divide(num >> 2, det, &refused);
    }
    if (r11 != 0) {
        a0 = Divide(NegSat(SbrAdd32(r01 >> 2, SbrMulQ31Q15(r12, a1))), r11, &refused);
    }
    if (refused) {
        a0 = a1 = 0;
    }
    *alpha0 = int16_t(a0);
    *alpha1 = int16_t(a1);

    // Reflection coefficient -r01 / r11, limited to +-1.
    if (r11 == 0) {
        return 0;
    }
    if (AbsSat(r01) >= AbsSat(r11)) {
        return r01 > 0 ? -0x8000 : 0x7FFF;
    }
    return SbrDivQ15(NegSat(r01), r11);
}

namespace {

// Sum of a[i] b[i], i < n, for sums known to stay within 32 bits.
inline int32_t Dot(const int16_t* a, const int16_t* b, int n)
{
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += int32_t(a[i]) * b[i];
    }
    return sum;
}

} // namespace

int32_t SbrLpcComplex(const int32_t (*x)[2], int16_t alpha0[2], int16_t alpha1[2])
{
    int16_t s[kWorkSamples][2];
    for (int i = 0; i < kWorkSamples; ++i) {
        s[i][0] = int16_t(x[i][0] >> 18);
        s[i][1] = int16_t(x[i][1] >> 18);
    }
    // r_ij = sum of x(n - i) conj(x(n - j)) over n = 0..37.
    int32_t r11 = 0, r22 = 0;
    int32_t r01[2] = {0, 0}, r02[2] = {0, 0}, r12[2] = {0, 0};
    // Every partial sum of a correlation term is at most half the signal's energy in magnitude
    // (|a b| <= (a^2 + b^2) / 2), so below 2^31 none saturates and each term is a plain dot
    // product of the 16-bit parts, in loops that vectorise.
    int16_t re[kWorkSamples], im[kWorkSamples];
    for (int i = 0; i < kWorkSamples; ++i) {
        re[i] = s[i][0];
        im[i] = s[i][1];
    }
    constexpr int kHalf = kWorkSamples / 2; // each half's squares sum below 2^31
    const int64_t energy = int64_t(Dot(re, re, kHalf)) + Dot(re + kHalf, re + kHalf, kWorkSamples - kHalf) +
                           Dot(im, im, kHalf) + Dot(im + kHalf, im + kHalf, kWorkSamples - kHalf);
    constexpr int n = kWorkSamples - 2;
    if (energy < (int64_t(1) << 31)) {
        r11 = Dot(re + 1, re + 1, n) + Dot(im + 1, im + 1, n);
        r22 = Dot(re, re, n) + Dot(im, im, n);
        r01[0] = Dot(re + 2, re + 1, n) + Dot(im + 2, im + 1, n);
        r01[1] = Dot(im + 2, re + 1, n) - Dot(re + 2, im + 1, n);
        r02[0] = Dot(re + 2, re, n) + Dot(im + 2, im, n);
        r02[1] = Dot(im + 2, re, n) - Dot(re + 2, im, n);
        r12[0] = Dot(re + 1, re, n) + Dot(im + 1, im, n);
        r12[1] = Dot(im + 1, re, n) - Dot(re + 1, im, n);
    }
    for (int i = energy < (int64_t(1) << 31) ? kWorkSamples : 2; i < kWorkSamples; ++i) {
        int32_t ar = s[i][0], ai = s[i][1];
        int32_t br = s[i - 1][0], bi = s[i - 1][1];
        int32_t cr = s[i - 2][0], ci = s[i - 2][1];
        r11 = SbrAdd32(r11, br * br + bi * bi);
        r22 = SbrAdd32(r22, cr * cr + ci * ci);
        r01[0] = SbrAdd32(r01[0], ar * br + ai * bi);
        r01[1] = SbrAdd32(r01[1], ai * br - ar * bi);
        r02[0] = SbrAdd32(r02[0], ar * cr + ai * ci);
        r02[1] = SbrAdd32(r02[1], ai * cr - ar * ci);
        r12[0] = SbrAdd32(r12[0], br * cr + bi * ci);
        r12[1] = SbrAdd32(r12[1], bi * cr - br * ci);
    }
    int32_t bits = SbrMagnitude(r11) | SbrMagnitude(r22);
    for (int c = 0; c < 2; ++c) {
        bits |= SbrMagnitude(r01[c]) | SbrMagnitude(r02[c]) | SbrMagnitude(r12[c]);
    }
    int32_t shift = SbrNorm32(bits);
    r11 = Shl(r11, shift);
    r22 = Shl(r22, shift);
    for (int c = 0; c < 2; ++c) {
        r01[c] = Shl(r01[c], shift);
        r02[c] = Shl(r02[c], shift);
        r12[c] = Shl(r12[c], shift);
    }

    bool refused = false;
    int32_t a1[2] = {0, 0}, a0[2] = {0, 0};
    int32_t det = SbrSub32(MulQ31(r11, r22), SbrAdd32(MulQ31(r12[0], r12[0]), MulQ31(r12[1], r12[1])));
    if (det != 0) {
        // (r01 r12 - r02 r11) / det
        int32_t numRe = SbrSub32(SbrSub32(MulQ31(r01[0], r12[0]), MulQ31(r01[1], r12[1])), MulQ31(r02[0], r11));
        int32_t numIm = SbrSub32(SbrAdd32(MulQ31(r01[0], r12[1]), MulQ31(r01[1], r12[0])), MulQ31(r02[1], r11));
        a1[0] = Divide(numRe >> 2, det, &refused);
        a1[1] = Divide(numIm >> 2, det, &refused);
    }
    if (r11 != 0) {
        // -(r01 + alpha1 conj(r12)) / r11, with alpha1 already quartered
        int32_t tRe = SbrAdd32(SbrMulQ31Q15(r12[0], a1[0]), SbrMulQ31Q15(r12[1], a1[1]));
        int32_t tIm = SbrSub32(SbrMulQ31Q15(r12[0], a1[1]), SbrMulQ31Q15(r12[1], a1[0]));
        a0[0] = Divide(NegSat(SbrAdd32(r01[0] >> 2, tRe)), r11, &refused);
        a0[1] = Divide(NegSat(SbrAdd32(r01[1] >> 2, tIm)), r11, &refused);
    }
    // |alpha|^2 >= 16, that is |alpha / 4|^2 >= 1 in Q30, makes the predictor unusable.
    auto tooLarge = [](const int32_t* a) { return int64_t(a[0]) * a[0] + int64_t(a[1]) * a[1] >= 0x40000000; };
    if (refused || tooLarge(a0) || tooLarge(a1)) {
        a0[0] = a0[1] = a1[0] = a1[1] = 0;
    }
    for (int c = 0; c < 2; ++c) {
        alpha0[c] = int16_t(a0[c]);
        alpha1[c] = int16_t(a1[c]);
    }
    return refused ? 0 : 1;
}

void SbrFilterReal(const int32_t* x, int32_t* y, int32_t stride, int32_t count, int32_t c0, int32_t c1)
{
    if (c0 == 0 && c1 == 0) {
        for (int32_t n = 0; n < count; ++n, y += stride) {
            *y = x[n] >> 2;
        }
        return;
    }
    for (int32_t n = 0; n < count; ++n, y += stride) {
        int32_t v = SbrAdd32(x[n] >> 2, MulQ15(x[n - 1], c0));
        *y = SbrAdd32(v, MulQ15(x[n - 2], c1));
    }
}

void SbrFilterComplex(const int32_t (*x)[2], int32_t* y, int32_t stride, int32_t count, const int32_t c0[2],
                      const int32_t c1[2])
{
    if ((c0[0] | c0[1] | c1[0] | c1[1]) == 0) {
        for (int32_t n = 0; n < count; ++n, y += stride) {
            y[0] = x[n][0] >> 2;
            y[1] = x[n][1] >> 2;
        }
        return;
    }
    for (int32_t n = 0; n < count; ++n, y += stride) {
        const int32_t* x0 = x[n];
        const int32_t* x1 = x[n - 1];
        const int32_t* x2 = x[n - 2];
        int32_t re = SbrAdd32(x0[0] >> 2, MulQ15(x1[0], c0[0]));
        re = SbrSub32(re, MulQ15(x1[1], c0[1]));
        re = SbrAdd32(re, MulQ15(x2[0], c1[0]));
        re = SbrSub32(re, MulQ15(x2[1], c1[1]));
        int32_t im = SbrAdd32(x0[1] >> 2, MulQ15(x1[1], c0[0]));
        im = SbrAdd32(im, MulQ15(x1[0], c0[1]));
        im = SbrAdd32(im, MulQ15(x2[1], c1[0]));
        im = SbrAdd32(im, MulQ15(x2[0], c1[1]));
        y[0] = re;
        y[1] = im;
    }
}

// ---- Generation ------------------------------------------------------------------------------

void SbrGenerateHfComplex(SbrHfGenState* state, SbrScaleInfo* scale, int32_t* matrix, int32_t tE0, int32_t tEL16,
                          int32_t nq, int32_t kx, const int32_t* invfMode, const int32_t* prevInvfMode)
{
    const SbrPatchSet* set = state->patches;
    const int32_t stride = kSbrSlotWordsComplex;
    int32_t bw[6] = {};
    const GenerationSpan span =
        BeginGeneration(state, scale, matrix, stride, 2, tE0, tEL16, nq, kx, invfMode, prevInvfMode, bw);

    int32_t x[kWorkSamples][2];
    int32_t noiseIndex[6] = {};
    const SbrHfHistory* history = state->history;
    for (int32_t b = set->minSource; b < set->maxSourceEnd; ++b) {
        for (int32_t n = 0; n < 2; ++n) {
            x[n][0] = history->re[n][b] >> span.oldShift;
            x[n][1] = history->im[n][b] >> span.oldShift;
        }
        SbrGatherSlots(x[2], matrix + 2 * b, stride, kSbrSavedSlots, span.oldShift, 1);
        SbrGatherSlots(x[2 + kSbrSavedSlots], matrix + kSbrSavedSlots * stride + 2 * b, stride,
                       kSbrMatrixSlots - kSbrSavedSlots, span.newShift, 1);
        int16_t a0[2], a1[2];
        SbrLpcComplex(x, a0, a1);
        auto filter = [&](int32_t t, int32_t bw16) {
            int32_t bw2 = (bw16 * bw16) >> 15;
            int32_t c0[2] = {0, 0}, c1[2] = {0, 0};
            if (bw2 != 0) {
                c0[0] = SbrMulQ15(bw16, a0[0]);
                c0[1] = SbrMulQ15(bw16, a0[1]);
                c1[0] = SbrMulQ15(bw2, a1[0]);
                c1[1] = SbrMulQ15(bw2, a1[1]);
            }
            SbrFilterComplex(x + span.first + 2, matrix + span.first * stride + 2 * t, stride, span.count, c0, c1);
        };
        if (!FilterIntoTargets(set, b, kx, nq, bw, noiseIndex, filter)) {
            return;
        }
    }
}

void SbrGenerateHfReal(SbrHfGenState* state, SbrScaleInfo* scale, int32_t* matrix, int16_t* aliasDegree, int32_t tE0,
                       int32_t tEL16, int32_t nq, int32_t kx, const int32_t* invfMode, const int32_t* prevInvfMode)
{
    const SbrPatchSet* set = state->patches;
    const int32_t stride = kSbrSlotWordsReal;
    std::memset(aliasDegree, 0, 64 * sizeof(int16_t));
    int32_t bw[6] = {};
    const GenerationSpan span =
        BeginGeneration(state, scale, matrix, stride, 1, tE0, tEL16, nq, kx, invfMode, prevInvfMode, bw);

    // Reflection coefficients of every band below kx, for the degree of aliasing.
    int16_t reflection[64] = {};
    int32_t x[kWorkSamples];
    int32_t noiseIndex[6] = {};
    const SbrHfHistory* history = state->history;
    for (int32_t b = std::max(1, set->minSource - 2); b < kx; ++b) {
        x[0] = history->re[0][b] >> span.oldShift;
        x[1] = history->re[1][b] >> span.oldShift;
        SbrGatherSlots(x + 2, matrix + b, stride, kSbrSavedSlots, span.oldShift, 0);
        SbrGatherSlots(x + 2 + kSbrSavedSlots, matrix + kSbrSavedSlots * stride + b, stride,
                       kSbrMatrixSlots - kSbrSavedSlots, span.newShift, 0);
        int16_t a0, a1;
        reflection[b] = int16_t(SbrLpcReal(x, &a0, &a1));
        auto filter = [&](int32_t t, int32_t bw16) {
            int32_t c0 = 0, c1 = 0;
            if (bw16 != 0) {
                int32_t bw2 = (bw16 * bw16) >> 15;
                c0 = SbrMulQ15(bw16, a0);
                c1 = SbrMulQ15(bw2, a1);
            }
            SbrFilterReal(x + span.first + 2, matrix + span.first * stride + t, stride, span.count, c0, c1);
        };
        if (!FilterIntoTargets(set, b, kx, nq, bw, noiseIndex, filter)) {
            return;
        }
    }

    // Neighbouring bands whose reflection coefficients point at each other alias into each
    // other; the adjustment limits their gains.
    for (int32_t b = 2; b < kx; ++b) {
        const int32_t k = reflection[b], k1 = reflection[b - 1], k2 = reflection[b - 2];
        const int32_t q = k1 == -0x8000 ? 0 : 0x7FFF - SbrMulQ15(k1, k1);
        if ((b & 1) == 0 && k < 0) {
            if (k1 < 0) {
                aliasDegree[b] = 0x7FFF;
                if (k2 > 0) {
                    aliasDegree[b - 1] = int16_t(q);
                }
            } else if (k2 > 0) {
                aliasDegree[b] = int16_t(q);
            }
        } else if ((b & 1) == 1 && k > 0) {
            if (k1 > 0) {
                aliasDegree[b] = 0x7FFF;
                if (k2 < 0) {
                    aliasDegree[b - 1] = int16_t(q);
                }
            } else if (k2 < 0) {
                aliasDegree[b] = int16_t(q);
            }
        }
    }
    for (int32_t b = set->minSource; b < set->maxSourceEnd; ++b) {
        for (int32_t p = 0; p < set->numPatches; ++p) {
            const SbrPatch& patch = set->patches[p];
            int32_t t = b + patch.shift;
            if (b < patch.sourceStart || b >= patch.sourceEnd || t >= 64 || t == patch.targetStart) {
                continue;
            }
            aliasDegree[t] = aliasDegree[b];
        }
    }
}

} // namespace aacdec
