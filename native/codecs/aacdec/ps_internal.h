// Parametric stereo (baseline, 20 stereo bands, IID and ICC only): parsed parameters and the
// processing state that turns one mono QMF slot into a left and a right slot.
//
// Processing runs on the QMF block exponents of SbrScaleInfo: once per frame PsRescaleDelays
// picks the common exponent outExp and realigns the delay lines to it; then, per QMF slot,
// the synthesis calls PsUpdateMixing at each envelope border and PsProcessSlot.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/aacdec_bitreader.h"
#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

constexpr int kPsStereoBands = 20;
constexpr int kPsHybridBands = 10;
constexpr int kPsGroups = 22;

// Sizes of the storage PsInit lays out.
constexpr int kPsWorkBufferBytes = 3072; // channel 1's idle saved-slot buffer
constexpr int kPsBlockBytes = 1024;      // allocated once per instance
// The four 16-bit delay-line blocks, in words (one int16 each).
constexpr int kPsDelayWords = 474;         // fractional-delay rings 3..22, long rings 23..34, 1-slot 35..63
constexpr int kPsFracHybridWords = 40;     // fractional-delay rings of the hybrid bands
constexpr int kPsAllpassQmfWords = 480;    // all-pass rings of QMF bands 3..22
constexpr int kPsAllpassHybridWords = 240; // all-pass rings of the hybrid bands
// Offsets inside the 474-word block.
constexpr int kPsFracQmfOffset = 0;      // [band 3..22][2 slots][re, im]
constexpr int kPsLongDelayOffset = 80;   // [band 23..34][14 slots][re, im]
constexpr int kPsShortDelayOffset = 416; // [band 35..63][re, im]
constexpr int kPsLongDelaySlots = 14;
// All-pass ring words per band: links of 3, 4 and 5 slots, one after the other.
constexpr int kPsAllpassBandWords = 24;

// History of the hybrid analysis: the previous twelve slots of QMF bands 0..2, oldest first.
struct PsHybridState {
    int32_t history[3][12][2];
};

struct PsState {
    // ---- Parsed parameters (ps_data.cpp).
    int32_t dataPresent;
    int32_t headerSeen; // a valid header has set the modes
    int32_t enableIid, enableIcc, enableExt;
    int32_t iidMode, iccMode; // 0..2: 10, 20 or 34 bands
    int32_t iidFine;
    int32_t frameClass;
    int32_t numEnv;    // parameter envelopes of the frame after decoding, 1..5
    int32_t border[6]; // envelope e covers QMF slots border[e] .. border[e + 1] - 1
    int32_t iidDt[5], iccDt[5];
    int8_t iidDelta[5][34], iccDelta[5][34];
    int8_t prevIid[34], prevIcc[34];
    int8_t envIid[6][34], envIcc[6][34]; // decoded indices per envelope (20 bands used)

    // ---- Processing (ps_process.cpp).
    int16_t delayExp; // block exponent of all delay lines and the hybrid history
    int16_t psBands;  // upper QMF band limit N in use
    int16_t fracPos;  // 2-slot toggle of the fractional-delay input rings
    int16_t apPos[3]; // positions in the all-pass rings of 3, 4 and 5 slots
    int16_t longPos;  // position in the 14-slot rings
    // Delay lines, 16-bit complex pairs under delayExp.
    int16_t* delayLines;    // kPsDelayWords, in the work buffer
    int16_t* fracHybrid;    // kPsFracHybridWords, [band][2 slots][re, im], in the work buffer
    int16_t* allpassQmf;    // kPsAllpassQmfWords, [band 3..22][12 slots][re, im]: the block
    int16_t* allpassHybrid; // kPsAllpassHybridWords, [band][12 slots][re, im], in the work buffer
    PsHybridState* hybrid;  // 72 words under delayExp, in the work buffer
    void* block;            // the 1024-byte block from MMemAlloc
    int32_t* outSlot;       // 64 complex pairs (left channel), 8-byte aligned in the work buffer
    // Transient detector per stereo band: peak power, smoothed peak difference, smoothed
    // power, under 2 * delayExp (kept together: they are rescaled as one 60-word block).
    int32_t transient[3][kPsStereoBands];
    int16_t h[kPsGroups][4];     // mixing h11, h12, h21, h22 in Q14
    int16_t hStep[kPsGroups][4]; // per-slot increments towards the envelope's targets
};

// ---- Parsed data.

// Reads ps_data(); returns the bits consumed (more than bitsAvailable on an overrun).
int32_t PsParseData(PsState* ps, AACBitReader* reader, int32_t bitsAvailable);
// Turns the frame's deltas into per-envelope indices and borders.
void PsDecodeParameters(PsState* ps);
// The 34-to-20 band index mapping.
void PsMap34To20(int8_t* indices);

// ---- Processing.

// Clears the record and its delay lines and lays them out over workBuffer (3072 bytes) and a
// 1024-byte block from MMemAlloc; with keep set an existing block is reused. -1 when the
// block cannot be allocated (nothing is left allocated then), else 0.
int32_t PsInit(PsState* ps, void* workBuffer, int32_t keep);
// Frees the 1024-byte block.
void PsFree(PsState* ps);
// Once per frame before the synthesis: chooses outExp below every QMF exponent and within the
// delay lines' headroom, and shifts the delay lines, hybrid history and detector to it.
void PsRescaleDelays(PsState* ps, SbrScaleInfo* scale);
// At the slot where envelope e begins: new mixing targets and the per-slot glide towards them.
// N is the upper QMF band limit.
void PsUpdateMixing(PsState* ps, int32_t e, int32_t N);
// One complex QMF slot (64 interleaved re, im pairs) of matrix slot j, kx = first regenerated
// band: left goes to outSlot, right replaces slot; both at outExp, bands N..63 zero. The hybrid
// bank takes QMF bands 0..2 from `ahead`, matrix slot j + 6 (at lowExp), which it only reads.
void PsProcessSlot(PsState* ps, int32_t* slot, const int32_t* ahead, int32_t* outSlot, const SbrScaleInfo* scale,
                   int32_t j, int32_t kx);

// cos (low 16 bits) and sin (high 16 bits) in Q15 of an angle in Q13 radians.
int32_t PsSinCos(int32_t theta);
// Powers of the 20 stereo bands from the 10 hybrid pairs and the QMF slot (bands 3..N-1).
void PsTransientEnergies(const int32_t* hybrid, const int32_t* slot, int32_t N, int32_t* powers);

// Hybrid analysis of QMF bands 0..2 (3 pairs, each shifted right by shift first) into 10
// hybrid pairs, and its inverse (10 pairs into 3).
void PsHybridAnalysis(const int32_t* slotSamples, int32_t* hybridOut, PsHybridState* state, int32_t shift);
void PsHybridSynthesis(const int32_t* hybrid, int32_t* qmfOut);

// ---- Block operations.

// Normalisation shift of the OR of magnitudes: at most 30 (32-bit), at most 14 and 15 for
// an all-zero block (16-bit).
int32_t SbrHeadroom32(const int32_t* v, int32_t n);
int32_t SbrHeadroom16(const int16_t* v, int32_t n);
// Left shift by s with saturation, or arithmetic right shift by -s.
void SbrShiftBlock32(int32_t* v, int32_t n, int32_t s);
void SbrShiftBlock16(int16_t* v, int32_t n, int32_t s);

} // namespace aacdec
