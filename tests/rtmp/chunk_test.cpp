// The chunk codec on its own: what the writer puts on the wire, and that the reader gets the
// same messages back however the bytes are split.
#include "src/librtmp/rtmp_chunk.h"

#include "native/codecs/platform/mplatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs messages through the chunk writer and reader and compares what comes out, then feeds the
// reader hand-built bytes for cases the writer does not give. WriteAll turns a list of Message
// values into one wire string, ReadAll feeds that string to a new reader in pieces of a chosen
// size, and a Collector gathers the finished messages. The round-trip table also pins the header
// format of each message and, for some cases, the exact wire size. Writer and reader both carry
// state from one message to the next, so the order within a list decides the result. The remaining
// tests cover interleaving, limits, failed allocation and refused ids.
struct Message {
    int32_t chunkStream;
    uint8_t type;
    int32_t stream;
    uint32_t timestamp;
    std::string body;
    // Only a wish: large gives a full header, while 1 lets the writer choose. In the table a
    // message asking for 1 comes out as 0, 1, 2 or 3, depending on what went before it on its
    // chunk stream.
    uint8_t askedHeader = kRtmpHeaderLarge;

    // Leaves out askedHeader, which does not travel on the wire: a message read back holds the
    // default and would otherwise differ from a sent one that asked for 1.
    bool operator==(const Message& o) const
    {
        return chunkStream == o.chunkStream && type == o.type && stream == o.stream && timestamp == o.timestamp &&
               body == o.body;
    }
};

// GoogleTest finds this by argument type when a comparison fails. It gives the body's size instead
// of its bytes, which may run to thousands.
void PrintTo(const Message& m, std::ostream* os)
{
    *os << "{cs " << m.chunkStream << " type " << int(m.type) << " stream " << m.stream << " ts " << m.timestamp
        << " size " << m.body.size() << "}";
}

std::string Body(size_t size, char seed)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // The step of 7 is odd, so the pattern repeats only after 256 bytes and neighbouring
        // 128-byte chunks differ. A lost, doubled or swapped chunk then shows up in the
        // comparison.
        body[i] = static_cast<char>(seed + i * 7);
    }
    return body;
}

class Collector : public RtmpChunkReader::Listener {
public:
    void OnChunkStart(uint64_t consumed) override { chunkStarts.push_back(consumed); }
    bool OnMessage(RtmpPacket& m) override
    {
        // Copies the body, so the stored message does not depend on the packet's memory after this
        // call. A null body is replaced by an empty string, as std::string must not be built from
        // a null pointer.
        messages.push_back({m.chunkStreamId, m.messageType, m.messageStreamId, m.timestamp,
                            std::string(m.body ? m.body : "", m.bodySize)});
        return true;
    }
    std::vector<Message> messages;
    std::vector<uint64_t> chunkStarts;
};

// Writes the messages and returns the wire bytes and the header format each one got.
std::string WriteAll(RtmpChunkWriter& writer, const std::vector<Message>& messages, std::vector<int>* formats)
{
    std::string wire;
    for (const Message& m : messages) {
        // A local copy, because the packet takes a pointer to writable bytes and the messages are
        // const.
        std::string body = m.body;
        RtmpPacket packet{};
        packet.headerType = m.askedHeader;
        packet.messageType = m.type;
        packet.chunkStreamId = m.chunkStream;
        packet.messageStreamId = m.stream;
        packet.timestamp = m.timestamp;
        packet.bodySize = static_cast<uint32_t>(body.size());
        packet.body = body.data();
        RtmpChunkBuffer out;
        EXPECT_TRUE(writer.Write(&packet, &out));
        if (formats) {
            // The top two bits of the first byte are the header format. The check below also
            // requires Write to store the format it settled on back in the packet.
            formats->push_back(out.data[0] >> 6);
            EXPECT_EQ(packet.headerType, out.data[0] >> 6);
        }
        wire.append(reinterpret_cast<char*>(out.data), out.size);
        // The bytes were appended to the wire string just before, so each message's buffer can go
        // before the next one is written.
        RtmpChunkBufferFree(&out);
    }
    return wire;
}

// The chunk size must be the one the writer used, or continuation headers are looked for in the
// wrong places. The piece size must not be zero, since the loop advances by it.
std::vector<Message> ReadAll(const std::string& wire, uint32_t chunkSize, size_t piece)
{
    Collector collector;
    RtmpChunkReader reader(&collector);
    reader.SetChunkSize(chunkSize);
    const auto* bytes = reinterpret_cast<const uint8_t*>(wire.data());
    for (size_t at = 0; at < wire.size(); at += piece) {
        size_t used = 0;
        const size_t n = std::min(piece, wire.size() - at);
        EXPECT_EQ(reader.Feed(bytes + at, n, &used), RtmpChunkReader::Status::kOk);
        // The reader has to take every byte even when a piece ends inside a header, keeping the
        // partial state itself; nothing is fed twice here.
        EXPECT_EQ(used, n);
    }
    return collector.messages;
}

struct RoundTripCase {
    const char* name;
    uint32_t chunkSize;
    std::vector<Message> messages;
    std::vector<int> formats; // header format written for each message
    size_t wireSize;          // 0: not checked
};
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<RoundTripCase> RoundTripCases()
{
    // The seed comes from chunk stream and timestamp, so messages that differ in either usually
    // carry different bytes. Note that the argument order is not the field order of Message.
    const auto msg = [](int32_t cs, uint32_t ts, size_t size, uint8_t asked = kRtmpHeaderLarge,
                        uint8_t type = kRtmpCommand, int32_t stream = 0) {
        return Message{cs, type, stream, ts, Body(size, static_cast<char>(cs + ts)), asked};
    };
    // In the size sums, 12 is a 1-byte basic header plus an 11-byte message header. A 1000-byte
    // body at 128 makes 8 chunks, hence 7 more one-byte headers. Chunk stream 320 needs a 3-byte
    // basic header, so its message starts with 14 bytes and its one continuation costs 3. An empty
    // body still sends its 12 header bytes.
    return {
        // Basic header of 1, 2 and 3 bytes: 11-byte message header + 5-byte body each.
        {"chunk stream ids",
         128,
         {msg(2, 0, 5), msg(63, 0, 5), msg(64, 0, 5), msg(319, 0, 5), msg(320, 0, 5), msg(65599, 0, 5)},
         {0, 0, 0, 0, 0, 0},
         (1 + 16) * 2 + (2 + 16) * 2 + (3 + 16) * 2},
        {"extended timestamps",
         128,
         {msg(4, 0xFFFFFE, 10, 0, kRtmpAudio, 1), msg(4, 0xFFFFFF, 10, 0, kRtmpAudio, 1),
          msg(4, 0x12345678, 300, 0, kRtmpVideo, 1),             // extended, continued twice
          msg(4, 0x12345678 + 0x1000000, 300, 1, kRtmpVideo, 1), // extended delta
          msg(4, 0x12345678 + 0x1000010, 20, 1, kRtmpVideo, 1)},
         {0, 0, 0, 2, 1},
         0},
        {"header types by compression",
         128,
         {msg(3, 100, 10), msg(3, 150, 12, 1), msg(3, 230, 12, 1), msg(3, 310, 12, 1), msg(3, 400, 12),
          msg(3, 400, 12, 1), msg(3, 400, 12, 1, kRtmpCommand, 7), msg(9, 500, 12, 1), msg(9, 500, 12, 2),
          msg(9, 500, 12, 3)},
         // asked large; sizes differ; delta 80 after 50; delta 80 again; asked large; a full
         // header with a non-zero time leaves the peer's reused delta unsettled; another message
         // stream; first on its chunk stream; delta 0, still unsettled; delta 0 after delta 0.
         {0, 1, 2, 3, 0, 2, 0, 0, 2, 3},
         0},
        {"zero timestamps compress fully",
         128,
         {msg(3, 0, 30), msg(3, 0, 25, 1), msg(3, 0, 25, 1), msg(3, 0, 25, 1)},
         {0, 1, 3, 3},
         0},
        {"multi-chunk bodies at 128",
         128,
         {msg(5, 0, 1000, 0, kRtmpVideo, 1), msg(5, 40, 256, 0, kRtmpVideo, 1), msg(5, 80, 0, 0, kRtmpVideo, 1),
          msg(6, 80, 129, 0, kRtmpAudio, 1)},
         {0, 0, 0, 0},
         (12 + 1000 + 7) + (12 + 256 + 1) + 12 + (12 + 129 + 1)},
        {"multi-chunk bodies at 4096",
         4096,
         {msg(5, 0, 10000, 0, kRtmpVideo, 1), msg(320, 33, 8192, 0, kRtmpVideo, 1), msg(5, 66, 4097, 0, kRtmpVideo, 1)},
         {0, 0, 0},
         (12 + 10000 + 2) + (14 + 8192 + 3) + (12 + 4097 + 1)},
    };
}

class ChunkRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ChunkRoundTrip, ReaderGetsWhatTheWriterSent)
{
    const RoundTripCase& c = GetParam();
    // One writer serves the whole case: compressed headers are chosen against the messages before
    // them.
    RtmpChunkWriter writer;
    writer.SetChunkSize(c.chunkSize);
    std::vector<int> formats;
    const std::string wire = WriteAll(writer, c.messages, &formats);
    EXPECT_EQ(formats, c.formats);
    if (c.wireSize) {
        EXPECT_EQ(wire.size(), c.wireSize);
    }
    // Whole, byte by byte so that each header is split at each point, in sevens that drift across
    // the chunk borders, and in pieces longer than a 128-byte chunk.
    for (size_t piece : {wire.size(), size_t(1), size_t(7), size_t(200)}) {
        SCOPED_TRACE("fed in pieces of " + std::to_string(piece));
        EXPECT_EQ(ReadAll(wire, c.chunkSize, piece), c.messages);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChunkRoundTrip, testing::ValuesIn(RoundTripCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "multi-chunk bodies at 128" becomes "multi_chunk_bodies_at_128".
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

// Hand-made wire bytes for what our writer never produces.
std::string Bytes(std::initializer_list<int> values)
{
    // Appending byte by byte keeps the zeros, which would end a plain C string.
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// 0x04 is format 0 on chunk stream 4, and 00 03 E8 is 1000. 0xC4 is format 3 on the same stream,
// which takes over length 2, the type and message stream 1, so 1000 + 1000 gives 2000.
TEST(ChunkReader, HeaderlessMessageAfterFullHeaderAddsItsTimestamp)
{
    // A type-0 message at 1000, then a type-3 new message: its delta is the type-0 timestamp.
    const std::string wire =
        Bytes({0x04, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x02, 0x08, 0x01, 0x00, 0x00, 0x00, 'a', 'b', 0xC4, 'c', 'd'});
    const std::vector<Message> got = ReadAll(wire, 128, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].timestamp, 1000u);
    EXPECT_EQ(got[1].timestamp, 2000u);
    EXPECT_EQ(got[1].body, "cd");
    EXPECT_EQ(got[1].stream, 1);
}

TEST(ChunkReader, InterleavedChunkStreamsKeepTheirOwnMessages)
{
    // Both messages get full headers, so neither needs the other before it and their bytes can be
    // rearranged freely.
    RtmpChunkWriter writer;
    const std::vector<Message> sent = {{4, kRtmpVideo, 1, 10, Body(200, 'v')}, {6, kRtmpAudio, 1, 12, Body(10, 'a')}};
    const std::string video = WriteAll(writer, {sent[0]}, nullptr);
    const std::string audio = WriteAll(writer, {sent[1]}, nullptr);
    // The audio message arrives between the two chunks of the video message.
    const size_t firstChunk = 12 + 128;
    const std::string wire = video.substr(0, firstChunk) + audio + video.substr(firstChunk);
    const std::vector<Message> got = ReadAll(wire, 128, 3);
    ASSERT_EQ(got.size(), 2u);
    // Messages are delivered in order of completion: the audio is whole while the video still
    // lacks its last 72 bytes.
    EXPECT_EQ(got[0], sent[1]);
    EXPECT_EQ(got[1], sent[0]);
}

TEST(ChunkReader, ReportsEveryChunkStartWithTheBytesTakenSoFar)
{
    RtmpChunkWriter writer;
    const std::string wire = WriteAll(writer, {{3, kRtmpCommand, 0, 0, Body(300, 'x')}}, nullptr);
    Collector collector;
    RtmpChunkReader reader(&collector);
    reader.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
    // Each count includes the first header byte of the chunk being reported. The 300-byte body
    // makes chunks of 128, 128 and 44, so the starts are at 1, 141 and 270.
    EXPECT_EQ(collector.chunkStarts, (std::vector<uint64_t>{1, 12 + 128 + 1, 12 + 256 + 2}));
}

TEST(ChunkReader, RefusesMessagesOverTheSizeLimit)
{
    Collector collector;
    RtmpChunkReader reader(&collector);
    // One byte over the limit. No body follows the header, so the refusal has to come from the
    // announced length alone.
    const uint32_t size = kRtmpMaxMessageSize + 1;
    const std::string wire =
        Bytes({0x04, 0, 0, 0, int(size >> 16) & 0xFF, int(size >> 8) & 0xFF, int(size) & 0xFF, 0x09, 1, 0, 0, 0});
    EXPECT_EQ(reader.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size()),
              RtmpChunkReader::Status::kTooLarge);
}

TEST(ChunkReader, RefusesTooManyUnfinishedMessages)
{
    // Each chunk stream opens a message at the size limit and sends only its first chunk.
    Collector collector;
    RtmpChunkReader reader(&collector);
    const uint32_t size = kRtmpMaxMessageSize;
    RtmpChunkReader::Status status = RtmpChunkReader::Status::kOk;
    int opened = 0;
    // The id itself serves as the first byte, which works for format 0 with ids from 2 to 63. The
    // count also goes up for the refused message, as the increment runs before the status is
    // tested again.
    for (int cs = 4; cs < 40 && status == RtmpChunkReader::Status::kOk; ++cs, ++opened) {
        std::string wire =
            Bytes({cs, 0, 0, 0, int(size >> 16) & 0xFF, int(size >> 8) & 0xFF, int(size) & 0xFF, 0x09, 1, 0, 0, 0});
        wire += std::string(128, 'z');
        status = reader.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
    }
    EXPECT_EQ(status, RtmpChunkReader::Status::kTooLarge);
    // As many announced messages as fit the pending limit are accepted and the next is refused.
    // Only 128 bytes of each have arrived, so the announced sizes are what counts.
    EXPECT_EQ(opened, int(kRtmpMaxPendingBytes / kRtmpMaxMessageSize) + 1);
    EXPECT_TRUE(collector.messages.empty());
}

TEST(ChunkReader, MessageWithoutMemoryIsSkippedAndReadingGoesOn)
{
    RtmpChunkWriter writer;
    // Written before the hook is set, so building the wire is not affected by the refused
    // allocations.
    const std::string wire =
        WriteAll(writer, {{4, kRtmpVideo, 1, 10, Body(5000, 'v')}, {4, kRtmpVideo, 1, 20, Body(100, 'w')}}, nullptr);
    Collector collector;
    RtmpChunkReader reader(&collector);
    // Refuse the one large body allocation.
    MMemSetFailHook([](void*, int32_t size) { return size >= 5000 ? 1 : 0; }, nullptr);
    const RtmpChunkReader::Status status = reader.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
    // Cleared before the assertions, since a failed ASSERT leaves the test at once and the hook
    // would stay on for later ones.
    MMemSetFailHook(nullptr, nullptr);
    EXPECT_EQ(status, RtmpChunkReader::Status::kOk);
    ASSERT_EQ(collector.messages.size(), 1u);
    // The survivor is the second message, so the 5000 body bytes and their continuation headers
    // were passed over without losing the chunk borders.
    EXPECT_EQ(collector.messages[0].timestamp, 20u);
}

TEST(ChunkWriter, RefusesChunkStreamIdsOutsideTheHeaderRange)
{
    RtmpChunkWriter writer;
    char body[1] = {0};
    // Values 0 and 1 in the first byte mark the longer header forms, so ids start at 2. The 3-byte
    // form ends at 64 + 65535 = 65599, which the round-trip table accepts.
    for (int32_t id : {0, 1, 65600}) {
        RtmpPacket packet{};
        packet.chunkStreamId = id;
        packet.bodySize = 1;
        packet.body = body;
        RtmpChunkBuffer out;
        EXPECT_FALSE(writer.Write(&packet, &out)) << id;
    }
}

} // namespace
