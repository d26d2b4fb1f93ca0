// SBR frame data and its decoding: the per-channel record that the payload parser fills and
// the envelope decoder turns into packed energies, and each channel's history of the previous
// frame.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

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

}  // namespace aacdec
