// SBR hooks called by the AAC core: the core's work area, sample rate and channel buffers go to
// the SBR decoder instance and its frame driver (sbr_decoder.cpp).
#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/sbr_decoder.h"

const bool kAACDecSbrAvailable = true;

void* SbrDecoderCreate(uint8_t* workArea, uint32_t coreRate, int32_t frameLength, int32_t coreRateOnly,
                       int32_t bandLimit, int32_t probe)
{
    return aacdec::SbrDecoderCreate(workArea, coreRate, frameLength, coreRateOnly, bandLimit, probe);
}

void SbrDecodeFrame(void* sbr, SbrPayloadList* payloads, int16_t* channel0, int32_t* channels, int32_t probe)
{
    aacdec::SbrDecodeFrame(static_cast<aacdec::SbrDecoder*>(sbr), payloads, channel0, channels, probe);
}

int32_t SbrChannelMode(void* sbr)
{
    return static_cast<aacdec::SbrDecoder*>(sbr)->header.channelMode;
}

void SbrDecoderReset(void* sbr, uint32_t coreRate, int32_t frameLength, int32_t coreRateOnly)
{
    aacdec::SbrDecoderReset(static_cast<aacdec::SbrDecoder*>(sbr), coreRate, frameLength, coreRateOnly);
}

void SbrDecoderFree(void* sbr)
{
    aacdec::SbrDecoderFree(static_cast<aacdec::SbrDecoder*>(sbr));
}
