// The SBR decoder instance and the frame driver that the AAC core calls once per raw data
// block.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_internal.h"

struct SbrPayloadList;

namespace aacdec {

struct SbrDecoder {
    SbrHeader header;
    SbrFreqTables tables;
};

SbrDecoder* SbrCreate(uint32_t coreRate, int32_t coreRateOnly);
void SbrReset(SbrDecoder* sbr, uint32_t coreRate, int32_t coreRateOnly);
void SbrFree(SbrDecoder* sbr);
int32_t SbrDecodeBlock(SbrDecoder* sbr, const SbrPayloadList* payloads, int16_t* left,
                       int16_t* right, int32_t channels);

}  // namespace aacdec
