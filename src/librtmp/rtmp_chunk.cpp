#include "src/librtmp/rtmp_chunk.h"

#include "native/codecs/platform/mplatform.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kTimestampEscape = 0xFFFFFF; // "look in the extended timestamp"
constexpr size_t kMessageHeaderSize[4] = {11, 7, 3, 0};

size_t BasicHeaderSize(int32_t id)
{
    return id < 64 ? 1 : id < 320 ? 2 : 3;
}

uint8_t* PutBasicHeader(uint8_t* p, uint8_t format, int32_t id)
{
    if (id < 64) {
        *p++ = static_cast<uint8_t>(format << 6 | id);
    } else if (id < 320) {
        *p++ = static_cast<uint8_t>(format << 6);
        *p++ = static_cast<uint8_t>(id - 64);
    } else {
        *p++ = static_cast<uint8_t>(format << 6 | 1);
        *p++ = static_cast<uint8_t>((id - 64) & 0xFF);
        *p++ = static_cast<uint8_t>((id - 64) >> 8);
    }
    return p;
}

uint8_t* PutBE24(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
    return p + 3;
}

uint8_t* PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
    return p + 4;
}

uint32_t BE24(const uint8_t* p)
{
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
uint32_t BE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | BE24(p + 1);
}
uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Grows a zero-filled table of T to hold index `id` (id + 10 entries). On failure the table is
// dropped, `release` called on each entry first, and false returned.
template <typename T, typename Release>
bool GrowChannelTable(T*& table, int32_t& count, int32_t id, Release release)
{
    if (id < count) {
        return true;
    }
    int32_t grown = id + 10;
    void* bigger = MMemRealloc(nullptr, table, static_cast<int32_t>(sizeof(T)) * grown);
    if (!bigger) {
        for (int32_t i = 0; i < count; ++i) {
            release(table[i]);
        }
        MMemFree(nullptr, table);
        table = nullptr;
        count = 0;
        return false;
    }
    table = static_cast<T*>(bigger);
    std::memset(table + count, 0, sizeof(T) * static_cast<size_t>(grown - count));
    count = grown;
    return true;
}

} // namespace

bool RtmpPacketAlloc(RtmpPacket* packet, uint32_t size)
{
    packet->body = nullptr;
    if (size > static_cast<uint32_t>(INT32_MAX) - kRtmpMaxHeaderSize) {
        return false;
    }
    auto* block = static_cast<char*>(MMemAlloc(nullptr, static_cast<int32_t>(size + kRtmpMaxHeaderSize)));
    if (!block) {
        return false;
    }
    packet->body = block + kRtmpMaxHeaderSize;
    return true;
}

void RtmpPacketFree(RtmpPacket* packet)
{
    if (packet->body) {
        MMemFree(nullptr, packet->body - kRtmpMaxHeaderSize);
        packet->body = nullptr;
    }
}

bool RtmpUnitStore(uint8_t* unit, size_t unitSize, const RtmpPacket& packet)
{
    if (packet.bodySize > RtmpUnitBodyCapacity(unitSize)) {
        return false;
    }
    RtmpPacket stored = packet;
    stored.body = RtmpUnitBody(unit);
    std::memcpy(unit, &stored, sizeof stored);
    return true;
}

bool RtmpUnitLoad(uint8_t* unit, size_t unitSize, RtmpPacket* packet)
{
    if (unitSize < kRtmpUnitBodyOffset) {
        return false;
    }
    std::memcpy(packet, unit, sizeof *packet);
    if (packet->bodySize > RtmpUnitBodyCapacity(unitSize)) {
        return false;
    }
    packet->body = RtmpUnitBody(unit);
    return true;
}

void RtmpChunkBufferFree(RtmpChunkBuffer* buffer)
{
    MMemFree(nullptr, buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
}

// ---- Writer -------------------------------------------------------------------------------

RtmpChunkWriter::~RtmpChunkWriter()
{
    MMemFree(nullptr, m_channels);
}

void RtmpChunkWriter::Reset()
{
    MMemFree(nullptr, m_channels);
    m_channels = nullptr;
    m_channelCount = 0;
}

RtmpChunkWriter::Channel* RtmpChunkWriter::ChannelFor(int32_t id)
{
    return GrowChannelTable(m_channels, m_channelCount, id, [](Channel&) {}) ? &m_channels[id] : nullptr;
}

// A full header is sent when asked for, first on a chunk stream and on a change of message stream;
// otherwise the smallest header the last message on the stream allows. A header-less message is
// used only when the delta the peer will reuse is known to be this one's: peers disagree on what
// follows a full header with a non-zero timestamp.
uint8_t RtmpChunkWriter::ChooseFormat(const Channel& channel, const RtmpPacket& packet, uint32_t* delta)
{
    *delta = 0;
    if (packet.headerType == kRtmpHeaderLarge || !channel.valid || channel.messageStreamId != packet.messageStreamId)
        return kRtmpHeaderLarge;
    *delta = packet.timestamp - channel.timestamp;
    if (channel.bodySize != packet.bodySize || channel.messageType != packet.messageType)
        return kRtmpHeaderMedium;
    if (channel.reuseKnown && channel.reuseDelta == *delta && *delta < kTimestampEscape)
        return kRtmpHeaderMinimum;
    return kRtmpHeaderSmall;
}

namespace {

// The message's first chunk header after the basic header: the timestamp field, length and type,
// message stream id, as much as `format` carries, then the extended timestamp.
uint8_t* PutMessageHeader(uint8_t* p, uint8_t format, const RtmpPacket& packet, uint32_t field, bool extended)
{
    if (format <= kRtmpHeaderSmall) {
        p = PutBE24(p, extended ? kTimestampEscape : field);
    }
    if (format <= kRtmpHeaderMedium) {
        p = PutBE24(p, packet.bodySize);
        *p++ = packet.messageType;
    }
    if (format == kRtmpHeaderLarge) {
        const uint32_t stream = static_cast<uint32_t>(packet.messageStreamId);
        *p++ = static_cast<uint8_t>(stream);
        *p++ = static_cast<uint8_t>(stream >> 8);
        *p++ = static_cast<uint8_t>(stream >> 16);
        *p++ = static_cast<uint8_t>(stream >> 24);
    }
    if (extended) {
        p = PutBE32(p, field);
    }
    return p;
}

} // namespace

bool RtmpChunkWriter::Write(RtmpPacket* packet, RtmpChunkBuffer* out)
{
    out->data = nullptr;
    out->size = 0;
    const int32_t id = packet->chunkStreamId;
    if (id < 2 || id > kRtmpMaxChunkStreamId || packet->bodySize > 0xFFFFFF || (packet->bodySize && !packet->body)) {
        return false;
    }
    Channel* channel = ChannelFor(id);
    if (!channel) {
        return false;
    }
    uint32_t delta = 0;
    const uint8_t format = ChooseFormat(*channel, *packet, &delta);

    const uint32_t field = format == kRtmpHeaderLarge ? packet->timestamp : delta;
    const bool extended = format != kRtmpHeaderMinimum && field >= kTimestampEscape;
    const size_t basic = BasicHeaderSize(id);
    const size_t header = basic + kMessageHeaderSize[format] + (extended ? 4 : 0);
    const size_t continuation = basic + (extended ? 4 : 0);
    const uint32_t chunkSize = m_chunkSize;
    const size_t chunks = packet->bodySize ? (packet->bodySize + chunkSize - 1) / chunkSize : 1;
    const size_t total = header + packet->bodySize + (chunks - 1) * continuation;

    auto* data = static_cast<uint8_t*>(MMemAlloc(nullptr, static_cast<int32_t>(total)));
    if (!data) {
        return false;
    }
    uint8_t* p = PutMessageHeader(PutBasicHeader(data, format, id), format, *packet, field, extended);
    const char* body = packet->body;
    for (uint32_t left = packet->bodySize; left > 0;) {
        const uint32_t piece = std::min(left, chunkSize);
        std::memcpy(p, body, piece);
        p += piece;
        body += piece;
        left -= piece;
        if (left > 0) {
            p = PutBasicHeader(p, kRtmpHeaderMinimum, id);
            if (extended) {
                p = PutBE32(p, field);
            }
        }
    }

    channel->valid = true;
    channel->messageType = packet->messageType;
    channel->messageStreamId = packet->messageStreamId;
    channel->bodySize = packet->bodySize;
    channel->timestamp = packet->timestamp;
    if (format == kRtmpHeaderLarge) {
        channel->reuseKnown = packet->timestamp == 0;
        channel->reuseDelta = 0;
    } else if (format != kRtmpHeaderMinimum) {
        channel->reuseKnown = true;
        channel->reuseDelta = delta;
    }
    packet->headerType = format;
    out->data = data;
    out->size = total;
    return true;
}

// ---- Reader -------------------------------------------------------------------------------

RtmpChunkReader::~RtmpChunkReader()
{
    Reset();
}

void RtmpChunkReader::Reset()
{
    for (int32_t i = 0; i < m_channelCount; ++i) {
        RtmpPacketFree(&m_channels[i].message);
    }
    MMemFree(nullptr, m_channels);
    m_channels = nullptr;
    m_channelCount = 0;
    m_pendingBytes = 0;
    m_consumed = 0;
    m_state = State::kBasic;
    m_want = 1;
    m_have = 0;
}

bool RtmpChunkReader::GrowTable(int32_t id)
{
    // Unfinished bodies live in the table: a failed growth frees them with it.
    if (GrowChannelTable(m_channels, m_channelCount, id, [](Channel& channel) { RtmpPacketFree(&channel.message); })) {
        return true;
    }
    m_pendingBytes = 0;
    return false;
}

void RtmpChunkReader::DropMessage(Channel* channel)
{
    if (channel->message.bytesRead < channel->message.bodySize) {
        m_pendingBytes -= channel->message.bodySize;
    }
    RtmpPacketFree(&channel->message);
    channel->message.bodySize = 0;
    channel->message.bytesRead = 0;
}

RtmpChunkReader::Status RtmpChunkReader::Feed(const uint8_t* data, size_t size, size_t* used)
{
    size_t pos = 0;
    Status status = Status::kOk;
    while (pos < size && status == Status::kOk) {
        if (m_state == State::kBody) {
            size_t taken = 0;
            status = TakeBody(data + pos, size - pos, &taken);
            pos += taken;
            continue;
        }
        const size_t take = std::min(m_want - m_have, size - pos);
        std::memcpy(m_bytes + m_have, data + pos, take);
        m_have += take;
        pos += take;
        m_consumed += take;
        if (m_have < m_want) {
            break;
        }
        switch (m_state) {
        case State::kBasic:
            m_format = m_bytes[0] >> 6;
            m_chunkStreamId = m_bytes[0] & 0x3F;
            if (m_chunkStreamId <= 1) {
                m_state = State::kBasicExtra;
                m_want = m_chunkStreamId == 0 ? 1 : 2;
                m_have = 0;
            } else {
                status = BeginHeader();
            }
            break;
        case State::kBasicExtra:
            m_chunkStreamId = 64 + m_bytes[0] + (m_want == 2 ? 256 * m_bytes[1] : 0);
            status = BeginHeader();
            break;
        case State::kHeader:
        case State::kExtendedTimestamp: status = HeaderDone(); break;
        case State::kBody: break;
        }
    }
    if (used) {
        *used = pos;
    }
    return status;
}

RtmpChunkReader::Status RtmpChunkReader::BeginHeader()
{
    m_listener->OnChunkStart(m_consumed);
    if (!GrowTable(m_chunkStreamId)) {
        return Status::kNoMemory;
    }
    m_have = 0;
    m_want = kMessageHeaderSize[m_format];
    m_state = State::kHeader;
    if (m_want == 0) {
        return HeaderDone();
    }
    return Status::kOk;
}

// Called when the message header, and then again when its extended timestamp, is complete.
RtmpChunkReader::Status RtmpChunkReader::HeaderDone()
{
    Channel* channel = &m_channels[m_chunkStreamId];
    const bool continuing = channel->message.bytesRead < channel->message.bodySize;

    if (m_state == State::kHeader) {
        uint32_t field = 0;
        if (m_format <= kRtmpHeaderSmall) {
            field = BE24(m_bytes);
            if (continuing) {
                // A new header in the middle of a message abandons that message.
                DropMessage(channel);
            }
            channel->valid = true;
            channel->timestampField = field;
            channel->extended = field == kTimestampEscape;
            if (m_format <= kRtmpHeaderMedium) {
                channel->bodySize = BE24(m_bytes + 3);
                channel->messageType = m_bytes[6];
            }
            if (m_format == kRtmpHeaderLarge) {
                channel->messageStreamId = static_cast<int32_t>(LE32(m_bytes + 7));
            }
        }
        // Peers repeat an extended timestamp after every header-less chunk header as well.
        if (channel->extended) {
            m_state = State::kExtendedTimestamp;
            m_want = 4;
            m_have = 0;
            return Status::kOk;
        }
    } else if (m_format <= kRtmpHeaderSmall || !continuing) {
        channel->timestampField = BE32(m_bytes);
    }

    m_state = State::kBody;
    m_have = 0;
    if (m_format <= kRtmpHeaderSmall || !continuing) {
        return BeginMessage(channel);
    }
    return Status::kOk;
}

RtmpChunkReader::Status RtmpChunkReader::BeginMessage(Channel* channel)
{
    const uint32_t size = channel->bodySize;
    if (size > kRtmpMaxMessageSize || m_pendingBytes + size > kRtmpMaxPendingBytes) {
        return Status::kTooLarge;
    }
    RtmpPacket& message = channel->message;
    message.headerType = m_format;
    message.messageType = channel->messageType;
    message.hasAbsTimestamp = m_format == kRtmpHeaderLarge;
    message.chunkStreamId = m_chunkStreamId;
    message.timestamp = channel->timestampField;
    message.messageStreamId = channel->messageStreamId;
    message.bodySize = size;
    message.bytesRead = 0;
    message.body = nullptr;
    if (size == 0) {
        m_state = State::kBasic;
        m_want = 1;
        return Complete(channel);
    }
    // Without memory the body is still read, then dropped.
    RtmpPacketAlloc(&message, size);
    m_pendingBytes += size;
    return Status::kOk;
}

RtmpChunkReader::Status RtmpChunkReader::TakeBody(const uint8_t* data, size_t size, size_t* used)
{
    Channel* channel = &m_channels[m_chunkStreamId];
    RtmpPacket& message = channel->message;
    // m_have counts the bytes of this chunk's payload taken so far.
    const size_t chunk = std::min<size_t>(m_chunkSize, message.bodySize - message.bytesRead + m_have);
    const size_t take = std::min(chunk - m_have, size);
    if (message.body) {
        std::memcpy(message.body + message.bytesRead, data, take);
    }
    message.bytesRead += static_cast<uint32_t>(take);
    m_have += take;
    m_consumed += take;
    *used = take;
    if (m_have < chunk) {
        return Status::kOk;
    }
    m_state = State::kBasic;
    m_want = 1;
    m_have = 0;
    if (message.bytesRead == message.bodySize) {
        m_pendingBytes -= message.bodySize;
        return Complete(channel);
    }
    return Status::kOk;
}

RtmpChunkReader::Status RtmpChunkReader::Complete(Channel* channel)
{
    RtmpPacket& message = channel->message;
    if (!message.hasAbsTimestamp) {
        message.timestamp += channel->timestamp;
    }
    channel->timestamp = message.timestamp;
    bool keepGoing = true;
    if (message.body || message.bodySize == 0) {
        keepGoing = m_listener->OnMessage(message);
    }
    RtmpPacketFree(&message);
    message.bodySize = 0;
    message.bytesRead = 0;
    return keepGoing ? Status::kOk : Status::kStopped;
}
