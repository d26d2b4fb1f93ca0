// The decoder's stages on their own: bit reader, inverse quantisation, noise and intensity,
// TNS, the IMDCT against a double-precision one, and the configuration parsers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/aacdec_tables.h"
#include "native/codecs/platform/mplatform.h"
#include "tests/aacdec/crafted_frames.h"

namespace aactest {
namespace {

// ---- Bit reader ---------------------------------------------------------------------------------

// Straightforward reference: bit i of the buffer, MSB first; zeros past the end.
uint32_t ReferenceBits(const uint8_t* data, size_t length, size_t position, int n)
{
    // Takes one bit per turn, so n can run from 0, which gives 0, to 32. Position 10, for example,
    // is byte 1 (10 / 8) shifted right by 5 (7 - 10 % 8).
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        size_t bit = position + i;
        uint32_t b = bit / 8 < length ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0;
        v = (v << 1) | b;
    }
    return v;
}

// Random widths from 0 to 32 bits are compared with ReferenceBits at each of the four byte offsets
// from a word boundary. The fixed seed makes a failure repeatable. The largest case, offset 3 with
// length 64, stays within the first 67 of the 80 bytes.
TEST(BitReader, ReadsLikeAPlainBitStreamAtEveryAlignmentAndLength)
{
    std::mt19937 rng(5);
    alignas(4) uint8_t storage[80];
    for (uint8_t& b : storage) {
        b = uint8_t(rng());
    }
    for (int offset = 0; offset < 4; ++offset) {
        for (int length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 16, 23, 64}) {
            const uint8_t* data = storage + offset;
            AACBitReader r;
            ASSERT_EQ(0, AACBitReaderInit(&r, data, length));
            size_t position = 0;
            // At least 32 real bits must remain before each read, so none here reaches the end of
            // the data whatever width is drawn. A 4-byte buffer allows reads from bit 0 only, and
            // buffers of 1 to 3 bytes check just the init.
            while (position + 32 <= size_t(length) * 8) {
                int n = int(rng() % 33);
                ASSERT_EQ(ReferenceBits(data, length, position, n), AACBitReaderRead(&r, n))
                    << "offset " << offset << " length " << length << " at " << position << " n " << n;
                position += n;
                ASSERT_EQ(int(position), AACBitReaderBitsUsed(&r));
            }
        }
    }
}

// Seven bytes do not fill a whole number of 32-bit words. The reader must hand out the 56 real
// bits, then eight zero bits up to the 64-bit mark, and fail only after that.
TEST(BitReader, SevenBytesGiveTheirBitsThenOneZeroByteThenRunOut)
{
    const uint8_t data[7] = {0xA5, 0x3C, 0xFF, 0x01, 0x80, 0x7E, 0x99};
    AACBitReader r;
    ASSERT_EQ(0, AACBitReaderInit(&r, data, 7));
    for (int i = 0; i < 56; ++i) {
        ASSERT_EQ(ReferenceBits(data, 7, i, 1), AACBitReaderReadBit(&r)) << i;
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(0u, AACBitReaderReadBit(&r));
    }
    // At exactly 64 bits the reader may or may not report failure yet; what is ruled out is
    // failure while bitsLeft is still positive.
    EXPECT_FALSE(AACBitReaderFailed(&r) && r.bitsLeft > 0);
    AACBitReaderReadBit(&r);
    AACBitReaderRead(&r, 20);
    EXPECT_TRUE(AACBitReaderFailed(&r));
    // The failed state is sticky: bitsLeft rests at -1, and later reads and peeks return zero
    // without moving it. Callers can therefore parse on and test for failure once at the end.
    EXPECT_EQ(-1, r.bitsLeft);
    EXPECT_EQ(0u, AACBitReaderRead(&r, 32));
    EXPECT_EQ(0u, AACBitReaderPeek(&r, 12));
    EXPECT_EQ(-1, r.bitsLeft);
    // The position reported after a failure must not exceed the 56 bits that the buffer really
    // held.
    EXPECT_LE(AACBitReaderBitsUsed(&r), 56);
}

TEST(BitReader, ThirtyTwoBitsAcrossTheWordBoundary)
{
    alignas(4) const uint8_t data[12] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4};
    AACBitReader r;
    AACBitReaderInit(&r, data, 12);
    EXPECT_EQ(0x1u, AACBitReaderRead(&r, 4));
    // After the first 4 bits this read covers bits 4 to 35, so it must join 28 bits of the first
    // word with 4 of the second. The last read takes the 28 bits left of the second word,
    // 0xABCDEF0.
    EXPECT_EQ(0x23456789u, AACBitReaderRead(&r, 32));
    EXPECT_EQ(0xABCDEF00u >> 4, AACBitReaderRead(&r, 28));
}

TEST(BitReader, RejectsNullAndEmptyBuffers)
{
    AACBitReader r;
    uint8_t byte = 0;
    EXPECT_EQ(-1, AACBitReaderInit(nullptr, &byte, 1));
    EXPECT_EQ(-1, AACBitReaderInit(&r, nullptr, 1));
    EXPECT_EQ(-1, AACBitReaderInit(&r, &byte, 0));
}

// ---- Inverse quantisation -------------------------------------------------------------------

int32_t Dequantise(int q, int sf)
{
    AACDecWindowGroup group{};
    group.bandCodebook[0] = 11;
    group.scaleFactor[0] = int16_t(sf);
    AACDecIcs ics{};
    ics.maxSfb = 1;
    ics.numSwb = 49;
    ics.numWindowGroups = 1;
    ics.numWindows = 1;
    ics.windowGroupLength[0] = 1;
    ics.swbOffset = aacdec::kSwbOffsetLong[4];
    ics.groups = &group;
    int16_t spectrum[1024] = {};
    spectrum[0] = int16_t(q);
    static int32_t coefficients[1024];
    AACDecDequantise(&ics, spectrum, coefficients);
    return coefficients[0];
}

// The law is q^(4/3) * 2^((sf - 100) / 4) * 32, with the sign carried over. For q = 8 at scale
// factor 100 that is 16 * 1 * 32 = 512.
TEST(Dequantise, FollowsThePowerLawWithFiveFractionalBits)
{
    EXPECT_EQ(32, Dequantise(1, 100));
    EXPECT_EQ(512, Dequantise(8, 100));
    EXPECT_EQ(8191, Dequantise(64, 100)); // one below 8192 from the truncations
    EXPECT_EQ(-512, Dequantise(-8, 100));
    // Even the largest of these vanishes: 3^(4/3) is about 4.33, and times 2^-8.25 * 32 it comes
    // to about 0.45, which truncates to 0.
    for (int q = 0; q <= 3; ++q) {
        EXPECT_EQ(0, Dequantise(q, 67)) << q;
    }
    // The smallest nonzero result: 2^-5 * 32 is exactly 1.
    EXPECT_EQ(1, Dequantise(1, 80));
    // Against the exact law across the whole range of values and scale factors.
    for (int sf : {40, 80, 100, 131, 170, 200}) {
        for (int q : {2, 5, 15, 16, 40, 63, 64, 100, 1000, 4000, 8191}) {
            double exact = std::pow(q, 4.0 / 3.0) * std::pow(2.0, (sf - 100) / 4.0) * 32;
            // Results beyond the int32 range must clamp to the maximum instead of wrapping. At
            // scale factor 200 the multiplier alone is 2^30, so q = 2 already exceeds it.
            if (exact >= 0x7FFFFFFF) {
                EXPECT_EQ(0x7FFFFFFF, Dequantise(q, sf));
                continue;
            }
            // The relative part of the tolerance covers the precision of the fixed-point tables
            // and products. The constant 1.5 covers truncation of small results, such as q = 2 at
            // scale factor 40, where the exact value is far below 1.
            EXPECT_NEAR(exact, Dequantise(q, sf), exact * 2e-5 + 1.5) << "q " << q << " sf " << sf;
        }
    }
}

// ---- Noise substitution, intensity, TNS --------------------------------------------------------

TEST(NoiseScale, BandEnergyFollowsTheNoiseEnergy)
{
    // The generator state runs on from one energy to the next, so each energy scales a different
    // but repeatable set of signed 16-bit values.
    uint32_t state = 12345;
    for (int energy : {0, 17, 40, 81}) {
        int32_t values[32];
        for (int32_t& v : values) {
            state = state * 1664525u + 1013904223u;
            v = int32_t(state) >> 16;
        }
        AACDecNoiseScale(values, 32, energy);
        double sum = 0;
        for (int32_t v : values) {
            sum += double(v) * v;
        }
        // This is the length of the whole band as a vector, not the size of one value. The 32
        // stands for the five fractional bits and not for the 32 values in the band; energy 40
        // gives 32 * 2^10 = 32768.
        double expected = 32.0 * std::pow(2.0, energy / 4.0);
        EXPECT_NEAR(std::sqrt(sum), expected, expected * 0.02) << energy;
    }
}

// A left and right channel with one band each, ready for the stereo tools. Left holds a repeating
// ramp from -3000 to 3000 and right starts silent, so anything found in rc was written by the call
// under test. Both ICS structs point at groups inside this same object, so a copied fixture would
// still refer to the original's groups.
struct PairFixture {
    AACDecWindowGroup leftGroup{};
    AACDecWindowGroup rightGroup{};
    AACDecIcs left{};
    AACDecIcs right{};
    int32_t lc[1024];
    int32_t rc[1024];
    PairFixture()
    {
        for (AACDecIcs* ics : {&left, &right}) {
            ics->maxSfb = 1;
            ics->numSwb = 49;
            ics->numWindowGroups = 1;
            ics->numWindows = 1;
            ics->windowGroupLength[0] = 1;
            ics->swbOffset = aacdec::kSwbOffsetLong[4];
            ics->headroom = 31;
        }
        left.groups = &leftGroup;
        right.groups = &rightGroup;
        for (int i = 0; i < 1024; ++i) {
            lc[i] = (i % 7 - 3) * 1000;
            rc[i] = 0;
        }
    }
};

TEST(Intensity, PositionZeroCopiesOrNegatesTheLeftBand)
{
    for (int codebook : {14, 15}) {
        PairFixture f;
        f.rightGroup.bandCodebook[0] = uint8_t(codebook);
        f.rightGroup.scaleFactor[0] = 0;
        AACDecIntensity(&f.left, &f.right, f.lc, f.rc);
        for (int i = 0; i < 4; ++i) {
            // The scale at position 0 is 1, which leaves only the sign to the codebook: 15 copies
            // the left band and 14 negates it.
            EXPECT_EQ(codebook == 15 ? f.lc[i] : -f.lc[i], f.rc[i]);
        }
    }
}

TEST(Intensity, HugePositionsSaturateInsteadOfShiftingOutOfRange)
{
    for (int position : {32000, -32000, 127, -127}) {
        PairFixture f;
        f.rightGroup.bandCodebook[0] = 15;
        f.rightGroup.scaleFactor[0] = int16_t(position);
        AACDecIntensity(&f.left, &f.right, f.lc, f.rc);
        for (int i = 0; i < 4; ++i) {
            if (position > 0) {
                // A large positive position attenuates to nothing. A magnitude of 1 is allowed
                // because shifting a negative value right can leave -1 instead of 0.
                EXPECT_LE(std::abs(f.rc[i]), 1);
            } else if (f.lc[i] != 0) {
                // Negative positions amplify, so nonzero input has to end near full scale; lc[3]
                // is 0 and is passed over. The cast to 64 bits comes before abs because the
                // magnitude of the lowest int32 does not fit in an int32.
                EXPECT_GE(std::abs(int64_t(f.rc[i])), 0x7FFFFFFF / 16);
            }
        }
    }
}

TEST(Tns, OrderZeroFiltersLeaveTheSpectrumAlone)
{
    AACDecCore core{};
    core.samplingFrequencyIndex = 4;
    PairFixture f;
    // Widens the fixture's single band to 40, so that the filter's 20-band length has bands to
    // cover and the unchanged spectrum is due to the order being zero.
    f.left.maxSfb = 40;
    AACDecTnsData tns{};
    tns.nFilt = 1;
    // The order sits in the low byte and the length in bands in the high byte.
    tns.orderLength[0][0] = uint16_t(0 | (20 << 8));
    int32_t before[1024];
    std::memcpy(before, f.lc, sizeof(before));
    AACDecTnsFilter(&core, &f.left, &tns, f.lc);
    EXPECT_EQ(0, std::memcmp(before, f.lc, sizeof(before)));
}

// ---- IMDCT -----------------------------------------------------------------------------------

// Half the standard IMDCT (2/N factor) of coefficients with 5 fractional bits, in the output
// layout of AACDecImdct: out[n] = y[M - 1 - n], out[Q + n] = y[M + n].
std::vector<double> ReferenceImdct(const std::vector<int32_t>& x)
{
    int m = int(x.size());
    int n = 2 * m;
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int k = 0; k < m; ++k) {
            s += x[k] * std::cos(2 * M_PI / n * (i + n / 4.0 + 0.5) * (k + 0.5));
        }
        y[i] = s * 2.0 / n / 2.0;
    }
    std::vector<double> out(m);
    for (int i = 0; i < m / 2; ++i) {
        out[i] = y[m - 1 - i];
        out[m / 2 + i] = y[m + i];
    }
    return out;
}

TEST(Imdct, MatchesADoublePrecisionTransform)
{
    std::mt19937 rng(9);
    for (int longBlock : {0, 1}) {
        int m = longBlock ? 1024 : 128;
        for (int magnitudeBits : {12, 20, 27, 30}) {
            std::vector<int32_t> x(m);
            uint32_t bits = 0;
            for (int32_t& v : x) {
                v = int32_t(rng() % (1u << magnitudeBits)) - (1 << (magnitudeBits - 1));
                // ORing the magnitudes keeps the highest bit set by any coefficient, which is
                // enough to work out the headroom without tracking the maximum.
                bits |= uint32_t(std::abs(v));
            }
            int headroom = AACDecHeadroom(bits);
            std::vector<int32_t> out(1024);
            AACDecImdct(longBlock, x.data(), out.data(), headroom);
            std::vector<double> ref = ReferenceImdct(x);
            double peak = 0;
            double worst = 0;
            for (int i = 0; i < m; ++i) {
                peak = std::max(peak, std::fabs(ref[i]));
                // The transform's output saturates at about 2^30, so the reference is clamped to
                // the same range before comparing. The peak is taken before clamping.
                double expected = std::clamp(ref[i], -1073741823.0, 1073741823.0);
                worst = std::max(worst, std::fabs(out[i] - expected));
            }
            // Relative to the signal, the fixed-point transform keeps about 20 bits.
            EXPECT_LT(worst, peak * 1e-5 + 8) << "long " << longBlock << " bits " << magnitudeBits;
        }
    }
}

// Full-scale input with no headroom drives some outputs far past the limit. Those must stick at
// 2^30 - 1 or -2^30.
TEST(Imdct, LargeSpectraSaturateRatherThanWrap)
{
    std::vector<int32_t> x(1024, 0x7FFFFFFF);
    std::vector<int32_t> out(1024);
    AACDecImdct(1, x.data(), out.data(), 0);
    std::vector<double> ref = ReferenceImdct(x);
    for (int i = 0; i < 1024; ++i) {
        // Only outputs whose exact value is almost twice the limit are checked, so rounding cannot
        // decide whether one saturates.
        if (ref[i] > 2e9) {
            EXPECT_EQ(0x3FFFFFFF, out[i]) << i;
        } else if (ref[i] < -2e9) {
            EXPECT_EQ(int32_t(0xC0000000), out[i]) << i;
        }
    }
}

// ---- Configuration ---------------------------------------------------------------------------

TEST(AudioSpecificConfig, DescribesTheStreamAsTheTableSays)
{
    struct Case {
        Bytes asc;
        int result;
        uint32_t objectType;
        uint32_t sampleRate;
        int channels;
        int sbrFlags;
    };
    // The first row reads 00010 0100 0010: object type 2, sampling index 4 (44100), 2 channels.
    // The last reads 00101 0111 0010 0100 00010: type 5, core index 7 (22050), 2 channels,
    // extension index 4 (44100), then type 2 for the core. In rows with result -1 the later
    // columns are not compared.
    const Case cases[] = {
        {{0x12, 0x10}, 0, 2, 44100, 2, AACDEC_SBR_CORE_RATE},
        {{0x13, 0x88}, 0, 2, 44100, 2, AACDEC_SBR_IMPLICIT | AACDEC_PS}, // 22050 mono
        {{0x0A, 0x10}, 0, 2, 44100, 2, AACDEC_SBR_CORE_RATE},            // Main: taken as LC
        {{0x12, 0x14}, -1, 0, 0, 0, 0},                                  // 960-sample frames
        {{0x16, 0x90}, -1, 0, 0, 0, 0},                                  // reserved sampling index
        {{0x2B, 0x92, 0x08, 0x00}, 0, 2, 44100, 2, AACDEC_SBR_EXPLICIT}, // SBR 22050 -> 44100
    };
    for (const Case& c : cases) {
        AACDecConfigSource source{c.asc.data(), int32_t(c.asc.size()), 10, nullptr, 0};
        AACDecStreamInfo info{};
        ASSERT_EQ(c.result, AACDecGetStreamInfo(0, &source, &info, 0, 0));
        if (c.result != 0) {
            EXPECT_EQ(nullptr, info.configDescriptor);
            continue;
        }
        EXPECT_EQ(c.objectType, info.objectType);
        EXPECT_EQ(c.sampleRate, info.sampleRate);
        EXPECT_EQ(c.channels, info.channels);
        EXPECT_EQ(c.sbrFlags, info.sbrFlags);
        // On success the descriptor belongs to the caller and has to be freed here. On failure it
        // stays null, so the early continue leaks nothing.
        MMemFree(nullptr, info.configDescriptor);
    }
}

TEST(AudioSpecificConfig, ExplicitSbrAtTheCoreRateIsDownsampled)
{
    // Object type 5, core index 3 (48000), extension index 3, then LC stereo.
    BitWriter w;
    w.Put(5, 5);
    w.Put(3, 4);
    w.Put(2, 4);
    w.Put(3, 4);
    w.Put(2, 5);
    w.Put(0, 3); // GASpecificConfig
    Bytes asc = w.Finish();
    AACDecConfigDescriptor d;
    ASSERT_EQ(0, AACDecParseAsc(asc.data(), int32_t(asc.size()), &d));
    EXPECT_EQ(1, d.sbrPresent);
    // SBR normally doubles the core rate. With 48000 on both sides there is no doubling, which
    // marks the downsampled form, and the object type reported is that of the core, 2, instead of
    // 5.
    EXPECT_EQ(1, d.downSampledSbr);
    EXPECT_EQ(2, d.objectType);
}

TEST(ProgramConfig, PositionsFollowTheElementOrder)
{
    BitWriter w;
    w.Put(0, 4); // tag
    w.Put(1, 2); // LC
    w.Put(3, 4); // 48000
    w.Put(2, 4); // front elements
    w.Put(0, 4); // side
    w.Put(1, 4); // back
    w.Put(1, 2); // lfe
    w.Put(0, 3); // assoc data
    w.Put(0, 4); // cc
    w.Put(0, 3); // no mixdowns
    // Front and back elements each carry a one-bit flag, 0 for a single channel and 1 for a pair,
    // ahead of their tag. The LFE entry has a tag alone.
    w.Put(0, 1);
    w.Put(0, 4); // front SCE tag 0
    w.Put(1, 1);
    w.Put(0, 4); // front CPE tag 0
    w.Put(1, 1);
    w.Put(1, 4); // back CPE tag 1
    w.Put(0, 4); // LFE tag 0
    // The comment length starts on a byte boundary. The fields so far take 53 bits, so three
    // padding bits are needed.
    w.Align();
    w.Put(0, 8); // no comment
    Bytes bytes = w.Finish();
    AACBitReader r;
    AACBitReaderInit(&r, bytes.data(), int32_t(bytes.size()));
    AACDecProgramConfig pce;
    ASSERT_EQ(0, AACDecParseProgramConfig(&pce, &r, -1));
    // One single, two pairs and the LFE make 1 + 2 + 2 + 1 channels.
    EXPECT_EQ(6, pce.channelTotal);
    EXPECT_EQ(0, pce.singlePosition[0] == 5 ? 0 : 1); // the LFE shares the single table: last wins
    // The pair table is indexed by element tag: tag 0 is the front pair and tag 1 the back pair.
    EXPECT_EQ(1, pce.pairPosition[0]);
    EXPECT_EQ(3, pce.pairPosition[1]);
    EXPECT_EQ(3, pce.frontChannels);
    EXPECT_EQ(2, pce.backChannels);
    EXPECT_EQ(1, pce.lfeChannels);
    EXPECT_EQ(-1, AACDecParseProgramConfig(nullptr, &r, -1));
}

// Twelve 32-bit words fill the 48 bytes. All are nonzero, so a pointer or reserved field that
// comes out as zero proves its word was ignored. Each word repeats one hex digit, so byte order
// plays no part.
TEST(StreamInfoWire, TakesTheScalarWordsAndNeverThePointers)
{
    uint8_t bytes[48];
    for (int i = 0; i < 12; ++i) {
        uint32_t v = 0x11111111u * uint32_t(i + 1);
        std::memcpy(bytes + 4 * i, &v, 4);
    }
    AACDecStreamInfo info{};
    ASSERT_EQ(0, AACDecStreamInfoFromWire(bytes, 48, &info));
    EXPECT_EQ(0x11111111u, info.objectType);
    EXPECT_EQ(0x22222222u, info.sampleRate);
    EXPECT_EQ(int32_t(0x99999999u), info.sbrFlags);
    EXPECT_EQ(nullptr, info.configDescriptor);
    EXPECT_EQ(nullptr, info.programConfig);
    EXPECT_EQ(0u, info.reserved);
    EXPECT_EQ(-1, AACDecStreamInfoFromWire(bytes, 47, &info));
    EXPECT_EQ(-1, AACDecStreamInfoFromWire(nullptr, 48, &info));
}

} // namespace
} // namespace aactest
