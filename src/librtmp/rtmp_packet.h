// One RTMP message as the client keeps it, the message type numbers, and the layout of a
// message inside a send-queue unit. No Qt; include as "src/librtmp/rtmp_packet.h" so that the
// system's <librtmp/...> headers stay reachable under their own names.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes reserved in front of every message body, enough for the largest chunk header
// (3 basic + 11 message + 4 extended timestamp).
inline constexpr size_t kRtmpMaxHeaderSize = 18;

// Chunk header formats; a message asks for one and the writer may compress it further.
enum RtmpHeaderType : uint8_t {
    kRtmpHeaderLarge = 0,   // 11 bytes: timestamp, length, type, stream
    kRtmpHeaderMedium = 1,  // 7 bytes: timestamp delta, length, type
    kRtmpHeaderSmall = 2,   // 3 bytes: timestamp delta
    kRtmpHeaderMinimum = 3, // nothing: everything as the last message on the chunk stream
};

enum RtmpMessageType : uint8_t {
    kRtmpSetChunkSize = 1,
    kRtmpAbort = 2,
    kRtmpAcknowledgement = 3,
    kRtmpUserControl = 4,
    kRtmpWindowAckSize = 5,
    kRtmpSetPeerBandwidth = 6,
    kRtmpAudio = 8,
    kRtmpVideo = 9,
    kRtmpFlexMessage = 17, // AMF3 command: one format byte, then AMF0
    kRtmpData = 18,
    kRtmpCommand = 20,
    kRtmpAggregate = 22,
};

// The largest chunk stream id the three-byte basic header can carry.
inline constexpr int32_t kRtmpMaxChunkStreamId = 65599;

// One message. `body` points kRtmpMaxHeaderSize bytes into its allocation (see
// RtmpPacketAlloc) unless the owner says otherwise.
struct RtmpPacket {
    uint8_t headerType;      // RtmpHeaderType asked for (sending) or read (receiving)
    uint8_t messageType;     // RtmpMessageType
    uint8_t hasAbsTimestamp; // receiving: the message began with a full header
    int32_t chunkStreamId;   // 2..65599
    uint32_t timestamp;      // milliseconds, absolute
    int32_t messageStreamId;
    uint32_t bodySize;
    uint32_t bytesRead; // receiving: body bytes that have arrived
    char* body;
};

// Allocates a body of `size` bytes with the header room in front (platform heap). False when
// memory runs out; the packet is left without a body.
bool RtmpPacketAlloc(RtmpPacket* packet, uint32_t size);
// Frees a body made by RtmpPacketAlloc; safe on a packet without one.
void RtmpPacketFree(RtmpPacket* packet);

// Send-queue units: a copy of the RtmpPacket record, then kRtmpMaxHeaderSize bytes of room,
// then the body. The record's body pointer is not trusted when a unit is read back.
inline constexpr size_t kRtmpUnitBodyOffset = (sizeof(RtmpPacket) + 15) / 16 * 16 + kRtmpMaxHeaderSize;

// Where the body of a message goes inside a unit of `unitSize` bytes starting at `unit`.
inline char* RtmpUnitBody(uint8_t* unit)
{
    return reinterpret_cast<char*>(unit + kRtmpUnitBodyOffset);
}
// Largest body a unit of `unitSize` bytes holds.
inline uint32_t RtmpUnitBodyCapacity(size_t unitSize)
{
    return unitSize > kRtmpUnitBodyOffset ? static_cast<uint32_t>(unitSize - kRtmpUnitBodyOffset) : 0;
}
// Stores the record of `packet` in the unit; its body must already be at RtmpUnitBody(unit).
// False (nothing stored) when the body does not fit.
bool RtmpUnitStore(uint8_t* unit, size_t unitSize, const RtmpPacket& packet);
// Reads a unit back into `packet` (body pointing into the unit). False when the stored size
// does not fit the unit.
bool RtmpUnitLoad(uint8_t* unit, size_t unitSize, RtmpPacket* packet);
