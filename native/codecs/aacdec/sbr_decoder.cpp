// Placeholder while the SBR stages are rebuilt: the core's samples pass through unchanged.
#include "native/codecs/aacdec/sbr_decoder.h"

#include <cstring>

#include "native/codecs/platform/mplatform.h"

namespace aacdec {

SbrDecoder* SbrCreate(uint32_t coreRate, int32_t coreRateOnly) {
    auto* sbr = static_cast<SbrDecoder*>(MMemAlloc(nullptr, sizeof(SbrDecoder)));
    if (sbr != nullptr) {
        SbrReset(sbr, coreRate, coreRateOnly);
    }
    return sbr;
}

void SbrReset(SbrDecoder* sbr, uint32_t coreRate, int32_t) {
    std::memset(sbr, 0, sizeof(SbrDecoder));
    SbrInitHeader(&sbr->header, 2 * coreRate);
}

void SbrFree(SbrDecoder* sbr) { MMemFree(nullptr, sbr); }

int32_t SbrDecodeBlock(SbrDecoder*, const SbrPayloadList*, int16_t*, int16_t*, int32_t channels) {
    return channels;
}

}  // namespace aacdec
