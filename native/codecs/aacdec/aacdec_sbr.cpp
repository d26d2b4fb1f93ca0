// SBR stage hooks. The SBR and parametric stereo decoder is not part of this build yet: the
// instance cannot be created, so the core runs with SBR off and delivers its own output at
// the core rate.
#include "native/codecs/aacdec/aacdec_internal.h"

const bool kAACDecSbrAvailable = false;

void* SbrDecoderCreate(uint8_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) {
    return nullptr;
}

void SbrDecodeFrame(void*, SbrPayloadList*, int16_t*, int32_t*, int32_t) {}

int32_t SbrChannelMode(void*) {
    return 0;
}

void SbrDecoderReset(void*, uint32_t, int32_t, int32_t) {}

void SbrDecoderFree(void*) {}
