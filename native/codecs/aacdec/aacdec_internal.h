// Records and stages of the AAC decoder core, shared by its source files.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/aacdec.h"
#include "native/codecs/aacdec/aacdec_bitreader.h"
#include "native/codecs/aacdec/aacdec_config.h"

// ---- Frame decoder codes --------------------------------------------------------------------

enum {
    AACDEC_FRAME_OK = 0,
    AACDEC_FRAME_NO_SYNC = 2,
    AACDEC_FRAME_ELEMENT_ERROR = 3,
    AACDEC_FRAME_NO_MEMORY = 4,
    AACDEC_FRAME_INCOMPLETE = 5,
    AACDEC_FRAME_GAIN_CONTROL = 6,
    AACDEC_FRAME_SHORT_PULSE = 7,
    AACDEC_FRAME_SCALEFACTOR = 9,
    AACDEC_FRAME_TOO_MANY_CHANNELS = 16,
    AACDEC_FRAME_TOO_MANY_ELEMENTS = 17,
    AACDEC_FRAME_OUT_OF_RANGE = 18,
    AACDEC_FRAME_TOO_MANY_BANDS = 19,
    AACDEC_FRAME_ELEMENT_KIND = 24,
    AACDEC_FRAME_PREDICTION = 31,
    AACDEC_FRAME_BAD_ARGUMENT = 32,
};

constexpr int kMaxChannels = 64;
constexpr int kMaxElements = 48;
constexpr int kChannelBuffers = 6;
constexpr int kChannelLeadBytes = 576;
constexpr int kChannelBufferBytes = 4672; // lead area + 4096 data bytes
constexpr int kWorkAreaBytes = 25600;
constexpr int kWorkUserOffset = 6144; // where the core's (and SBR's) users of the work area start
constexpr int kScratchBytes = 276;

// ---- Records --------------------------------------------------------------------------------

struct AACDecAdtsHeader {
    uint32_t fixed;    // 0x0FFF0000 | the 16 bits after the sync word
    uint32_t variable; // the next 28 bits, right-aligned
    uint16_t crc;
};

inline int32_t AdtsProtectionAbsent(const AACDecAdtsHeader& h)
{
    return (h.fixed >> 12) & 1;
}
inline int32_t AdtsProfile(const AACDecAdtsHeader& h)
{
    return (h.fixed >> 10) & 3;
}
inline int32_t AdtsSamplingIndex(const AACDecAdtsHeader& h)
{
    return (h.fixed >> 6) & 15;
}
inline int32_t AdtsChannelConfiguration(const AACDecAdtsHeader& h)
{
    return (h.fixed >> 2) & 7;
}
inline int32_t AdtsFrameLength(const AACDecAdtsHeader& h)
{
    return (h.variable >> 13) & 0x1FFF;
}
inline int32_t AdtsRawBlocks(const AACDecAdtsHeader& h)
{
    return h.variable & 3;
}

// One SBR extension payload of a raw data block, kept for the SBR decoder.
struct SbrPayload {
    uint16_t elementType;   // 0 after a single channel or LFE element, 1 after a pair
    uint16_t extensionType; // 13 SBR data, 14 SBR data with CRC
    uint16_t byteCount;     // the fill element's count, 1..127
    uint8_t data[127];      // low half of data[0]: the 4 bits after extension_type
};
struct SbrPayloadList {
    int32_t count; // 0..2
    SbrPayload entries[2];
};
static_assert(sizeof(SbrPayloadList) <= kScratchBytes, "payload list fits a scratch block");

struct AACDecWindowGroup {
    uint8_t sectionCount;
    uint8_t msUsed[51];
    uint8_t bandCodebook[120]; // the last section may reach past maxSfb
    int16_t scaleFactor[52];   // scale factor, intensity position or noise energy
};
static_assert(sizeof(AACDecWindowGroup) == 276, "window group record is 276 bytes");

struct AACDecIcs {
    uint8_t maxSfb;
    uint8_t numSwb;
    uint8_t numWindowGroups;
    uint8_t numWindows;
    uint8_t windowSequence; // 0 only long, 1 long start, 2 eight short, 3 long stop
    uint8_t windowShape;    // 0 sine, 1 KBD
    uint8_t windowGroupLength[8];
    uint8_t scaleFactorGrouping;
    uint8_t intensityUsed;
    uint8_t pnsUsed;
    uint8_t globalGain;
    uint8_t msMaskPresent;
    uint8_t pulseDataPresent;
    uint8_t tnsDataPresent;
    uint8_t gainControlDataPresent;
    uint8_t pulseInfo; // number_pulse << 6 | pulse_start_sfb
    uint8_t pulseOffset[4];
    uint8_t pulseAmp[4];
    uint8_t commonWindow;
    int32_t headroom;          // smallest count of redundant sign bits of the spectrum
    const uint16_t* swbOffset; // numSwb + 1 offsets, the last 1024 or 128
    AACDecWindowGroup* groups; // numWindowGroups records (in the work area)
};

struct AACDecTnsData {
    uint16_t nFilt;             // 2 bits per window
    uint16_t coefRes;           // 1 bit per window
    uint16_t orderLength[8][4]; // order | length << 8
    uint32_t direction;         // bit window * 4 + filter
    uint32_t coefCompress;      // bit window * 4 + filter
    int8_t coef[8][4][32];
};

struct AACDecDrcInfo {
    uint8_t present;
    uint8_t numBands;
    uint8_t pceTag;
    uint8_t excludedChannelsPresent;
    uint8_t bandTop[17];
    uint8_t progRefLevel;
    uint8_t dynRngSgn[17];
    uint8_t dynRngCtl[17];
    uint8_t excludeMask[kMaxChannels]; // 1 for an excluded channel
    uint8_t additionalExcluded[10];
};

struct AACDecElementInfo {
    int32_t firstChannel;
    int32_t secondChannel; // 255 for a single channel element
    int32_t tag;
    int32_t commonWindow;
};

struct AACDecCore {
    AACBitReader reader;
    AACDecAdtsHeader* adts; // ADTS streams only
    int32_t frameCounter;
    uint32_t flags; // kFlagSbrOff, kFlagMono
    int32_t headerKind;
    uint32_t sampleRate;
    int32_t samplingFrequencyIndex;
    uint32_t objectType;
    int32_t configuredChannels;

    // Per raw data block.
    int32_t channelsDecoded;
    int32_t elementsDecoded;
    int32_t outputChannels;
    uint8_t channelMap[kMaxChannels]; // output position -> channel buffer
    // Across frames: 1 once a single channel element, 2 once a pair was at that position.
    uint8_t elementKind[kMaxElements];

    AACDecDrcInfo drc;
    uint8_t parity;

    uint8_t* channelBlock; // allocation start (before the first lead area)
    int32_t channelBufferCount;
    int32_t* overlapBlock; // kChannelBuffers * 1024 values
    uint8_t windowShape[kChannelBuffers];

    AACDecProgramConfig* programConfig;
    int32_t singleOnly;      // the program config names single channel elements only
    int32_t selectedPairTag; // -1 when none
    int32_t singleTags[2];   // -1 when none; an LFE tag has 32 added

    uint8_t* workArea; // kWorkAreaBytes
    AACDecIcs* ics[2];
    AACDecTnsData* tns[2];
    uint32_t pnsState;

    int32_t probeMode; // 0 normal, 1 SBR probe, 2 SBR and parametric stereo probe
    uint8_t sbrPresent;
    uint8_t sbrAssumed;
    uint8_t sbrCoreRate;
    uint8_t psSeen;
    void* sbr; // SBR decoder instance, created at the first frame that needs it
    SbrPayloadList* payloads;

    // An ADTS frame with several raw data blocks is decoded one block per call; this is where
    // the next block starts (bits from the frame's first byte), 0 when no frame is open.
    int32_t nextBlockBit;
    int32_t blocksLeft;
    uint8_t openFrameHeader[7];
};

enum : uint32_t { kFlagSbrOff = 1, kFlagMono = 2 };

inline int16_t* ChannelPcm(AACDecCore* core, int32_t channel)
{
    return reinterpret_cast<int16_t*>(core->channelBlock + channel * kChannelBufferBytes + kChannelLeadBytes);
}
inline int32_t* ChannelCoefficients(AACDecCore* core, int32_t channel)
{
    return reinterpret_cast<int32_t*>(core->channelBlock + channel * kChannelBufferBytes + kChannelLeadBytes);
}
inline int32_t* ImdctBuffer(AACDecCore* core)
{
    return reinterpret_cast<int32_t*>(core->workArea + kWorkUserOffset);
}
inline int16_t* QuantisedSpectrum(AACDecCore* core, int32_t which)
{
    return reinterpret_cast<int16_t*>(core->workArea + kWorkUserOffset + which * 2048);
}
inline AACDecWindowGroup* WindowGroups(AACDecCore* core, int32_t which)
{
    return reinterpret_cast<AACDecWindowGroup*>(core->workArea + kWorkUserOffset + (which == 0 ? 4096 : 6304));
}

// ---- Core lifecycle (aacdec.cpp) --------------------------------------------------------------

AACDecCore* AACDecCreateCore();
void AACDecResetCore(AACDecCore* core);
void AACDecFreeCore(AACDecCore* core);
// mode 1: a single channel buffer, 2: six. Returns 0 or AACDEC_FRAME_NO_MEMORY.
int32_t AACDecAllocBuffers(AACDecCore* core, int32_t mode);
void AACDecMapProgramChannels(AACDecCore* core);

// ---- Frame decoder (aacdec_frame.cpp) ---------------------------------------------------------

struct AACDecFrameResult {
    int32_t bytes;   // bytes used
    int32_t samples; // samples produced per channel
};

int32_t AACDecDecodeFrame(AACDecCore* core, AACDecFrameResult* result, const uint8_t* data, int32_t length);
int32_t AACDecFindAdtsFrame(AACDecAdtsHeader* header, AACBitReader* reader, int32_t expectedIndex,
                            int32_t* bitsSkipped);
int32_t AACDecDecodeElements(AACDecCore* core, AACBitReader* reader);
int32_t AACDecDecodeSingleChannel(AACDecCore* core, AACBitReader* reader, int32_t elementId);
int32_t AACDecReadFill(AACBitReader* reader, SbrPayloadList* list, int32_t previousElement);
void AACDecReadSbrPayload(AACBitReader* reader, SbrPayload* entry);
void AACDecReadExtensions(AACDecCore* core, AACBitReader* reader, AACDecDrcInfo* drc);
int32_t AACDecReadExtensionPayload(AACBitReader* reader, AACDecDrcInfo* drc, int32_t bytesLeft);
void AACDecResetDrc(AACDecDrcInfo* drc);

// ---- Individual channel stream (aacdec_ics.cpp) -----------------------------------------------

int32_t AACDecParseIcs(AACDecCore* core, const AACDecElementInfo* element, AACBitReader* reader, AACDecIcs* ics,
                       int16_t* spectrum, int32_t tnsIndex);
int32_t AACDecParseIcsInfo(AACDecCore* core, AACDecIcs* ics, AACBitReader* reader);
int32_t AACDecSetupWindows(AACDecCore* core, AACDecIcs* ics);
// One scale-factor codeword: the decoded difference (-60..60).
int32_t AACDecDecodeScalefactor(AACBitReader* reader);

// ---- Spectral reconstruction (aacdec_reconstruct.cpp) -----------------------------------------

int32_t AACDecReconstructSingle(AACDecCore* core, AACDecIcs* ics, const AACDecElementInfo* element,
                                const int16_t* spectrum);
int32_t AACDecReconstructPair(AACDecCore* core, AACDecIcs* left, AACDecIcs* right, const AACDecElementInfo* element,
                              const int16_t* leftSpectrum, const int16_t* rightSpectrum);
int32_t AACDecDequantise(AACDecIcs* ics, const int16_t* spectrum, int32_t* coefficients);
int32_t AACDecMidSide(AACDecIcs* left, AACDecIcs* right, int32_t* leftCoef, int32_t* rightCoef);
int32_t AACDecNoiseSingle(AACDecCore* core, AACDecIcs* ics, int32_t* coefficients);
int32_t AACDecNoisePair(AACDecCore* core, AACDecIcs* left, AACDecIcs* right, int32_t* leftCoef, int32_t* rightCoef,
                        int32_t channel);
int32_t AACDecNoiseScale(int32_t* values, int32_t count, int32_t energy);
int32_t AACDecIntensity(AACDecIcs* left, AACDecIcs* right, const int32_t* leftCoef, int32_t* rightCoef);
int32_t AACDecTnsFilter(AACDecCore* core, AACDecIcs* ics, const AACDecTnsData* tns, int32_t* coefficients);
int32_t AACDecApplyDrc(const AACDecDrcInfo* drc, AACDecIcs* ics, int32_t* coefficients);
// Redundant sign bits of a value whose magnitudes were ORed together (31 for zero).
int32_t AACDecHeadroom(uint32_t magnitudeOr);

// ---- Filter bank (aacdec_filterbank.cpp) ------------------------------------------------------

int32_t AACDecFilterBank(AACDecCore* core, const AACDecIcs* ics, int32_t* coefficients, int16_t* pcm, int32_t channel);
void AACDecImdct(int32_t longBlock, const int32_t* coefficients, int32_t* output, int32_t headroom);
void AACDecFft(int32_t longBlock, int32_t* data);

// ---- Output stage (aacdec_output.cpp) ---------------------------------------------------------

struct AACDecOutputStage {
    // Position of the next output sample in 1/128 input sample, counted from the first input
    // sample not yet released; -128..-1 lie between the previous input sample and that one, so
    // interpolation runs on across frame ends and the rate stays exact.
    int32_t phase;
    uint32_t ratio; // input samples per output sample * 128; 128 = no resampling
    int32_t streamChannels;
    int32_t requestedChannels; // 0 as decoded, 1 mono, 2 stereo (other values act as 1)
    int32_t previous[2];       // the last released input sample of each channel
    int32_t hasPrevious;
};

void AACDecChannelPointers(AACDecCore* core, int16_t** left, int16_t** right, int32_t samples);
// Returns the input samples consumed; advances *position past the bytes written.
int32_t AACDecWriteOutput(AACDecCore* core, const int16_t* left, const int16_t* right, uint8_t** position,
                          AACDecOutputStage* stage, int32_t samples, int32_t bytesFree);
void AACDecResetOutputStage(AACDecOutputStage* stage);

// ---- SBR hooks (aacdec_sbr.cpp) ---------------------------------------------------------------

// Whether this build carries the SBR decoder. Without it every stream is decoded with SBR off:
// the core's output at the core rate.
extern const bool kAACDecSbrAvailable;
void* SbrDecoderCreate(uint8_t* workArea, uint32_t coreRate, int32_t frameLength, int32_t coreRateOnly, int32_t unused,
                       int32_t probe);
// Adds the high band to channel buffer 0 (and 1); may turn one channel into two.
void SbrDecodeFrame(void* sbr, SbrPayloadList* payloads, int16_t* channel0, int32_t* channels, int32_t probe);
int32_t SbrChannelMode(void* sbr);
void SbrDecoderReset(void* sbr, uint32_t coreRate, int32_t frameLength, int32_t coreRateOnly);
void SbrDecoderFree(void* sbr);

// ---- Probing (aacdec_probe.cpp) ---------------------------------------------------------------

// A 4608-byte window over the probed stream.
struct AACDecProbeWindow {
    int32_t available;     // bytes held
    int32_t toConsume;     // bytes to drop at the next refill
    int32_t totalConsumed; // bytes dropped so far
    uint8_t* buffer;
    int32_t endOfStream;
    MStream* stream;
};

void AACDecProbeConsume(AACDecProbeWindow* window, int32_t bytes);
// Drops what was consumed and reads as much again; a trailing ID3v1, Lyrics3 or APE tag at the
// window's start empties it.
void AACDecProbeRefill(AACDecProbeWindow* window);
int32_t AACDecFindAdtsHeaderProbe(AACDecAdtsHeader* header, AACBitReader* reader, int32_t* bytesSkipped,
                                  int32_t expectedIndex);
// Parses an ADIF header: its length in bytes (the first program config element to *pce, the
// bitrate field to *bitrate), or -1.
int32_t AACDecParseAdif(const uint8_t* data, int32_t length, AACDecProgramConfig* pce, uint32_t* bitrate);
int32_t AACDecProbeStream(MStream* stream, AACDecStreamInfo* info, int32_t estimate, int32_t sbrProbe);
// Decodes one frame with a probe core to learn whether SBR (and parametric stereo) is present.
// Returns 0 and fills *sbrSeen / *psSeen, or -1 when the frame does not decode.
int32_t AACDecProbeFrame(int32_t headerKind, int32_t samplingIndex, int32_t probeMode,
                         const AACDecProgramConfig* programConfig, const uint8_t* data, int32_t length,
                         int32_t* sbrSeen, int32_t* psSeen);
