// Fixed-point AAC decoder: AAC LC (and Main without prediction) from raw data blocks with an
// AudioSpecificConfig, ADTS frames or an ADIF stream, to 16-bit PCM (mono or interleaved
// stereo, at the stream's rate or resampled down).
//
// Flat interface with an opaque handle. One handle is used by one thread at a time; handles
// share nothing but read-only tables. All memory comes from MMemAlloc/MMemFree.
#pragma once

#include <cstdint>

struct MStream;

// ---- Stream description ---------------------------------------------------------------------

enum { AACDEC_HEADER_RAW = 0, AACDEC_HEADER_ADTS = 1, AACDEC_HEADER_ADIF = 2 };

// sbrFlags bits.
enum {
    AACDEC_SBR_IMPLICIT = 1,  // SBR assumed: sampleRate is twice the core rate
    AACDEC_SBR_EXPLICIT = 2,  // SBR signalled: sampleRate is the SBR output rate
    AACDEC_SBR_CORE_RATE = 4, // SBR (if any) runs without upsampling: sampleRate is the core rate
    AACDEC_PS = 8,            // stereo output from a mono core
};

struct AACDecConfigDescriptor; // parsed AudioSpecificConfig (aacdec_config.h)
struct AACDecProgramConfig;    // program config element (aacdec_config.h)

// The stream description. The caller passes it zeroed to AACDecGetStreamInfo. The two pointers
// belong to the caller once AACDecGetStreamInfo has succeeded; free them with MMemFree(NULL, p).
struct AACDecStreamInfo {
    uint32_t objectType;                      // 1 Main, 2 LC, 5 SBR
    uint32_t sampleRate;                      // output rate in Hz
    int32_t bitrate;                          // kbit/s, 0 when unknown
    int32_t channels;                         // output channels (a mono core with parametric stereo counts 2)
    uint32_t duration;                        // milliseconds, 0 when unknown
    int32_t headerKind;                       // AACDEC_HEADER_*
    int32_t frameCount;                       // 1024-sample frames, when known
    int32_t headerOffset;                     // byte offset of the first frame (past ID3v2 tag / ADIF header)
    int32_t sbrFlags;                         // AACDEC_SBR_* / AACDEC_PS
    AACDecConfigDescriptor* configDescriptor; // from mode 0, or null
    AACDecProgramConfig* programConfig;       // from an ADIF header, or null
    uint32_t reserved;
};

// The description travels as a 48-byte prefix of twelve 32-bit little-endian words in the field
// order above. Only the scalar words are taken: the two pointer words come from outside bytes
// and are never trusted, so configDescriptor and programConfig stay null. Returns 0, or -1 for
// null arguments or fewer than 48 bytes.
enum { AACDEC_STREAM_INFO_WIRE_SIZE = 48 };
int32_t AACDecStreamInfoFromWire(const uint8_t* bytes, int32_t length, AACDecStreamInfo* info);

// Input of AACDecGetStreamInfo mode 0.
struct AACDecConfigSource {
    const uint8_t* data;       // AudioSpecificConfig bytes, or an AACDecConfigDescriptor
    int32_t length;            // bytes; -1 means data is an AACDecConfigDescriptor
    int32_t frameCount;        // copied to the stream info
    const uint8_t* firstFrame; // first raw data block, or null (for the SBR probe)
    int32_t firstFrameLength;
};

// mode 0: source is an AACDecConfigSource (returns 0 or -1; estimate ignored).
// mode 1: source is an MStream over the stream's bytes (returns 0 or a probe code 1..14);
//         the stream is left where it was.
// sbrProbe: 0 none, 1 decode the first frame to see SBR, 2 also detect parametric stereo.
// estimate (mode 1): 1 derive ADTS figures from the length and the first frame, 0 scan.
int32_t AACDecGetStreamInfo(int32_t mode, void* source, AACDecStreamInfo* info, int32_t estimate, int32_t sbrProbe);

// ---- Decoding -------------------------------------------------------------------------------

enum {
    AACDEC_OK = 0,             // input decoded, output space ran low, or no input
    AACDEC_OUTPUT_PENDING = 1, // a frame did not fit; call again to receive the rest first
    AACDEC_NO_SYNC = 2,        // ADTS: no sync word in the search window (bytes skipped)
    AACDEC_FRAME_ERROR = 3,    // one frame was bad and skipped; decoder state kept
    AACDEC_NO_MEMORY = 4,      // decoder reset
    AACDEC_NEED_INPUT = 5,     // no complete frame, nothing consumed
    AACDEC_FAILED = 6,         // null argument, or a stream error (decoder reset)
};

struct AACDecOutputSpec {
    uint32_t channels;   // 0 as decoded, 1 mono, 2 stereo (other values act as 1)
    uint32_t sampleRate; // Hz; 0 the decoded rate. Never above the decoded rate.
};

struct AACDecInput {
    const uint8_t* data;
    int32_t length;   // bytes
    int32_t consumed; // out: bytes used by the call
};

struct AACDecOutput {
    void* buffer;     // 16-bit samples in host order, interleaved when stereo; any alignment
    int32_t capacity; // bytes
    int32_t written;  // out: bytes stored
};

typedef struct AACDecHandleRec* AACDecHandle;

// Opens a decoder for the described stream. outputSpec may be null. Returns null for an
// unsupported description (object type, rate, more than 64 channels), a requested rate above
// the rate the decoder delivers, or when memory runs out.
AACDecHandle AACDecOpen(const AACDecStreamInfo* info, const AACDecOutputSpec* outputSpec);

// Decodes frames from input into output until one of them is used up. frames receives the
// count of frames decoded since open or reset. Returns AACDEC_*.
int32_t AACDecDecode(AACDecHandle handle, AACDecInput* input, AACDecOutput* output, int32_t* frames);

int32_t AACDecReset(AACDecHandle handle); // 0, or -1 for a null handle
void AACDecClose(AACDecHandle handle);    // null ignored
