// The uniform interface every engine codec sits behind, its configuration ids and the decoded
// picture record. Include as "native/src/codecwrap/imv2codec.h".
#pragma once

#include <cstdint>

// Configuration ids.
enum : uint32_t {
    kMCodecCfgVideoFormat = 0x11000001, // MVideoFormat
    kMCodecCfgAudioFormat = 0x11000004, // MAudioFormat
    kMCodecCfgIgnored = 0x1000004,      // accepted and ignored
    kMCodecCfgAacConfig = 16,           // AudioSpecificConfig bytes (value, length)
    kMCodecCfgPicture = 6,              // H.264 decoder: address of its MPicture (out)
};

// Status codes of the wrappers.
enum : int32_t {
    kMCodecOk = 0,
    kMCodecDecodeFailed = 1,
    kMCodecBadArgument = 2,
    kMCodecUnknownId = 4,
    kMCodecConfigFailed = 8,
    kMCodecAacNoMemory = 0x5002,
    kMCodecAacFailed = 0x5009,
    kMCodecNoPicture = 0x5401,
};

// One decoded picture: planar I420 as the decoder left it, valid until its next Process.
struct MPicture {
    int32_t lumaStride;
    int32_t chromaStride;
    int32_t width;
    int32_t height;
    const uint8_t* luma;
    const uint8_t* u;
    const uint8_t* v;
};

class IMV2Decoder {
public:
    virtual ~IMV2Decoder() = default;
    // Decodes `length` bytes; `consumed` and `written` (either may be null for video) report
    // what was used and produced.
    virtual int32_t Process(const uint8_t* input, int32_t length, int32_t* consumed, uint8_t* output, int32_t capacity,
                            int32_t* written) = 0;
    // `length` is read only for byte-string values (the AAC configuration).
    virtual int32_t SetConfig(uint32_t id, const void* value, int32_t length) = 0;
    virtual int32_t GetConfig(uint32_t id, void* out) = 0;
    virtual int32_t Reset() = 0;
    virtual int32_t GetType(uint32_t* code) = 0;
};

// Encoder configuration ids and codes.
enum : uint32_t {
    kMCodecCfgInputBytes = 0x11000009,    // encoder input bytes per call (out)
    kMCodecCfgParameterSets = 0x11000021, // H.264: length byte, then SPS and PPS units (out)
    kMCodecCfgAacTuning1 = 0x11000006,
    kMCodecCfgAacTuning2 = 0x11000015,
    kMCodecCfgAacTuning3 = 0x11000016, // the last tuning word also decides mono output
    kMCodecCfgMaxSlice = 0x1100000D,
    kMCodecCfgRateWindow = 0x1100000E,
    kMCodecCfgFrameRate = 0x1100000F,
    kMCodecCfgBitRate = 0x11000010,
    kMCodecCfgForceKey = 0x1100001F,
};

enum : int32_t {
    kMCodecNotCreated = 5,
    kMCodecNoMemory = 7,
    kMCodecEncodeFailed = 0x5003,
    kMCodecEncNoMemory = 0x5005,
    kMCodecHeadersFailed = 0x5006,
    kMCodecTuningFailed = 0x5008,
};

// Codec type codes returned by GetType.
enum : uint32_t {
    kMCodecTypeAAC = 0x61616320,
    kMCodecTypeH264 = 0x32363420,
};

class IMV2Encoder {
public:
    virtual ~IMV2Encoder() = default;
    // Codes `length` bytes of input into `output`; `written` receives the bytes produced and
    // `keyFrame` (video only, may be null) whether they start a key frame.
    virtual int32_t Process(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* written,
                            int32_t* keyFrame) = 0;
    virtual int32_t SetConfig(uint32_t id, const void* value) = 0;
    virtual int32_t GetConfig(uint32_t id, void* out) = 0;
    virtual int32_t Reset() = 0;
    virtual int32_t GetType(uint32_t* code) = 0;
};
