// The AAC decoder behind the engine's decoder interface: configured from the engine's audio
// format or from the stream's AudioSpecificConfig, decoding raw AAC frames to 16-bit PCM.
#pragma once

#include "native/codecs/aacdec/aacdec.h"
#include "native/src/codecwrap/imv2codec.h"

#include <vector>

class CAACDecoder : public IMV2Decoder {
public:
    CAACDecoder();
    ~CAACDecoder() override;
    CAACDecoder(const CAACDecoder&) = delete;
    CAACDecoder& operator=(const CAACDecoder&) = delete;

    int32_t Process(const uint8_t* input, int32_t length, int32_t* consumed, uint8_t* output, int32_t capacity,
                    int32_t* written) override;
    // kMCodecCfgAudioFormat: rate, channels and header bytes from an MAudioFormat.
    // kMCodecCfgAacConfig: an AudioSpecificConfig (value, length); with no bytes the header of
    // the stream handed to the next Process is probed instead. 8 when it cannot be read.
    int32_t SetConfig(uint32_t id, const void* value, int32_t length) override;
    // kMCodecCfgAudioFormat: writes the PCM rate and channel count into an MAudioFormat.
    int32_t GetConfig(uint32_t id, void* out) override;
    int32_t Reset() override;
    int32_t GetType(uint32_t* code) override;

private:
    void EnsureConfigured();
    int32_t OpenDecoder(const uint8_t* firstFrame, int32_t length);
    void CloseDecoder();
    void FreeInfoPointers();

    AACDecHandle m_decoder = nullptr;
    AACDecOutputSpec m_outputSpec{};
    AACDecStreamInfo m_info{};
    bool m_configured = false;
    bool m_headerSkipped = false;
    bool m_probeStream = false; // no configuration bytes: probe the stream on first use
    int32_t m_headerBytes = 0;
    std::vector<uint8_t> m_asc; // the stream's AudioSpecificConfig, re-read with the first frame
};
