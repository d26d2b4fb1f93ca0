// SBR envelope and noise-floor decoding: the choice between normal decoding, time compensation
// and concealment, delta decoding at both frequency resolutions, the range check, packing into
// SbrPackedValue words and the unmapping of a coupled pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "native/codecs/aacdec/sbr_frame.h"
#include "tests/aacdec/sbr_test_support.h"

namespace aacdec {
namespace {

int Field(int16_t w)
{
    return SbrPackedField(SbrPackedValue(w));
}
int Mant(int16_t w)
{
    return SbrPackedMant(SbrPackedValue(w));
}

// The value a packed word stands for under its bias.
double Packed(int16_t w, int bias)
{
    return Mant(w) / 32768.0 * std::ldexp(1.0, Field(w) - bias);
}

std::vector<int> Fields(const SbrChannelData& ch)
{
    std::vector<int> out;
    for (int i = 0; i < ch.numEnvValues; ++i) {
        out.push_back(Field(ch.envData[i]));
    }
    return out;
}

std::vector<int> History(const SbrPrevFrame& prev, int n)
{
    return std::vector<int>(prev.prevEnv, prev.prevEnv + n);
}

// Four high bands (two low), one noise band.
SbrFreqTables FourBands()
{
    return Tables(4, 2, {20, 22, 24, 26, 28}, 1);
}

// One high-resolution envelope from t0 to 16 with the given deltas, one noise envelope that
// repeats the history.
SbrChannelData Frame(int t0, int df, const std::vector<int>& deltas, int ampRes = 1)
{
    SbrChannelData ch{};
    ch.numEnv = 1;
    ch.tE[0] = int16_t(t0);
    ch.tE[1] = 16;
    ch.freqRes[0] = 1;
    ch.transientEnv = -1;
    ch.numNoiseEnv = 1;
    ch.tQ[0] = int16_t(t0);
    ch.tQ[1] = 16;
    ch.dfEnv[0] = int16_t(df);
    ch.dfNoise[0] = 1;
    ch.frameAmpRes = int16_t(ampRes);
    ch.numEnvValues = int16_t(deltas.size());
    for (size_t i = 0; i < deltas.size(); ++i) {
        ch.envData[i] = int16_t(deltas[i]);
    }
    return ch;
}

SbrHeader Flags(int frameError, int prevFrameError)
{
    SbrHeader h;
    SbrInitHeader(&h, 44100);
    h.frameError = frameError;
    h.prevFrameError = prevFrameError;
    return h;
}

TEST(SbrEnvelope, PackedWords)
{
    struct Case {
        int ampRes, value, field, mant;
    };
    const Case cases[] = {
        {0, 5, 25, 0x5A80}, {0, 4, 25, 0x4000},  {0, 0, 23, 0x4000},
        {1, 0, 23, 0x4000}, {1, 12, 35, 0x4000}, {1, 35, 58, 0x4000},
    };
    for (const Case& c : cases) {
        SbrPackedValue w = SbrPackEnvelope(c.value, c.ampRes);
        EXPECT_EQ(c.field, SbrPackedField(w)) << c.ampRes << " " << c.value;
        EXPECT_EQ(c.mant, SbrPackedMant(w)) << c.ampRes << " " << c.value;
    }
    // Every value of the range stands for 64 * 2^(v / 2) or 64 * 2^v under bias 16.
    for (int ampRes = 0; ampRes <= 1; ++ampRes) {
        for (int v = 0; v <= (ampRes ? 35 : 70); ++v) {
            double expected = 64 * std::exp2(ampRes ? v : v / 2.0);
            EXPECT_NEAR(expected, Packed(int16_t(SbrPackEnvelope(v, ampRes)), 16), 2e-4 * expected);
        }
    }
    // Noise: 0 is field 45 (2^6 under bias 38); every q is 2^(6 - q).
    EXPECT_EQ(45, SbrPackedField(SbrPackNoise(0)));
    EXPECT_EQ(0x4000, SbrPackedMant(SbrPackNoise(0)));
    for (int q = 0; q <= 35; ++q) {
        EXPECT_DOUBLE_EQ(std::exp2(6 - q), Packed(int16_t(SbrPackNoise(q)), 38)) << q;
    }
}

// Which path a frame takes: normal decoding when it joins the history, time compensation
// after a lost frame or when a frequency-coded frame does not join, concealment otherwise.
TEST(SbrEnvelope, PathChoice)
{
    const SbrFreqTables t = FourBands();
    struct Case {
        const char* name;
        int frameError, prevFrameError, prevEnd, t0, df;
        std::vector<int> deltas;
        int wantFrameError, wantPrevFrameError, wantT0;
        std::vector<int> wantFields;
    };
    const Case cases[] = {
        // First frame after a reset: joins without compensation.
        {"joins", 0, 0, 16, 0, 0, {10, 0, 0, 0}, 0, 0, 0, {33, 33, 33, 33}},
        // Does not join, first envelope coded in frequency: compensated (x = -789, o = -1).
        {"compensated", 0, 0, 16, 2, 0, {10, 0, 0, 0}, 0, 1, 0, {32, 31, 30, 29}},
        // After a lost frame: compensated the same way.
        {"after loss", 0, 1, 16, 2, 0, {10, 0, 0, 0}, 0, 1, 0, {32, 31, 30, 29}},
        // Does not join, coded in time: concealed, one step up from a zero history.
        {"concealed", 0, 0, 16, 2, 1, {0, 0, 0, 0}, 1, 0, 0, {24, 24, 24, 24}},
        // The history ended at slot 18: the concealed envelope starts at 2.
        {"lost", 1, 0, 18, 0, 0, {10, 0, 0, 0}, 1, 0, 2, {24, 24, 24, 24}},
        // A compensated frame whose envelope starts where the history ended: offset 0.
        {"late start", 0, 1, 18, 2, 0, {10, 0, 0, 0}, 0, 1, 2, {33, 33, 33, 33}},
    };
    for (const Case& c : cases) {
        SbrHeader h = Flags(c.frameError, c.prevFrameError);
        SbrPrevFrame prev;
        SbrResetPrevFrame(&prev, c.prevEnd);
        prev.prevAmpRes = 1;
        SbrChannelData ch = Frame(c.t0, c.df, c.deltas);
        SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
        EXPECT_EQ(c.wantFrameError, h.frameError) << c.name;
        EXPECT_EQ(c.wantPrevFrameError, h.prevFrameError) << c.name;
        EXPECT_EQ(c.wantT0, ch.tE[0]) << c.name;
        EXPECT_EQ(c.wantT0, ch.tQ[0]) << c.name;
        EXPECT_EQ(c.wantFields, Fields(ch)) << c.name;
    }
    EXPECT_EQ(-789, SbrLog2Ratio(16, 14));
}

TEST(SbrEnvelope, DeltaDecodingAndHistory)
{
    SbrHeader h = Flags(0, 0);
    const SbrFreqTables t = FourBands();
    SbrPrevFrame prev;
    SbrResetPrevFrame(&prev, 16);

    // Coded in frequency: 10, 11, 9, 12, left in the history.
    SbrChannelData ch = Frame(0, 0, {10, 1, -2, 3});
    SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
    EXPECT_EQ(std::vector<int>({33, 34, 32, 35}), Fields(ch));
    EXPECT_EQ(std::vector<int>({10, 11, 9, 12}), History(prev, 4));

    // Then coded in time against that history.
    ch = Frame(0, 1, {1, -1, 0, 2});
    SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
    EXPECT_EQ(std::vector<int>({34, 33, 32, 37}), Fields(ch));
    EXPECT_EQ(0, h.frameError);

    // nHigh 5, nLow 3: low band 0 is high band 0, low band j >= 1 reads high band 2j - 1 and
    // fills 2j - 1 and 2j.
    const SbrFreqTables t5 = Tables(5, 3, {20, 21, 22, 23, 24, 25}, 1);
    const int16_t history[5] = {5, 6, 7, 8, 9};
    std::copy(history, history + 5, prev.prevEnv);
    SbrChannelData low = Frame(0, 1, {1, 1, 1});
    low.freqRes[0] = 0;
    SbrDecodeEnvelope(&h, &t5, &low, &prev, nullptr);
    EXPECT_EQ(std::vector<int>({29, 30, 32}), Fields(low));
    EXPECT_EQ(std::vector<int>({6, 7, 7, 9, 9}), History(prev, 5));

    // nHigh 4, nLow 2: low band j is high bands 2j and 2j + 1; a high-resolution envelope in
    // the same frame then reads the filled history.
    SbrResetPrevFrame(&prev, 16);
    SbrChannelData two{};
    two.numEnv = 2;
    two.tE[1] = 8;
    two.tE[2] = 16;
    two.freqRes[0] = 0;
    two.freqRes[1] = 1;
    two.numNoiseEnv = 2;
    two.tQ[1] = 8;
    two.tQ[2] = 16;
    two.dfEnv[0] = 0;
    two.dfEnv[1] = 1;
    two.frameAmpRes = 1;
    two.numEnvValues = 6;
    const int16_t deltas[6] = {4, 2, 1, 0, 0, 1};
    std::copy(deltas, deltas + 6, two.envData);
    SbrDecodeEnvelope(&h, &t, &two, &prev, nullptr);
    EXPECT_EQ(std::vector<int>({27, 29, 28, 27, 29, 30}), Fields(two));
    EXPECT_EQ(std::vector<int>({5, 4, 6, 7}), History(prev, 4));
}

TEST(SbrEnvelope, RangeCheck)
{
    const SbrFreqTables t = FourBands();
    // Negative values become 0, and so does the history.
    SbrHeader h = Flags(0, 0);
    SbrPrevFrame prev;
    SbrResetPrevFrame(&prev, 16);
    SbrChannelData ch = Frame(0, 0, {10, -20, 1, 1});
    SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
    EXPECT_EQ(0, h.frameError);
    EXPECT_EQ(std::vector<int>({33, 23, 23, 23}), Fields(ch));
    EXPECT_EQ(std::vector<int>({10, 0, 0, 0}), History(prev, 4));

    // Above 35 (3 dB steps): the frame is concealed from the history as it was before.
    prev.prevAmpRes = 1;
    ch = Frame(0, 1, {0, 36, 0, 0});
    SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
    EXPECT_EQ(1, h.frameError);
    EXPECT_EQ(std::vector<int>({32, 24, 24, 24}), Fields(ch));
    EXPECT_EQ(std::vector<int>({9, 1, 1, 1}), History(prev, 4));

    // 70 is the limit at 1.5 dB steps.
    h = Flags(0, 0);
    SbrResetPrevFrame(&prev, 16);
    ch = Frame(0, 0, {70, 0, 0, 0}, 0);
    SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
    EXPECT_EQ(0, h.frameError);
    ch = Frame(0, 1, {1, 0, 0, 0}, 0);
    SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
    EXPECT_EQ(1, h.frameError);
}

// Repeated concealment steps the history towards silence (level) or the centre (balance),
// one step per frame, and then alternates around it.
TEST(SbrEnvelope, ConcealmentSteps)
{
    const SbrFreqTables t = FourBands();
    struct Case {
        int coupling, ampRes, start;
        std::vector<int> values; // band 0 of four concealed frames
    };
    const Case cases[] = {
        {0, 1, 0, {1, 0, 1, 0}},      {0, 1, 3, {2, 1, 0, 1}},      {0, 0, 0, {2, 0, 2, 0}},
        {2, 1, 12, {13, 12, 13, 12}}, {2, 1, 10, {11, 12, 13, 12}}, {2, 0, 30, {28, 26, 24, 26}},
    };
    for (const Case& c : cases) {
        SbrHeader h = Flags(1, 0);
        SbrPrevFrame prev;
        SbrResetPrevFrame(&prev, 17);
        prev.prevAmpRes = int16_t(c.ampRes);
        prev.prevCoupling = c.coupling;
        prev.prevKx = 32;
        prev.prevInvfMode[0] = 3;
        prev.prevNoise[0] = 7;
        std::fill(prev.prevEnv, prev.prevEnv + 4, int16_t(c.start));
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i) {
            SbrChannelData ch = Frame(0, 0, {5, 5, 5, 5, 5});
            ch.numEnv = 3;
            ch.addHarmonic[2] = int32_t(0x80000000u);
            SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
            SbrDecodeNoise(&h, &t, &ch, &prev);
            seen.push_back(prev.prevEnv[0]);
            // The replacement frame: one high-resolution envelope from the history's end.
            EXPECT_EQ(1, ch.numEnv);
            EXPECT_EQ(1, ch.tE[0]);
            EXPECT_EQ(16, ch.tE[1]);
            EXPECT_EQ(1, ch.tQ[0]);
            EXPECT_EQ(16, ch.tQ[1]);
            EXPECT_EQ(1, ch.numNoiseEnv);
            EXPECT_EQ(-1, ch.transientEnv);
            EXPECT_EQ(4, ch.numEnvValues);
            EXPECT_EQ(c.ampRes, ch.frameAmpRes);
            EXPECT_EQ(c.coupling, ch.coupling);
            EXPECT_EQ(32, ch.frameKx);
            EXPECT_EQ(3, ch.invfMode[0]);
            EXPECT_EQ(0, ch.addHarmonic[2]);
            EXPECT_EQ(std::vector<int>(4, SbrPackedField(SbrPackEnvelope(seen.back(), c.ampRes))), Fields(ch));
            // The noise floor repeats (a balance channel's stays unpacked).
            EXPECT_EQ(7, prev.prevNoise[0]);
            EXPECT_EQ(c.coupling == 2 ? 7 : int16_t(SbrPackNoise(7)), ch.noiseData[0]);
        }
        EXPECT_EQ(c.values, seen) << c.coupling << " " << c.ampRes << " " << c.start;
    }
}

// Time compensation rebuilds the history when the channel's role in a coupled pair changed.
TEST(SbrEnvelope, CouplingChangeRebuildsHistory)
{
    const SbrFreqTables t = FourBands();
    struct Case {
        int prevCoupling, coupling;
        int want; // history band 0 for own 8, other 4
    };
    const Case cases[] = {{2, 0, 4}, {2, 1, 4}, {0, 2, 12}, {1, 2, 12}, {0, 1, 6}, {1, 0, 8}};
    for (const Case& c : cases) {
        SbrHeader h = Flags(0, 1);
        SbrPrevFrame prev, other;
        SbrResetPrevFrame(&prev, 16);
        SbrResetPrevFrame(&other, 16);
        prev.prevCoupling = c.prevCoupling;
        std::fill(prev.prevEnv, prev.prevEnv + 4, int16_t(8));
        std::fill(other.prevEnv, other.prevEnv + 4, int16_t(4));
        SbrChannelData ch = Frame(0, 1, {0, 0, 0, 0});
        ch.coupling = c.coupling;
        SbrDecodeEnvelope(&h, &t, &ch, &prev, &other);
        EXPECT_EQ(std::vector<int>(4, c.want), History(prev, 4)) << c.prevCoupling << c.coupling;
    }
    // Without a coupling change the history stays, and a balance channel gets no offset.
    SbrHeader h = Flags(0, 1);
    SbrPrevFrame prev;
    SbrResetPrevFrame(&prev, 16);
    prev.prevCoupling = 2;
    SbrChannelData ch = Frame(2, 0, {12, 0, 0, 0});
    ch.coupling = 2;
    SbrDecodeEnvelope(&h, &t, &ch, &prev, nullptr);
    EXPECT_EQ(std::vector<int>(4, 35), Fields(ch));
}

TEST(SbrEnvelope, NoiseFloor)
{
    SbrHeader h = Flags(0, 0);
    const SbrFreqTables t = Tables(4, 2, {20, 22, 24, 26, 28}, 2);
    SbrPrevFrame prev;
    SbrResetPrevFrame(&prev, 16);
    prev.prevNoise[0] = 4;
    prev.prevNoise[1] = 9;
    SbrChannelData ch{};
    ch.numNoiseEnv = 2;
    // First envelope in frequency: -3, then -3 + 5; second in time against the first.
    ch.dfNoise[0] = 0;
    ch.dfNoise[1] = 1;
    const int16_t q[4] = {-3, 5, 40, 1};
    std::copy(q, q + 4, ch.noiseData);
    SbrDecodeNoise(&h, &t, &ch, &prev);
    const int want[4] = {0, 2, 35, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(int16_t(SbrPackNoise(want[i])), ch.noiseData[i]) << i;
    }
    EXPECT_EQ(35, prev.prevNoise[0]);
    EXPECT_EQ(3, prev.prevNoise[1]);

    // In time against the history; a balance channel keeps plain values.
    ch.numNoiseEnv = 1;
    ch.dfNoise[0] = 1;
    ch.coupling = 2;
    ch.noiseData[0] = -10;
    ch.noiseData[1] = 2;
    SbrDecodeNoise(&h, &t, &ch, &prev);
    EXPECT_EQ(25, ch.noiseData[0]);
    EXPECT_EQ(5, ch.noiseData[1]);
}

TEST(SbrEnvelope, CouplingUnmapping)
{
    const SbrFreqTables t = FourBands();
    SbrHeader h = Flags(0, 0);
    // Level value 0 (field 23) and stored balance 12 (field 35): both channels are worth 64.
    SbrChannelData level = Frame(0, 0, {0});
    SbrChannelData balance = Frame(0, 0, {0});
    level.envData[0] = int16_t(SbrPack(0x4000, 23));
    balance.envData[0] = int16_t(SbrPack(0x4000, 35));
    // Noise: level word field 45 (q = 0), plain balance value 12.
    level.noiseData[0] = int16_t(SbrPack(0x4000, 45));
    balance.noiseData[0] = 12;
    SbrUnmapCoupling(&h, &t, &level, &balance);
    EXPECT_EQ(0x4000, Mant(balance.envData[0]));
    EXPECT_EQ(23, Field(balance.envData[0]));
    EXPECT_EQ(0x2000, Mant(level.envData[0]));
    EXPECT_EQ(24, Field(level.envData[0]));
    for (int16_t w : {level.noiseData[0], balance.noiseData[0]}) {
        EXPECT_EQ(0x4000, Mant(w));
        EXPECT_EQ(45, Field(w));
    }

    // Against real arithmetic: the two channels split twice the level energy in the ratio
    // 2^(b - 12) of the stored balance value b (level : balance channel).
    const double tol = 1.5e-2;
    for (int ampRes = 0; ampRes <= 1; ++ampRes) {
        for (int v = 0; v <= (ampRes ? 35 : 70); v += 5) {
            for (int b = 0; b <= (ampRes ? 35 : 70); b += 2) {
                level.envData[0] = int16_t(SbrPackEnvelope(v, ampRes));
                balance.envData[0] = int16_t(SbrPackEnvelope(b, ampRes));
                double total = 2 * Packed(level.envData[0], 16);
                double ratio = Packed(balance.envData[0], 34);
                SbrUnmapCoupling(&h, &t, &level, &balance);
                EXPECT_NEAR(total * ratio / (1 + ratio), Packed(level.envData[0], 16), tol * total);
                EXPECT_NEAR(total / (1 + ratio), Packed(balance.envData[0], 16), tol * total);
            }
        }
    }
    // The same for the noise floors over their whole range. A quiet floor panned far to one
    // side falls below the smallest packed level on the balance channel: it stays tiny
    // instead of wrapping round to a loud one.
    for (int q = 0; q <= 35; ++q) {
        for (int b = 0; b <= 35; ++b) {
            level.noiseData[0] = int16_t(SbrPackNoise(q));
            balance.noiseData[0] = int16_t(b);
            double noise = 2 * Packed(level.noiseData[0], 38);
            double ratio = std::exp2(b - 12);
            SbrUnmapCoupling(&h, &t, &level, &balance);
            EXPECT_NEAR(noise * ratio / (1 + ratio), Packed(level.noiseData[0], 38), tol * noise) << q << " " << b;
            EXPECT_NEAR(noise / (1 + ratio), Packed(balance.noiseData[0], 38), tol * noise) << q << " " << b;
        }
    }
    struct Far {
        int b;
        int levelField, balanceField;
    };
    for (const Far& f : {Far{35, 11, 0}, Far{0, 0, 11}}) {
        level.noiseData[0] = int16_t(SbrPackNoise(35));
        balance.noiseData[0] = int16_t(f.b);
        SbrUnmapCoupling(&h, &t, &level, &balance);
        EXPECT_EQ(f.levelField, Field(level.noiseData[0])) << f.b;
        EXPECT_EQ(f.balanceField, Field(balance.noiseData[0])) << f.b;
    }
}

// A whole element: a coupled pair decodes to the channels' own words; a right channel that
// fails conceals the left one too.
TEST(SbrEnvelope, Elements)
{
    const SbrFreqTables t = FourBands();
    SbrHeader h = Flags(0, 0);
    SbrPrevFrame leftPrev, rightPrev;
    SbrResetPrevFrame(&leftPrev, 16);
    SbrResetPrevFrame(&rightPrev, 16);
    SbrChannelData left = Frame(0, 0, {0, 0, 0, 0});
    SbrChannelData right = Frame(0, 0, {12, 0, 0, 0});
    left.coupling = 1;
    right.coupling = 2;
    left.dfNoise[0] = right.dfNoise[0] = 0;
    left.noiseData[0] = 0;
    right.noiseData[0] = 12;
    SbrDecodeEnvelopes(&h, &t, &left, &leftPrev, &right, &rightPrev);
    EXPECT_EQ(0, h.frameError);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(int16_t(SbrPack(0x2000, 24)), left.envData[i]) << i;
        EXPECT_EQ(int16_t(SbrPack(0x4000, 23)), right.envData[i]) << i;
    }
    EXPECT_EQ(int16_t(SbrPack(0x4000, 45)), left.noiseData[0]);
    EXPECT_EQ(int16_t(SbrPack(0x4000, 45)), right.noiseData[0]);
    EXPECT_EQ(std::vector<int>(4, 12), History(rightPrev, 4));

    // Uncoupled pair; the right frame does not join and is coded in time.
    SbrResetPrevFrame(&leftPrev, 16);
    SbrResetPrevFrame(&rightPrev, 16);
    leftPrev.prevAmpRes = rightPrev.prevAmpRes = 1;
    left = Frame(0, 0, {10, 1, -2, 3});
    left.noiseData[0] = 0;
    right = Frame(2, 1, {0, 0, 0, 0});
    SbrDecodeEnvelopes(&h, &t, &left, &leftPrev, &right, &rightPrev);
    EXPECT_EQ(1, h.frameError);
    EXPECT_EQ(std::vector<int>(4, 24), Fields(right));
    // The left envelope is concealed from the history it had just decoded.
    EXPECT_EQ(1, left.dfEnv[0]);
    EXPECT_EQ(std::vector<int>({32, 33, 31, 34}), Fields(left));
    EXPECT_EQ(std::vector<int>({9, 10, 8, 11}), History(leftPrev, 4));

    // A single channel that conceals into a level role has no pair to unmap.
    h = Flags(1, 0);
    leftPrev.prevCoupling = 1;
    left = Frame(0, 0, {10, 0, 0, 0});
    SbrDecodeEnvelopes(&h, &t, &left, &leftPrev, nullptr, nullptr);
    EXPECT_EQ(1, left.coupling);
    EXPECT_EQ(std::vector<int>({31, 32, 30, 33}), Fields(left));
}

} // namespace
} // namespace aacdec
