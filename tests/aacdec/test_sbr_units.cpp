// SBR and parametric stereo units: arithmetic, band tables and patches against worked examples,
// the Huffman trees, grids and the parametric-stereo parser.
#include <gtest/gtest.h>

#include <algorithm>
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

// ---- Arithmetic and band tables -------------------------------------------------------------

TEST(SbrTables, LogRatios)
{
    EXPECT_EQ(24576, SbrLog2Ratio(1, 64));
    EXPECT_EQ(-4096, SbrLog2Ratio(32, 16));
    EXPECT_EQ(32767, SbrLog2Ratio(0, 5));
    EXPECT_EQ(6492, kSbrLog2Table[3]);
    for (int i = 1; i <= 64; ++i) {
        EXPECT_EQ(std::lround(4096 * std::log2(i)), kSbrLog2Table[i]) << i;
    }
}

TEST(SbrArithmetic, TablesFollowTheirFormulas)
{
    EXPECT_EQ(32640, kSbrRecipTable[0]);
    EXPECT_EQ(16384, kSbrRecipTable[255]);
    EXPECT_EQ(23216, kSbrSqrtTable[0]);
    EXPECT_EQ(32767, kSbrSqrtTable[255]);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(std::lround(32768 / (1 + (k + 1) / 256.0)), kSbrRecipTable[k]) << k;
        EXPECT_EQ(std::min(32767L, std::lround(32768 * std::sqrt((1 + (k + 1) / 256.0) / 2))), kSbrSqrtTable[k]) << k;
    }
}

TEST(SbrArithmetic, EdgeCases)
{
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
    SbrMantExp byZero = SbrDivMantExp(0x1000, 0, 0, 0); // the dividend, normalised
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
    EXPECT_EQ(16384, SbrDivQ15(1000000, 2000001)); // both halved first: the low bits drop

    int32_t sum = SbrAddMantExp(0x7FFF, 0, 0x7FFF, 0);
    EXPECT_EQ(0x7FFF, sum & 0xFFFF);
    EXPECT_EQ(1, sum >> 16);
    sum = SbrAddMantExp(0x4000, 2, 0x4000, 0); // 2 + 0.5: the smaller operand is aligned
    EXPECT_EQ(0x5000, sum & 0xFFFF);
    EXPECT_EQ(2, sum >> 16);

    EXPECT_EQ(32767, SbrMulQ15(-32768, -32768));
    EXPECT_EQ(INT32_MAX, SbrMulQ31Q15(INT32_MIN, -32768));
    EXPECT_EQ(INT32_MAX, SbrAdd32(INT32_MAX, 1));
    EXPECT_EQ(INT32_MIN, SbrSub32(INT32_MIN, 1));
}

// The table-driven routines against real arithmetic over a sweep of mantissas and exponents:
// about 8 bits of precision is what the energy and gain computations rely on.
TEST(SbrArithmetic, AgreesWithRealArithmetic)
{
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
    const int32_t quotients[][2] = {{7, 7}, {100, 7}, {0x7FFFFFFF, 1}, {0x7FFFFFFE, 3}, {6, 7}, {1 << 30, 1 << 29}};
    for (const auto& c : quotients) {
        EXPECT_EQ(std::min(c[0], 0x7FFFFFFE) / c[1], SbrDivInt(c[0], c[1])) << c[0];
    }
}

// The Q15 division is defined by 15 restoring steps on the halved magnitudes; the decoder takes
// the quotient from one hardware division instead. Both must give the same bits everywhere,
// including the saturated magnitude of INT32_MIN and equal halves.
TEST(SbrArithmetic, Q15DivisionEqualsTheRestoringSteps)
{
    auto restoring = [](int32_t a, int32_t b) {
        int32_t absA = a == INT32_MIN ? INT32_MAX : std::abs(a);
        int32_t absB = b == INT32_MIN ? INT32_MAX : std::abs(b);
        if (absA >= absB || (absA >> 1) == 0) {
            return 0;
        }
        int32_t c = absA >> 1, d = absB >> 1, q = 0;
        for (int step = 0; step < 15; ++step) {
            c = SbrSat32(int64_t(c) * 2);
            q <<= 1;
            if (c >= d) {
                q |= 1;
                c -= d;
            }
        }
        return (a < 0) != (b < 0) ? -q : q;
    };
    const int32_t edges[] = {
        0, 1, 2, 3, 6, 7, 0x4000, 0x7FFF, 0x8000, 1 << 29, (1 << 30) - 1, 1 << 30, INT32_MAX - 1, INT32_MAX};
    for (int32_t x : edges) {
        for (int32_t y : edges) {
            for (int32_t a : {x, -x, INT32_MIN}) {
                for (int32_t b : {y, -y, INT32_MIN}) {
                    ASSERT_EQ(restoring(a, b), SbrDivQ15(a, b)) << a << "/" << b;
                }
            }
        }
    }
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        uint64_t r = next();
        int32_t a = int32_t(uint32_t(r)) >> (r >> 59); // magnitudes of every size
        int32_t b = int32_t(uint32_t(r >> 32)) >> ((r >> 54) & 31);
        ASSERT_EQ(restoring(a, b), SbrDivQ15(a, b)) << a << "/" << b;
    }
}

TEST(SbrTables, WorkedExamples)
{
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

// The limiter bands built over the patches of the three-patch layout (start 5, stop 9): the
// patch borders 26 and 36 stay borders, and the bands cover kx..k2 in increasing borders.
TEST(SbrTables, Patches)
{
    SbrHeader h = Header(44100, 5, 9, 2, 1);
    SbrFreqTables t{};
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    SbrPatchSet p{};
    ASSERT_EQ(0, SbrBuildPatches(&p, t.kx, t.master, t.nMaster, t.fNoise, t.nNoise, t.k2, 44100));
    ASSERT_EQ(3, p.numPatches);
    ASSERT_EQ(0, SbrBuildLimiterTable(&t, &p, 2));
    ASSERT_GE(t.nLimiter, 1);
    std::vector<int> borders(t.limiter, t.limiter + t.nLimiter + 1);
    EXPECT_EQ(0, borders.front());
    EXPECT_EQ(t.k2 - t.kx, borders.back());
    for (size_t i = 0; i + 1 < borders.size(); ++i) {
        EXPECT_LT(borders[i], borders[i + 1]);
    }
    for (int patch = 1; patch < p.numPatches; ++patch) {
        int border = p.patches[patch].targetStart - t.kx;
        EXPECT_NE(borders.end(), std::find(borders.begin(), borders.end(), border)) << border;
    }
    // No patches: no limiter table.
    p.numPatches = 0;
    EXPECT_EQ(-1, SbrBuildLimiterTable(&t, &p, 2));
}

TEST(SbrTables, HeaderChangesThatRebuildTheTables)
{
    SbrHeader h;
    SbrInitHeader(&h, 44100);
    BitWriter w;
    w.Put(0b1111101100000011, 16); // amp 1, start 15, stop 6, xover 0, both extras
    w.Put(0b10110, 5);             // freq scale 2, alter 1, noise bands 2
    w.Put(0b101011, 6);            // limiter bands 2, gains 2, interpol 1, smoothing 1
    AACBitReader r = Reader(w);
    EXPECT_EQ(1, SbrParseHeader(&h, &r, 0)); // no valid tables yet
    h.state = 2;
    BitWriter w2;
    w2.Put(0b1111101100000001, 16);
    w2.Put(0b100011, 6); // only the limiter gains change (2 -> 0)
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

TEST(SbrHuffman, EveryCodeOfEveryTree)
{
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

TEST(SbrGrid, ClassesAndChecks)
{
    SbrChannelData ch{};
    BitWriter fixfix8;
    fixfix8.PutBits("00"
                    "110"); // FIXFIX with bs_num_env 3: 8 envelopes
    AACBitReader r = Reader(fixfix8);
    EXPECT_EQ(0, SbrReadGrid(&r, &ch));

    BitWriter fixvar;
    fixvar.PutBits("01"
                   "11"
                   "01"
                   "00"
                   "00"
                   "11"); // var_bord_1 3, one rel 0, pointer 0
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
    varvar.PutBits("11"
                   "00"
                   "00"
                   "11"
                   "00"
                   "11"
                   "11"
                   "11"
                   "000"
                   "0000");
    r = Reader(varvar);
    ASSERT_EQ(1, SbrReadGrid(&r, &ch));
    EXPECT_EQ(0, SbrCheckGrid(&ch));

    // FIXFIX with one envelope: the template's borders, the coded frequency resolution.
    SbrChannelData one{};
    BitWriter w;
    w.PutBits("00"
              "001");
    r = Reader(w);
    ASSERT_EQ(1, SbrReadGrid(&r, &one));
    EXPECT_EQ(1, one.numEnv);
    EXPECT_EQ(16, one.tE[1]);
    EXPECT_EQ(1, one.freqRes[0]);
}

// A coupled channel pair: one grid for both channels, the 1.5 dB steps of a one-envelope
// FIXFIX frame whatever the header says, balance values stored doubled, envelope values flat.
TEST(SbrGrid, CoupledPairElement)
{
    SbrFreqTables t = Tables(2, 1, {32, 36, 40}, 1);
    SbrHeader h;
    SbrInitHeader(&h, 44100);
    h.ampRes = 1;
    h.channelMode = 2;
    h.frameError = 1;
    BitWriter w;
    w.PutBits("0"
              "1"); // no extra data, coupling
    w.PutBits("00"
              "001"); // FIXFIX, one envelope, high frequency resolution
    w.PutBits("00"
              "00"); // both channels coded in frequency
    w.PutBits("10"); // inverse filtering mode 2
    w.PutBits("0010100"
              "00");    // level envelope: 20, then +0
    w.PutBits("00101"); // level noise: 5
    w.PutBits("001100"
              "0");     // balance envelope: 12, then +0
    w.PutBits("01100"); // balance noise: 12
    w.PutBits("1"
              "10"
              "0"
              "0"); // sinusoid in band 0 of the level channel; no extension
    AACBitReader r = Reader(w);
    SbrChannelData left{}, right{};
    ASSERT_EQ(1, SbrReadPairChannels(&h, &t, &left, &right, &r));
    EXPECT_EQ(int(w.bits()), AACBitReaderBitsUsed(&r));
    EXPECT_EQ(0, h.frameError);
    EXPECT_EQ(1, left.coupling);
    EXPECT_EQ(2, right.coupling);
    EXPECT_EQ(left.numEnv, right.numEnv);
    EXPECT_EQ(left.tE[1], right.tE[1]);
    EXPECT_EQ(left.freqRes[0], right.freqRes[0]);
    EXPECT_EQ(left.tQ[1], right.tQ[1]);
    EXPECT_EQ(2, right.invfMode[0]);
    EXPECT_EQ(0, left.frameAmpRes);
    EXPECT_EQ(0, right.frameAmpRes);
    EXPECT_EQ(2, left.numEnvValues);
    EXPECT_EQ(std::vector<int>({20, 0, 5}), std::vector<int>({left.envData[0], left.envData[1], left.noiseData[0]}));
    EXPECT_EQ(std::vector<int>({24, 0, 24}),
              std::vector<int>({right.envData[0], right.envData[1], right.noiseData[0]}));
    EXPECT_EQ(int32_t(0x80000000u), left.addHarmonic[0]);
    EXPECT_EQ(0, left.addHarmonic[1]);
    EXPECT_EQ(0, right.addHarmonic[0]);

    // A pair element under a mono header fails and drops the header state to 1.
    h.channelMode = 1;
    h.state = 2;
    r = Reader(w);
    EXPECT_EQ(0, SbrReadPairChannels(&h, &t, &left, &right, &r));
    EXPECT_EQ(1, h.state);
}

// Sinusoid flags come in words of up to 32 bits; each set flag keeps only its top bit.
TEST(SbrGrid, SinusoidFlags)
{
    std::vector<int> fHigh;
    for (int i = 0; i <= 40; ++i) {
        fHigh.push_back(20 + i);
    }
    SbrFreqTables t = Tables(40, 20, fHigh, 1);
    BitWriter w;
    w.PutBits("1");
    for (int i = 0; i < 40; ++i) {
        w.Put(i % 3 == 0, 1);
    }
    AACBitReader r = Reader(w);
    SbrChannelData ch{};
    ch.addHarmonic[45] = 1;
    SbrReadHarmonics(&t, &ch, &r);
    EXPECT_EQ(41, AACBitReaderBitsUsed(&r));
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(i < 40 && i % 3 == 0 ? int32_t(0x80000000u) : 0, ch.addHarmonic[i]) << i;
    }
}

// ---- Parametric stereo ---------------------------------------------------------------------------

TEST(PsData, ParseAndDecode)
{
    auto ps = std::make_unique<PsState>();
    PsInit(ps.get(), nullptr, 0);
    BitWriter w;
    w.PutBits("1"
              "1"
              "001"
              "1"
              "001"
              "0"); // header: IID mode 1, ICC mode 1, no extension
    w.PutBits("0"
              "01");  // fixed frame, one envelope
    w.PutBits("0");   // IID coded in frequency
    w.PutBits("100"); // +1 (coarse df: value 1 is "100")
    for (int b = 1; b < 20; ++b) {
        w.PutBits("0");
    }
    w.PutBits("0");  // ICC in frequency
    w.PutBits("10"); // +1 in icc df
    for (int b = 1; b < 20; ++b) {
        w.PutBits("0");
    }
    AACBitReader r = Reader(w);
    EXPECT_EQ(int(w.bits()), PsParseData(ps.get(), &r, 200));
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
    reserved.PutBits("1"
                     "1"
                     "110"
                     "1"
                     "001"
                     "0"
                     "0"
                     "01");
    AACBitReader rr = Reader(reserved);
    EXPECT_EQ(40, PsParseData(ps.get(), &rr, 40));
    EXPECT_EQ(0, ps->dataPresent);
    BitWriter later; // a frame without header that follows the reserved one
    later.PutBits("0"
                  "0"
                  "01"
                  "0"
                  "0");
    AACBitReader lr = Reader(later);
    PsParseData(ps.get(), &lr, 40);
    EXPECT_EQ(0, ps->dataPresent);
    PsDecodeParameters(ps.get());
    EXPECT_EQ(1, ps->numEnv);
}

TEST(PsData, VariableBordersAndMapping)
{
    auto ps = std::make_unique<PsState>();
    PsInit(ps.get(), nullptr, 0);
    ps->frameClass = 1;
    ps->numEnv = 4;
    ps->headerSeen = 1;
    ps->dataPresent = 1;
    const int borders[5] = {0, 10, 20, 25, 31};
    std::memcpy(ps->border, borders, sizeof(borders));
    PsDecodeParameters(ps.get());
    EXPECT_EQ(5, ps->numEnv); // a fifth envelope ends the frame at slot 32
    EXPECT_EQ(32, ps->border[5]);

    int8_t b[34];
    for (int i = 0; i < 34; ++i) {
        b[i] = int8_t(i % 7 - 3);
    }
    PsMap34To20(b);
    EXPECT_EQ((2 * -3 + -2) / 3, b[0]);
    EXPECT_EQ((-2 + 2 * -1) / 3, b[1]);
    EXPECT_EQ(((-3 + -2) / 2 + (-1 + 0) / 2) / 2, b[18]); // bands 28..31
}

} // namespace
} // namespace aacdec
