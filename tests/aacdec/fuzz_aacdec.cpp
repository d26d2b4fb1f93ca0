// Fuzz entry over the decoder's outside-facing calls: the first bytes choose how the stream is
// described and read (header kind, rate, channels, output shape and buffer size), the rest is
// the stream. Built as a libFuzzer target with clang; the test suite replays a small corpus
// through the same function.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "native/codecs/aacdec/aacdec.h"
#include "native/codecs/platform/mplatform.h"

namespace {

const uint32_t kRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

void DecodeAll(const AACDecStreamInfo& info, const AACDecOutputSpec* spec, const uint8_t* data, size_t size,
               int capacity, int offset)
{
    AACDecHandle h = AACDecOpen(&info, spec);
    if (h == nullptr) {
        return;
    }
    std::vector<uint8_t> out(size_t(capacity + offset));
    size_t pos = 0;
    int32_t frames = 0;
    // Each call either consumes input or delivers pending output; stop when neither happens.
    for (int calls = 0; calls < 300; ++calls) {
        AACDecInput in{data + pos, int32_t(size - pos), 0};
        AACDecOutput o{out.data() + offset, capacity, 0};
        int code = AACDecDecode(h, &in, &o, &frames);
        pos += size_t(in.consumed);
        if (code != AACDEC_OUTPUT_PENDING && (pos >= size || (in.consumed == 0 && o.written == 0))) {
            if (code == AACDEC_NEED_INPUT || code == AACDEC_NO_SYNC || pos >= size) {
                break;
            }
            ++pos; // skip a byte the decoder will not take
            if (pos >= size) {
                break;
            }
        }
    }
    AACDecClose(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    uint8_t mode = data[0];
    uint8_t shape = data[1];
    uint8_t sizing = data[2];
    const uint8_t* stream = data + 3;
    size_t length = size - 3;

    // Probing and configuration parsing see the same bytes.
    if (mode & 0x80) {
        MStream* s = MStreamOpenMem(stream, int32_t(length));
        AACDecStreamInfo probed{};
        if (AACDecGetStreamInfo(1, s, &probed, mode & 1, (mode >> 1) % 3) == 0) {
            MMemFree(nullptr, probed.configDescriptor);
            MMemFree(nullptr, probed.programConfig);
        }
        MStreamClose(s);
        return 0;
    }
    if (mode & 0x40) {
        size_t ascLength = length < 8 ? length : 2 + (shape & 7);
        if (ascLength > length) {
            ascLength = length;
        }
        AACDecConfigSource source{stream, int32_t(ascLength), 5, stream + ascLength, int32_t(length - ascLength)};
        AACDecStreamInfo info{};
        if (AACDecGetStreamInfo(0, &source, &info, 0, (mode >> 1) % 3) == 0) {
            DecodeAll(info, nullptr, stream + ascLength, length - ascLength, 4096, 0);
            MMemFree(nullptr, info.configDescriptor);
        }
        return 0;
    }

    AACDecStreamInfo info{};
    info.objectType = (mode & 0x20) ? 1 : 2;
    info.headerKind = mode & 3;
    info.sampleRate = kRates[((mode >> 2) & 7) + ((shape >> 7) ? 4 : 0)];
    info.channels = int32_t(shape & 7);
    info.sbrFlags = (shape >> 3) & 1 ? AACDEC_SBR_IMPLICIT : 0;
    if (info.sbrFlags && info.sampleRate > 24000) {
        info.sbrFlags = AACDEC_SBR_CORE_RATE; // SBR runs at the core rate above 24 kHz
    } else if (info.sbrFlags) {
        info.sampleRate *= 2;
        if ((sizing >> 1) & 1) {
            info.sbrFlags |= AACDEC_PS;
        }
    }
    AACDecOutputSpec spec{uint32_t((shape >> 4) & 3), (shape & 0x40) ? info.sampleRate / (1 + (sizing & 3)) : 0};
    int capacity = 4 + (sizing >> 2) * 37;
    DecodeAll(info, &spec, stream, length, capacity, sizing & 1);
    return 0;
}
