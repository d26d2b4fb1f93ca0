// Probing stored streams: ID3v2 offset, ADIF, the first ADTS header, bitrate, duration and frame
// count by estimate and by scanning, trailing tags, SBR assumptions and the probe's error codes.
#include <gtest/gtest.h>

#include "native/codecs/aacdec/aacdec.h"
#include "native/codecs/platform/mplatform.h"
#include "tests/aacdec/crafted_frames.h"
#include "tests/aacdec/reference_codecs.h"

namespace aactest {
namespace {

// A silent single channel element padded with fill elements to exactly `bytes` bytes.
Bytes PaddedBlock(size_t bytes)
{
    auto build = [](int fullFills, int lastFill) {
        BitWriter w;
        PutSilentSce(w);
        for (int f = 0; f <= fullFills; ++f) {
            int count = f < fullFills ? 269 : lastFill;
            if (count == 0) {
                continue;
            }
            w.Put(6, 3);
            if (count < 15) {
                w.Put(uint32_t(count), 4);
            } else {
                w.Put(15, 4);
                w.Put(uint32_t(count - 14), 8);
            }
            w.Put(0, 4); // fill data
            for (int i = 0; i < count - 1; ++i) {
                w.Put(0xA5, 8);
            }
            w.Put(0, 4);
        }
        w.Put(7, 3);
        return w.Finish();
    };
    int full = bytes > 280 ? int((bytes - 10) / 272) : 0;
    for (int last = 0; last < 270; ++last) {
        Bytes b = build(full, last);
        if (b.size() == bytes) {
            return b;
        }
    }
    return {};
}

Bytes AdtsStream(int rate, int channels, size_t frameBytes, int frames)
{
    Bytes block = PaddedBlock(frameBytes - 7);
    EXPECT_EQ(frameBytes - 7, block.size());
    Bytes all;
    for (int i = 0; i < frames; ++i) {
        Bytes f = AddAdtsHeader(block, rate, channels);
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

int Probe(const Bytes& data, AACDecStreamInfo* info, int estimate, int sbrProbe, int start = 0)
{
    MStream* stream = MStreamOpenMem(data.data(), int32_t(data.size()));
    MStreamSeek(stream, 0, start);
    int code = AACDecGetStreamInfo(1, stream, info, estimate, sbrProbe);
    EXPECT_EQ(start, MStreamTell(stream)); // left where it was
    MStreamClose(stream);
    return code;
}

TEST(Probe, Id3TagIsSkipped)
{
    Bytes data = {'I', 'D', '3', 3, 0, 0, 0x00, 0x00, 0x0A, 0x00};
    data.resize(1290, 0);
    Bytes adts = AdtsStream(44100, 2, 400, 20);
    data.insert(data.end(), adts.begin(), adts.end());
    AACDecStreamInfo info{};
    ASSERT_EQ(0, Probe(data, &info, 1, 0, 5));
    EXPECT_EQ(1290, info.headerOffset);
    EXPECT_EQ(AACDEC_HEADER_ADTS, info.headerKind);
    EXPECT_EQ(2u, info.objectType);
    EXPECT_EQ(44100u, info.sampleRate);
    EXPECT_EQ(2, info.channels);
}

TEST(Probe, EstimateFromTheFirstFrame)
{
    Bytes data = AdtsStream(44100, 2, 400, 30);
    AACDecStreamInfo info{};
    ASSERT_EQ(0, Probe(data, &info, 1, 0));
    EXPECT_EQ(137, info.bitrate); // 400 * 44100 * 8 / 1024000
    EXPECT_EQ(30, info.frameCount);
    EXPECT_EQ(uint32_t(12000.0 * 8 * 1000 / ((400 * 44100) >> 7)), info.duration);
    EXPECT_EQ(AACDEC_SBR_CORE_RATE, info.sbrFlags); // SBR, if any, would run at the core rate
}

TEST(Probe, ScanCountsFramesUpToATrailingTag)
{
    Bytes data = AdtsStream(44100, 2, 400, 30);
    Bytes tag = {'T', 'A', 'G'};
    tag.resize(128, 0x20);
    Bytes tagged = data;
    tagged.insert(tagged.end(), tag.begin(), tag.end());
    for (const Bytes* d : {&data, &tagged}) {
        AACDecStreamInfo info{};
        ASSERT_EQ(0, Probe(*d, &info, 0, 0));
        EXPECT_EQ(29, info.frameCount); // frames after the first
        EXPECT_EQ(138, info.bitrate);
        EXPECT_EQ(uint32_t(((29 << 14) / (44100 / 64)) * 1000 / 1024), info.duration);
    }
}

TEST(Probe, GarbageBeforeTheFirstHeaderIsSkippedWindowByWindow)
{
    Bytes data(5000, 0x42);
    Bytes adts = AdtsStream(48000, 1, 300, 10);
    data.insert(data.end(), adts.begin(), adts.end());
    AACDecStreamInfo info{};
    ASSERT_EQ(0, Probe(data, &info, 1, 0));
    EXPECT_EQ(5000, info.headerOffset);
    EXPECT_EQ(48000u, info.sampleRate);
}

TEST(Probe, WithoutADecodeSbrAndParametricStereoAreAssumed)
{
    AACDecStreamInfo info{};
    ASSERT_EQ(0, Probe(AdtsStream(22050, 1, 200, 10), &info, 1, 0));
    EXPECT_EQ(44100u, info.sampleRate);
    EXPECT_EQ(2, info.channels);
    EXPECT_EQ(AACDEC_SBR_IMPLICIT | AACDEC_PS, info.sbrFlags);

    AACDecStreamInfo decoded{};
    ASSERT_EQ(0, Probe(AdtsStream(22050, 1, 200, 10), &decoded, 1, 1));
    EXPECT_EQ(22050u, decoded.sampleRate); // the first frame has no SBR data
    EXPECT_EQ(1, decoded.channels);
    EXPECT_EQ(0, decoded.sbrFlags);
}

TEST(Probe, ScannedFixture)
{
    Bytes file = ReadFile(FixturePath("aaclc_16k_mono.aac"));
    AACDecStreamInfo info{};
    ASSERT_EQ(0, Probe(file, &info, 0, 1));
    EXPECT_EQ(16000u, info.sampleRate);
    EXPECT_EQ(250, info.frameCount); // 251 whole frames; the cut one is not counted
    EXPECT_EQ(16000u, info.duration);
    EXPECT_EQ(20, info.bitrate);

    Bytes adif = ReadFile(FixturePath("aaclc_44k_stereo.adif"));
    AACDecStreamInfo a{};
    ASSERT_EQ(0, Probe(adif, &a, 0, 1));
    EXPECT_EQ(AACDEC_HEADER_ADIF, a.headerKind);
    EXPECT_EQ(88, a.bitrate);
    // (85014 bytes * 8 / 88000 bit/s) in 1/1024 s, then milliseconds.
    EXPECT_EQ(uint32_t(int64_t(85014.0 * 8 / 88000 * 1024) * 1000 / 1024), a.duration);
    MMemFree(nullptr, a.programConfig);
}

TEST(Probe, ErrorCodes)
{
    AACDecStreamInfo info{};
    EXPECT_EQ(1, AACDecGetStreamInfo(1, nullptr, &info, 0, 0));
    Bytes adts = AdtsStream(44100, 2, 400, 3);
    MStream* stream = MStreamOpenMem(adts.data(), int32_t(adts.size()));
    EXPECT_EQ(1, AACDecGetStreamInfo(1, stream, nullptr, 0, 0));
    EXPECT_EQ(2, AACDecGetStreamInfo(1, stream, &info, 0, 3));
    EXPECT_EQ(-1, AACDecGetStreamInfo(7, stream, &info, 0, 0));
    MStreamClose(stream);
    EXPECT_EQ(7, Probe(Bytes(9, 0), &info, 0, 0));
    EXPECT_EQ(11, Probe(Bytes(6000, 0x11), &info, 0, 0));
    Bytes badAdif = {'A', 'D', 'I', 'F'};
    badAdif.resize(64, 0);
    EXPECT_EQ(10, Probe(badAdif, &info, 0, 0));
    EXPECT_EQ(nullptr, info.programConfig);
    EXPECT_EQ(nullptr, info.configDescriptor);
    // A first frame that does not decode fails the SBR probe.
    Bytes broken = AdtsStream(44100, 2, 400, 3);
    for (size_t i = 7; i < 400; ++i) {
        broken[i] = 0; // a run of empty channel elements: far too many channels
    }
    EXPECT_EQ(14, Probe(broken, &info, 1, 1));
}

// Header fields of zero that the figures divide by: an ADIF bitrate of 0 and ADTS frame
// lengths of 0 give zero figures (and a scan that still ends) instead of a division by zero.
TEST(Probe, ZeroLengthsAndRatesGiveZeroFigures)
{
    BitWriter w;
    w.Put('A', 8);
    w.Put('D', 8);
    w.Put('I', 8);
    w.Put('F', 8);
    w.Put(0, 1); // no copyright id
    w.Put(0, 2);
    w.Put(1, 1);  // variable bitrate stream: no buffer fullness
    w.Put(0, 23); // bitrate 0
    w.Put(0, 4);  // one program config element
    w.Put(0, 4);
    w.Put(1, 2);
    w.Put(4, 4); // tag, LC, 44100
    w.Put(1, 4);
    w.Put(0, 4);
    w.Put(0, 4);
    w.Put(0, 2);
    w.Put(0, 3);
    w.Put(0, 4);
    w.Put(0, 3);
    w.Put(1, 1);
    w.Put(0, 4); // front CPE
    w.Align();
    w.Put(0, 8);
    Bytes adif = w.Finish();
    adif.resize(600, 0);
    AACDecStreamInfo info{};
    ASSERT_EQ(0, Probe(adif, &info, 0, 0));
    EXPECT_EQ(AACDEC_HEADER_ADIF, info.headerKind);
    EXPECT_EQ(2, info.channels);
    EXPECT_EQ(0u, info.duration);
    EXPECT_EQ(0, info.frameCount);
    MMemFree(nullptr, info.programConfig);

    Bytes zeroLength;
    for (int i = 0; i < 50; ++i) {
        Bytes header = {0xFF, 0xF1, 0x50, 0x80, 0x00, 0x1F, 0xFC}; // aac_frame_length 0
        zeroLength.insert(zeroLength.end(), header.begin(), header.end());
    }
    for (int estimate : {0, 1}) {
        AACDecStreamInfo z{};
        ASSERT_EQ(0, Probe(zeroLength, &z, estimate, 0)) << estimate;
        EXPECT_EQ(0, z.bitrate);
        EXPECT_EQ(0u, z.duration);
    }
}

} // namespace
} // namespace aactest
