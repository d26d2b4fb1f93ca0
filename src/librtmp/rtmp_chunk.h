// RTMP chunk stream codec: cuts messages into chunks with compressed headers, and reassembles
// messages from a byte stream fed in pieces of any size. Pure byte work, no sockets, so the
// connection and the tests drive it the same way. One thread per object.
#pragma once

#include "src/librtmp/rtmp_packet.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kRtmpDefaultChunkSize = 128;

// Bounds on what a peer may make the reader allocate.
inline constexpr uint32_t kRtmpMaxMessageSize = 4u << 20;     // one message body
inline constexpr uint64_t kRtmpMaxPendingBytes = 16ull << 20; // all unfinished bodies together

// A whole chunked message, allocated on the platform heap; the receiver frees it with
// RtmpChunkBufferFree.
struct RtmpChunkBuffer {
    uint8_t* data = nullptr;
    size_t size = 0;
};
void RtmpChunkBufferFree(RtmpChunkBuffer* buffer);

class RtmpChunkWriter {
public:
    RtmpChunkWriter() = default;
    ~RtmpChunkWriter();
    RtmpChunkWriter(const RtmpChunkWriter&) = delete;
    RtmpChunkWriter& operator=(const RtmpChunkWriter&) = delete;

    // Chunk payload size for the following messages (1 or more).
    void SetChunkSize(uint32_t size) { m_chunkSize = size ? size : 1; }
    uint32_t ChunkSize() const { return m_chunkSize; }

    // Chunks one message into `out` (one allocation, headers and body). The header type asked
    // for may drop to a smaller one against the last message on the same chunk stream; the
    // packet's headerType is updated to what was written, and the message becomes the chunk
    // stream's last one. False when the chunk stream id is outside 2..65599 or memory runs out
    // (a chunk stream table that cannot grow is dropped).
    bool Write(RtmpPacket* packet, RtmpChunkBuffer* out);

    void Reset(); // forgets every chunk stream; the chunk size stays

private:
    struct Channel {
        bool valid;
        uint8_t messageType;
        int32_t messageStreamId;
        uint32_t bodySize;
        uint32_t timestamp;  // absolute timestamp of the last message
        uint32_t reuseDelta; // delta a peer applies to a following header-less message
        bool reuseKnown;     // false when peers disagree on that delta
    };
    Channel* ChannelFor(int32_t id);
    static uint8_t ChooseFormat(const Channel& channel, const RtmpPacket& packet, uint32_t* delta);

    uint32_t m_chunkSize = kRtmpDefaultChunkSize;
    Channel* m_channels = nullptr; // platform heap, m_channelCount entries
    int32_t m_channelCount = 0;
};

class RtmpChunkReader {
public:
    class Listener {
    public:
        // After every chunk's basic header. `consumed` counts the bytes the reader took so far.
        virtual void OnChunkStart(uint64_t consumed) = 0;
        // A complete message with an absolute timestamp. The body belongs to the reader and is
        // freed after the call. Return false to stop reading (the rest of the input is left).
        virtual bool OnMessage(RtmpPacket& message) = 0;

    protected:
        ~Listener() = default;
    };

    enum class Status {
        kOk,
        kStopped,  // a listener call asked to stop
        kTooLarge, // a message over kRtmpMaxMessageSize, or too many unfinished bodies
        kNoMemory, // the chunk stream table could not grow (it was dropped)
    };

    explicit RtmpChunkReader(Listener* listener) : m_listener(listener) {}
    ~RtmpChunkReader();
    RtmpChunkReader(const RtmpChunkReader&) = delete;
    RtmpChunkReader& operator=(const RtmpChunkReader&) = delete;

    // Largest chunk payload the peer sends (1 or more).
    void SetChunkSize(uint32_t size) { m_chunkSize = size ? size : 1; }
    uint32_t ChunkSize() const { return m_chunkSize; }

    // Takes `size` bytes. After kTooLarge or kNoMemory the reader is unusable until Reset;
    // after kStopped it goes on with the next Feed. `used` (may be null) receives how many
    // bytes were taken.
    Status Feed(const uint8_t* data, size_t size, size_t* used = nullptr);

    void Reset(); // drops every chunk stream and unfinished message; the chunk size stays

private:
    struct Channel {
        bool valid;    // a header was seen on this chunk stream
        bool extended; // that header carried an extended timestamp
        uint8_t messageType;
        int32_t messageStreamId;
        uint32_t bodySize;
        uint32_t timestampField; // last timestamp field: absolute (format 0) or delta
        uint32_t timestamp;      // running absolute timestamp
        RtmpPacket message;      // the message being assembled (body null when none)
    };
    enum class State { kBasic, kBasicExtra, kHeader, kExtendedTimestamp, kBody };

    Status BeginHeader();
    Status HeaderDone();
    Status BeginMessage(Channel* channel);
    Status TakeBody(const uint8_t* data, size_t size, size_t* used);
    Status Complete(Channel* channel);
    bool GrowTable(int32_t id);
    void DropMessage(Channel* channel);

    Listener* m_listener;
    uint32_t m_chunkSize = kRtmpDefaultChunkSize;
    Channel* m_channels = nullptr; // platform heap, m_channelCount entries
    int32_t m_channelCount = 0;
    uint64_t m_pendingBytes = 0; // bodies allocated for unfinished messages
    uint64_t m_consumed = 0;

    State m_state = State::kBasic;
    uint8_t m_format = 0;
    int32_t m_chunkStreamId = 0;
    uint8_t m_bytes[11] = {};  // header bytes of the current step
    size_t m_want = 1;         // bytes the current step needs
    size_t m_have = 0;         // bytes of the current step received
    bool m_newMessage = false; // the current chunk starts a message
};
