// Parametric stereo processing: hybrid filters, mixing tables, delay lines.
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

TEST(PsHybrid, ImpulseResponses) {
    const double g8[13] = {0.00746082949812, 0.02270420949825, 0.04546865930473, 0.07266113929591,
                           0.09885108575264, 0.11793710567217, 0.125, 0.11793710567217,
                           0.09885108575264, 0.07266113929591, 0.04546865930473,
                           0.02270420949825, 0.00746082949812};
    const double g2[13] = {0, 0.01899487526049, 0, -0.07293139167538, 0, 0.30596630545168, 0.5,
                           0.30596630545168, 0, -0.07293139167538, 0, 0.01899487526049, 0};
    // Q15 filter taps: within 2^-16 of the input's scale.
    const int32_t scale = 16777216;  // 2^24
    const double tolerance = scale / 32768.0;
    int32_t history[3][12][2] = {};
    int32_t hybrid[10][2];
    for (int t = 0; t < 16; ++t) {
        int32_t qmf[3][2] = {};
        if (t == 0) {
            qmf[0][0] = scale;
            qmf[1][0] = scale;
        }
        PsHybridAnalysis(history, qmf, hybrid);
        double a = t < 13 ? g8[t] * scale : 0;
        double phase = M_PI / 8 * (t - 6);
        EXPECT_NEAR(a * std::cos(phase), hybrid[0][0], tolerance) << t;
        EXPECT_NEAR(a * std::sin(phase), hybrid[0][1], tolerance) << t;
        double q2 = M_PI / 4 * 2.5 * (t - 6), q5 = M_PI / 4 * 5.5 * (t - 6);
        EXPECT_NEAR(a * (std::cos(q2) + std::cos(q5)), hybrid[2][0], 2 * tolerance) << t;
        double b = t < 13 ? g2[t] * scale : 0;
        EXPECT_NEAR(b, hybrid[6][0], tolerance) << t;
        EXPECT_NEAR(((t - 6) & 1 ? -b : b), hybrid[7][0], tolerance) << t;
    }
    // Synthesis adds the hybrid bands of each QMF band back together.
    int32_t parts[10][2];
    for (int k = 0; k < 10; ++k) {
        parts[k][0] = k + 1;
        parts[k][1] = -(k + 1);
    }
    int32_t out[3][2];
    PsHybridSynthesis(parts, out);
    EXPECT_EQ(21, out[0][0]);
    EXPECT_EQ(15, out[1][0]);
    EXPECT_EQ(-19, out[2][1]);
}

// Mixing targets from the IID and ICC tables: the coarse IID end points (-25 dB: scale
// factors 23134 and 1301 in Q14) and the ICC angles alpha = arccos(rho) / 2 in Q14, through
// the quarter-wave sine table (steps of pi / 1024, 50 in Q14). A one-slot envelope reaches its
// target within one step; a 32-slot glide from 1.0 ends within 32 steps' rounding.
TEST(PsProcess, MixingTables) {
    auto ps = std::make_unique<PsState>();
    auto target = [&](int iid, int icc, int g, int length, int out[4]) {
        PsInit(ps.get());
        ps->border[0] = 0;
        ps->border[1] = length;
        std::memset(ps->envIid, iid, sizeof(ps->envIid));
        std::memset(ps->envIcc, icc, sizeof(ps->envIcc));
        PsUpdateMixing(ps.get(), 0, 64);
        for (int j = 0; j < 4; ++j) {
            out[j] = ps->h[g][j] + length * ps->hStep[g][j];
        }
    };
    int h[4];
    target(-7, 0, 12, 1, h);  // IID -25 dB, full coherence
    EXPECT_NEAR(1301, h[0], 2);   // h11 = c2
    EXPECT_NEAR(23134, h[1], 2);  // h12 = c1
    EXPECT_EQ(0, h[2]);
    target(0, 0, 3, 32, h);  // IID 0, ICC 0: h11 and h12 stay at 1.0
    EXPECT_NEAR(16384, h[0], 32);
    EXPECT_NEAR(16384, h[1], 32);
    EXPECT_EQ(0, h[2]);
    EXPECT_EQ(0, h[3]);
    const int angles[8] = {0, 2923, 4680, 7587, 9784, 12868, 18027, 25736};
    for (int c = 0; c < 8; ++c) {
        target(0, c, 12, 1, h);  // IID 0: c1 = c2 = 1, beta = 0
        double alpha = std::atan2(h[2], h[0]);
        EXPECT_NEAR(angles[c], alpha * 16384, 26.0) << c;
    }
}

// A mono slot through PS with IID 0 and ICC 1 comes out at the same level on both sides from
// the very first slot: the mixing starts at unit gain, not at twice the level.
TEST(PsProcess, StartsAtUnitGain) {
    auto ps = std::make_unique<PsState>();
    PsInit(ps.get());
    ps->numEnv = 1;
    ps->border[0] = 0;
    ps->border[1] = 32;
    std::memset(ps->envIid, 0, sizeof(ps->envIid));
    std::memset(ps->envIcc, 0, sizeof(ps->envIcc));
    PsUpdateMixing(ps.get(), 0, 64);
    int32_t slot[64][2], left[64][2];
    for (int k = 0; k < 64; ++k) {
        slot[k][0] = 1000 + k;
        slot[k][1] = -500;
    }
    PsRescale(ps.get(), 1063, 0);
    PsProcessSlot(ps.get(), slot, left, 0);
    // Plain-delay bands: nothing decorrelated in slot 0. The Q14 coefficients glide towards
    // 16383 (cos 0 is 32767 in Q15), one step below 1.0 after the first slot.
    const double unit = std::ldexp(1.0, ps->scale);
    for (int k = 35; k < 64; ++k) {
        EXPECT_NEAR(1000.0 + k, left[k][0] / unit, (1000.0 + k) / 8192) << k;
        EXPECT_NEAR(1000.0 + k, slot[k][0] / unit, (1000.0 + k) / 8192) << k;
    }
}

// The delay lines are 16-bit under the frame's exponent: after loud frames a quiet frame may
// raise the exponent only as far as the stored values allow, never saturating them, and the
// loud tail comes out at its level. Silence stays exactly silent.
TEST(PsProcess, DelayLinesFollowTheFrameExponent) {
    auto ps = std::make_unique<PsState>();
    PsInit(ps.get());
    ps->numEnv = 1;
    ps->border[0] = 0;
    ps->border[1] = 32;
    std::memset(ps->envIid, 0, sizeof(ps->envIid));
    std::memset(ps->envIcc, 3, sizeof(ps->envIcc));  // partly decorrelated
    PsUpdateMixing(ps.get(), 0, 64);
    int32_t slot[64][2], left[64][2];
    PsRescale(ps.get(), 0, 0);
    for (int j = 0; j < 4; ++j) {
        std::memset(slot, 0, sizeof(slot));
        PsProcessSlot(ps.get(), slot, left, 0);
        for (int k = 0; k < 64; ++k) {
            ASSERT_EQ(0, left[k][0]);
            ASSERT_EQ(0, slot[k][1]);
        }
    }
    // Loud frame: samples of 10^6 at exponent 0.
    int32_t bits = (1 << 20) - 1;
    PsRescale(ps.get(), bits, 0);
    for (int j = 0; j < 32; ++j) {
        for (int k = 0; k < 64; ++k) {
            slot[k][0] = int32_t(1e6 * std::cos(0.7 * j + k));
            slot[k][1] = int32_t(1e6 * std::sin(0.7 * j + 2 * k));
        }
        PsProcessSlot(ps.get(), slot, left, 0);
    }
    const int loudScale = ps->scale;
    PsRescale(ps.get(), 1, 0);  // a quiet frame: 20 bits more wanted, the delays allow one or two
    EXPECT_LE(ps->scale, loudScale + 2);
    int peak = 0;
    for (const auto& line : ps->longDelay) {
        for (const auto& v : line) {
            peak = std::max({peak, std::abs(int(v[0])), std::abs(int(v[1]))});
        }
    }
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 4096);
    std::memset(slot, 0, sizeof(slot));
    PsProcessSlot(ps.get(), slot, left, 0);
    double tail = 0;
    for (int k = 23; k < 64; ++k) {
        tail = std::max(tail, std::fabs(left[k][0] / std::ldexp(1.0, ps->scale)));
    }
    EXPECT_GT(tail, 1e5);  // the delayed loud samples, not clipped to the quiet scale
    EXPECT_LT(tail, 3e6);
}

}  // namespace
}  // namespace aacdec
