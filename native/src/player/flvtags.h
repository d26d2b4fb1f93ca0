// Readers for the media messages of a played stream: FLV tags (as a file or an aggregate holds
// them), the AAC and AVC tag bodies, the AVC decoder configuration record and the AAC
// AudioSpecificConfig. Every length read from the bytes is checked against the bytes at hand.
// No allocation; include as "native/src/player/flvtags.h".
#pragma once

#include <cstddef>
#include <cstdint>

// One tag of an FLV file: 11-byte header, body, 4-byte previous-tag size.
struct FlvTag {
    uint8_t type;       // 8 audio, 9 video, 18 script data
    uint32_t timestamp; // ms, with the extension byte
    const uint8_t* body;
    uint32_t size;
};

// Reads the tag at `data`; returns the bytes the tag takes (header, body and trailing size) or 0
// when the bytes end inside it.
size_t FlvReadTag(const uint8_t* data, size_t length, FlvTag* tag);
// Bytes of the file header (signature and header length checked) to skip, or 0.
size_t FlvFileHeaderSize(const uint8_t* data, size_t length);

// An audio tag body: only AAC is taken.
enum FlvAacKind { kFlvAacNone = 0, kFlvAacConfig = 1, kFlvAacFrame = 2 };
struct FlvAacPayload {
    FlvAacKind kind;
    const uint8_t* data; // after the two header bytes; never empty for the kinds above
    uint32_t size;
};
FlvAacPayload FlvReadAacBody(const uint8_t* body, uint32_t size);

// The AudioSpecificConfig's leading fields.
struct AacConfigFields {
    int32_t objectType;
    int32_t sampleRate; // Hz, 0 for an unknown index
    int32_t channels;   // channel configuration
};
bool AacReadConfigFields(const uint8_t* data, uint32_t size, AacConfigFields* fields);

// A video tag body: AVC only (codec 7, frame types 1 to 3... as the first byte says).
enum FlvAvcKind { kFlvAvcNone = 0, kFlvAvcConfig = 1, kFlvAvcNalus = 2 };
struct FlvAvcPayload {
    FlvAvcKind kind;
    bool keyFrame;
    int32_t compositionTime; // ms
    const uint8_t* data;     // after the five header bytes
    uint32_t size;
};
FlvAvcPayload FlvReadAvcBody(const uint8_t* body, uint32_t size);

// Size of the NAL length fields a configuration record announces (1, 2 or 4), or 0 when the
// record is malformed.
int32_t AvcConfigLengthSize(const uint8_t* record, uint32_t size);

// Writes every SPS and PPS of a decoder configuration record as Annex-B units (start code
// 00 00 00 01 each). With a null `out` only counts. Returns the bytes needed (written when
// `out` is given and `capacity` suffices), or -1 when the record is malformed or does not fit.
int32_t AvcConfigToAnnexB(const uint8_t* record, uint32_t size, uint8_t* out, uint32_t capacity);

// Rewrites length-prefixed NAL units (each length `lengthSize` bytes, big-endian) as Annex-B,
// every unit of the message. Same return rules as AvcConfigToAnnexB.
int32_t AvcNalusToAnnexB(const uint8_t* data, uint32_t size, int32_t lengthSize, uint8_t* out, uint32_t capacity);
