// SBR frame data and its decoding: the per-channel record that the payload parser fills and
// the envelope decoder turns into packed energies, and each channel's history of the previous
// frame.
//
// Layout notes for the stages that read these records:
//  - envData holds numEnvValues entries, envelope after envelope, band by band (nHigh or nLow
//    bands by freqRes). noiseData holds numNoiseEnv x nNoise entries, noise envelope n, band k
//    at n * nNoise + k.
//  - Before SbrDecodeEnvelopes both hold deltas as read (balance-channel values doubled);
//    afterwards they hold SbrPackedValue words: envelope energies with bias 16, noise-floor
//    levels with bias 38. Read them through SbrPackedMant / SbrPackedField after a cast to
//    SbrPackedValue.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

// ---- Frame data (sbr_data.cpp) --------------------------------------------------------------

enum { kSbrFixFix = 0, kSbrFixVar = 1, kSbrVarFix = 2, kSbrVarVar = 3 };

// SBR time slots of a 1024-sample core frame; grid borders count in these.
constexpr int kSbrTimeSlots = 16;
constexpr int kSbrMaxEnvValues = 240;

struct SbrChannelData {
    int16_t frameClass;   // bs_frame_class
    int16_t numEnv;       // L_E, 1..5
    int16_t tE[6];        // envelope borders t_E[0..L_E]
    int16_t freqRes[5];   // 0 low (nLow bands), 1 high (nHigh bands)
    int16_t transientEnv; // l_A, or -1
    int16_t numNoiseEnv;  // L_Q, 1 or 2
    int16_t tQ[3];        // noise-floor borders t_Q[0..L_Q]
    int16_t numEnvValues; // values in envData (sum of the envelopes' band counts)
    int16_t dfEnv[5];     // 0 delta in frequency, 1 delta in time
    int16_t dfNoise[2];
    int32_t invfMode[5];     // per noise band, 0..3
    int16_t frameAmpRes;     // 0 for 1.5 dB steps, 1 for 3.0 dB
    int16_t frameKx;         // kx in force for this frame (set by the driver)
    int32_t coupling;        // 0 none, 1 level channel of a coupled pair, 2 its balance channel
    int32_t addHarmonic[48]; // per high band; non-zero (only the top bit set) means a sinusoid
    int16_t envData[kSbrMaxEnvValues];
    int16_t noiseData[10];
};

struct PsState;

int32_t SbrHuffDecode(const uint16_t* tree, AACBitReader* reader);
int32_t SbrReadGrid(AACBitReader* reader, SbrChannelData* ch);
int32_t SbrCheckGrid(const SbrChannelData* ch);
// sbr_envelope(): sets frameAmpRes and numEnvValues; 0 when the frame has more than 240 values.
int32_t SbrReadEnvelope(const SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* ch, AACBitReader* reader);
void SbrReadNoise(const SbrFreqTables* tables, SbrChannelData* ch, AACBitReader* reader);
void SbrReadHarmonics(const SbrFreqTables* tables, SbrChannelData* ch, AACBitReader* reader);
// bs_extended_data; parametric stereo is read only when ps is given.
void SbrReadExtension(SbrHeader* header, PsState* ps, AACBitReader* reader);
int32_t SbrReadSingleChannel(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* ch, PsState* ps,
                             AACBitReader* reader);
int32_t SbrReadPairChannels(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* left, SbrChannelData* right,
                            AACBitReader* reader);

// ---- Envelope and noise decoding (sbr_envelope.cpp) -----------------------------------------

// What a channel keeps of the previous frame. The envelope decoder maintains prevEnv and
// prevNoise; the channel's frame processing stores the other fields after HF adjustment.
struct SbrPrevFrame {
    int16_t prevEnv[48];  // last envelope at high resolution (decoded values, not packed)
    int16_t prevNoise[5]; // last noise-floor envelope (decoded values)
    int16_t prevAmpRes;
    int16_t prevEndBorder; // t_E[L_E] of the previous frame, 16..19
    int16_t prevKx;
    int32_t prevCoupling;
    int32_t prevInvfMode[5];
};

// Envelope word of a decoded value v at amplitude resolution ampRes (bias 16: 64 * 2^(v / 2)
// or 64 * 2^v), and noise word of a decoded value q (bias 38: 2^(6 - q)).
inline SbrPackedValue SbrPackEnvelope(int32_t v, int32_t ampRes)
{
    int32_t mant = (ampRes == 0 && (v & 1)) ? 0x5A80 : 0x4000;
    return SbrPack(mant, (v >> (1 - ampRes)) + 23);
}
inline SbrPackedValue SbrPackNoise(int32_t q)
{
    return SbrPack(0x4000, -q - 19);
}

// Clears the history; endBorder is 16 for a new or reset instance.
void SbrResetPrevFrame(SbrPrevFrame* prev, int32_t endBorder);
// One element: both channels' envelopes and noise floors (right null for a single channel),
// the left envelope concealed again when only the right one failed, then the coupled pair
// unmapped. Leaves packed words in envData and noiseData.
void SbrDecodeEnvelopes(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* left, SbrPrevFrame* leftPrev,
                        SbrChannelData* right, SbrPrevFrame* rightPrev);
// One channel's envelopes: concealment, time compensation after a lost frame or a frame that
// does not join, or normal decoding with the range check; packs envData. May set the
// header's frameError (and prevFrameError). other is the other channel's history, or null.
void SbrDecodeEnvelope(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* ch, SbrPrevFrame* prev,
                       const SbrPrevFrame* other);
// One channel's noise floors, limited to 0..35; packed unless the channel is a balance channel.
void SbrDecodeNoise(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* ch, SbrPrevFrame* prev);
// Level and balance words of a coupled pair into the two channels' own energies and levels.
void SbrUnmapCoupling(SbrHeader* header, const SbrFreqTables* tables, SbrChannelData* level, SbrChannelData* balance);

} // namespace aacdec
