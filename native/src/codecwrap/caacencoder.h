// The AAC encoder behind the engine's encoder interface: 16-bit interleaved PCM in, raw AAC
// frames (no ADTS headers) out, configured from the engine's audio format.
#pragma once

#include "native/src/codecwrap/imv2codec.h"
#include "native/src/engine/mengine.h"

class CAACEncoder : public IMV2Encoder {
public:
    CAACEncoder();
    ~CAACEncoder() override;
    CAACEncoder(const CAACEncoder&) = delete;
    CAACEncoder& operator=(const CAACEncoder&) = delete;

    // Encodes every whole 1024-sample frame of the input; `written` is the total of the frames.
    int32_t Process(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* written,
                    int32_t* keyFrame) override;
    // kMCodecCfgAudioFormat: rate, channels and bit rate; the tuning words are stored.
    int32_t SetConfig(uint32_t id, const void* value) override;
    // kMCodecCfgInputBytes: channels x 2048; kMCodecCfgAudioFormat: the stored format.
    int32_t GetConfig(uint32_t id, void* out) override;
    int32_t Reset() override;
    int32_t GetType(uint32_t* code) override;

private:
    bool Open();
    void Close();

    struct Api;
    Api* m_api = nullptr;
    void* m_handle = nullptr;
    MAudioFormat m_format{kMCodecAAC, 0, 2, 16, 0, 44100, 64000, 0};
    int32_t m_tuning[3] = {};
};
