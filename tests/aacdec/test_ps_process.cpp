// Parametric stereo processing: hybrid filter bank, block operations, the common exponent,
// mixing coefficients and delay lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/platform/mplatform.h"

namespace aacdec {
namespace {

const int kG8[13] = {244, 744, 1490, 2381, 3239, 3865, 4096, 3865, 3239, 2381, 1490, 744, 244};
const int kG2[13] = {0, 622, 0, -2390, 0, 10026, 16384, 10026, 0, -2390, 0, 622, 0};

// A PsState laid out over its own work buffer, released at the end of the test.
struct PsFixture {
    std::unique_ptr<PsState> ps = std::make_unique<PsState>();
    std::vector<uint8_t> work = std::vector<uint8_t>(kPsWorkBufferBytes);
    PsFixture() { EXPECT_EQ(0, PsInit(ps.get(), work.data(), 0)); }
    ~PsFixture() { PsFree(ps.get()); }
    // One envelope over the whole frame with the same IID and ICC index in every band.
    void Envelope(int iid, int icc, int N, int length = 32)
    {
        ps->numEnv = 1;
        ps->border[0] = 0;
        ps->border[1] = length;
        std::memset(ps->envIid, iid, sizeof(ps->envIid));
        std::memset(ps->envIcc, icc, sizeof(ps->envIcc));
        PsUpdateMixing(ps.get(), 0, N);
    }
};

// ---- Hybrid filter bank ---------------------------------------------------------------------

// Impulses of 2^24 in QMF bands 0 and 1 at slot 0: band 0's first output follows the modulated
// 8-band prototype, its third the sum of the q = 2 and q = 5 filters; band 1 splits into the
// 2-band prototype and its mirror. Nothing is left after the 13 taps.
TEST(PsHybrid, ImpulseResponses)
{
    const double scale = 16777216.0;   // 2^24
    const double step = scale / 32768; // one Q15 step of the taps
    PsHybridState state = {};
    for (int t = 0; t < 16; ++t) {
        int32_t qmf[6] = {};
        if (t == 0) {
            qmf[0] = 1 << 24;
            qmf[2] = 1 << 24;
        }
        int32_t y[20];
        PsHybridAnalysis(qmf, y, &state, 0);
        if (t >= 13) {
            for (int i = 0; i < 20; ++i) {
                ASSERT_EQ(0, y[i]) << t << " " << i;
            }
            continue;
        }
        const double g = kG8[t] * step;
        const double phase = M_PI / 8 * (t - 6);
        EXPECT_NEAR(g * std::cos(phase), y[0], step) << t;
        EXPECT_NEAR(g * std::sin(phase), y[1], step) << t;
        const double q2 = M_PI / 4 * 2.5 * (t - 6), q5 = M_PI / 4 * 5.5 * (t - 6);
        EXPECT_NEAR(g * (std::cos(q2) + std::cos(q5)), y[4], 2 * step) << t;
        EXPECT_NEAR(g * (std::sin(q2) + std::sin(q5)), y[5], 2 * step) << t;
        const int32_t low = kG2[t] * 512;
        EXPECT_EQ(low, y[12]) << t;
        EXPECT_EQ(((t - 6) & 1) ? -low : low, y[14]) << t;
        EXPECT_EQ(0, y[13]) << t;
        EXPECT_EQ(0, y[15]) << t;
        if (t == 6) {
            EXPECT_EQ(1 << 21, y[0]);
            EXPECT_EQ(0, y[1]);
            EXPECT_EQ(1 << 23, y[12]);
            EXPECT_EQ(1 << 23, y[14]);
        }
    }
}

TEST(PsHybrid, SynthesisSumsAndSaturates)
{
    int32_t parts[20];
    for (int k = 0; k < 10; ++k) {
        parts[2 * k] = k + 1;
        parts[2 * k + 1] = -(k + 1);
    }
    int32_t out[6];
    PsHybridSynthesis(parts, out);
    EXPECT_EQ(21, out[0]);
    EXPECT_EQ(-21, out[1]);
    EXPECT_EQ(15, out[2]);
    EXPECT_EQ(-19, out[5]);
    for (int32_t& v : parts) {
        v = 0x7FFFFFFF;
    }
    PsHybridSynthesis(parts, out);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(0x7FFFFFFF, out[i]) << i;
    }
}

// With shift s a sample 2^s v behaves like v, and the history holds the shifted values; shifts
// beyond 31 act as 31.
TEST(PsHybrid, ShiftAppliesToInputAndHistory)
{
    struct Case {
        int shift;
        int64_t scaled; // the input for a plain value of 1000
        int32_t stored;
    };
    const Case cases[] = {{0, 1000, 1000}, {4, 16000, 1000}, {20, 1000LL << 20, 1000}, {40, 0x7FFFFFFF, 0}};
    for (const Case& c : cases) {
        PsHybridState plain = {}, shifted = {};
        for (int t = 0; t < 8; ++t) {
            int32_t a[6] = {1000, -1000, 1000, 1000, -1000, 1000};
            int32_t b[6];
            for (int i = 0; i < 6; ++i) {
                b[i] = int32_t(a[i] < 0 ? -c.scaled : c.scaled);
            }
            int32_t ya[20], yb[20];
            PsHybridAnalysis(a, ya, &plain, 0);
            PsHybridAnalysis(b, yb, &shifted, c.shift);
            if (c.stored != 0) {
                for (int i = 0; i < 20; ++i) {
                    ASSERT_EQ(ya[i], yb[i]) << c.shift << " " << t << " " << i;
                }
            }
        }
        EXPECT_EQ(c.stored, shifted.history[0][11][0]) << c.shift;
        EXPECT_EQ(c.stored, shifted.history[2][11][1]) << c.shift;
    }
}

// ---- Block operations and the frame exponent -----------------------------------------------

TEST(PsBlocks, HeadroomAndShifts)
{
    const int16_t zero16[3] = {0, 0, 0};
    const int16_t one16[3] = {0, 1, 0};
    const int16_t big16[2] = {-32768, 5};
    const int16_t mid16[2] = {0x100, -0x80};
    EXPECT_EQ(15, SbrHeadroom16(zero16, 3));
    EXPECT_EQ(14, SbrHeadroom16(one16, 3));
    EXPECT_EQ(0, SbrHeadroom16(big16, 2));
    EXPECT_EQ(6, SbrHeadroom16(mid16, 2));
    const int32_t zero32[2] = {0, 0};
    const int32_t mid32[2] = {0x10000, -3};
    EXPECT_EQ(30, SbrHeadroom32(zero32, 2));
    EXPECT_EQ(14, SbrHeadroom32(mid32, 2));

    struct Case16 {
        int shift;
        int16_t in, out;
    };
    const Case16 cases16[] = {{3, 0x0FFF, 0x7FF8}, {4, 0x0FFF, 32767}, {4, -0x0FFF, -32768},
                              {16, 1, 32767},      {20, -1, -32768},   {16, 0, 0},
                              {-3, -17, -3},       {-20, 0x7FFF, 0},   {-20, -5, -1}};
    for (const Case16& c : cases16) {
        int16_t v = c.in;
        SbrShiftBlock16(&v, 1, c.shift);
        EXPECT_EQ(c.out, v) << c.shift << " " << c.in;
    }
    struct Case32 {
        int shift;
        int32_t in, out;
    };
    const Case32 cases32[] = {{1, 0x3FFFFFFF, 0x7FFFFFFE}, {2, 0x3FFFFFFF, 0x7FFFFFFF},
                              {40, -1, INT32_MIN},         {-1, -3, -2},
                              {-40, INT32_MIN, -1},        {-40, 0x7FFFFFFF, 0}};
    for (const Case32& c : cases32) {
        int32_t v = c.in;
        SbrShiftBlock32(&v, 1, c.shift);
        EXPECT_EQ(c.out, v) << c.shift << " " << c.in;
    }
}

// outExp = min(lowExp, prevLowExp, highExp, delayExp + headroom) - 1; the delay lines and the
// hybrid history move by outExp - delayExp, the detector's powers by twice that.
TEST(PsRescale, FollowsExponentsAndHeadroom)
{
    struct Case {
        int delayExp, low, prevLow, high;
        int16_t stored; // one delay-line word; headroom 6 for 0x100
        int outExp;
    };
    const Case cases[] = {
        {0, 20, 20, 20, 0x100, 5},  // limited by the delay lines: 0x100 -> 0x2000
        {0, 3, 20, 20, 0x100, 2},   // limited by lowExp
        {0, 20, 20, -4, 0x100, -5}, // by highExp: the lines move right
        {0, 20, 1, 20, 0x100, 0},   // m = delayExp + 1: nothing moves
        {10, 30, 30, 30, 0, 24},    // empty lines: headroom 15
    };
    for (const Case& c : cases) {
        PsFixture f;
        PsState* ps = f.ps.get();
        ps->delayExp = int16_t(c.delayExp);
        ps->delayLines[kPsLongDelayOffset + 7] = c.stored;
        ps->allpassQmf[5] = int16_t(c.stored / 2);
        ps->hybrid->history[1][3][0] = c.stored;
        ps->transient[1][4] = 1;
        SbrScaleInfo scale = {};
        scale.lowExp = int16_t(c.low);
        scale.prevLowExp = int16_t(c.prevLow);
        scale.highExp = int16_t(c.high);
        PsRescaleDelays(ps, &scale);
        EXPECT_EQ(c.outExp, scale.outExp) << c.outExp;
        EXPECT_EQ(c.outExp, ps->delayExp);
        const int h = c.outExp - c.delayExp;
        const auto moved = [h](int64_t v, int by) { return by >= 0 ? v << by : v >> -by; };
        EXPECT_EQ(moved(c.stored, h), ps->delayLines[kPsLongDelayOffset + 7]) << c.outExp;
        EXPECT_EQ(moved(c.stored / 2, h), ps->allpassQmf[5]) << c.outExp;
        EXPECT_EQ(moved(c.stored, h), ps->hybrid->history[1][3][0]) << c.outExp;
        EXPECT_EQ(moved(1, 2 * h), ps->transient[1][4]) << c.outExp;
    }
}

// ---- Setup ----------------------------------------------------------------------------------

TEST(PsProcess, InitLayoutAndBlock)
{
    PsFixture f;
    PsState* ps = f.ps.get();
    const uint8_t* begin = f.work.data();
    const uint8_t* end = begin + f.work.size();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(ps->outSlot) & 7);
    EXPECT_GE(reinterpret_cast<const uint8_t*>(ps->outSlot), begin);
    EXPECT_LE(reinterpret_cast<const uint8_t*>(ps->allpassHybrid + kPsAllpassHybridWords), end);
    EXPECT_EQ(ps->block, static_cast<void*>(ps->allpassQmf));
    // A reset keeps the block.
    void* block = ps->block;
    ps->delayLines[3] = 77;
    ASSERT_EQ(0, PsInit(ps, f.work.data() + 4, 1)); // also on a 4-byte-aligned buffer
    EXPECT_EQ(block, ps->block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(ps->outSlot) & 7);
    for (int i = 0; i < kPsDelayWords; ++i) {
        ASSERT_EQ(0, ps->delayLines[i]);
    }
    // No block to be had: -1, nothing held.
    PsState other;
    MMemSetFailHook([](void*, int32_t size) { return size == kPsBlockBytes ? 1 : 0; }, nullptr);
    EXPECT_EQ(-1, PsInit(&other, f.work.data(), 0));
    MMemSetFailHook(nullptr, nullptr);
}

// The mixing starts at unit gain (16384 in Q14), not twice the level: a mono slot through an
// IID 0, ICC 0 envelope comes out at the input level on both sides from the first slot.
TEST(PsProcess, StartsAtUnitGain)
{
    PsFixture f;
    PsState* ps = f.ps.get();
    for (int g = 0; g < kPsGroups; ++g) {
        EXPECT_EQ(16384, ps->h[g][0]);
        EXPECT_EQ(16384, ps->h[g][1]);
        EXPECT_EQ(0, ps->h[g][2]);
        EXPECT_EQ(0, ps->h[g][3]);
    }
    f.Envelope(0, 0, 64);
    SbrScaleInfo scale = {};
    scale.lowExp = scale.prevLowExp = scale.highExp = 1;
    PsRescaleDelays(ps, &scale);
    ASSERT_EQ(0, scale.outExp);
    int32_t slot[128];
    for (int k = 0; k < 64; ++k) {
        slot[2 * k] = 2 * (100000 + 1000 * k);
        slot[2 * k + 1] = -2 * 50000;
    }
    PsProcessSlot(ps, slot, slot, ps->outSlot, &scale, 8, 32);
    // Plain-delay bands: nothing decorrelated yet in the first slot.
    for (int k = 35; k < 64; ++k) {
        EXPECT_NEAR(100000 + 1000 * k, ps->outSlot[2 * k], 100) << k;
        EXPECT_NEAR(100000 + 1000 * k, slot[2 * k], 100) << k;
        EXPECT_NEAR(-50000, slot[2 * k + 1], 50) << k;
    }
}

// IID 0 and ICC 0 (alpha = 0) across the first envelope: h21 and h22 stay 0; from our unit
// start h11 and h12 stay at 1.0 (the target is 16383, cos 0 being 32767 in Q15; the floor of
// the increment moves them one step a slot at most). From the full-scale start 32767 the glide
// lands on the target at the envelope's end.
TEST(PsProcess, FirstEnvelopeGlide)
{
    for (int start : {16384, 32767}) {
        PsFixture f;
        PsState* ps = f.ps.get();
        for (auto& h : ps->h) {
            h[0] = h[1] = int16_t(start);
        }
        f.Envelope(0, 0, 64);
        SbrScaleInfo scale = {};
        PsRescaleDelays(ps, &scale);
        for (int j = 0; j < 32; ++j) {
            int32_t slot[128] = {};
            PsProcessSlot(ps, slot, slot, ps->outSlot, &scale, j, 32);
            for (int g = 0; g < kPsGroups; ++g) {
                ASSERT_EQ(0, ps->h[g][2]);
                ASSERT_EQ(0, ps->h[g][3]);
                ASSERT_LE(ps->h[g][0], start);
            }
        }
        for (int g = 0; g < kPsGroups; ++g) {
            if (start == 32767) {
                EXPECT_EQ(16383, ps->h[g][0]) << g;
                EXPECT_EQ(16383, ps->h[g][1]) << g;
            } else {
                EXPECT_NEAR(16384, ps->h[g][0], 32) << g;
                EXPECT_NEAR(16384, ps->h[g][1], 32) << g;
            }
        }
    }
}

// Mixing targets: the coarse IID end points (-25 dB: 1301 and 23134) and the ICC angles
// through the quarter-wave table; a one-slot envelope reaches its target within one step.
TEST(PsProcess, MixingTargets)
{
    auto target = [](int iid, int icc, int g, int fine, int h[4]) {
        PsFixture f;
        f.ps->iidFine = fine;
        f.Envelope(iid, icc, 64, 1);
        for (int j = 0; j < 4; ++j) {
            h[j] = f.ps->h[g][j] + f.ps->hStep[g][j];
        }
    };
    int h[4];
    target(-7, 0, 12, 0, h); // IID -25 dB, full coherence
    EXPECT_NEAR(1301, h[0], 2);
    EXPECT_NEAR(23134, h[1], 2);
    EXPECT_EQ(0, h[2]);
    EXPECT_EQ(0, h[3]);
    target(15, 0, 3, 1, h); // fine IID +50 dB
    EXPECT_NEAR(23170, h[0], 2);
    EXPECT_NEAR(73, h[1], 2);
    // Every IID step of both grids: h11 = s(-IID), h12 = s(IID), s = sqrt(2 / (1 + 10^(IID/10))).
    const int coarse[15] = {-25, -18, -14, -10, -7, -4, -2, 0, 2, 4, 7, 10, 14, 18, 25};
    const int fine[31] = {-50, -45, -40, -35, -30, -25, -22, -19, -16, -13, -10, -8, -6, -4, -2, 0,
                          2,   4,   6,   8,   10,  13,  16,  19,  22,  25,  30,  35, 40, 45, 50};
    auto s = [](int iid) { return 16384 * std::sqrt(2 / (1 + std::pow(10.0, iid / 10.0))); };
    for (int fineGrid = 0; fineGrid < 2; ++fineGrid) {
        const int middle = fineGrid ? 15 : 7;
        for (int i = -middle; i <= middle; ++i) {
            const int iid = fineGrid ? fine[middle + i] : coarse[middle + i];
            target(i, 0, 14, fineGrid, h);
            EXPECT_NEAR(s(-iid), h[0], 3) << iid;
            EXPECT_NEAR(s(iid), h[1], 3) << iid;
        }
    }
    const int angles[8] = {0, 2923, 4680, 7587, 9784, 12868, 18027, 25736};
    for (int c = 0; c < 8; ++c) {
        target(0, c, 17, 0, h); // IID 0: beta = 0, h21 = sin(alpha), h22 = -sin(alpha)
        EXPECT_NEAR(angles[c], std::atan2(h[2], h[0]) * 16384, 60.0) << c;
        EXPECT_NEAR(-h[2], h[3], 2) << c; // the increments round down
    }
}

TEST(PsProcess, SinCos)
{
    for (int theta = -25736; theta <= 25736; theta += 37) {
        const int32_t cs = PsSinCos(theta);
        const int cosine = int16_t(cs & 0xFFFF), sine = cs >> 16;
        const double angle = theta / 8192.0;
        // The table steps by pi / 1024: within half a step of the exact angle...
        EXPECT_NEAR(32768 * std::cos(angle), cosine, 51) << theta;
        EXPECT_NEAR(32768 * std::sin(angle), sine, 51) << theta;
        // ...and within rounding of the nearest step.
        const double stepped = std::round(angle / (M_PI / 1024)) * (M_PI / 1024);
        EXPECT_NEAR(std::min(32767.0, 32768 * std::cos(stepped)), cosine, 2) << theta;
        EXPECT_NEAR(std::clamp(32768 * std::sin(stepped), -32767.0, 32767.0), sine, 2) << theta;
    }
}

// ---- Delay lines, powers, exponents ---------------------------------------------------------

// Bands between an old and a larger new N hold stale delay contents: they are cleared at the
// next frame's first envelope; a drop in N (or a rise at a later envelope) keeps them.
TEST(PsProcess, BandLimitChanges)
{
    PsFixture f;
    PsState* ps = f.ps.get();
    f.Envelope(0, 3, 64);
    SbrScaleInfo scale = {};
    scale.lowExp = scale.prevLowExp = scale.highExp = 4;
    PsRescaleDelays(ps, &scale);
    for (int j = 0; j < 20; ++j) {
        int32_t slot[128];
        for (int i = 0; i < 128; ++i) {
            slot[i] = int32_t(1e8 * std::sin(0.37 * i + 1.3 * j));
        }
        PsProcessSlot(ps, slot, slot, ps->outSlot, &scale, j, 32);
    }
    auto snapshot = [&] {
        std::vector<int16_t> v(ps->delayLines, ps->delayLines + kPsDelayWords);
        v.insert(v.end(), ps->allpassQmf, ps->allpassQmf + kPsAllpassQmfWords);
        return v;
    };
    const std::vector<int16_t> before = snapshot();
    auto nonZero = [](const int16_t* v, int n) {
        for (int i = 0; i < n; ++i) {
            if (v[i] != 0) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(nonZero(ps->delayLines + kPsShortDelayOffset, 58));
    PsUpdateMixing(ps, 0, 20); // drop
    EXPECT_EQ(before, snapshot());
    PsUpdateMixing(ps, 1, 64); // rise inside a frame: kept
    EXPECT_EQ(before, snapshot());
    PsUpdateMixing(ps, 0, 20);
    PsUpdateMixing(ps, 0, 40); // rise at a first envelope: bands 20..39 cleared
    const std::vector<int16_t> after = snapshot();
    for (int k = 3; k < 23; ++k) {
        const int16_t* frac = ps->delayLines + kPsFracQmfOffset + 4 * (k - 3);
        const int16_t* ap = ps->allpassQmf + kPsAllpassBandWords * (k - 3);
        EXPECT_EQ(k >= 20, !nonZero(frac, 4) && !nonZero(ap, kPsAllpassBandWords)) << k;
    }
    for (int k = 23; k < 35; ++k) {
        EXPECT_FALSE(nonZero(ps->delayLines + kPsLongDelayOffset + 28 * (k - 23), 28)) << k;
    }
    for (int k = 35; k < 64; ++k) {
        EXPECT_EQ(k < 40, !nonZero(ps->delayLines + kPsShortDelayOffset + 2 * (k - 35), 2)) << k;
    }
    EXPECT_EQ(40, ps->psBands);
}

TEST(PsProcess, TransientEnergies)
{
    int32_t hybrid[20] = {}, slot[128] = {}, powers[20];
    PsTransientEnergies(hybrid, slot, 64, powers);
    for (int b = 0; b < 20; ++b) {
        EXPECT_EQ(0, powers[b]) << b;
    }
    hybrid[2 * 4] = 1 << 20;           // hybrid band 4 -> stereo band 1: 16^2 * 2
    hybrid[2 * 5 + 1] = (3 << 19) - 1; // hybrid band 5 -> stereo band 0: rounds to 24
    slot[2 * 5] = 1 << 20;             // QMF band 5 -> stereo band 10
    slot[2 * 10] = 1 << 20;            // stereo band 14, no pre-shift
    slot[2 * 12 + 1] = 1 << 20;        // stereo band 15, >> 1
    slot[2 * 40] = 1 << 20;            // stereo band 19, >> 4
    slot[2 * 62] = 1 << 20;            // above N: left out
    slot[2 * 50] = 0x7FFFFFFF;         // saturates the square
    slot[2 * 50 + 1] = 0x7FFFFFFF;
    PsTransientEnergies(hybrid, slot, 60, powers);
    EXPECT_EQ(512, powers[1]);
    EXPECT_EQ(24 * 24 * 2, powers[0]);
    EXPECT_EQ(512, powers[10]);
    EXPECT_EQ(512, powers[14]);
    EXPECT_EQ(256, powers[15]);
    EXPECT_EQ(32 + (0x7FFFFFFF >> 4), powers[19]);
    EXPECT_EQ(0, powers[18]);
}

// Silence: all powers 0, the detector stays 0 (every gain 32767) and nothing comes out.
TEST(PsProcess, SilenceStaysSilent)
{
    PsFixture f;
    PsState* ps = f.ps.get();
    f.Envelope(2, 5, 64);
    SbrScaleInfo scale = {};
    PsRescaleDelays(ps, &scale);
    for (int j = 0; j < 40; ++j) {
        int32_t slot[128] = {};
        PsProcessSlot(ps, slot, slot, ps->outSlot, &scale, j % 32, 32);
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(0, slot[i]);
            ASSERT_EQ(0, ps->outSlot[i]);
        }
    }
    for (int b = 0; b < 20; ++b) {
        EXPECT_EQ(0, ps->transient[0][b]);
        EXPECT_EQ(0, ps->transient[2][b]);
    }
}

// Each band comes to outExp from its own exponent: prevLowExp in the six saved slots, lowExp
// after them, highExp from kx up; the shift rounds half up. (Unit mixing, first slot: the
// plain-delay bands pass the mono sample through unchanged.)
TEST(PsProcess, CommonExponent)
{
    struct Case {
        int j, band, in, out;
    };
    const Case cases[] = {
        {2, 36, 48 << 2, 48 >> 3}, // j < 6: prevLowExp 10 -> 5
        {2, 36, 48, 2},            // 1.5 rounds up
        {2, 36, -48, -1},          // -1.5 rounds up too
        {7, 36, 48, 12},           // lowExp 7 -> 5
        {7, 36, 50, 13},           // 12.5 -> 13
        {2, 50, 48 << 4, 48 >> 3}, // highExp 12 -> 5
        {7, 50, 100, 1},           // 0.78 -> 1
    };
    for (const Case& c : cases) {
        PsFixture f;
        PsState* ps = f.ps.get();
        ps->psBands = 64; // no envelope: the coefficients stay at unit gain
        SbrScaleInfo scale = {};
        scale.prevLowExp = 10;
        scale.lowExp = 7;
        scale.highExp = 12;
        scale.outExp = 5;
        ps->delayExp = 5;
        int32_t slot[128] = {};
        slot[2 * c.band] = c.in;
        PsProcessSlot(ps, slot, slot, ps->outSlot, &scale, c.j, 40);
        EXPECT_EQ(c.out, ps->outSlot[2 * c.band]) << c.j << " " << c.band << " " << c.in;
        EXPECT_EQ(c.out, slot[2 * c.band]) << c.j << " " << c.band << " " << c.in;
    }
}

// Partly decorrelated mixing of a steady signal over several frames: both outputs keep the
// input's power (the mixing matrix preserves it) and the delay lines stay within 16 bits.
TEST(PsProcess, SteadySignalKeepsItsPower)
{
    PsFixture f;
    PsState* ps = f.ps.get();
    double inPower = 0, outPower = 0;
    for (int frame = 0; frame < 6; ++frame) {
        f.Envelope(0, 2, 64);
        SbrScaleInfo scale = {};
        scale.lowExp = scale.prevLowExp = scale.highExp = 0;
        PsRescaleDelays(ps, &scale);
        const double unit = std::ldexp(1.0, scale.outExp);
        for (int j = 0; j < 32; ++j) {
            int32_t slot[128];
            const int n = frame * 32 + j;
            for (int k = 0; k < 64; ++k) {
                slot[2 * k] = int32_t(2e8 * std::cos(0.9 * n + 0.5 * k * k));
                slot[2 * k + 1] = int32_t(2e8 * std::sin(0.9 * n + 0.5 * k * k));
            }
            if (frame >= 2) {
                for (int k = 40; k < 60; ++k) {
                    inPower += std::pow(2e8, 2);
                }
            }
            PsProcessSlot(ps, slot, slot, ps->outSlot, &scale, j, 32);
            if (frame >= 2) {
                for (int k = 40; k < 60; ++k) {
                    for (int c = 0; c < 2; ++c) {
                        outPower += std::pow(ps->outSlot[2 * k + c] / unit, 2) + std::pow(slot[2 * k + c] / unit, 2);
                    }
                }
            }
        }
    }
    // The two sides together carry twice the mono power (sum of squares of h over 2).
    EXPECT_NEAR(1.0, outPower / (2 * inPower), 0.1);
}

} // namespace
} // namespace aacdec
