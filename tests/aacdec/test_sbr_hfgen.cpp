// SBR HF generation: chirp factors, predictors, patches applied to the matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_decoder.h"
#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_hfgen.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"
#include "tests/aacdec/sbr_test_support.h"

namespace aacdec {
namespace {

// ---- HF generation --------------------------------------------------------------------------------

TEST(SbrHfGen, ChirpFactorsAndZeroBands) {
    SbrHeader h = Header(44100, 5, 9, 2, 1);
    SbrFreqTables t{};
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    SbrPatchSet p{};
    ASSERT_EQ(0, SbrBuildPatches(&p, &t, 44100));
    ASSERT_GE(t.nNoise, 2);
    auto ch = std::make_unique<SbrChannelState>();
    std::memset(ch.get(), 0, sizeof(SbrChannelState));
    SbrChannelData data{};
    data.numEnv = 1;
    data.tE[0] = 0;
    data.tE[1] = 16;
    // Mode 1 after mode 0 gives 0.6; smoothed with a previous 0.9 it becomes 0.675. Mode 0
    // after mode 0 gives 0, and 0.25 * 0.05 = 0.0125 is below 0.015625: 0.
    ch->prevInvf[0] = 0;
    ch->prevBw[0] = 0x73333333;  // 0.9 in Q31
    data.invfMode[0] = 1;
    ch->prevInvf[1] = 0;
    ch->prevBw[1] = 0x06666666;  // 0.05
    data.invfMode[1] = 0;
    SbrGenerateHf(ch.get(), &t, &p, &data);
    EXPECT_NEAR(0.675, ch->prevBw[0] / 2147483648.0, 1e-4);
    EXPECT_EQ(0, ch->prevBw[1]);
    // All-zero low bands: zero predictors and an all-zero high band.
    int32_t zero[40][2] = {};
    int16_t a0[2] = {1, 1}, a1[2] = {1, 1};
    SbrComputeLpc(zero, a0, a1);
    EXPECT_EQ(0, a0[0]);
    EXPECT_EQ(0, a1[1]);
    for (int l = 0; l < kSbrHighSlots; ++l) {
        for (int k = 0; k < 64; ++k) {
            ASSERT_EQ(0, ch->xHigh[l][k][0]);
        }
    }
}

// Two complex tones obey an exact second-order recursion with a non-singular covariance: the
// fixed-point predictor (alpha / 4 in Q15 from 14-bit samples) finds it. A single tone is
// singular (det = 0 up to rounding): either some pair on its line of exact predictors comes
// out, or a refused division leaves zero coefficients (a plain copy).
TEST(SbrHfGen, PredictorOnTones) {
    struct Case {
        double amplitude2;  // second tone's amplitude, 0 for one tone
        bool predicted;
    };
    for (const Case& c : {Case{0.5, true}, Case{0.0, false}}) {
        int32_t column[40][2];
        for (int l = 0; l < 40; ++l) {
            double re = std::cos(0.3 * l) + c.amplitude2 * std::cos(-1.1 * l);
            double im = std::sin(0.3 * l) + c.amplitude2 * std::sin(-1.1 * l);
            column[l][0] = int32_t(std::lround(re * 1.2e9));
            column[l][1] = int32_t(std::lround(im * 1.2e9));
        }
        int16_t a0[2], a1[2];
        int32_t ok = SbrComputeLpc(column, a0, a1);
        if (!ok) {
            EXPECT_FALSE(c.predicted);
            EXPECT_EQ(0, a0[0] | a0[1] | a1[0] | a1[1]);
            continue;
        }
        double worst = 0;
        for (int n = 2; n < 40; ++n) {
            double r0 = a0[0] / 8192.0, i0 = a0[1] / 8192.0, r1 = a1[0] / 8192.0, i1 = a1[1] / 8192.0;
            double re = column[n][0] + r0 * column[n - 1][0] - i0 * column[n - 1][1] +
                        r1 * column[n - 2][0] - i1 * column[n - 2][1];
            double im = column[n][1] + r0 * column[n - 1][1] + i0 * column[n - 1][0] +
                        r1 * column[n - 2][1] + i1 * column[n - 2][0];
            worst = std::max(worst, std::hypot(re, im) / 1.2e9);
        }
        EXPECT_LT(worst, 2e-3) << c.amplitude2;
    }
}

}  // namespace
}  // namespace aacdec
