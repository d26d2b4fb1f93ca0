// Parametric stereo (baseline, 20 stereo bands, IID and ICC only): parsed parameters and the
// processing state that turns one mono QMF slot into a left and a right slot.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/aacdec_bitreader.h"

namespace aacdec {

constexpr int kPsStereoBands = 20;
constexpr int kPsHybridBands = 10;
constexpr int kPsGroups = 22;

struct PsState {
    // ---- Parsed parameters.
    int32_t dataPresent;
    int32_t headerSeen;  // a valid header has set the modes
    int32_t enableIid, enableIcc, enableExt;
    int32_t iidMode, iccMode;  // 0..2: 10, 20 or 34 bands
    int32_t iidFine;
    int32_t frameClass;
    int32_t numEnv;
    int32_t border[6];
    int32_t iidDt[5], iccDt[5];
    int8_t iidDelta[5][34], iccDelta[5][34];
    int8_t prevIid[34], prevIcc[34];
    int8_t envIid[6][34], envIcc[6][34];  // decoded indices per envelope (20 bands used)

    // ---- Processing.
    int32_t bands;  // upper QMF band limit in use
    // Samples are handled as 32-bit integers at 2^scale (one exponent per frame); the delay
    // lines hold their upper 16 bits. The hybrid history and the transient detector's powers
    // follow the same exponent.
    int32_t scale;
    int32_t hybridHistory[3][12][2];
    int32_t peak[kPsStereoBands], peakDiff[kPsStereoBands], power[kPsStereoBands];
    // Per band: the 2-slot input ring of the fractional delay and the all-pass rings of the
    // three links (lengths 3, 4 and 5 slots).
    int16_t fracRingHybrid[kPsHybridBands][2][2];
    int16_t fracRingQmf[20][2][2];
    int16_t apHybrid[kPsHybridBands][3][5][2];
    int16_t apQmf[20][3][5][2];
    int16_t longDelay[14][12][2];  // QMF bands 23..34
    int16_t shortDelay[29][2];     // QMF bands 35..63, one slot
    int32_t fracPos;
    int32_t apPos[3];
    int32_t longPos;
    int16_t h[kPsGroups][4];  // mixing h11, h12, h21, h22 in Q14
    int16_t hStep[kPsGroups][4];  // per-slot increments towards the envelope's targets
};

void PsInit(PsState* ps);
// Reads ps_data(); returns the bits consumed (more than bitsAvailable on an overrun).
int32_t PsParseData(PsState* ps, AACBitReader* reader, int32_t bitsAvailable);
// Turns the frame's deltas into per-envelope indices and borders.
void PsDecodeParameters(PsState* ps);
// Starts envelope e: the mixing coefficients glide to the envelope's values across it.
void PsUpdateMixing(PsState* ps, int32_t e, int32_t bands);
// Once per frame before its slots: the exponent for a frame whose samples at 2^scale have the
// bitwise OR of magnitudes bits; the delay lines, history and detector state are shifted to it.
void PsRescale(PsState* ps, int32_t bits, int32_t scale);
// One QMF slot at 2^slotScale: left into left[], right into slot[] (in place), bands 0..63,
// both at 2^ps->scale on return.
void PsProcessSlot(PsState* ps, int32_t (*slot)[2], int32_t (*left)[2], int32_t slotScale);
// The 34-to-20 band index mapping.
void PsMap34To20(int8_t* indices);

// Hybrid analysis of QMF bands 0..2 of one slot into 10 hybrid bands, and its inverse.
void PsHybridAnalysis(int32_t (*history)[12][2], const int32_t (*qmf)[2], int32_t (*hybrid)[2]);
void PsHybridSynthesis(const int32_t (*hybrid)[2], int32_t (*qmf)[2]);

}  // namespace aacdec
