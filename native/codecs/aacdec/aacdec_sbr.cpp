// SBR stage hooks called by the AAC core: they run the SBR decoder instance (sbr_decoder.cpp)
// over the core's channel buffers.
#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/sbr_decoder.h"

const bool kAACDecSbrAvailable = true;

void* SbrDecoderCreate(uint8_t*, uint32_t coreRate, int32_t, int32_t coreRateOnly, int32_t,
                       int32_t) {
    return aacdec::SbrCreate(coreRate, coreRateOnly);
}

void SbrDecodeFrame(void* sbr, SbrPayloadList* payloads, int16_t* channel0, int32_t* channels,
                    int32_t probe) {
    auto* decoder = static_cast<aacdec::SbrDecoder*>(sbr);
    if (probe || channel0 == nullptr) {
        aacdec::SbrDecodeBlock(decoder, payloads, nullptr, nullptr, *channels);
        return;
    }
    // Channel buffer 1 follows buffer 0; the core always allocates at least two.
    int16_t* channel1 = channel0 + kChannelBufferBytes / 2;
    *channels = aacdec::SbrDecodeBlock(decoder, payloads, channel0, channel1, *channels);
}

int32_t SbrChannelMode(void* sbr) {
    return static_cast<aacdec::SbrDecoder*>(sbr)->header.channelMode;
}

void SbrDecoderReset(void* sbr, uint32_t coreRate, int32_t, int32_t coreRateOnly) {
    if (sbr != nullptr) {
        aacdec::SbrReset(static_cast<aacdec::SbrDecoder*>(sbr), coreRate, coreRateOnly);
    }
}

void SbrDecoderFree(void* sbr) {
    aacdec::SbrFree(static_cast<aacdec::SbrDecoder*>(sbr));
}
