// Fuzz entry over what the player reads from a stream's bytes: the input is walked as FLV tags
// (after a file header when it has one, else from the start), and every tag body goes through
// the AAC and AVC body readers, the AVC configuration record, the NAL unit rewriting with each
// length size, and the AAC decoder wrapper's configuration and first decode. Built as a
// libFuzzer target with clang; the test suite replays a small corpus through the same function.
#include "native/src/codecwrap/caacdecoder.h"
#include "native/src/player/flvtags.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Converts with an output of exactly the size asked for, so any write past it is caught.
template <typename Convert>
void Exact(Convert convert)
{
    const int32_t need = convert(nullptr, 0u);
    if (need > 0 && need < (1 << 24)) {
        std::vector<uint8_t> out(static_cast<size_t>(need));
        convert(out.data(), static_cast<uint32_t>(need));
    }
}

void Body(uint8_t type, const uint8_t* body, uint32_t size)
{
    if (type == 8) {
        const FlvAacPayload aac = FlvReadAacBody(body, size);
        if (aac.kind == kFlvAacConfig) {
            AacConfigFields fields{};
            AacReadConfigFields(aac.data, aac.size, &fields);
            CAACDecoder decoder;
            if (decoder.SetConfig(16, aac.data, static_cast<int32_t>(aac.size)) == 0) {
                // The configuration is read again with a first frame: the rest of the body.
                std::vector<uint8_t> pcm(8192);
                int32_t consumed = 0, written = 0;
                decoder.Process(aac.data, static_cast<int32_t>(aac.size), &consumed, pcm.data(),
                                static_cast<int32_t>(pcm.size()), &written);
            }
        }
        return;
    }
    const FlvAvcPayload avc = FlvReadAvcBody(body, size);
    if (avc.kind == kFlvAvcConfig) {
        AvcConfigLengthSize(avc.data, avc.size);
        Exact([&](uint8_t* out, uint32_t capacity) { return AvcConfigToAnnexB(avc.data, avc.size, out, capacity); });
    } else if (avc.kind == kFlvAvcNalus) {
        for (int32_t lengthSize : {1, 2, 4}) {
            Exact([&](uint8_t* out, uint32_t capacity) {
                return AvcNalusToAnnexB(avc.data, avc.size, lengthSize, out, capacity);
            });
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = FlvFileHeaderSize(data, size);
    FlvTag tag{};
    for (int tags = 0; tags < 64 && at < size; ++tags) {
        const size_t used = FlvReadTag(data + at, size - at, &tag);
        if (used == 0) {
            break;
        }
        // Bodies are copied so that reading past them is seen.
        std::vector<uint8_t> body(tag.body, tag.body + tag.size);
        Body(tag.type, body.data(), tag.size);
        at += used;
    }
    return 0;
}
