// The SBR decoder instance, the per-channel frame processing and the frame driver that the AAC
// core calls once per raw data block.
//
// Memory. The instance owns one 12460-byte shared work area (QMF scratch, both channels'
// synthesis buffers, the HF generator histories, patches, band tables, smoothing histories and
// the two SbrPrevFrame records; see the offsets below) and borrows three regions of the core's
// work area around the address W it is created with (core work area + 6144):
//   W - 3072 .. W        channel 0's six saved QMF slots (1536 bytes used on the real path)
//   W - 6144 .. W - 3072 channel 1's saved slots; with parametric stereo, the PS delay lines
//   W ..                 the QMF work matrix (38 slots)
// Channel 0's matrix therefore starts at its own saved slots; channel 1 copies its saved slots
// to W first. Nothing is allocated per frame.
//
// Paths. Every frame picks the low-power path (real QMF) when the block has more than one
// channel and the high-quality path (complex QMF, needed by parametric stereo) for one.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_hfadj.h"
#include "native/codecs/aacdec/sbr_hfgen.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_qmf.h"

struct SbrPayloadList;

namespace aacdec {

// ---- Memory layout ------------------------------------------------------------------------

constexpr int kSbrSharedWorkBytes = 12460;
constexpr int kSbrSynthBufferBytes = 2 * kSbrSynthBufferValues; // 4864
// Offsets in the shared work area.
constexpr int kSbrWorkScratch = 0;        // 64 words of QMF transform scratch
constexpr int kSbrWorkSynthBuffers = 256; // channel i's synthesis buffer at + 4864 i
constexpr int kSbrWorkHfHistory = kSbrWorkSynthBuffers + 2 * kSbrSynthBufferBytes;
constexpr int kSbrWorkPatches = kSbrWorkHfHistory + 2 * int(sizeof(SbrHfHistory));
constexpr int kSbrWorkTables = kSbrWorkPatches + int((sizeof(SbrPatchSet) + 3) & ~size_t(3));
constexpr int kSbrWorkSmooth = kSbrWorkTables + int((sizeof(SbrFreqTables) + 3) & ~size_t(3));
constexpr int kSbrWorkPrevFrames = kSbrWorkSmooth + 2 * kSbrSmoothHistoryBytes;
static_assert(sizeof(SbrPrevFrame) == 136, "history record of 136 bytes");
static_assert(kSbrWorkPrevFrames + 2 * int(sizeof(SbrPrevFrame)) <= kSbrSharedWorkBytes,
              "the shared work area holds every region");

// Borrowed from the core: bytes before and after W.
constexpr int kSbrBorrowedBefore = 2 * kSbrSavedSlotBytes;                         // 6144
constexpr int kSbrMatrixBytesComplex = kSbrMatrixSlots * kSbrSlotWordsComplex * 4; // 19456
// A channel's PCM frame: 288 samples of analysis history before it, room for 2048 after; the
// next channel's frame starts 2336 samples further on.
constexpr int kSbrAnalysisHistory = 288;
constexpr int kSbrChannelStride = 2336;

// ---- Records ------------------------------------------------------------------------------

using SbrSynthesizeFn = void (*)(int32_t* matrix, SbrScaleInfo* scale, int16_t* pcmFrame, SbrQmfSynthesis* synthesis,
                                 PsState* ps, int32_t mode);

struct SbrChannel {
    SbrPrevFrame* prev;  // in the shared work area
    int32_t* savedSlots; // six QMF slots of the previous frame (borrowed); null when probing
    SbrQmfAnalysis analysis;
    SbrQmfSynthesis synthesis;  // also holds the channel's kx (lowBands) and k2 (highLimit)
    SbrSynthesizeFn synthesize; // SbrSynthesizeFrame64, or SbrSynthesizeFrame32 at the core rate
    SbrSmoothState smooth;
    SbrHfGenState hfgen;
    SbrScaleInfo scale;
    int32_t savedLowPower; // layout of the saved slots: the path of the frame that wrote them
};

struct SbrDecoder {
    SbrChannelData data[2];
    SbrChannel channel[2];
    SbrHeader header;
    int32_t* savedSlots[2]; // borrowed: W - 3072 and W - 6144
    int32_t* matrix;        // borrowed: W
    PsState ps;
    uint8_t* work;         // the shared work area (owned)
    SbrFreqTables* tables; // in the work area
    SbrPatchSet* patches;  // in the work area
    uint32_t coreRate;
    int32_t probe;        // created for probing: parses only, borrows nothing
    int32_t channel1Live; // channel 1 ran as an SBR channel since the last merge to mono
};

// ---- Instance -----------------------------------------------------------------------------

// W: the core's work area + 6144 (ignored in probe mode). frameLength is 1024. Returns null when
// an allocation fails, with nothing left allocated.
SbrDecoder* SbrDecoderCreate(uint8_t* W, uint32_t coreRate, int32_t frameLength, int32_t coreRateFlag,
                             int32_t bandLimit, int32_t probe);
// As created, without reallocating. A null decoder is accepted.
int32_t SbrDecoderReset(SbrDecoder* sbr, uint32_t coreRate, int32_t frameLength, int32_t coreRateFlag);
// A null decoder is accepted; the borrowed buffers stay with the core.
void SbrDecoderFree(SbrDecoder* sbr);
// 0, or -1.
int32_t SbrInitChannel(SbrDecoder* sbr, int32_t index, int32_t coreRateFlag, int32_t bandLimit);
// After the band tables changed: new kx / k2 for the banks, patches and limiter table. 0, or
// non-zero when the patches or the limiter table cannot be built.
int32_t SbrResetChannel(SbrDecoder* sbr, int32_t index, int32_t lowPower);

// ---- Channel frame processing --------------------------------------------------------------

enum : int32_t { kSbrProcessValidData = 1, kSbrProcessSecond = 4 };

// One channel's 1024 core samples (frame, preceded by 288 samples of history) into its output
// frame: analysis, normalisation, HF generation and adjustment (flags & kSbrProcessValidData),
// synthesis. ps, synthesis2 and scale2 (channel 1's bank) are given for channel 0 of a
// parametric-stereo stream only; then channel 1's frame (frame + 2336) is written too.
void SbrProcessChannel(SbrChannel* channel, int16_t* frame, int32_t* matrix, SbrHeader* header,
                       const SbrFreqTables* tables, SbrChannelData* data, SbrPrevFrame* prev, PsState* ps,
                       SbrQmfSynthesis* synthesis2, SbrScaleInfo* scale2, int32_t flags, int32_t lowPower);
// kx changed from f to e (f > 0) since the previous frame: in the six saved slots of matrix,
// the bands that change owner move between the regenerated band's exponent (prevHighExp) and
// the low band's (prevLowExp); bands f..e-1 after the previous frame's last envelope are
// cleared when kx grew.
void SbrRealignSavedSlots(SbrChannel* channel, int32_t* matrix, const SbrPrevFrame* prev, int32_t e, int32_t f,
                          int32_t lowPower);

// ---- Frame driver --------------------------------------------------------------------------

// Parses the block's SBR payloads and runs the channels over channel0 (channel c's frame at
// channel0 + 2336 c). *channels may rise from 1 to 2 (parametric stereo). In probe mode only
// the payloads are parsed. Always 0: bad or missing data are concealed.
int32_t SbrDecodeFrame(SbrDecoder* sbr, const SbrPayloadList* payloads, int16_t* channel0, int32_t* channels,
                       int32_t probe);
// The 10-bit CRC of an EXT_SBR_DATA_CRC payload: reads bs_sbr_crc_bits and checks the next
// bits (at most `bits`) on a copy of the reader. 1 when it matches.
int32_t SbrCheckCrc(AACBitReader* reader, int32_t bits);
// A stereo stream turned mono: channel 1's filter-bank state is folded into channel 0's.
void SbrMergeToMono(SbrDecoder* sbr, int16_t* channel0, int32_t lowPower);

} // namespace aacdec
