// RTMP from a peer: the byte stream cut into chunks of the peer's choosing (the first input byte
// picks the chunk size, the second how the stream arrives in pieces), every whole message's body
// read as AMF0 the way commands and metadata are.
#include "src/librtmp/rtmp_amf_reader.h"
#include "src/librtmp/rtmp_chunk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

class Reader : public RtmpChunkReader::Listener {
public:
    void OnChunkStart(uint64_t) override {}
    bool OnMessage(RtmpPacket& message) override
    {
        AmfDecodeBody(reinterpret_cast<const uint8_t*>(message.body), message.bodySize);
        // A Set Chunk Size message changes how the rest is cut, as on a live connection.
        if (message.messageType == 1 && message.bodySize >= 4 && reader) {
            const auto* b = reinterpret_cast<const uint8_t*>(message.body);
            reader->SetChunkSize((uint32_t(b[0] & 0x7f) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]));
        }
        return true;
    }
    RtmpChunkReader* reader = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    Reader listener;
    RtmpChunkReader reader(&listener);
    listener.reader = &reader;
    reader.SetChunkSize(data[0] < 4 ? 128u : uint32_t(data[0]) * 16);
    const size_t piece = data[1] == 0 ? size : data[1];
    for (size_t at = 2; at < size;) {
        const size_t take = std::min(piece, size - at);
        const RtmpChunkReader::Status status = reader.Feed(data + at, take);
        if (status == RtmpChunkReader::Status::kTooLarge || status == RtmpChunkReader::Status::kNoMemory) {
            break;
        }
        at += take;
    }
    return 0;
}
