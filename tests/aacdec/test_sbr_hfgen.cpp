// SBR HF generation: patches, chirp factors, predictors and the regenerated band written into
// the QMF work matrix under its block exponent, on the complex and the real path.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "native/codecs/aacdec/sbr_hfgen.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "tests/aacdec/sbr_test_support.h"

namespace aacdec {
namespace {

using Cplx = std::complex<double>;

SbrFreqTables DerivedTables(int start, int stop)
{
    SbrHeader h = Header(44100, start, stop, 2, 1);
    SbrFreqTables t{};
    EXPECT_EQ(0, SbrDeriveFreqTables(&h, &t));
    return t;
}

int32_t Build(SbrPatchSet* set, const SbrFreqTables& t)
{
    return SbrBuildPatches(set, t.kx, t.master, t.nMaster, t.fNoise, t.nNoise, t.k2, 44100);
}

// A channel's work matrix with its history, patches and generator state. Sample n of a band
// is matrix slot n for n >= 0 and a history entry for n = -2, -1.
struct Channel {
    explicit Channel(bool isComplex, const SbrFreqTables& tables)
        : complex(isComplex),
          t(tables),
          matrix(kSbrMatrixSlots * (isComplex ? kSbrSlotWordsComplex : kSbrSlotWordsReal))
    {
        EXPECT_EQ(0, Build(&patches, t));
        state.patches = &patches;
        state.history = &history;
        scale.lowExp = scale.prevLowExp = 0;
    }
    int32_t Stride() const { return complex ? kSbrSlotWordsComplex : kSbrSlotWordsReal; }
    int32_t* At(int n, int band, int part = 0)
    {
        if (n < 0) {
            return part ? &history.im[n + 2][band] : &history.re[n + 2][band];
        }
        return &matrix[n * Stride() + band * (complex ? 2 : 1) + part];
    }
    void Set(int band, int n, Cplx v)
    {
        *At(n, band) = int32_t(std::lround(v.real()));
        if (complex) {
            *At(n, band, 1) = int32_t(std::lround(v.imag()));
        }
    }
    Cplx Get(int n, int band) { return {double(*At(n, band)), complex ? double(*At(n, band, 1)) : 0.0}; }
    void Run(int tE0, int tEL16, const std::vector<int32_t>& invf, const std::vector<int32_t>& prevInvf)
    {
        if (complex) {
            SbrGenerateHfComplex(&state, &scale, matrix.data(), tE0, tEL16, t.nNoise, t.kx, invf.data(),
                                 prevInvf.data());
        } else {
            SbrGenerateHfReal(&state, &scale, matrix.data(), alias, tE0, tEL16, t.nNoise, t.kx, invf.data(),
                              prevInvf.data());
        }
    }

    bool complex;
    SbrFreqTables t;
    std::vector<int32_t> matrix;
    SbrHfHistory history{};
    SbrPatchSet patches{};
    SbrHfGenState state{};
    SbrScaleInfo scale{};
    int16_t alias[64] = {};
};

// ---- Patches ---------------------------------------------------------------------------------

TEST(SbrHfGen, PatchLayouts)
{
    struct Expected {
        int start, stop;
        std::vector<std::vector<int>> patches; // sourceStart, sourceEnd, targetStart, shift
        int minSource, maxSourceEnd;
    };
    const Expected cases[] = {
        // Default header: master 32, 34, 37; kx 32, k2 37.
        {15, 6, {{26, 31, 32, 6}}, 26, 31},
        // Master 14..20, 22, .., 47; kx 14, k2 = goal 47.
        {5, 9, {{2, 14, 14, 12}, {4, 14, 26, 22}, {2, 13, 36, 34}}, 2, 14},
    };
    for (const Expected& c : cases) {
        SbrFreqTables t = DerivedTables(c.start, c.stop);
        SbrPatchSet p{};
        ASSERT_EQ(0, Build(&p, t)) << c.start;
        ASSERT_EQ(int(c.patches.size()), p.numPatches) << c.start;
        for (int i = 0; i < p.numPatches; ++i) {
            const SbrPatch& got = p.patches[i];
            EXPECT_EQ(c.patches[i], (std::vector<int>{got.sourceStart, got.sourceEnd, got.targetStart, got.shift}))
                << c.start << " patch " << i;
            EXPECT_EQ(got.targetStart, got.targetStartCopy);
            EXPECT_EQ(got.sourceEnd - got.sourceStart, got.numBands);
        }
        EXPECT_EQ(c.minSource, p.minSource);
        EXPECT_EQ(c.maxSourceEnd, p.maxSourceEnd);
        for (int i = 0; i < t.nNoise; ++i) {
            EXPECT_EQ(t.fNoise[i + 1], p.noiseBorders[i]);
        }
    }
}

TEST(SbrHfGen, ShortLastPatchesAndFailures)
{
    struct Case {
        std::vector<int16_t> master; // kx = master[0], k2 = the last border
        int result, numPatches, end; // end: one past the last regenerated band
    };
    const Case cases[] = {
        // 2..7 -> 8..13, 2..7 -> 14..19, then 6 -> 20 (one band): dropped.
        {{8, 10, 12, 14, 16, 18, 20, 21}, 0, 2, 20},
        // 2..7 -> 8..13, 2..7 -> 14..19, then 6..7 -> 20..21 (two bands): dropped.
        {{8, 10, 12, 14, 16, 18, 20, 22}, 0, 2, 20},
        // A single patch of two bands (6..7 -> 8..9) stays.
        {{8, 10}, 0, 1, 10},
        // A lowest master band below 5 cannot feed a patch.
        {{4, 6, 8}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const int nMaster = int(c.master.size()) - 1;
        const int16_t fNoise[] = {c.master[0], c.master[nMaster]};
        SbrPatchSet p{};
        ASSERT_EQ(c.result,
                  SbrBuildPatches(&p, c.master[0], c.master.data(), nMaster, fNoise, 1, c.master[nMaster], 44100))
            << nMaster;
        if (c.result != 0) {
            continue;
        }
        ASSERT_EQ(c.numPatches, p.numPatches) << nMaster;
        const SbrPatch& last = p.patches[p.numPatches - 1];
        EXPECT_EQ(c.end, last.targetStart + last.numBands) << nMaster;
        EXPECT_EQ(c.numPatches == 1 ? 6 : 2, p.minSource) << nMaster;
        EXPECT_EQ(8, p.maxSourceEnd) << nMaster;
    }
}

// ---- Chirp factors and predictors ------------------------------------------------------------

TEST(SbrHfGen, ChirpFactors)
{
    struct Case {
        int mode, prevMode;
        double prevBw, expected;
    };
    const Case cases[] = {
        {1, 0, 0.9, 0.675},          // 0.6 falls: 0.75 * 0.6 + 0.25 * 0.9
        {1, 1, 0.0, 0.90625 * 0.75}, // 0.75 rises from 0
        {2, 2, 0.9, 0.9},            // steady
        {3, 3, 0.98, 0.98},          // steady, below the 0.99609375 limit
        {0, 1, 0.0, 0.90625 * 0.6},  // mode 0 right after mode 1 still gives 0.6
        {0, 0, 0.04, 0.0},           // 0.01 is below 0.015625: no chirp at all
    };
    for (const Case& c : cases) {
        int32_t bw = SbrChirpFactor(c.mode, c.prevMode, int32_t(std::lround(c.prevBw * 2147483648.0)));
        EXPECT_NEAR(c.expected, bw / 2147483648.0, 2e-4) << c.mode << " after " << c.prevMode;
        EXPECT_LE(bw, 0x7F800000);
    }
}

TEST(SbrHfGen, ZeroBandsGetNoPredictor)
{
    int32_t zeroReal[40] = {};
    int16_t a0 = 1, a1 = 1;
    EXPECT_EQ(0, SbrLpcReal(zeroReal, &a0, &a1));
    EXPECT_EQ(0, a0);
    EXPECT_EQ(0, a1);
    int32_t zeroComplex[40][2] = {};
    int16_t c0[2] = {1, 1}, c1[2] = {1, 1};
    SbrLpcComplex(zeroComplex, c0, c1);
    EXPECT_EQ(0, c0[0] | c0[1] | c1[0] | c1[1]);
}

// x(n) = A (z1^n + 0.5 z2^n) obeys x(n) - (z1 + z2) x(n-1) + z1 z2 x(n-2) = 0, so the generated
// band is (x(n) + bw a0 x(n-1) + bw^2 a1 x(n-2)) / 4 with a0 = -(z1 + z2), a1 = z1 z2. A real
// cosine obeys the same with a0 = -2 cos w, a1 = 1. The history must enter as n = -2, -1 or
// the first two generated slots are far off.
TEST(SbrHfGen, PredictableSignalsAreRegenerated)
{
    const double amplitude = 9e8;
    for (bool isComplex : {true, false}) {
        Channel ch(isComplex, DerivedTables(15, 6)); // one patch 26..30 -> 32..36
        const Cplx z1 = std::polar(1.0, 0.3), z2 = std::polar(1.0, -1.1);
        const double w = 0.7;
        auto signal = [&](int n) {
            if (isComplex) {
                return amplitude * (std::pow(z1, n) + 0.5 * std::pow(z2, n));
            }
            return Cplx(amplitude * std::cos(w * n + 0.3), 0.0);
        };
        const Cplx a0 = isComplex ? -(z1 + z2) : Cplx(-2 * std::cos(w));
        const Cplx a1 = isComplex ? z1 * z2 : Cplx(1.0);
        for (int b = 26; b < 31; ++b) {
            for (int n = -2; n < kSbrMatrixSlots; ++n) {
                ch.Set(b, n, signal(n));
            }
        }
        ch.state.prevBw[0] = 0x7D70A3D7;
        ch.Run(0, 0, {3}, {3});
        const double bw = (ch.state.prevBw[0] >> 16) / 32768.0;
        const double bw2 = ((ch.state.prevBw[0] >> 16) * (ch.state.prevBw[0] >> 16) >> 15) / 32768.0;
        EXPECT_EQ(-2, ch.scale.highExp);
        double worst = 0;
        for (int n = 0; n < 32; ++n) {
            Cplx expected = (signal(n) + bw * a0 * signal(n - 1) + bw2 * a1 * signal(n - 2)) / 4.0;
            for (int b = 32; b < 37; ++b) {
                worst = std::max(worst, std::abs(ch.Get(n, b) - expected) / amplitude);
            }
        }
        EXPECT_LT(worst, 2e-3) << (isComplex ? "complex" : "real");
    }
}

// ---- Exponents, copies and clearing ------------------------------------------------------------

// Without a chirp the target is the source shifted right by 2 after alignment to the lower of
// the two low-band exponents: the saved slots 0..5 by prevLowExp - s, the new ones by
// lowExp - s (at most 31). Bands above the patches are cleared inside the frame's range only.
TEST(SbrHfGen, PlainCopiesUnderTheCommonExponent)
{
    struct Case {
        int prevLowExp, lowExp;
    };
    for (bool isComplex : {true, false}) {
        for (const Case& c : {Case{5, 3}, Case{3, 7}, Case{31, 0}}) {
            Channel ch(isComplex, DerivedTables(15, 6));
            ch.scale.prevLowExp = int16_t(c.prevLowExp);
            ch.scale.lowExp = int16_t(c.lowExp);
            for (int n = 0; n < kSbrMatrixSlots; ++n) {
                for (int b = 0; b < 64; ++b) {
                    double v = (b < 32 ? 1.0 : 3.0) * ((n * 31 + b * 17) % 97 - 48) * 1.3e7;
                    ch.Set(b, n, Cplx(v, -v / 3));
                }
            }
            const std::vector<int32_t> before = ch.matrix;
            ch.state.prevBw[0] = 0x51EB851; // 0.04: the chirp becomes 0.01, then 0
            ch.Run(1, 1, {0}, {0});         // slots 2..33
            EXPECT_EQ(0, ch.state.prevBw[0]);
            const int s = std::min(c.prevLowExp, c.lowExp);
            EXPECT_EQ(s - 2, ch.scale.highExp);
            for (int n = 0; n < kSbrMatrixSlots; ++n) {
                const int shift = std::min(n < kSbrSavedSlots ? c.prevLowExp - s : c.lowExp - s, 31);
                const bool inRange = n >= 2 && n < 34;
                for (int part = 0; part < (isComplex ? 2 : 1); ++part) {
                    for (int t = 32; t < 64; ++t) {
                        int32_t src = before[n * ch.Stride() + (t - 6) * (isComplex ? 2 : 1) + part];
                        int32_t old = before[n * ch.Stride() + t * (isComplex ? 2 : 1) + part];
                        int32_t expected = !inRange ? old : t < 37 ? (src >> shift) >> 2 : 0;
                        ASSERT_EQ(expected, *ch.At(n, t, part)) << n << " " << t << " " << part;
                    }
                }
            }
        }
    }
}

// The running noise-band index: with three patches over two or more noise bands, targets in
// the first noise band (mode 0, no chirp) are plain copies, the others are filtered.
TEST(SbrHfGen, ChirpPerNoiseBand)
{
    SbrFreqTables t = DerivedTables(5, 9);
    ASSERT_GE(t.nNoise, 2);
    Channel ch(true, t);
    for (int b = 0; b < t.kx; ++b) {
        for (int n = -2; n < kSbrMatrixSlots; ++n) {
            ch.Set(b, n, 8e8 * (std::polar(1.0, 0.4 * n + b) + 0.5 * std::polar(1.0, -1.3 * n)));
        }
    }
    std::vector<int32_t> invf(t.nNoise, 3), prevInvf(t.nNoise, 3);
    invf[0] = prevInvf[0] = 0;
    for (int i = 1; i < t.nNoise; ++i) {
        ch.state.prevBw[i] = 0x7D70A3D7;
    }
    std::vector<int32_t> low = ch.matrix;
    ch.Run(0, 0, invf, prevInvf);
    for (int p = 0; p < ch.patches.numPatches; ++p) {
        const SbrPatch& patch = ch.patches.patches[p];
        for (int b = patch.sourceStart; b < patch.sourceEnd; ++b) {
            const int target = b + patch.shift;
            const bool plain = target < t.fNoise[1];
            int32_t copy = low[10 * kSbrSlotWordsComplex + 2 * b] >> 2;
            EXPECT_EQ(plain, copy == *ch.At(10, target)) << target;
        }
    }
}

// ---- Degree of aliasing ------------------------------------------------------------------------

// Constant bands have the reflection coefficient -1, alternating ones +1, a cosine at pi/3
// about -0.5 (q = 1 - k^2 about 0.75). Bands 0 and 1 never receive a degree from the rule;
// degrees of source bands are copied to their targets except at each patch's first target.
TEST(SbrHfGen, AliasingDegree)
{
    struct Case {
        const char* name;
        std::vector<int> shape;                   // per band 0..4: 0 zero, 1 constant, 2 alternating, 3 cosine
        std::vector<std::pair<int, int>> degrees; // nonzero (band, degree); 24576 means "about"
    };
    const Case cases[] = {
        {"constant 0..4", {1, 1, 1, 1, 1}, {{2, 0x7FFF}, {4, 0x7FFF}, {16, 0x7FFF}, {38, 0x7FFF}}},
        {"alternating, cosine, constant",
         {0, 0, 2, 3, 1},
         {{3, 24576}, {4, 0x7FFF}, {15, 24576}, {16, 0x7FFF}, {37, 24576}, {38, 0x7FFF}}},
    };
    for (const Case& c : cases) {
        Channel ch(false, DerivedTables(5, 9)); // kx 14; sources 2..13, 4..13, 2..12
        for (int b = 0; b < 5; ++b) {
            for (int n = -2; n < kSbrMatrixSlots; ++n) {
                double v = c.shape[b] == 1   ? 1.0
                           : c.shape[b] == 2 ? (n & 1 ? -1.0 : 1.0)
                           : c.shape[b] == 3 ? std::cos(M_PI / 3 * n)
                                             : 0.0;
                ch.Set(b, n, Cplx(v * 1e9, 0));
            }
        }
        std::fill(std::begin(ch.alias), std::end(ch.alias), int16_t(-1));
        ch.Run(0, 0, std::vector<int32_t>(ch.t.nNoise, 2), std::vector<int32_t>(ch.t.nNoise, 2));
        std::vector<int> expected(64, 0);
        for (auto [band, degree] : c.degrees) {
            expected[band] = degree;
        }
        for (int b = 0; b < 64; ++b) {
            if (expected[b] == 24576) {
                EXPECT_NEAR(24576, ch.alias[b], 1500) << c.name << " band " << b;
            } else {
                EXPECT_EQ(expected[b], ch.alias[b]) << c.name << " band " << b;
            }
        }
    }
}

} // namespace
} // namespace aacdec
