// SBR and parametric stereo stages of the AAC decoder: records shared by sbr_*.cpp, qmf.cpp
// and ps_*.cpp. Band tables, grids and delta values are integers exactly as the bitstream
// defines them; energies, gains and levels are mantissa/exponent pairs; QMF samples are 32-bit
// integers under block exponents.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/aacdec_bitreader.h"

namespace aacdec {

// ---- Arithmetic helpers (sbr_header.cpp) -----------------------------------------------------

// round(4096 * log2 i) for i = 1..64; entry 0 is -32768.
extern const int16_t kSbrLog2Table[65];
// log2(b / a) in Q12, clipped to 16 bits (a, b in 0..64).
int32_t SbrLog2Ratio(int32_t a, int32_t b);
// floor(a / b) of non-negative integers (b >= 1), by shift and subtract.
int32_t SbrDivInt(int32_t a, int32_t b);

// Energies and gains span far more than 32 bits, so they travel as (m / 32768) * 2^e with a
// 16-bit mantissa normalised to 0x4000..0x7FFF (zero is m = 0). Precision is about 8 bits:
// reciprocals and roots come from 256-entry tables, never from a division instruction.
struct SbrMantExp {
    int16_t m;
    int16_t e;
};
// entry k = round(32768 / (1 + (k + 1) / 256))
extern const int16_t kSbrRecipTable[256];
// entry k = min(32767, round(32768 * sqrt((1 + (k + 1) / 256) / 2)))
extern const int16_t kSbrSqrtTable[256];

// Left shifts that bring x to magnitude 0x4000..0x7FFF (0x40000000..0x7FFFFFFF); 15 (31) for 0.
inline int32_t SbrNorm16(int32_t x) {
    x = int16_t(x);
    if (x == 0) {
        return 15;
    }
    if (x < 0) {
        x = ~x;
    }
    int32_t n = 0;
    while (x < 0x4000) {
        x <<= 1;
        ++n;
    }
    return n;
}
inline int32_t SbrNorm32(int32_t x) {
    if (x == 0) {
        return 31;
    }
    uint32_t v = uint32_t(x < 0 ? ~x : x);
    return v == 0 ? 31 : __builtin_clz(v) - 1;
}
// The magnitude bits of x for a headroom OR: x for x >= 0, -x - 1 for x < 0 (no overflow at
// the most negative value).
inline int32_t SbrMagnitude(int32_t x) { return int32_t(uint32_t(x) - uint32_t(x < 0)) ^ (x >> 31); }
inline int32_t SbrSat32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}
inline int32_t SbrAdd32(int32_t a, int32_t b) { return SbrSat32(int64_t(a) + b); }
inline int32_t SbrSub32(int32_t a, int32_t b) { return SbrSat32(int64_t(a) - b); }
inline int32_t SbrClip16(int32_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }
// Q15 x Q15; -1 x -1 gives 32767 instead of wrapping.
inline int32_t SbrMulQ15(int32_t a, int32_t b) { return SbrClip16((a * b) >> 15); }
// 32-bit sample x Q15: bits 47..16 of the product, doubled with saturation.
inline int32_t SbrMulQ31Q15(int32_t x, int32_t c) {
    return SbrSat32((int64_t(x) * c >> 16) * 2);
}

int32_t SbrLog2Int(int32_t i);
// Sum of two pairs, packed (exponent << 16 | mantissa); not renormalised.
int32_t SbrAddMantExp(int32_t m1, int32_t e1, int32_t m2, int32_t e2);
// (m1 * 2^e1) / (m2 * 2^e2), normalised. A zero divisor returns the dividend normalised.
SbrMantExp SbrDivMantExp(int32_t m1, int32_t e1, int32_t m2, int32_t e2);
// Square root in place; m <= 0 gives (0, -16).
void SbrSqrtMantExp(int16_t* m, int16_t* e);
// a / b in Q15 for |a| < |b| (0 otherwise), 15 restoring steps.
int32_t SbrDivQ15(int32_t a, int32_t b);

// Pair arithmetic on positive values, normalised results; zero is (0, 0).
// (m / 32768) * 2^e with any positive 64-bit m, normalised to a 16-bit mantissa.
inline SbrMantExp SbrNormalisePair(int64_t m, int32_t e) {
    if (m <= 0) {
        return {0, 0};
    }
    while (m > INT32_MAX) {
        m >>= 1;
        ++e;
    }
    int32_t n = SbrNorm32(int32_t(m));
    int32_t mant = int32_t(uint32_t(m) << n) >> 16;
    e += 16 - n;
    return {int16_t(mant), int16_t((e < -32768 ? -32768 : e > 32767 ? 32767 : e))};
}
inline SbrMantExp SbrMulPairs(SbrMantExp a, SbrMantExp b) {
    return SbrNormalisePair(int64_t(a.m) * b.m, int32_t(a.e) + b.e - 15);
}
inline SbrMantExp SbrAddPairs(SbrMantExp a, SbrMantExp b) {
    if (a.m == 0) {
        return b;
    }
    if (b.m == 0) {
        return a;
    }
    int32_t sum = SbrAddMantExp(a.m, a.e, b.m, b.e);
    return SbrNormalisePair(int16_t(sum & 0xFFFF), sum >> 16);
}
inline SbrMantExp SbrDivPairs(SbrMantExp a, SbrMantExp b) {
    if (a.m == 0) {
        return {0, 0};
    }
    return SbrDivMantExp(a.m, a.e, b.m, b.e);
}
inline SbrMantExp SbrSqrtPair(SbrMantExp a) {
    if (a.m == 0) {
        return {0, 0};
    }
    SbrSqrtMantExp(&a.m, &a.e);
    return a;
}
// ---- Header and band tables (sbr_header.cpp) ------------------------------------------------

struct SbrFreqTables {
    int32_t nLow, nHigh, nNoise, nMaster;
    int32_t kx, k2;
    int32_t nLimiter;
    int16_t limiter[13];  // relative to kx
    int16_t fLow[25];
    int16_t fHigh[49];
    int16_t fNoise[6];
    int16_t master[49];
};

struct SbrHeader {
    int32_t state;  // 0 no header yet, 1 running on defaults, 2 valid header and tables
    int32_t frameError;      // this frame's data is missing or bad: conceal
    int32_t prevFrameError;  // the previous frame's error state
    int32_t channelMode;  // 1 mono, 2 stereo, 3 parametric stereo present
    uint32_t outRate;
    int16_t ampRes, startFreq, stopFreq, xoverBand, freqScale, alterScale, noiseBands;
    int16_t limiterBands, limiterGains, interpolFreq, smoothingMode;
};

struct SbrPatch {
    int16_t sourceStart, sourceEnd, targetStart, shift, numBands;
};
struct SbrPatchSet {
    int32_t numPatches;
    int32_t minSource;
    int32_t maxSourceEnd;
    SbrPatch patches[6];
};

// Index 0..11 of an SBR output rate, or -1.
int32_t SbrRateIndex(uint32_t rate);
void SbrInitHeader(SbrHeader* header, uint32_t outRate);
// Reads sbr_header(); 1 when the band tables must be rebuilt.
int32_t SbrParseHeader(SbrHeader* header, AACBitReader* reader, int32_t stereo);
// Geometric band widths from start to stop in count bands, sorted ascending.
void SbrGeometricWidths(int32_t start, int32_t stop, int32_t count, int16_t* widths);
int32_t SbrMasterTable(const SbrHeader* header, int16_t* master, int32_t* nMaster);
int32_t SbrDeriveFreqTables(const SbrHeader* header, SbrFreqTables* tables);
int32_t SbrBuildPatches(SbrPatchSet* set, const SbrFreqTables* tables, uint32_t outRate);
int32_t SbrBuildLimiterTable(SbrFreqTables* tables, const SbrPatchSet* patches, int32_t limiterBands);

// ---- Frame data (sbr_data.cpp) --------------------------------------------------------------

enum { kSbrFixFix = 0, kSbrFixVar = 1, kSbrVarFix = 2, kSbrVarVar = 3 };

struct SbrChannelData {
    int32_t frameClass;
    int32_t numEnv;
    int16_t tE[6];
    int16_t freqRes[5];
    int32_t transientEnv;  // l_A, or -1
    int32_t numNoiseEnv;
    int16_t tQ[3];
    int16_t dfEnv[5];
    int16_t dfNoise[2];
    int16_t invfMode[5];
    int32_t frameAmpRes;
    int32_t coupling;  // 0 none, 1 level channel of a coupled pair, 2 its balance channel
    int32_t concealed;  // made by concealment: deltas are at the stored (not the coded) step
    uint8_t addHarmonic[48];
    int16_t envData[5][48];  // delta values as read (raw first values)
    int16_t noiseData[2][5];
};

struct PsState;

int32_t SbrHuffDecode(const uint16_t* tree, AACBitReader* reader);
int32_t SbrReadGrid(AACBitReader* reader, SbrChannelData* ch);
int32_t SbrCheckGrid(const SbrChannelData* ch);
int32_t SbrReadSingleChannel(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* ch,
                             PsState* ps, AACBitReader* reader);
int32_t SbrReadPairChannels(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* left,
                            SbrChannelData* right, AACBitReader* reader);

// ---- Envelope and noise decoding (sbr_envelope.cpp) -----------------------------------------

// What a channel keeps of its decoded values for delta coding in time and for concealment.
struct SbrPrevFrame {
    int16_t env[48];    // last envelope, at high resolution
    int16_t noise[5];   // last noise floor
    int32_t ampRes;
    int32_t endBorder;  // t_E[L_E] of the previous frame, 16..19
    int32_t coupling;
    int16_t invfMode[5];
};

// Decoded values of one frame of one channel, ready for the adjustment.
struct SbrDecodedFrame {
    int16_t envValues[5][48];   // absolute envelope values per envelope and band
    int16_t noiseValues[2][5];  // absolute noise values
    SbrMantExp envEnergy[5][48];  // E_orig per envelope and band of its resolution
    SbrMantExp noiseLevel[2][5];  // Q_orig per noise envelope and noise band
};

void SbrResetPrevFrame(SbrPrevFrame* prev);
// Delta-decodes the envelopes against the history (which it updates) with the range check:
// negative values become 0; 0 when a value exceeds 70 (1.5 dB) or 35 (3 dB).
int32_t SbrDecodeValues(const SbrFreqTables* tables, const SbrChannelData* ch, SbrPrevFrame* prev,
                        SbrDecodedFrame* out);
// The noise floors against the history, each value limited to 0..35.
void SbrDecodeNoise(const SbrFreqTables* tables, const SbrChannelData* ch, SbrPrevFrame* prev,
                    SbrDecodedFrame* out);
// Replaces the frame by one envelope that repeats the history one step towards the target
// (0, or the balance centre), with the noise floor repeated and no sinusoids.
void SbrConcealFrame(SbrChannelData* ch, const SbrPrevFrame* prev, const SbrFreqTables* tables);
// One channel's envelopes: concealment, time compensation after a lost frame or a frame that
// does not join, or normal decoding; may raise header->frameError.
void SbrDecodeEnvelope(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* ch,
                       SbrPrevFrame* prev, const SbrPrevFrame* other, SbrDecodedFrame* out);
// One element (right null for a single channel): envelopes, noise floors, the left channel
// concealed again when only the right one failed, and the energies and noise levels.
void SbrDecodeElement(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* left,
                      SbrPrevFrame* leftPrev, SbrDecodedFrame* leftOut, SbrChannelData* right,
                      SbrPrevFrame* rightPrev, SbrDecodedFrame* rightOut);
// Energies and noise levels of an uncoupled channel, or of a coupled pair (left, right).
void SbrDequantise(const SbrChannelData* ch, SbrDecodedFrame* frame, const SbrFreqTables* tables);
void SbrDequantisePair(const SbrChannelData* left, SbrDecodedFrame* l, const SbrChannelData* right,
                       SbrDecodedFrame* r, const SbrFreqTables* tables);

// ---- QMF banks (qmf.cpp) --------------------------------------------------------------------

struct QmfAnalysis {
    int16_t history[320];  // the last 320 input samples, oldest first
};
struct QmfSynthesis {
    int16_t v[1280 * 2];  // V at the output's scale, newest first, written twice so a window never wraps
    int32_t position;
};

// Forward complex DFT of 16 or 32 points in place (natural order, unscaled, saturating sums);
// other sizes leave the buffer alone. Contiguous: sample k in words 2k (re) and 2k + 1 (im).
// Interleaved: words 4k and 4k + 2, the odd words belonging to another sequence and untouched.
void QmfFftContiguous(int32_t size, int32_t* buffer);
void QmfFftInterleaved(int32_t size, int32_t* buffer);
// Exponent of the analysis output: a subband sample s stands for s * 2^-kQmfLowScale.
constexpr int kQmfLowScale = 7;
// 32 slots of 32 complex subband samples from 1024 PCM samples: slots[l][k][re/im].
void QmfAnalyse(QmfAnalysis* bank, const int16_t* pcm, int32_t (*slots)[32][2], int32_t numSlots);
// 64 (or 32 with bands 32) PCM samples per slot from complex subband samples that stand
// for slots * 2^-scale.
void QmfSynthesise(QmfSynthesis* bank, const int32_t (*slots)[64][2], int32_t scale,
                   int32_t numSlots, int32_t bands, int16_t* pcm);

// ---- HF generation and adjustment (sbr_hfgen.cpp, sbr_hfadj.cpp) -----------------------------

constexpr int kSbrLowSlots = 40;  // 8 slots of the previous frame + 32 new
constexpr int kSbrHighSlots = 40;

struct SbrChannelState {
    QmfAnalysis analysis;
    QmfSynthesis synthesis;
    int32_t xLow[kSbrLowSlots][32][2];  // [slot][band], at 2^kQmfLowScale
    int32_t xHigh[kSbrHighSlots][64][2];  // generated band, value * 2^highScale
    int32_t highScale;
    int32_t y[2][38][64][2];  // adjusted high band of the previous and the current frame
    int32_t yScale[2];        // ... each at 2^yScale
    int32_t yCurrent;
    int32_t prevBw[5];  // chirp factors, Q31
    int16_t prevInvf[5];
    // Smoothing history: the smoothed gain and noise amplitudes, per band above kx.
    SbrMantExp gainHist[48];
    SbrMantExp noiseHist[48];
    int32_t historyReset;
    int32_t noiseIndex;
    int32_t sinePhase;
    int32_t prevTransient;  // 0 when the previous frame's transient sat at its last border
    uint8_t prevHarmonic[48];
    int32_t prevLastBorder;  // t_E[L_E] of the previous frame
    int32_t prevKx, prevM;
    SbrPrevFrame prev;
    SbrChannelData data;
    SbrDecodedFrame decoded;
};

void SbrResetChannelState(SbrChannelState* ch);
// Second-order predictor of one source band from its 40 samples (x(-2) first), as alpha / 4
// in Q15; 0 (and zero coefficients) when a division was refused.
int32_t SbrComputeLpc(const int32_t (*x)[2], int16_t alpha0[2], int16_t alpha1[2]);
void SbrGenerateHf(SbrChannelState* ch, const SbrFreqTables* tables, const SbrPatchSet* patches,
                   const SbrChannelData* data);
void SbrAdjustHf(SbrChannelState* ch, const SbrHeader* header, const SbrFreqTables* tables,
                 const SbrChannelData* data, const SbrDecodedFrame* decoded);

}  // namespace aacdec
