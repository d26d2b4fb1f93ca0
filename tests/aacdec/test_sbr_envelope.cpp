// SBR envelope and noise-floor decoding: delta decoding, concealment, time compensation,
// packing and coupled pairs.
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

TEST(SbrEnvelope, DeltaDecodingVectors) {
    SbrFreqTables t = Tables(4, 2, {20, 22, 24, 26, 28}, 1);
    SbrChannelData ch{};
    ch.numEnv = 1;
    ch.freqRes[0] = 1;
    ch.frameAmpRes = 1;
    ch.numNoiseEnv = 2;
    ch.dfEnv[0] = 0;
    const int16_t env[4] = {10, 1, -2, 3};
    std::memcpy(ch.envData[0], env, sizeof(env));
    ch.noiseData[0][0] = -3;  // below the range: becomes 0
    ch.dfNoise[1] = 1;
    ch.noiseData[1][0] = 40;  // against the first noise envelope, above the range: becomes 35
    SbrPrevFrame prev;
    SbrResetPrevFrame(&prev);
    SbrDecodedFrame out{};
    ASSERT_EQ(1, SbrDecodeValues(&t, &ch, &prev, &out));
    SbrDecodeNoise(&t, &ch, &prev, &out);
    EXPECT_EQ(std::vector<int>({10, 11, 9, 12}), std::vector<int>(out.envValues[0], out.envValues[0] + 4));
    EXPECT_EQ(std::vector<int>({10, 11, 9, 12}), std::vector<int>(prev.env, prev.env + 4));
    EXPECT_EQ(0, out.noiseValues[0][0]);
    EXPECT_EQ(35, out.noiseValues[1][0]);
    EXPECT_EQ(35, prev.noise[0]);

    // nHigh 5, nLow 3: a low-resolution envelope coded in time reads the history at the first
    // high band of each low band and fills every high band it covers.
    SbrFreqTables t5 = Tables(5, 3, {20, 21, 22, 23, 24, 25}, 1);
    SbrChannelData low{};
    low.numEnv = 1;
    low.freqRes[0] = 0;
    low.numNoiseEnv = 1;
    low.dfEnv[0] = 1;
    low.envData[0][0] = low.envData[0][1] = low.envData[0][2] = 1;
    low.dfNoise[0] = 1;
    const int16_t history[5] = {5, 6, 7, 8, 9};
    std::memcpy(prev.env, history, sizeof(history));
    ASSERT_EQ(1, SbrDecodeValues(&t5, &low, &prev, &out));
    EXPECT_EQ(std::vector<int>({6, 7, 9}), std::vector<int>(out.envValues[0], out.envValues[0] + 3));
    EXPECT_EQ(std::vector<int>({6, 7, 7, 9, 9}), std::vector<int>(prev.env, prev.env + 5));

    // Negative values become 0; a value above 35 (3 dB steps) makes the frame out of range.
    SbrResetPrevFrame(&prev);
    ch.envData[0][1] = -20;
    ASSERT_EQ(1, SbrDecodeValues(&t, &ch, &prev, &out));
    EXPECT_EQ(0, out.envValues[0][1]);
    ch.envData[0][1] = 30;
    EXPECT_EQ(0, SbrDecodeValues(&t, &ch, &prev, &out));
}

// The paths of one channel's envelope decoding: joining, time compensation after a lost
// frame, a time-coded frame that does not join, and repeated concealment.
TEST(SbrEnvelope, ConcealmentAndTimeCompensation) {
    SbrFreqTables t = Tables(4, 2, {20, 22, 24, 26, 28}, 1);
    auto frame = [](int t0, int t1, int df, std::vector<int> values) {
        SbrChannelData ch{};
        ch.numEnv = 1;
        ch.tE[0] = int16_t(t0);
        ch.tE[1] = int16_t(t1);
        ch.freqRes[0] = 1;
        ch.frameAmpRes = 1;
        ch.transientEnv = -1;
        ch.numNoiseEnv = 1;
        ch.tQ[0] = int16_t(t0);
        ch.tQ[1] = int16_t(t1);
        ch.dfEnv[0] = int16_t(df);
        ch.dfNoise[0] = 1;
        for (size_t i = 0; i < values.size(); ++i) {
            ch.envData[0][i] = int16_t(values[i]);
        }
        return ch;
    };
    SbrHeader h;
    SbrInitHeader(&h, 44100);
    SbrPrevFrame prev;
    SbrDecodedFrame out{};

    // After a reset (end border 16) a frame starting at 0 joins without compensation.
    SbrResetPrevFrame(&prev);
    SbrChannelData a = frame(0, 16, 0, {10, 0, 0, 0});
    SbrDecodeEnvelope(&h, &t, &a, &prev, nullptr, &out);
    EXPECT_EQ(0, h.frameError);
    EXPECT_EQ(10, out.envValues[0][3]);

    // After a lost frame: t_E = {2, 16} against end border 16 gives x = -789, offset -1, and
    // t_E[0] moves to 0.
    SbrResetPrevFrame(&prev);
    h.prevFrameError = 1;
    SbrChannelData b = frame(2, 16, 0, {10, 0, 0, 0});
    SbrDecodeEnvelope(&h, &t, &b, &prev, nullptr, &out);
    EXPECT_EQ(-789, SbrLog2Ratio(16, 14));
    EXPECT_EQ(0, b.tE[0]);
    EXPECT_EQ(std::vector<int>({9, 8, 7, 6}), std::vector<int>(out.envValues[0], out.envValues[0] + 4));

    // A time-coded first envelope that does not join: concealed.
    h.prevFrameError = 0;
    h.frameError = 0;
    SbrResetPrevFrame(&prev);
    SbrChannelData c = frame(2, 16, 1, {0, 0, 0, 0});
    SbrDecodeEnvelope(&h, &t, &c, &prev, nullptr, &out);
    EXPECT_EQ(1, h.frameError);
    EXPECT_EQ(1, c.concealed);

    // Repeated concealment of a level channel whose history is 0 alternates between 1 and 0.
    SbrResetPrevFrame(&prev);
    prev.ampRes = 1;
    h.frameError = 1;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        SbrChannelData d{};
        SbrDecodeEnvelope(&h, &t, &d, &prev, nullptr, &out);
        seen.push_back(out.envValues[0][0]);
        prev.endBorder = 16;
    }
    EXPECT_EQ(std::vector<int>({1, 0, 1, 0}), seen);
}

// Energies 2^(6 + a v) and noise levels 2^(6 - v) as pairs: powers of two carry mantissa
// 0x4000, the odd half steps of the 1.5 dB resolution 0x5A80 (sqrt(2) / 2).
TEST(SbrEnvelope, DequantisedPairs) {
    SbrFreqTables t = Tables(2, 1, {32, 34, 37}, 1);
    struct Case {
        int ampRes, value, mantissa, exponent;
    };
    const Case cases[] = {{1, 0, 0x4000, 7}, {1, 5, 0x4000, 12}, {0, 0, 0x4000, 7},
                          {0, 1, 0x5A80, 7}, {0, 3, 0x5A80, 8}, {0, 70, 0x4000, 42}};
    for (const Case& c : cases) {
        SbrChannelData ch{};
        ch.numEnv = 1;
        ch.freqRes[0] = 1;
        ch.numNoiseEnv = 1;
        ch.frameAmpRes = c.ampRes;
        SbrDecodedFrame f{};
        f.envValues[0][0] = int16_t(c.value);
        f.noiseValues[0][0] = 9;
        SbrDequantise(&ch, &f, &t);
        EXPECT_EQ(c.mantissa, f.envEnergy[0][0].m) << c.value;
        EXPECT_EQ(c.exponent, f.envEnergy[0][0].e) << c.value;
        EXPECT_NEAR(std::exp2(6 + (c.ampRes ? 1.0 : 0.5) * c.value), Value(f.envEnergy[0][0]),
                    1e-3 * std::exp2(6 + (c.ampRes ? 1.0 : 0.5) * c.value));
        EXPECT_DOUBLE_EQ(std::exp2(-3.0), Value(f.noiseLevel[0][0]));
    }
}

TEST(SbrEnvelope, CoupledPairSplitsTheLevel) {
    SbrFreqTables t = Tables(2, 1, {32, 34, 37}, 1);
    SbrChannelData l{}, r{};
    l.numEnv = r.numEnv = 1;
    l.freqRes[0] = r.freqRes[0] = 1;
    l.numNoiseEnv = r.numNoiseEnv = 1;
    l.frameAmpRes = r.frameAmpRes = 1;
    l.coupling = 1;
    r.coupling = 2;
    SbrDecodedFrame a{}, b{};
    a.envValues[0][0] = 0;
    b.envValues[0][0] = 12;  // stored (doubled) balance at the pan offset: an even split
    a.noiseValues[0][0] = 0;
    b.noiseValues[0][0] = 12;
    SbrDequantisePair(&l, &a, &r, &b, &t);
    for (SbrMantExp v : {a.envEnergy[0][0], b.envEnergy[0][0], a.noiseLevel[0][0],
                         b.noiseLevel[0][0]}) {
        EXPECT_EQ(0x4000, v.m);  // 64 = 0.5 * 2^7
        EXPECT_EQ(7, v.e);
    }

    // Balance values are coded at half their step: a raw start value of 6 is stored as 12.
    SbrChannelData bal{};
    bal.numEnv = 1;
    bal.freqRes[0] = 1;
    bal.numNoiseEnv = 1;
    bal.coupling = 2;
    bal.envData[0][0] = 6;
    bal.noiseData[0][0] = 6;
    SbrPrevFrame prev;
    SbrResetPrevFrame(&prev);
    SbrDecodedFrame out{};
    ASSERT_EQ(1, SbrDecodeValues(&t, &bal, &prev, &out));
    SbrDecodeNoise(&t, &bal, &prev, &out);
    EXPECT_EQ(12, out.envValues[0][0]);
    EXPECT_EQ(12, out.noiseValues[0][0]);
}

}  // namespace
}  // namespace aacdec
