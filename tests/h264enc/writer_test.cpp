// Bit writer vectors: fixed-length and Exp-Golomb codes (long ones too), trailing bits, NAL
// packing with emulation prevention, and CAVLC residual blocks.
#include "native/codecs/h264enc/avx2_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"

#include "tests/h264enc/nal_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace h264enc;

namespace {

// A writer over a local buffer, read back as a string of '0' and '1'.
class Bits {
public:
    Bits() : m_buffer(4096, 0xEE) { m_bw = {0, 0, m_buffer.data(), m_buffer.data()}; }
    BitWriter& w() { return m_bw; }
    std::string str()
    {
        const int32_t n = WriterBitPosition(m_bw);
        BitWriter copy = m_bw;
        // Flush the partial word without disturbing the writer.
        copy.word[0] = static_cast<uint8_t>(copy.acc >> 24);
        copy.word[1] = static_cast<uint8_t>(copy.acc >> 16);
        copy.word[2] = static_cast<uint8_t>(copy.acc >> 8);
        copy.word[3] = static_cast<uint8_t>(copy.acc);
        std::string s;
        for (int32_t i = 0; i < n; ++i) {
            s += ((m_buffer[i >> 3] >> (7 - (i & 7))) & 1) ? '1' : '0';
        }
        return s;
    }

private:
    std::vector<uint8_t> m_buffer;
    BitWriter m_bw;
};

std::string Ue(uint32_t v)
{
    Bits b;
    PutUe(b.w(), v);
    return b.str();
}

std::string Se(int32_t v)
{
    Bits b;
    PutSe(b.w(), v);
    return b.str();
}

TEST(BitWriter, ExpGolombCodes)
{
    EXPECT_EQ(Ue(0), "1");
    EXPECT_EQ(Ue(1), "010");
    EXPECT_EQ(Ue(2), "011");
    EXPECT_EQ(Ue(7), "0001000");
    EXPECT_EQ(Se(1), Ue(1));
    EXPECT_EQ(Se(-1), Ue(2));
    EXPECT_EQ(Se(2), Ue(3));
    EXPECT_EQ(Se(-26), Ue(52));
    EXPECT_EQ(Se(0), "1");
    // Codes longer than 32 bits: leading zeros first, then the 32 bits of v + 1.
    EXPECT_EQ(Ue(65534), std::string(15, '0') + "1" + std::string(15, '1'));
    EXPECT_EQ(Ue(65535), std::string(16, '0') + "1" + std::string(16, '0'));
    EXPECT_EQ(Ue(0xFFFFFFFEu), std::string(31, '0') + std::string(32, '1'));
}

// The motion search's bits of a vector component are the length of the code written for it:
// every value up to well past the search's reach, and the lengths' steps at powers of two.
TEST(BitWriter, SeBitsIsTheLengthOfTheSignedCode)
{
    for (int v = -4100; v <= 4100; ++v) {
        ASSERT_EQ(SeBits(v), static_cast<int>(Se(v).size())) << v;
    }
    for (int shift = 12; shift <= 30; ++shift) {
        for (int v : {(1 << shift) - 1, 1 << shift, -(1 << shift), -(1 << shift) - 1}) {
            ASSERT_EQ(SeBits(v), static_cast<int>(Se(v).size())) << v;
        }
    }
}

TEST(BitWriter, MatchesABitByBitReferenceAcrossWords)
{
    std::mt19937 rng(7);
    Bits b;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const int n = 1 + static_cast<int>(rng() % 32);
        const uint32_t value = n == 32 ? rng() : rng() & ((1u << n) - 1);
        PutBits(b.w(), n, value);
        for (int k = n - 1; k >= 0; --k) {
            expected += ((value >> k) & 1) ? '1' : '0';
        }
    }
    EXPECT_EQ(b.str(), expected);
}

// The level writer's table of whole codes against the plain prefix-then-suffix writes, for
// every suffix length and every code up to the largest escape, after a few bits so codes
// cross word boundaries.
TEST(BitWriter, LevelTableMatchesThePlainLevelCodes)
{
    for (int suffixLength = 0; suffixLength <= 6; ++suffixLength) {
        const int escapeFrom = suffixLength == 0 ? 30 : 15 << suffixLength;
        for (int levelCode = 0; levelCode < escapeFrom + 4096; ++levelCode) {
            Bits table, plain;
            const int lead = levelCode % 29;
            PutBits(table.w(), lead + 1, 1);
            PutBits(plain.w(), lead + 1, 1);
            PutLevel(table.w(), levelCode, suffixLength);
            PutLevelPlain(plain.w(), levelCode, suffixLength);
            ASSERT_EQ(table.str(), plain.str()) << "suffix length " << suffixLength << " code " << levelCode;
        }
    }
}

TEST(BitWriter, TrailingBitsAlignAndStoreThePartialWord)
{
    Bits b;
    PutBits(b.w(), 3, 5);
    WriteTrailingBits(b.w());
    EXPECT_EQ(b.str(), "10110000");
    EXPECT_EQ(WriterBitPosition(b.w()), 8);
    PutBits(b.w(), 7, 0);
    WriteTrailingBits(b.w());
    EXPECT_EQ(b.str(), "1011000000000001");
}

// Packs whole RBSP bytes (followed by the trailing bits' 0x80) through an encoder context
// whose output holds `capacity` bytes.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& rbsp, size_t capacity = 256)
{
    H264EncParams p{};
    p.width = 16;
    p.height = 16;
    H264EncContext* c = H264EncCreate(&p);
    std::vector<uint8_t> out(capacity);
    c->out = out.data();
    c->outCapacity = static_cast<int32_t>(out.size());
    c->outBytes = 0;
    c->nalCount = 0;
    c->nalType = 1;
    c->nalRefIdc = 2;
    WriterReset(c);
    for (uint8_t byte : rbsp) {
        PutBits(c->bw, 8, byte);
    }
    WriteTrailingBits(c->bw);
    PackUnit(c);
    out.resize(c->outBytes);
    EXPECT_EQ(c->nalCount, 1);
    EXPECT_EQ(c->nalSizes[0], c->outBytes);
    H264EncDestroy(c);
    return out;
}

TEST(NalPacking, EmulationPrevention)
{
    struct Case {
        std::vector<uint8_t> rbsp, payload;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {0, 0, 3, 0, 1, 0x80}}, {{0, 0, 4}, {0, 0, 4, 0x80}},
        {{0, 0, 0, 0}, {0, 0, 3, 0, 0, 0x80}}, {{0, 0, 2, 0, 0, 3}, {0, 0, 3, 2, 0, 0, 3, 3, 0x80}},
        {{1, 0, 0}, {1, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> expected = {0, 0, 0, 1, 0x41};
        expected.insert(expected.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(Pack(c.rbsp), expected);
    }
}

// Long units: stretches without a zero byte (copied whole when the output has room for the
// worst case) between zero runs of every length, each followed by every byte that does or does
// not take an emulation prevention byte. The output with room to spare and the output with just
// enough room (checked byte by byte) must both be the rule's.
TEST(NalPacking, EmulationPreventionInLongUnits)
{
    std::mt19937 rng(47);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> rbsp;
        while (rbsp.size() < 2000) {
            const int stretch = static_cast<int>(rng() % (trial % 2 ? 300 : 8));
            for (int i = 0; i < stretch; ++i) {
                rbsp.push_back(static_cast<uint8_t>(1 + rng() % 255));
            }
            rbsp.insert(rbsp.end(), rng() % 5, 0);
            rbsp.push_back(static_cast<uint8_t>(rng() % 6));
        }
        std::vector<uint8_t> expected = {0, 0, 0, 1, 0x41};
        int zeros = 0;
        for (uint8_t byte : rbsp) {
            if (zeros == 2 && byte <= 3) {
                expected.push_back(3);
                zeros = 0;
            }
            expected.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        expected.push_back(0x80);
        ASSERT_EQ(Pack(rbsp, 4 * rbsp.size()), expected) << trial;
        ASSERT_EQ(Pack(rbsp, expected.size() + 1), expected) << trial;
    }
}

std::string Residual(const std::vector<int16_t>& levels, int nC)
{
    Bits b;
    int total = 0;
    for (int16_t l : levels) {
        total += l != 0;
    }
    WriteResidualBlock(b.w(), levels.data(), static_cast<int>(levels.size()), total, nC);
    return b.str();
}

TEST(Cavlc, ResidualBlocks)
{
    // Five coefficients, three trailing ones: coeff_token, signs, two levels (the second with a
    // grown suffix length), total_zeros and the runs.
    EXPECT_EQ(Residual({0, 3, -1, 0, 0, -1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0), "0000100"
                                                                               "001"
                                                                               "01"
                                                                               "0010"
                                                                               "110"
                                                                               "10"
                                                                               "11"
                                                                               "01"
                                                                               "1");
    // The same block at nC 8 takes the 6-bit token.
    EXPECT_EQ(Residual({0, 3, -1, 0, 0, -1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 8).substr(0, 6), "010011");
    EXPECT_EQ(Residual(std::vector<int16_t>(16, 0), 0), "1");
    EXPECT_EQ(Residual(std::vector<int16_t>(16, 0), 4), "1111");
    EXPECT_EQ(Residual({0, 0, 0, 0}, -1), "01");
    // Chroma DC: one -1 at the start: token 1/1, sign, total_zeros 0.
    EXPECT_EQ(Residual({-1, 0, 0, 0}, -1), "1"
                                           "1"
                                           "1");
    // The largest level every escape carries: prefix 15 and a 12-bit suffix.
    std::vector<int16_t> big(16, 0);
    big[0] = kMaxLevel;
    EXPECT_EQ(Residual(big, 0), "000101" + std::string(15, '0') + "1" + "111111111100" + "1");
}

// The residual writer (levels and their suffix lengths from one table, codes gathered into
// words) against the plain one that writes level by level. Each case draws blocks of one
// kind: how many coefficients are set, how large the levels run and how long the block is
// (16 luma, 15 AC, 4 chroma DC), at every nC class, after a lead-in of bits so writes cross
// word boundaries; the writer in both its builds (for the CPU's bit instructions and without).
TEST(Cavlc, ResidualWriterMatchesThePlainForm)
{
    struct Case {
        const char* name;
        int length;
        int setPercent;
        int largest;
    };
    const Case cases[] = {
        {"sparse ones", 16, 20, 1},
        {"small levels", 16, 50, 3},
        {"full block, suffix length from one", 16, 100, 4},
        {"growing to the longest suffix", 16, 70, 200},
        {"escapes between small levels", 16, 40, kMaxLevel},
        {"largest levels everywhere", 16, 100, kMaxLevel},
        {"AC block", 15, 60, 40},
        {"chroma DC", 4, 75, 50},
    };
    std::mt19937 random(7);
    struct Restore {
        ~Restore() { SetAvx2Kernels(true); }
    } restore;
    for (const bool vector : {true, false}) {
        SetAvx2Kernels(vector);
        for (const Case& c : cases) {
            for (int nC : {-1, 0, 2, 4, 8}) {
                if ((nC < 0) != (c.length == 4)) {
                    continue;
                }
                for (int trial = 0; trial < 400; ++trial) {
                    std::vector<int16_t> levels(c.length, 0);
                    int total = 0;
                    for (int16_t& l : levels) {
                        if (static_cast<int>(random() % 100) < c.setPercent) {
                            // Mostly small magnitudes even in the wide cases, as quantised blocks are.
                            const int range = random() % 4 == 0 ? c.largest : (c.largest < 3 ? c.largest : 3);
                            const int magnitude = 1 + static_cast<int>(random() % range);
                            l = static_cast<int16_t>(random() % 2 ? magnitude : -magnitude);
                            ++total;
                        }
                    }
                    Bits table, plain;
                    const int lead = trial % 31;
                    PutBits(table.w(), lead + 1, 1);
                    PutBits(plain.w(), lead + 1, 1);
                    WriteResidualBlock(table.w(), levels.data(), c.length, total, nC);
                    WriteResidualBlockPlain(plain.w(), levels.data(), c.length, total, nC);
                    ASSERT_EQ(table.str(), plain.str())
                        << c.name << ", nC " << nC << ", trial " << trial << (vector ? "" : ", plain build");
                }
            }
        }
    }
}

} // namespace
