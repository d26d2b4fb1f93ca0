// Every codeword of the spectral and scale-factor codebooks, decoded by this decoder and by two
// independent ones (libavcodec and faad2, each with its own copy of the standard's tables):
// a frame carrying the codeword must give the same PCM everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/aacdec/crafted_frames.h"
#include "tests/aacdec/our_decoder.h"
#include "tests/aacdec/reference_codecs.h"

namespace aactest {
namespace {

const Bytes kMono44Config = {0x12, 0x08}; // LC, 44100 Hz, one channel

struct Verdict {
    int maxDiff = 0;
    int peak = 0;
    bool referencesAgree = true;
};

// Decodes the frame (followed by a silent one that flushes the overlap) with all three decoders.
Verdict Judge(const Bytes& frame)
{
    std::vector<Bytes> packets = {frame, SilentMonoFrame()};
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_RAW, 44100, 1);
    OurStream ours = DecodeOurs(packets, info);
    int channels = 0;
    std::vector<Pcm> libav = DecodeWithLibav("aac", packets, kMono44Config, &channels);
    std::vector<Pcm> faad = DecodeWithFaad(packets, kMono44Config, &channels);
    if (channels == 2) { // faad2 hands mono out as two equal channels
        for (Pcm& f : faad) {
            Pcm m;
            for (size_t i = 0; i < f.size(); i += 2) {
                m.push_back(f[i]);
            }
            f = m;
        }
    }
    Verdict v;
    for (size_t p = 0; p < packets.size(); ++p) {
        EXPECT_EQ(AACDEC_OK, ours.codes[p]);
        for (const std::vector<Pcm>* ref : {&libav, &faad}) {
            const Pcm& r = (*ref)[p];
            if (r.empty()) {
                continue;
            }
            if (r.size() != ours.frames[p].size()) {
                v.referencesAgree = false;
                continue;
            }
            for (size_t i = 0; i < r.size(); ++i) {
                v.maxDiff = std::max(v.maxDiff, std::abs(int(ours.frames[p][i]) - int(r[i])));
                v.peak = std::max(v.peak, std::abs(int(r[i])));
            }
        }
    }
    return v;
}

// Global gain that brings a band whose largest magnitude is `largest` to a PCM peak of a few
// thousand, so that every value of the codeword shows.
int GainFor(int largest)
{
    double m = std::pow(std::max(largest, 1), 4.0 / 3.0);
    int gain = 100 + int(std::lround(4.0 * std::log2(2.0e6 / m)));
    return std::clamp(gain, 0, 255);
}

// A single channel element whose band 0 (four coefficients at 44.1 kHz) carries `entry`, with
// alternating sign bits and, for codebook 11, escapes of the given prefix length.
Bytes FrameWithCodeword(int codebook, const SpectralEntry& entry, const SpectralEntry& zero, int escapePrefix,
                        int* largest)
{
    int magnitudes[4] = {0, 0, 0, 0};
    for (int k = 0; k < entry.count; ++k) {
        int m = std::abs(entry.values[k]);
        magnitudes[k] = (codebook == 11 && m == 16) ? (1 << (escapePrefix + 4)) + 5 : m;
    }
    *largest = *std::max_element(magnitudes, magnitudes + 4);
    BitWriter w;
    w.Put(0, 3); // single channel element
    w.Put(0, 4);
    w.Put(uint32_t(GainFor(*largest)), 8);
    PutIcsInfoLong(w, 1);
    PutSectionLong(w, codebook, 1);
    PutCodeword(w, ScalefactorCodeword(0));
    PutNoTools(w);
    PutCodeword(w, entry.codeword);
    for (int s = 0; s < entry.signBits; ++s) {
        w.PutBit(s % 2 == 0);
    }
    if (codebook == 11) {
        for (int k = 0; k < 2; ++k) {
            if (std::abs(entry.values[k]) == 16) {
                for (int i = 0; i < escapePrefix; ++i) {
                    w.PutBit(1);
                }
                w.PutBit(0);
                w.Put(5, escapePrefix + 4);
            }
        }
    }
    if (entry.count == 2) {
        PutCodeword(w, zero.codeword); // the band's second pair
    }
    w.Put(7, 3);
    return w.Finish();
}

class SpectralCodebook : public ::testing::TestWithParam<int> {};

TEST_P(SpectralCodebook, EveryCodewordDecodesLikeTheReferences)
{
    int codebook = GetParam();
    std::vector<SpectralEntry> entries = SpectralEntries(codebook);
    const size_t sizes[] = {81, 81, 81, 81, 81, 81, 64, 64, 169, 169, 289};
    ASSERT_EQ(sizes[codebook - 1], entries.size());
    const SpectralEntry* zero = nullptr;
    for (const SpectralEntry& e : entries) {
        if (e.values[0] == 0 && e.values[1] == 0 && e.values[2] == 0 && e.values[3] == 0) {
            zero = &e;
        }
    }
    ASSERT_NE(nullptr, zero);
    for (size_t i = 0; i < entries.size(); ++i) {
        int largest = 0;
        Bytes frame = FrameWithCodeword(codebook, entries[i], *zero, 0, &largest);
        Verdict v = Judge(frame);
        ASSERT_TRUE(v.referencesAgree) << "entry " << i;
        ASSERT_LE(v.maxDiff, 2) << "codebook " << codebook << " entry " << i << " code " << entries[i].codeword.code
                                << "/" << entries[i].codeword.length;
        if (largest > 0) {
            ASSERT_GT(v.peak, 200) << "entry " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codebooks, SpectralCodebook, ::testing::Range(1, 12));

TEST(SpectralCodebookEscapes, EveryPrefixLengthDecodesLikeTheReferences)
{
    std::vector<SpectralEntry> entries = SpectralEntries(11);
    const SpectralEntry* zero = nullptr;
    const SpectralEntry* escape = nullptr;
    for (const SpectralEntry& e : entries) {
        if (e.values[0] == 0 && e.values[1] == 0) {
            zero = &e;
        }
        if (e.values[0] == 16 && e.values[1] == 0) {
            escape = &e;
        }
    }
    ASSERT_NE(nullptr, escape);
    for (int prefix = 0; prefix <= 8; ++prefix) {
        int largest = 0;
        Verdict v = Judge(FrameWithCodeword(11, *escape, *zero, prefix, &largest));
        EXPECT_LE(v.maxDiff, 2) << "prefix " << prefix;
        EXPECT_GT(v.peak, 200) << "prefix " << prefix;
    }
}

TEST(ScalefactorCodebook, EveryDifferenceDecodesLikeTheReferences)
{
    std::vector<SpectralEntry> book1 = SpectralEntries(1);
    const SpectralEntry* one = nullptr; // (1, 0, 0, 0)
    for (const SpectralEntry& e : book1) {
        if (e.values[0] == 1 && e.values[1] == 0 && e.values[2] == 0 && e.values[3] == 0) {
            one = &e;
        }
    }
    ASSERT_NE(nullptr, one);
    for (int difference = -60; difference <= 60; ++difference) {
        Codeword c = ScalefactorCodeword(difference);
        ASSERT_GT(c.length, 0) << difference;
        // Band 0 is silent (codebook 0), so band 1's scale factor is the global gain plus the
        // difference; the gain is chosen so that a right decode always gives scale factor 190.
        BitWriter w;
        w.Put(0, 3);
        w.Put(0, 4);
        w.Put(uint32_t(190 - difference), 8);
        PutIcsInfoLong(w, 2);
        PutSectionLong(w, 0, 1);
        PutSectionLong(w, 1, 1);
        PutCodeword(w, c);
        PutNoTools(w);
        PutCodeword(w, one->codeword);
        w.Put(7, 3);
        Verdict v = Judge(w.Finish());
        ASSERT_TRUE(v.referencesAgree) << difference;
        ASSERT_LE(v.maxDiff, 2) << "difference " << difference;
        ASSERT_GT(v.peak, 1000) << "difference " << difference;
    }
}

} // namespace
} // namespace aactest
