// FLV message bodies and stamps: the metadata's keys in their order with their values, the
// sequence headers from the configured format and from the encoder's parameter sets, the frame
// bodies' prefixes, and the audio clock's 23 / 24 ms steps.
#include "native/src/publisher/flvbodies.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Builds FLV message bodies from fixed formats and hand-written H.264 streams, and compares them
// byte for byte with expected hex. Hex turns the readable strings into bytes, for both inputs and
// expected results, while Reader walks the metadata body from front to back. The tests share these
// two formats, and a test that needs another channel count changes a copy. The audio clock is
// checked separately, by drawing a long run of stamps from a single instance.
const MVideoFormat kVideo{kMCodecH264, 0, 320, 240, 10, 200000, 0};
const MAudioFormat kStereo{kMCodecAAC, 0, 2, 16, 0, 44100, 40000, 0};

Bytes Hex(const std::string& text)
{
    Bytes out;
    // Spaces may stand between bytes but not inside a pair of digits. An empty string gives no
    // bytes, which the tables below use for a refused format or an empty stream.
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// A small AMF0 reader for the metadata object: key, then the value as text.
struct Reader {
    const Bytes& b;
    size_t at = 0;
    uint32_t U16()
    {
        // AMF0 lengths are big-endian: 00 0d reads as 13.
        const uint32_t v = (b.at(at) << 8) | b.at(at + 1);
        at += 2;
        return v;
    }
    std::string Name()
    {
        // Object keys have no type marker, just a length and the characters; string values have
        // the same layout after their marker, so Value reuses this.
        const uint32_t n = U16();
        std::string s(reinterpret_cast<const char*>(&b.at(at)), n);
        at += n;
        return s;
    }
    std::string Value()
    {
        const uint8_t marker = b.at(at++);
        if (marker == 0x02) {
            // The quotes keep a string apart from a number: '10' and 10 would otherwise compare
            // equal.
            return "'" + Name() + "'";
        }
        EXPECT_EQ(marker, 0x00);
        // Numbers are eight-byte big-endian doubles. The fraction is cut off in the text, which
        // suits the whole numbers expected here.
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | b.at(at++);
        }
        return std::to_string(static_cast<long long>(std::bit_cast<double>(bits)));
    }
};

} // namespace

TEST(FlvBodies, MetaDataKeysComeInTheirOrderWithTheirValues)
{
    const Bytes body = BuildMetaDataBody(kVideo, kStereo);
    // 30 bytes up to and including the object marker, 380 for the nineteen properties and 3 for
    // the end marker.
    EXPECT_EQ(body.size(), 413u);
    Reader r{body};
    EXPECT_EQ(r.Value(), "'@setDataFrame'");
    EXPECT_EQ(r.Value(), "'onMetaData'");
    ASSERT_EQ(body.at(r.at++), 0x03);
    const std::pair<const char*, const char*> expected[] = {
        {"author", "''"},
        {"copyright", "''"},
        {"description", "''"},
        {"keywords", "''"},
        {"rating", "''"},
        {"presetname", "'Custom'"},
        {"width", "320"},
        {"height", "240"},
        {"framerate", "10"},
        {"videocodecid", "'avc1'"},
        {"videodatarate", "200000"},
        {"avclevel", "10"},
        {"avcprofile", "66"},
        {"videokeyframe_frequency", "8"},
        {"audiocodecid", "'mp4a'"},
        {"audiodatarate", "44100"},
        {"audiosamplerate", "44100"},
        {"audioinputvolume", "75"},
        {"audiochannels", "2"},
    };
    // Reading is sequential, so a key that is missing, added or out of place also upsets the
    // comparisons after it.
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(r.Name(), key);
        EXPECT_EQ(r.Value(), value) << key;
    }
    EXPECT_EQ(Bytes(body.begin() + static_cast<long>(r.at), body.end()), Hex("000009"));
    // The first bytes as they go on the wire.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 30),
              Hex("02000d 40736574446174614672616d65 02000a 6f6e4d65746144617461 03"));
}

TEST(FlvBodies, AacSequenceHeaderFollowsTheConfiguredFormat)
{
    struct Case {
        int32_t rate;
        int32_t channels;
        const char* header; // empty: refused
    };
    // The last two bytes pack object type (5 bits), rate index (4) and channels (4). For 44100 Hz
    // stereo, 2, 4 and 2 give 00010 0100 0010 000, or 1210. 44000 Hz has no index, so the result
    // is empty. The low bit of the first byte tells stereo (af) from mono (ae).
    for (const Case c : {Case{44100, 2, "af00 1210"}, Case{44100, 1, "ae00 1208"}, Case{48000, 2, "af00 1190"},
                         Case{22050, 1, "ae00 1388"}, Case{44000, 2, ""}}) {
        const MAudioFormat format{kMCodecAAC, 0, c.channels, 16, 0, c.rate, 40000, 0};
        EXPECT_EQ(BuildAacSequenceHeader(format), Hex(c.header)) << c.rate << " Hz, " << c.channels;
    }
    const uint8_t frame[] = {0x21, 0x10, 0x04};
    EXPECT_EQ(BuildAacFrameBody(kStereo, frame), Hex("af01 211004"));
    MAudioFormat mono = kStereo;
    mono.channels = 1;
    EXPECT_EQ(BuildAacFrameBody(mono, frame), Hex("ae01 211004"));
}

TEST(FlvBodies, AnnexBUnitsAreFoundWhateverTheStartCodeLength)
{
    struct Case {
        const char* stream;
        std::vector<const char*> units;
    };
    const Case cases[] = {
        {"00000001 6742 00000001 68ce 00000001 6588", {"6742", "68ce", "6588"}},
        {"000001 6742 000001 68ce 00000001 4101", {"6742", "68ce", "4101"}},
        {"0000000167420a0000000168ce", {"67420a", "68ce"}}, // units back to back, no spaces
        {"00000001", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const Bytes stream = Hex(c.stream);
        const auto units = SplitAnnexB(stream);
        ASSERT_EQ(units.size(), c.units.size()) << c.stream;
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(Bytes(units[i].begin(), units[i].end()), Hex(c.units[i])) << c.stream;
        }
    }
}

TEST(FlvBodies, AvcBodiesCarryTheEncodersOwnParameterSets)
{
    // A longer SPS than the fixed 320 x 240 record would hold, and a second slice.
    const Bytes keyFrame = Hex("00000001 6742c01f da0140 0000000168ce3c80 00000001 6588 80 000001 6588 81");
    EXPECT_EQ(BuildAvcSequenceHeader(keyFrame), Hex("1700000000 01 42c01f ffe1 0007 6742c01fda0140 01 0004 68ce3c80"));
    // The parameter sets are left out, and each slice's start code, of either length, becomes a
    // four-byte size.
    EXPECT_EQ(BuildAvcFrameBody(keyFrame, true), Hex("1701000000 00000003 658880 00000003 658881"));
    EXPECT_EQ(BuildAvcFrameBody(Hex("00000001 419a"), false), Hex("2701000000 00000002 419a"));
    // No PPS, or nothing but parameter sets: nothing to send.
    EXPECT_TRUE(BuildAvcSequenceHeader(Hex("00000001 6742c01fda")).empty());
    EXPECT_TRUE(BuildAvcFrameBody(Hex("00000001 6742c01fda 00000001 68ce"), true).empty());
}

TEST(FlvBodies, AudioStampsStepByTwentyThreeOrTwentyFourWithoutDrift)
{
    AudioClock clock;
    EXPECT_FALSE(clock.Started());
    std::vector<uint32_t> first;
    for (int i = 0; i < 6; ++i) {
        first.push_back(clock.Next());
    }
    // A frame lasts 1024 / 44100 s, about 23.22 ms. Frame 4 falls at 92.88 and frame 5 at 116.10,
    // so the whole milliseconds step from 92 to 116. A fixed step of 23 would already be more than
    // 1 ms behind at frame 5.
    EXPECT_EQ(first, (std::vector<uint32_t>{0, 23, 46, 69, 92, 116}));
    uint32_t last = first.back();
    for (int64_t n = 6; n < 100000; ++n) {
        const uint32_t stamp = clock.Next();
        ASSERT_TRUE(stamp - last == 23 || stamp - last == 24) << n;
        // Never more than a millisecond from the exact time of frame n.
        ASSERT_LE(std::abs(static_cast<double>(stamp) - n * 1024000.0 / 44100), 1.0) << n;
        last = stamp;
    }
}
