// The SBR decoder instance: header and band tables shared by up to two SBR channels, the
// per-channel QMF state and the parametric stereo state, and the frame driver that the AAC
// core calls once per raw data block.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_internal.h"

struct SbrPayloadList;

namespace aacdec {

struct SbrDecoder {
    uint32_t coreRate;
    int32_t coreRateOnly;  // 32-band synthesis: output at the core rate
    SbrHeader header;
    SbrFreqTables tables;
    SbrPatchSet patches;
    SbrChannelState channel[2];
    PsState ps;
    int32_t psActive;      // parametric stereo seen: every later frame is made stereo
    int32_t psRightSeeded;
    int32_t channel1Active;  // channel 1 took part in the previous frame as an SBR channel
    int32_t lowSlots[32][32][2];
    int32_t x[32][64][2];  // the channel's QMF matrix at 2^xScale
    int32_t left[32][64][2];
    int32_t xScale;
};

SbrDecoder* SbrCreate(uint32_t coreRate, int32_t coreRateOnly);
void SbrReset(SbrDecoder* sbr, uint32_t coreRate, int32_t coreRateOnly);
void SbrFree(SbrDecoder* sbr);
// Channel buffers hold 1024 core samples on entry and 2048 (1024 at the core rate) on
// return; right may be null for a mono stream without parametric stereo. Returns the
// number of output channels. With left null only the payloads are parsed.
int32_t SbrDecodeBlock(SbrDecoder* sbr, const SbrPayloadList* payloads, int16_t* left,
                       int16_t* right, int32_t channels);
// 10-bit CRC of SBR payloads (x^10 + x^9 + x^5 + x^4 + x + 1) over bits of a reader.
uint32_t SbrCrc(AACBitReader* reader, int32_t bits);

}  // namespace aacdec
