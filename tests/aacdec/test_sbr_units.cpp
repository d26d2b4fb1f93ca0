// SBR and parametric stereo units: band tables and patches against worked examples, the
// Huffman trees, grids and envelope decoding, a QMF round trip, PS parsing and mixing, and the
// frame driver's handling of lost data and of a two-channel block with one SCE payload.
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
#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {
namespace {

// MSB-first bit writer for crafted payloads.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int bits = 0;
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits % 8 == 0) {
                bytes.push_back(0);
            }
            bytes.back() |= uint8_t(((value >> i) & 1) << (7 - bits % 8));
            ++bits;
        }
    }
    void PutBits(const char* s) {
        for (; *s; ++s) {
            Put(*s == '1', 1);
        }
    }
};

AACBitReader Reader(const BitWriter& w) {
    AACBitReader r;
    AACBitReaderInit(&r, w.bytes.data(), int32_t(w.bytes.size()));
    return r;
}

std::vector<int> Master(const SbrFreqTables& t) {
    return std::vector<int>(t.master, t.master + t.nMaster + 1);
}

SbrHeader Header(uint32_t rate, int start, int stop, int scale, int alter, int xover = 0) {
    SbrHeader h;
    SbrInitHeader(&h, rate);
    h.startFreq = int16_t(start);
    h.stopFreq = int16_t(stop);
    h.freqScale = int16_t(scale);
    h.alterScale = int16_t(alter);
    h.xoverBand = int16_t(xover);
    return h;
}

// ---- Arithmetic and band tables -------------------------------------------------------------

TEST(SbrTables, LogRatios) {
    EXPECT_EQ(24576, SbrLog2Ratio(1, 64));
    EXPECT_EQ(-4096, SbrLog2Ratio(32, 16));
    EXPECT_EQ(32767, SbrLog2Ratio(0, 5));
    EXPECT_EQ(6492, kSbrLog2Table[3]);
    for (int i = 1; i <= 64; ++i) {
        EXPECT_EQ(std::lround(4096 * std::log2(i)), kSbrLog2Table[i]) << i;
    }
}

double Value(SbrMantExp v) { return v.m / 32768.0 * std::ldexp(1.0, v.e); }

TEST(SbrArithmetic, TablesFollowTheirFormulas) {
    EXPECT_EQ(32640, kSbrRecipTable[0]);
    EXPECT_EQ(16384, kSbrRecipTable[255]);
    EXPECT_EQ(23216, kSbrSqrtTable[0]);
    EXPECT_EQ(32767, kSbrSqrtTable[255]);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(std::lround(32768 / (1 + (k + 1) / 256.0)), kSbrRecipTable[k]) << k;
        EXPECT_EQ(std::min(32767L, std::lround(32768 * std::sqrt((1 + (k + 1) / 256.0) / 2))),
                  kSbrSqrtTable[k])
            << k;
    }
}

TEST(SbrArithmetic, EdgeCases) {
    EXPECT_EQ(0, SbrNorm16(0x4000));
    EXPECT_EQ(14, SbrNorm16(1));
    EXPECT_EQ(15, SbrNorm16(0));
    EXPECT_EQ(0, SbrNorm16(-32768));
    EXPECT_EQ(31, SbrNorm32(0));
    EXPECT_EQ(30, SbrNorm32(1));
    EXPECT_EQ(0, SbrNorm32(INT32_MIN));
    EXPECT_EQ(24576, SbrLog2Int(64));

    SbrMantExp one = SbrDivMantExp(0x4000, 0, 0x4000, 0);
    EXPECT_EQ(0x4000, one.m);
    EXPECT_EQ(1, one.e);
    EXPECT_EQ(0, SbrDivMantExp(0, 3, 0x5000, 0).m);
    SbrMantExp byZero = SbrDivMantExp(0x1000, 0, 0, 0);  // the dividend, normalised
    EXPECT_EQ(0x4000, byZero.m);

    const int16_t roots[][4] = {{0x4000, 1, 16383, 1}, {0, 5, 0, -16}, {-100, 5, 0, -16}};
    for (const auto& c : roots) {
        int16_t m = c[0], e = c[1];
        SbrSqrtMantExp(&m, &e);
        EXPECT_EQ(c[2], m) << c[0];
        EXPECT_EQ(c[3], e) << c[0];
    }

    EXPECT_EQ(0, SbrDivQ15(1, 5));
    EXPECT_EQ(-16384, SbrDivQ15(-16384, 32768));
    EXPECT_EQ(0, SbrDivQ15(7, 7));
    EXPECT_EQ(16384, SbrDivQ15(1000000, 2000001));  // both halved first: the low bits drop

    int32_t sum = SbrAddMantExp(0x7FFF, 0, 0x7FFF, 0);
    EXPECT_EQ(0x7FFF, sum & 0xFFFF);
    EXPECT_EQ(1, sum >> 16);
    sum = SbrAddMantExp(0x4000, 2, 0x4000, 0);  // 2 + 0.5: the smaller operand is aligned
    EXPECT_EQ(0x5000, sum & 0xFFFF);
    EXPECT_EQ(2, sum >> 16);

    EXPECT_EQ(32767, SbrMulQ15(-32768, -32768));
    EXPECT_EQ(INT32_MAX, SbrMulQ31Q15(INT32_MIN, -32768));
    EXPECT_EQ(INT32_MAX, SbrAdd32(INT32_MAX, 1));
    EXPECT_EQ(INT32_MIN, SbrSub32(INT32_MIN, 1));
}

// The table-driven routines against real arithmetic over a sweep of mantissas and exponents:
// about 8 bits of precision is what the energy and gain computations rely on.
TEST(SbrArithmetic, AgreesWithRealArithmetic) {
    for (int32_t a = 0x4000; a < 0x8000; a += 97) {
        for (int32_t b = 0x4000; b < 0x8000; b += 89) {
            for (int e : {-20, -1, 0, 7}) {
                SbrMantExp q = SbrDivMantExp(a, e, b, 3);
                double exact = double(a) / b * std::ldexp(1.0, e - 3);
                ASSERT_NEAR(1.0, Value(q) / exact, 1.0 / 256) << a << " " << b << " " << e;
                ASSERT_GE(std::abs(q.m), 0x4000);
            }
            int32_t sum = SbrAddMantExp(a, 1, b, -2);
            SbrMantExp s{int16_t(sum & 0xFFFF), int16_t(sum >> 16)};
            ASSERT_NEAR(a / 16384.0 + b / 131072.0, Value(s), 1.0 / 8192);
        }
        for (int e : {-31, -6, 0, 1, 12}) {
            int16_t m = int16_t(a), ex = int16_t(e);
            SbrSqrtMantExp(&m, &ex);
            double exact = std::sqrt(a / 32768.0 * std::ldexp(1.0, e));
            ASSERT_NEAR(1.0, Value({m, ex}) / exact, 1.0 / 256) << a << " " << e;
        }
    }
    for (int32_t b : {1000, 99999, 1 << 30}) {
        for (int32_t a = -b + 1; a < b; a += b / 37) {
            // Both operands lose their lowest bit before the 15 steps.
            ASSERT_NEAR(32768.0 * a / b, SbrDivQ15(a, b), 2.0 + 65536.0 / b) << a << "/" << b;
        }
    }
    const int32_t quotients[][2] = {{7, 7}, {100, 7}, {0x7FFFFFFF, 1}, {0x7FFFFFFE, 3},
                                    {6, 7}, {1 << 30, 1 << 29}};
    for (const auto& c : quotients) {
        EXPECT_EQ(std::min(c[0], 0x7FFFFFFE) / c[1], SbrDivInt(c[0], c[1])) << c[0];
    }
}

TEST(SbrTables, WorkedExamples) {
    struct Case {
        uint32_t rate;
        int start, stop, scale, alter;
        std::vector<int> master;
    };
    std::vector<int> linear;
    for (int k = 8; k <= 21; ++k) {
        linear.push_back(k);
    }
    linear.push_back(23);
    const Case cases[] = {
        {44100, 15, 6, 2, 1, {32, 34, 37}},
        {44100, 0, 0, 0, 0, linear},
        {32000, 10, 15, 2, 1, {22, 23, 25, 27, 29, 31, 33, 35, 38, 41, 44, 48, 53, 58, 64}},
        {44100, 5, 9, 2, 1, {14, 15, 16, 17, 18, 19, 20, 22, 24, 26, 28, 30, 33, 36, 39, 43, 47}},
    };
    for (const Case& c : cases) {
        SbrHeader h = Header(c.rate, c.start, c.stop, c.scale, c.alter);
        SbrFreqTables t{};
        ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t)) << c.rate << " " << c.start;
        EXPECT_EQ(c.master, Master(t)) << c.rate << " " << c.start;
    }
    SbrHeader h = Header(44100, 15, 6, 2, 1);
    SbrFreqTables t{};
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    EXPECT_EQ(32, t.kx);
    EXPECT_EQ(37, t.k2);
    EXPECT_EQ(2, t.nHigh);
    EXPECT_EQ(1, t.nLow);
    EXPECT_EQ(32, t.fLow[0]);
    EXPECT_EQ(37, t.fLow[1]);

    SbrHeader bad = Header(44000, 15, 6, 2, 1);
    EXPECT_EQ(-1, SbrDeriveFreqTables(&bad, &t));
}

TEST(SbrTables, Patches) {
    SbrHeader h = Header(44100, 15, 6, 2, 1);
    SbrFreqTables t{};
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    SbrPatchSet p{};
    ASSERT_EQ(0, SbrBuildPatches(&p, &t, 44100));
    ASSERT_EQ(1, p.numPatches);
    EXPECT_EQ(26, p.patches[0].sourceStart);
    EXPECT_EQ(31, p.patches[0].sourceEnd);
    EXPECT_EQ(32, p.patches[0].targetStart);
    EXPECT_EQ(6, p.patches[0].shift);

    h = Header(44100, 5, 9, 2, 1);
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    ASSERT_EQ(0, SbrBuildPatches(&p, &t, 44100));
    ASSERT_EQ(3, p.numPatches);
    const int expect[3][4] = {{2, 14, 14, 12}, {4, 14, 26, 22}, {2, 13, 36, 34}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expect[i][0], p.patches[i].sourceStart) << i;
        EXPECT_EQ(expect[i][1], p.patches[i].sourceEnd) << i;
        EXPECT_EQ(expect[i][2], p.patches[i].targetStart) << i;
        EXPECT_EQ(expect[i][3], p.patches[i].shift) << i;
    }
    EXPECT_EQ(2, p.minSource);
    EXPECT_EQ(14, p.maxSourceEnd);
    // Limiter bands cover kx..k2 in increasing borders.
    ASSERT_EQ(0, SbrBuildLimiterTable(&t, &p, 2));
    ASSERT_GE(t.nLimiter, 1);
    EXPECT_EQ(0, t.limiter[0]);
    EXPECT_EQ(t.k2 - t.kx, t.limiter[t.nLimiter]);
    for (int i = 0; i < t.nLimiter; ++i) {
        EXPECT_LT(t.limiter[i], t.limiter[i + 1]);
    }
}

TEST(SbrTables, HeaderChangesThatRebuildTheTables) {
    SbrHeader h;
    SbrInitHeader(&h, 44100);
    BitWriter w;
    w.Put(0b1111101100000011, 16);  // amp 1, start 15, stop 6, xover 0, both extras
    w.Put(0b10110, 5);              // freq scale 2, alter 1, noise bands 2
    w.Put(0b101011, 6);             // limiter bands 2, gains 2, interpol 1, smoothing 1
    AACBitReader r = Reader(w);
    EXPECT_EQ(1, SbrParseHeader(&h, &r, 0));  // no valid tables yet
    h.state = 2;
    BitWriter w2;
    w2.Put(0b1111101100000001, 16);
    w2.Put(0b100011, 6);  // only the limiter gains change (2 -> 0)
    r = Reader(w2);
    EXPECT_EQ(0, SbrParseHeader(&h, &r, 1));
    EXPECT_EQ(0, h.limiterGains);
    EXPECT_EQ(2, h.channelMode);
}

// ---- Huffman trees ------------------------------------------------------------------------------

struct TreeCase {
    const char* name;
    const uint16_t* tree;
    int nodes;
    int lav;
    // The first and last codes of the standard's table (value -lav and +lav) and value 0.
    const char* lowest;
    const char* zero;
    const char* highest;
};

TEST(SbrHuffman, EveryCodeOfEveryTree) {
    const TreeCase cases[] = {
        {"t_env_1_5dB", kSbrHuff_t_env_1_5dB, 120, 60, "111111111111010110", "00", "1111111111111111111"},
        {"f_env_1_5dB", kSbrHuff_f_env_1_5dB, 120, 60, "1111111111111100111", "00", "11111111111111111111"},
        {"t_env_bal_1_5dB", kSbrHuff_t_env_bal_1_5dB, 48, 24, "1111111111100100", "0", "11111111111111111"},
        {"f_env_bal_1_5dB", kSbrHuff_f_env_bal_1_5dB, 48, 24, "111111111111100010", "0", "1111111111111111111"},
        {"t_env_3_0dB", kSbrHuff_t_env_3_0dB, 62, 31, "111111111111101101", "0", "1111111111111111111"},
        {"f_env_3_0dB", kSbrHuff_f_env_3_0dB, 62, 31, "11111111111111110000", "0", "11111111111111111111"},
        {"t_env_bal_3_0dB", kSbrHuff_t_env_bal_3_0dB, 24, 12, "1111111110010", "0", "11111111111111"},
        {"f_env_bal_3_0dB", kSbrHuff_f_env_bal_3_0dB, 24, 12, "1111111110111", "0", "11111111111111"},
        {"t_noise_3_0dB", kSbrHuff_t_noise_3_0dB, 62, 31, "1111111001110", "0", "11111111111111"},
        {"t_noise_bal_3_0dB", kSbrHuff_t_noise_bal_3_0dB, 24, 12, "11101100", "0", "11111111"},
        {"ps_iid_coarse_df", kPsHuff_iid_coarse_df, 28, 14, "11111111111111011", "0", "111111111111111111"},
        {"ps_iid_coarse_dt", kPsHuff_iid_coarse_dt, 28, 14, "1111111111111111001", "0", "11111111111111111111"},
        {"ps_iid_fine_df", kPsHuff_iid_fine_df, 60, 30, "011111111010110100", "1", "011111111010110001"},
        {"ps_iid_fine_dt", kPsHuff_iid_fine_dt, 60, 30, "0100111011010100", "1", "0100111011010001"},
        {"ps_icc_df", kPsHuff_icc_df, 14, 7, "11111111111111", "0", "1111111111110"},
        {"ps_icc_dt", kPsHuff_icc_dt, 14, 7, "11111111111110", "0", "11111111111111"},
    };
    for (const TreeCase& c : cases) {
        // Walk the whole tree: a complete prefix code with every value -lav..lav exactly once.
        std::map<int, std::string> codes;
        std::function<void(int, std::string)> walk = [&](int node, std::string prefix) {
            ASSERT_LT(node, c.nodes) << c.name;
            ASSERT_LE(prefix.size(), 20u) << c.name;
            for (int bit = 0; bit < 2; ++bit) {
                int child = bit ? int8_t(c.tree[node] & 0xFF) : int8_t(c.tree[node] >> 8);
                std::string code = prefix + char('0' + bit);
                if (child < 0) {
                    int value = child + 64;
                    EXPECT_EQ(0u, codes.count(value)) << c.name << " value " << value;
                    codes[value] = code;
                } else {
                    walk(child, code);
                }
            }
        };
        walk(0, "");
        ASSERT_EQ(size_t(2 * c.lav + 1), codes.size()) << c.name;
        double kraft = 0;
        for (const auto& [value, code] : codes) {
            EXPECT_GE(value, -c.lav) << c.name;
            EXPECT_LE(value, c.lav) << c.name;
            kraft += std::ldexp(1.0, -int(code.size()));
            // Decoding the code through the bit reader gives the value back.
            BitWriter w;
            w.PutBits(code.c_str());
            AACBitReader r = Reader(w);
            EXPECT_EQ(value, SbrHuffDecode(c.tree, &r)) << c.name << " " << code;
            EXPECT_EQ(int(code.size()), AACBitReaderBitsUsed(&r)) << c.name << " " << code;
        }
        EXPECT_DOUBLE_EQ(1.0, kraft) << c.name;
        EXPECT_EQ(c.lowest, codes[-c.lav]) << c.name;
        EXPECT_EQ(c.zero, codes[0]) << c.name;
        EXPECT_EQ(c.highest, codes[c.lav]) << c.name;
    }
}

// ---- Grids and envelope decoding -------------------------------------------------------------

TEST(SbrGrid, ClassesAndChecks) {
    SbrChannelData ch{};
    BitWriter fixfix8;
    fixfix8.PutBits("00" "110");  // FIXFIX with bs_num_env 3: 8 envelopes
    AACBitReader r = Reader(fixfix8);
    EXPECT_EQ(0, SbrReadGrid(&r, &ch));

    BitWriter fixvar;
    fixvar.PutBits("01" "11" "01" "00" "00" "11");  // var_bord_1 3, one rel 0, pointer 0
    r = Reader(fixvar);
    ASSERT_EQ(1, SbrReadGrid(&r, &ch));
    ASSERT_EQ(2, ch.numEnv);
    EXPECT_EQ(0, ch.tE[0]);
    EXPECT_EQ(17, ch.tE[1]);
    EXPECT_EQ(19, ch.tE[2]);
    EXPECT_EQ(-1, ch.transientEnv);
    EXPECT_EQ(1, SbrCheckGrid(&ch));

    // VARVAR whose relative borders overshoot the end border: not strictly increasing.
    BitWriter varvar;
    varvar.PutBits("11" "00" "00" "11" "00" "11" "11" "11" "000" "0000");
    r = Reader(varvar);
    ASSERT_EQ(1, SbrReadGrid(&r, &ch));
    EXPECT_EQ(0, SbrCheckGrid(&ch));

    // FIXFIX with one envelope always uses the 1.5 dB resolution.
    SbrChannelData one{};
    BitWriter w;
    w.PutBits("00" "001");
    r = Reader(w);
    ASSERT_EQ(1, SbrReadGrid(&r, &one));
    EXPECT_EQ(1, one.numEnv);
    EXPECT_EQ(16, one.tE[1]);
    EXPECT_EQ(1, one.freqRes[0]);
}

SbrFreqTables Tables(int nHigh, int nLow, const std::vector<int>& fHigh, int nNoise) {
    SbrFreqTables t{};
    t.nHigh = nHigh;
    t.nLow = nLow;
    t.nNoise = nNoise;
    for (int i = 0; i <= nHigh; ++i) {
        t.fHigh[i] = int16_t(fHigh[i]);
    }
    if (nHigh & 1) {
        t.fLow[0] = t.fHigh[0];
        for (int i = 1; i <= nLow; ++i) {
            t.fLow[i] = t.fHigh[2 * i - 1];
        }
    } else {
        for (int i = 0; i <= nLow; ++i) {
            t.fLow[i] = t.fHigh[2 * i];
        }
    }
    t.kx = t.fLow[0];
    t.k2 = t.fHigh[nHigh];
    return t;
}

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

// ---- HF adjustment ----------------------------------------------------------------------------

// A silent generated band: a non-transient envelope fills it with the noise floor at about the
// transmitted energy (noise E Q / (1 + Q) = E / 2 for Q = 1, boosted by 2 back to E, times the
// noise table's mean power of about 2/3); a transient envelope adds no noise, so the band stays
// silent.
TEST(SbrHfAdj, NoiseFloorAndTransients) {
    SbrHeader h = Header(44100, 5, 9, 2, 1);
    SbrFreqTables t{};
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    SbrPatchSet p{};
    ASSERT_EQ(0, SbrBuildPatches(&p, &t, 44100));
    ASSERT_EQ(0, SbrBuildLimiterTable(&t, &p, h.limiterBands));
    const double energy = 1048576;  // 2^20
    for (int transient : {-1, 0}) {
        auto ch = std::make_unique<SbrChannelState>();
        std::memset(ch.get(), 0, sizeof(SbrChannelState));
        ch->historyReset = 1;
        ch->prevTransient = -1;
        ch->highScale = 20;
        SbrChannelData data{};
        data.numEnv = 1;
        data.tE[1] = 16;
        data.freqRes[0] = 1;
        data.numNoiseEnv = 1;
        data.tQ[1] = 16;
        data.transientEnv = transient;
        SbrDecodedFrame d{};
        for (int k = 0; k < t.nHigh; ++k) {
            d.envEnergy[0][k] = {0x4000, 21};
        }
        for (int k = 0; k < t.nNoise; ++k) {
            d.noiseLevel[0][k] = {0x4000, 1};
        }
        SbrAdjustHf(ch.get(), &h, &t, &data, &d);
        const double unit = std::ldexp(1.0, -ch->yScale[ch->yCurrent]);
        double sum = 0;
        int count = 0;
        for (int i = 0; i < 32; ++i) {
            for (int k = t.kx; k < t.k2; ++k) {
                double re = ch->y[ch->yCurrent][i][k][0] * unit;
                double im = ch->y[ch->yCurrent][i][k][1] * unit;
                sum += re * re + im * im;
                ++count;
            }
        }
        if (transient == 0) {
            EXPECT_EQ(0.0, sum);
        } else {
            EXPECT_GT(sum / count, 0.4 * energy);
            EXPECT_LT(sum / count, 1.2 * energy);
        }
    }
}

// After a step in the envelope the smoothed amplitudes move from the old to the new level over
// the envelope's first four slots (old value's weight 0.667, 0.365, 0.147, 0.032, then 0);
// after a band-table change (history invalid) the new level holds from the first slot.
TEST(SbrHfAdj, GainSmoothingFollowsAStep) {
    SbrHeader h = Header(44100, 5, 9, 2, 1);
    h.smoothingMode = 0;
    SbrFreqTables t{};
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    SbrPatchSet p{};
    ASSERT_EQ(0, SbrBuildPatches(&p, &t, 44100));
    ASSERT_EQ(0, SbrBuildLimiterTable(&t, &p, h.limiterBands));
    SbrChannelData data{};
    data.numEnv = 1;
    data.tE[1] = 16;
    data.freqRes[0] = 1;
    data.numNoiseEnv = 1;
    data.tQ[1] = 16;
    data.transientEnv = -1;
    auto frame = [&](int16_t energyExp) {
        SbrDecodedFrame d{};
        for (int k = 0; k < t.nHigh; ++k) {
            d.envEnergy[0][k] = {0x4000, energyExp};
        }
        for (int k = 0; k < t.nNoise; ++k) {
            d.noiseLevel[0][k] = {0x4000, 1};
        }
        return d;
    };
    auto smoothed = std::make_unique<SbrChannelState>();
    std::memset(smoothed.get(), 0, sizeof(SbrChannelState));
    smoothed->historyReset = 1;
    smoothed->prevTransient = -1;
    smoothed->highScale = 20;
    SbrDecodedFrame quiet = frame(21);
    SbrAdjustHf(smoothed.get(), &h, &t, &data, &quiet);
    auto fresh = std::make_unique<SbrChannelState>();
    std::memcpy(fresh.get(), smoothed.get(), sizeof(SbrChannelState));
    fresh->historyReset = 1;
    // Four times the energy: twice the (noise) amplitude.
    SbrDecodedFrame loud = frame(23);
    SbrAdjustHf(smoothed.get(), &h, &t, &data, &loud);
    SbrAdjustHf(fresh.get(), &h, &t, &data, &loud);
    auto slotEnergy = [&](const SbrChannelState& ch, int i) {
        double sum = 0;
        for (int k = t.kx; k < t.k2; ++k) {
            for (int c = 0; c < 2; ++c) {
                double v = ch.y[ch.yCurrent][i][k][c];
                sum += v * v;
            }
        }
        return sum;
    };
    const double oldWeight[6] = {0.667, 0.365, 0.147, 0.032, 0, 0};
    for (int i = 0; i < 6; ++i) {
        double ratio = std::sqrt(slotEnergy(*smoothed, i) / slotEnergy(*fresh, i));
        EXPECT_NEAR((oldWeight[i] * 1 + (1 - oldWeight[i]) * 2) / 2, ratio, 0.01) << "slot " << i;
    }
}

// ---- QMF banks --------------------------------------------------------------------------------

// The banks' DFT kernels against the exact DFT: impulse, constant, a random vector, saturation
// instead of wrap-around, untouched odd words when interleaved, other sizes ignored.
TEST(SbrQmf, DftKernels) {
    for (int size : {16, 32}) {
        for (bool interleaved : {false, true}) {
            const int step = interleaved ? 4 : 2, imOff = interleaved ? 2 : 1;
            auto run = [&](const std::vector<std::complex<double>>& in) {
                std::vector<int32_t> b(4 * size, 0x5A5A5A5A);
                for (int n = 0; n < size; ++n) {
                    b[step * n] = int32_t(in[n].real());
                    b[step * n + imOff] = int32_t(in[n].imag());
                }
                (interleaved ? QmfFftInterleaved : QmfFftContiguous)(size, b.data());
                if (interleaved) {
                    for (int n = 0; n < size; ++n) {
                        EXPECT_EQ(0x5A5A5A5A, b[4 * n + 1]);
                        EXPECT_EQ(0x5A5A5A5A, b[4 * n + 3]);
                    }
                }
                std::vector<std::complex<double>> out(size);
                for (int k = 0; k < size; ++k) {
                    out[k] = {double(b[step * k]), double(b[step * k + imOff])};
                }
                return out;
            };
            std::vector<std::complex<double>> impulse(size), constant(size, {1000, -2000}), noise(size);
            impulse[0] = {1 << 20, 0};
            uint32_t seed = 12345;
            for (auto& v : noise) {
                auto next = [&] { return (seed = seed * 1664525 + 1013904223) >> 8; };
                v = {double(next() & 0xFFFFF) - 524288, double(next() & 0xFFFFF) - 524288};
            }
            for (const auto& in : {impulse, constant, noise}) {
                auto out = run(in);
                double peak = 0;
                std::vector<std::complex<double>> exact(size);
                for (int k = 0; k < size; ++k) {
                    for (int n = 0; n < size; ++n) {
                        exact[k] += in[n] * std::polar(1.0, -2 * M_PI * k * n / size);
                    }
                    peak = std::max(peak, std::abs(exact[k]));
                }
                for (int k = 0; k < size; ++k) {
                    EXPECT_LT(std::abs(out[k] - exact[k]), peak * std::ldexp(1.0, -13) + 4)
                        << size << " " << interleaved << " k " << k;
                }
            }
            // A constant at the top of the range: X[0] saturates instead of wrapping.
            std::vector<std::complex<double>> loud(size, {double(INT32_MAX), double(INT32_MIN)});
            auto out = run(loud);
            EXPECT_EQ(double(INT32_MAX), out[0].real());
            EXPECT_EQ(double(INT32_MIN), out[0].imag());
        }
    }
    for (int size : {8, 64}) {
        std::vector<int32_t> b(256, 77), before = b;
        QmfFftContiguous(size, b.data());
        QmfFftInterleaved(size, b.data());
        EXPECT_EQ(before, b);
    }
}

// A sine through the 32-band analysis and the 64- or 32-band synthesis comes back as the same
// sine at twice (or the same) rate, after the banks' delay.
TEST(SbrQmf, AnalysisThenSynthesisReturnsTheSine) {
    for (int bands : {64, 32}) {
        auto analysis = std::make_unique<QmfAnalysis>();
        auto synthesis = std::make_unique<QmfSynthesis>();
        std::memset(analysis.get(), 0, sizeof(QmfAnalysis));
        std::memset(synthesis.get(), 0, sizeof(QmfSynthesis));
        const int frames = 6;
        const double rate = 22050;
        std::vector<int16_t> in(1024 * frames);
        for (size_t n = 0; n < in.size(); ++n) {
            in[n] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000 * double(n) / rate)));
        }
        std::vector<int16_t> out;
        static int32_t slots[32][32][2];
        static int32_t matrix[32][64][2];
        for (int f = 0; f < frames; ++f) {
            QmfAnalyse(analysis.get(), in.data() + 1024 * f, slots, 32);
            std::memset(matrix, 0, sizeof(matrix));
            for (int l = 0; l < 32; ++l) {
                std::memcpy(matrix[l], slots[l], sizeof(slots[l]));
            }
            std::vector<int16_t> pcm(32 * bands);
            QmfSynthesise(synthesis.get(), matrix, kQmfLowScale, 32, bands, pcm.data());
            out.insert(out.end(), pcm.begin(), pcm.end());
        }
        // Best delay, then the largest difference against the ideal sine at the output rate.
        int factor = bands / 32;
        double outRate = rate * factor;
        int bestDelay = 0;
        int bestDiff = 1 << 30;
        for (int delay = 0; delay < 1200; ++delay) {
            int worst = 0;
            for (size_t n = 2048 * factor; n < out.size(); ++n) {
                double t = (double(n) - delay) / outRate;
                int ideal = int(std::lround(8000 * std::sin(2 * M_PI * 1000 * t)));
                worst = std::max(worst, std::abs(ideal - out[n]));
                if (worst >= bestDiff) {
                    break;
                }
            }
            if (worst < bestDiff) {
                bestDiff = worst;
                bestDelay = delay;
            }
        }
        // The banks are near-perfect reconstruction: the 64-band pair returns the 8000-amplitude
        // sine within 11 LSB (0.14 %), the 32-band pair within 29 LSB (0.36 %).
        EXPECT_LE(bestDiff, bands == 64 ? 12 : 32) << bands << " bands, delay " << bestDelay;
    }
}

// Slots far beyond the 16-bit range (2^33 at exponent -2) clip in V and at the output instead
// of wrapping; once
// ten (or, for 32 bands, twenty) silent slots have passed, the output is exactly zero again.
TEST(SbrQmf, SynthesisClipsAndEmpties) {
    for (int bands : {64, 32}) {
        auto synthesis = std::make_unique<QmfSynthesis>();
        std::memset(synthesis.get(), 0, sizeof(QmfSynthesis));
        static int32_t matrix[32][64][2];
        std::memset(matrix, 0, sizeof(matrix));
        for (int k = 0; k < 4; ++k) {
            matrix[0][k][0] = INT32_MAX;
            matrix[1][k][0] = INT32_MIN;
        }
        std::vector<int16_t> pcm(32 * bands);
        QmfSynthesise(synthesis.get(), matrix, -2, 32, bands, pcm.data());
        int peak = 0;
        for (int16_t v : pcm) {
            peak = std::max(peak, std::abs(int(v)));
        }
        EXPECT_GE(peak, 32767) << bands;  // clipped, not wrapped to small values
        for (int n = 20 * bands; n < 32 * bands; ++n) {
            ASSERT_EQ(0, pcm[n]) << bands << " bands, sample " << n;
        }
    }
}

// ---- Parametric stereo ---------------------------------------------------------------------------

TEST(PsData, ParseAndDecode) {
    auto ps = std::make_unique<PsState>();
    PsInit(ps.get());
    BitWriter w;
    w.PutBits("1" "1" "001" "1" "001" "0");  // header: IID mode 1, ICC mode 1, no extension
    w.PutBits("0" "01");                     // fixed frame, one envelope
    w.PutBits("0");                          // IID coded in frequency
    w.PutBits("100");                        // +1 (coarse df: value 1 is "100")
    for (int b = 1; b < 20; ++b) {
        w.PutBits("0");
    }
    w.PutBits("0");  // ICC in frequency
    w.PutBits("10");  // +1 in icc df
    for (int b = 1; b < 20; ++b) {
        w.PutBits("0");
    }
    AACBitReader r = Reader(w);
    EXPECT_EQ(w.bits, PsParseData(ps.get(), &r, 200));
    PsDecodeParameters(ps.get());
    EXPECT_EQ(1, ps->numEnv);
    EXPECT_EQ(0, ps->border[0]);
    EXPECT_EQ(32, ps->border[1]);
    for (int b = 0; b < 20; ++b) {
        EXPECT_EQ(1, ps->envIid[0][b]) << b;
        EXPECT_EQ(1, ps->envIcc[0][b]) << b;
    }

    // A frame without PS data repeats the last parameters over the whole frame.
    PsDecodeParameters(ps.get());
    EXPECT_EQ(1, ps->numEnv);
    EXPECT_EQ(1, ps->envIid[0][19]);

    // Reserved modes: the bits are skipped, and nothing indexes past the band-count table.
    BitWriter reserved;
    reserved.PutBits("1" "1" "110" "1" "001" "0" "0" "01");
    AACBitReader rr = Reader(reserved);
    EXPECT_EQ(40, PsParseData(ps.get(), &rr, 40));
    EXPECT_EQ(0, ps->dataPresent);
    BitWriter later;  // a frame without header that follows the reserved one
    later.PutBits("0" "0" "01" "0" "0");
    AACBitReader lr = Reader(later);
    PsParseData(ps.get(), &lr, 40);
    EXPECT_EQ(0, ps->dataPresent);
    PsDecodeParameters(ps.get());
    EXPECT_EQ(1, ps->numEnv);
}

TEST(PsData, VariableBordersAndMapping) {
    auto ps = std::make_unique<PsState>();
    PsInit(ps.get());
    ps->frameClass = 1;
    ps->numEnv = 4;
    ps->headerSeen = 1;
    ps->dataPresent = 1;
    const int borders[5] = {0, 10, 20, 25, 31};
    std::memcpy(ps->border, borders, sizeof(borders));
    PsDecodeParameters(ps.get());
    EXPECT_EQ(5, ps->numEnv);  // a fifth envelope ends the frame at slot 32
    EXPECT_EQ(32, ps->border[5]);

    int8_t b[34];
    for (int i = 0; i < 34; ++i) {
        b[i] = int8_t(i % 7 - 3);
    }
    PsMap34To20(b);
    EXPECT_EQ((2 * -3 + -2) / 3, b[0]);
    EXPECT_EQ((-2 + 2 * -1) / 3, b[1]);
    EXPECT_EQ(((-3 + -2) / 2 + (-1 + 0) / 2) / 2, b[18]);  // bands 28..31
}

// The hybrid filters' impulse responses: QMF band 0 into six hybrid bands (q = 0, 1, 2+5,
// 3+4, 6, 7 of the 8-band modulation), bands 1 and 2 into a low and a high half each.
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

// ---- Frame driver -----------------------------------------------------------------------------

// Parametric stereo that meets a block without SBR data still writes channel 1.
TEST(SbrDriver, ParametricStereoFrameWithoutDataWritesTheRightChannel) {
    SbrDecoder* sbr = SbrCreate(24000, 0);
    ASSERT_NE(nullptr, sbr);
    sbr->psActive = 1;
    std::vector<int16_t> left(2048), right(2048, 0x5A5A);
    for (int n = 0; n < 1024; ++n) {
        left[n] = int16_t(std::lround(6000 * std::sin(2 * M_PI * 440 * n / 24000.0)));
    }
    SbrPayloadList empty{};
    int frames = 3;
    int channels = 0;
    for (int f = 0; f < frames; ++f) {
        std::fill(right.begin(), right.end(), int16_t(0x5A5A));
        channels = SbrDecodeBlock(sbr, &empty, left.data(), right.data(), 1);
    }
    EXPECT_EQ(2, channels);
    int stale = 0;
    for (int16_t v : right) {
        stale += v == 0x5A5A;
    }
    EXPECT_EQ(0, stale);
    SbrFree(sbr);
}

// An SBR payload (the bits after extension_type) with the default header at 44.1 kHz and one
// FIXFIX envelope of a single channel element.
BitWriter SinglePayload() {
    BitWriter w;
    w.PutBits("1");                 // bs_header_flag
    w.Put(0b1111101100000000, 16);  // amp 1, start 15, stop 6, xover 0, defaults
    w.PutBits("0");                 // bs_data_extra
    w.PutBits("00" "001");          // FIXFIX, one envelope, high resolution
    w.PutBits("0" "0");             // df_env, df_noise
    SbrHeader h;
    SbrInitHeader(&h, 44100);
    SbrFreqTables t{};
    SbrDeriveFreqTables(&h, &t);
    for (int i = 0; i < t.nNoise; ++i) {
        w.PutBits("00");  // invf
    }
    w.Put(20, 7);  // first envelope value (1.5 dB: a single FIXFIX envelope)
    for (int i = 1; i < t.nHigh; ++i) {
        w.PutBits("00");  // 0 in f_env_1_5dB
    }
    w.Put(10, 5);  // first noise value
    for (int i = 1; i < t.nNoise; ++i) {
        w.PutBits("0");  // 0 in f_env_3_0dB
    }
    w.PutBits("0" "0");  // no harmonics, no extension
    return w;
}

SbrPayloadList OnePayload(const BitWriter& body, int type) {
    SbrPayloadList list{};
    list.count = 1;
    SbrPayload& e = list.entries[0];
    e.elementType = 0;
    e.extensionType = uint16_t(type);
    // The payload's first byte keeps the 4 bits after extension_type in its low half.
    BitWriter w;
    w.Put(0, 4);
    for (int i = 0; i < body.bits; ++i) {
        w.Put((body.bytes[i / 8] >> (7 - i % 8)) & 1, 1);
    }
    e.byteCount = uint16_t(w.bytes.size());
    std::memcpy(e.data, w.bytes.data(), w.bytes.size());
    return list;
}

// A two-channel block whose only payload is a single channel element: channel 0 gets its SBR
// data, channel 1 its own core upsampled; neither reads the other's samples.
TEST(SbrDriver, TwoChannelsWithOneSinglePayload) {
    SbrDecoder* sbr = SbrCreate(22050, 0);
    ASSERT_NE(nullptr, sbr);
    SbrPayloadList list = OnePayload(SinglePayload(), 13);
    std::vector<int16_t> left(2048), right(2048);
    double rightEnergy = 0;
    for (int f = 0; f < 4; ++f) {
        for (int n = 0; n < 1024; ++n) {
            left[n] = int16_t(std::lround(6000 * std::sin(2 * M_PI * 440 * (n + 1024 * f) / 22050.0)));
            right[n] = int16_t(std::lround(3000 * std::sin(2 * M_PI * 1000 * (n + 1024 * f) / 22050.0)));
        }
        EXPECT_EQ(2, SbrDecodeBlock(sbr, &list, left.data(), right.data(), 2));
        EXPECT_EQ(2, sbr->header.state);
        if (f == 3) {
            for (int16_t v : right) {
                rightEnergy += double(v) * v;
            }
        }
    }
    // The right channel is its own 3000-amplitude tone: mean square 4.5e6.
    EXPECT_NEAR(4.5e6, rightEnergy / 2048, 0.5e6);
    SbrFree(sbr);
}

// A stereo stream that turns mono: channel 1's tail is not dropped but fades out through
// channel 0 (here channel 0 was silent and channel 1 a tone).
TEST(SbrDriver, StereoToMonoKeepsTheRightChannelsTail) {
    SbrDecoder* sbr = SbrCreate(22050, 0);
    ASSERT_NE(nullptr, sbr);
    SbrPayloadList empty{};
    std::vector<int16_t> left(2048), right(2048);
    for (int f = 0; f < 3; ++f) {
        std::fill(left.begin(), left.end(), int16_t(0));
        for (int n = 0; n < 1024; ++n) {
            right[n] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 500 * (n + 1024 * f) / 22050.0)));
        }
        ASSERT_EQ(2, SbrDecodeBlock(sbr, &empty, left.data(), right.data(), 2));
    }
    std::fill(left.begin(), left.end(), int16_t(0));
    ASSERT_EQ(1, SbrDecodeBlock(sbr, &empty, left.data(), nullptr, 1));
    double tail = 0;
    for (int n = 0; n < 512; ++n) {
        tail += double(left[n]) * left[n];
    }
    EXPECT_GT(tail / 512, 1e6);  // about half the tone's amplitude
    SbrFree(sbr);
}

// EXT_SBR_DATA_CRC: the payload counts only when its 10-bit CRC matches.
TEST(SbrDriver, CrcProtectedPayloads) {
    BitWriter body = SinglePayload();
    BitWriter w;
    w.Put(0, 10);  // CRC placeholder
    for (int i = 0; i < body.bits; ++i) {
        w.Put((body.bytes[i / 8] >> (7 - i % 8)) & 1, 1);
    }
    SbrPayloadList list = OnePayload(w, 14);
    SbrPayload& e = list.entries[0];
    // The CRC covers every payload bit after it, the final padding included.
    AACBitReader r;
    AACBitReaderInit(&r, e.data, e.byteCount);
    AACBitReaderSkip(&r, 14);
    uint32_t crc = SbrCrc(&r, 8 * e.byteCount - 14);
    for (bool good : {true, false}) {
        uint32_t value = good ? crc : crc ^ 1;
        for (int i = 0; i < 10; ++i) {
            int bit = 4 + i;
            uint8_t mask = uint8_t(0x80 >> (bit % 8));
            e.data[bit / 8] = uint8_t((e.data[bit / 8] & ~mask) | (((value >> (9 - i)) & 1) ? mask : 0));
        }
        SbrDecoder* sbr = SbrCreate(22050, 0);
        std::vector<int16_t> left(2048, 0);
        SbrDecodeBlock(sbr, &list, left.data(), nullptr, 1);
        EXPECT_EQ(good ? 2 : 0, sbr->header.state) << good;
        SbrFree(sbr);
    }
    // A generator check: one 1 bit gives the polynomial itself.
    BitWriter one;
    one.PutBits("1");
    AACBitReader rr = Reader(one);
    EXPECT_EQ(0x233u, SbrCrc(&rr, 1));
}

}  // namespace
}  // namespace aacdec
