// The readers of FLV tags, AAC / AVC tag bodies and the AVC configuration record: every length
// from the bytes is checked against the bytes at hand, and a message's NAL units all come out.
#include "native/src/player/flvtags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes two lowercase digits per byte, high half first and with no separators, so 0x0a gives "0a"
// and the split string literals in the tables below join into one expected value. It also lets a
// failed check print readable bytes.
std::string Hex(const Bytes& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Runs the converter twice, first with a null output and no capacity to get the byte count, then
// with a real buffer, and requires both answers to agree. A refusal therefore has to show in the
// counting call too. A disagreement comes back as text that no expected value matches, so the
// calling check fails and prints both numbers.
std::string AnnexB(const Bytes& in, int32_t lengthSize, uint32_t capacity = 1024)
{
    Bytes out(capacity);
    const int32_t need = AvcNalusToAnnexB(in.data(), static_cast<uint32_t>(in.size()), lengthSize, nullptr, 0);
    const int32_t n = AvcNalusToAnnexB(in.data(), static_cast<uint32_t>(in.size()), lengthSize, out.data(), capacity);
    if (n != need) {
        return "count " + std::to_string(need) + " != write " + std::to_string(n);
    }
    if (n < 0) {
        return "refused";
    }
    out.resize(static_cast<size_t>(n));
    return Hex(out);
}

// Each length prefix is replaced by the four-byte start code 00 00 00 01. With two-byte lengths,
// 00 01 takes one byte (09) and 00 02 takes two (65 07), giving 5 + 6 = 11 bytes. One bad length
// refuses the whole message, even when the units before it were good.
TEST(FlvTags, NalUnitsOfOneMessageAllBecomeAnnexB)
{
    struct Case {
        const char* name;
        Bytes in;
        int32_t lengthSize;
        uint32_t capacity;
        std::string expected;
    } cases[] = {
        {"SEI, IDR and a second slice",
         {0, 0, 0, 2, 6, 5, 0, 0, 0, 3, 0x65, 1, 2, 0, 0, 0, 1, 0x41},
         4,
         1024,
         "000000010605"
         "0000000165"
         "0102"
         "0000000141"},
        {"two-byte lengths",
         {0, 1, 0x09, 0, 2, 0x65, 7},
         2,
         1024,
         "0000000109"
         "000000016507"},
        {"one-byte lengths",
         {1, 0x09, 1, 0x65},
         1,
         1024,
         "0000000109"
         "0000000165"},
        {"empty units are skipped", {0, 0, 0, 0, 0, 0, 0, 1, 0x65}, 4, 1024, "0000000165"},
        {"length beyond the message", {0, 0, 0, 9, 0x65, 1}, 4, 1024, "refused"},
        {"length field cut off", {0, 0, 0, 1, 0x65, 0, 0}, 4, 1024, "refused"},
        {"huge length", {0xff, 0xff, 0xff, 0xff, 0x65}, 4, 1024, "refused"},
        {"three-byte lengths do not exist", {0, 0, 1, 0x65}, 3, 1024, "refused"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnnexB(c.in, c.lengthSize, c.capacity), c.expected) << c.name;
    }
    // An output that is too small is refused rather than cut.
    const Bytes two{0, 0, 0, 1, 0x09, 0, 0, 0, 1, 0x65};
    // Two one-byte units need 2 x (4 + 1) = 10 bytes, so this buffer is one short: the first unit
    // fits and the second does not.
    Bytes small(9);
    EXPECT_EQ(AvcNalusToAnnexB(two.data(), static_cast<uint32_t>(two.size()), 4, small.data(), 9), -1);
}

// In the first record the low two bits of 0xff plus one give a length size of 4, the low five bits
// of 0xe1 give one SPS, and a two-byte length stands before each set. In the second, 0xfd gives 2
// and 0xe2 gives two SPS.
TEST(FlvTags, ConfigurationRecordGivesEveryParameterSet)
{
    struct Case {
        const char* name;
        Bytes record;
        std::string expected; // "refused" or the Annex-B bytes
        // Checked apart from the parameter sets: a record whose sets are cut off still reports 4,
        // while a wrong version or a record that is too short reports 0.
        int32_t lengthSize;
    } cases[] = {
        {"one SPS, one PPS",
         {1, 0x42, 0xc0, 0x1e, 0xff, 0xe1, 0, 2, 0x67, 0x42, 1, 0, 1, 0x68},
         "000000016742"
         "0000000168",
         4},
        {"two SPS, no PPS",
         {1, 0x42, 0, 0x1e, 0xfd, 0xe2, 0, 1, 0x67, 0, 1, 0x27, 0},
         "0000000167"
         "0000000127",
         2},
        {"SPS longer than the record", {1, 0x42, 0, 0x1e, 0xff, 0xe1, 0, 9, 0x67, 0x42, 1, 0, 1, 0x68}, "refused", 4},
        {"count promises more than there is", {1, 0x42, 0, 0x1e, 0xff, 0xe2, 0, 1, 0x67}, "refused", 4},
        {"PPS count missing", {1, 0x42, 0, 0x1e, 0xff, 0xe1, 0, 1, 0x67}, "refused", 4},
        {"wrong version", {2, 0x42, 0, 0x1e, 0xff, 0xe1, 0, 1, 0x67, 0}, "refused", 0},
        {"too short", {1, 0x42, 0}, "refused", 0},
    };
    for (const Case& c : cases) {
        const int32_t need = AvcConfigToAnnexB(c.record.data(), static_cast<uint32_t>(c.record.size()), nullptr, 0);
        std::string got = "refused";
        if (need >= 0) {
            // Sized to exactly the count reported, so the second call must succeed with no spare
            // room.
            Bytes out(static_cast<size_t>(need));
            EXPECT_EQ(AvcConfigToAnnexB(c.record.data(), static_cast<uint32_t>(c.record.size()), out.data(),
                                        static_cast<uint32_t>(need)),
                      need)
                << c.name;
            got = Hex(out);
        }
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(AvcConfigLengthSize(c.record.data(), static_cast<uint32_t>(c.record.size())), c.lengthSize) << c.name;
    }
}

// The expected audio size leaves out the two header bytes, so a four-byte body carries 2. In the
// first video byte the high half marks a key frame (1) or not (2), and the low half must be 7 for
// AVC.
TEST(FlvTags, TagBodiesAreRecognisedByTheirHeaders)
{
    struct AudioCase {
        Bytes body;
        FlvAacKind kind;
        uint32_t size;
    } audio[] = {
        {{0xaf, 0, 0x12, 0x10}, kFlvAacConfig, 2},
        {{0xaf, 1, 0x21}, kFlvAacFrame, 1},
        {{0xaf, 1}, kFlvAacNone, 0},       // no payload
        {{0x2f, 1, 0x21}, kFlvAacNone, 0}, // MP3
        {{0xaf, 2, 0x21}, kFlvAacNone, 0}, // unknown packet type
        {{}, kFlvAacNone, 0},
    };
    for (const AudioCase& c : audio) {
        const FlvAacPayload p = FlvReadAacBody(c.body.data(), static_cast<uint32_t>(c.body.size()));
        EXPECT_EQ(p.kind, c.kind) << Hex(c.body);
        EXPECT_EQ(p.size, c.size) << Hex(c.body);
    }
    struct VideoCase {
        Bytes body;
        FlvAvcKind kind;
        bool key;
        // A signed 24-bit big-endian value: 00 00 28 is 40, and ff ff d8 is 0xffffd8 - 0x1000000 =
        // -40, so the sign has to be extended.
        int32_t composition;
    } video[] = {
        {{0x17, 0, 0, 0, 0, 1}, kFlvAvcConfig, true, 0},
        {{0x27, 1, 0, 0, 0x28, 0}, kFlvAvcNalus, false, 40},
        {{0x27, 1, 0xff, 0xff, 0xd8, 0}, kFlvAvcNalus, false, -40},
        {{0x17, 2, 0, 0, 0, 0}, kFlvAvcNone, false, 0}, // end of sequence
        {{0x12, 1, 0, 0, 0, 0}, kFlvAvcNone, false, 0}, // not AVC
        {{0x17, 1, 0, 0, 0}, kFlvAvcNone, false, 0},    // header only
    };
    for (const VideoCase& c : video) {
        const FlvAvcPayload p = FlvReadAvcBody(c.body.data(), static_cast<uint32_t>(c.body.size()));
        EXPECT_EQ(p.kind, c.kind) << Hex(c.body);
        // For a body that is not recognised only the kind is checked; the key and composition
        // values in those rows are fillers.
        if (p.kind != kFlvAvcNone) {
            EXPECT_EQ(p.keyFrame, c.key) << Hex(c.body);
            EXPECT_EQ(p.compositionTime, c.composition) << Hex(c.body);
        }
    }
}

// The tag takes 11 header bytes + 3 body bytes + 4 size bytes = 18, and its last field holds 11 +
// 3 = 14. The timestamp's low 24 bits come first (00 01 02) and the extension byte 01 goes on top,
// giving 0x01000102.
TEST(FlvTags, FileTagsAndAudioConfigurationFields)
{
    // A tag of 3 body bytes with an extended timestamp, then its previous-tag size.
    const Bytes tag{9, 0, 0, 3, 0x00, 0x01, 0x02, 0x01, 0, 0, 0, 0x17, 1, 2, 0, 0, 0, 14};
    FlvTag read{};
    EXPECT_EQ(FlvReadTag(tag.data(), tag.size(), &read), tag.size());
    EXPECT_EQ(read.type, 9);
    EXPECT_EQ(read.timestamp, 0x01000102u);
    EXPECT_EQ(read.size, 3u);
    // Every shorter prefix must give 0, including cuts at 14 to 17 where the body is whole but the
    // trailing size is not.
    for (size_t cut = 0; cut < tag.size(); ++cut) {
        EXPECT_EQ(FlvReadTag(tag.data(), cut, &read), 0u) << cut;
    }
    const Bytes header{'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    // Nine header bytes plus the four-byte zero size before the first tag make 13; with 12 that
    // size is cut.
    EXPECT_EQ(FlvFileHeaderSize(header.data(), header.size()), 13u);
    EXPECT_EQ(FlvFileHeaderSize(header.data(), 12), 0u);

    // The fields are packed as 5 bits of object type, 4 of rate index and 4 of channels: 12 10
    // reads as 2, 4 (44100 Hz) and 2. Index 15 puts a 24-bit rate before the channels, so 17 80 01
    // f4 08 gives 1000 Hz and 1 channel, off byte boundaries.
    struct AscCase {
        Bytes asc;
        bool ok;
        int32_t objectType, rate, channels;
    } ascs[] = {
        {{0x12, 0x10}, true, 2, 44100, 2},
        {{0x13, 0x88}, true, 2, 22050, 1},
        {{0x11, 0x90}, true, 2, 48000, 2},
        {{0x17, 0x80, 0x01, 0xf4, 0x08}, true, 2, 1000, 1}, // explicit rate, five bytes
        {{0x17, 0x80}, false, 0, 0, 0},                     // explicit rate cut off
        {{0x12}, false, 0, 0, 0},
    };
    for (const AscCase& c : ascs) {
        AacConfigFields fields{};
        EXPECT_EQ(AacReadConfigFields(c.asc.data(), static_cast<uint32_t>(c.asc.size()), &fields), c.ok) << Hex(c.asc);
        if (c.ok) {
            EXPECT_EQ(fields.objectType, c.objectType) << Hex(c.asc);
            EXPECT_EQ(fields.sampleRate, c.rate) << Hex(c.asc);
            EXPECT_EQ(fields.channels, c.channels) << Hex(c.asc);
        }
    }
}

} // namespace
