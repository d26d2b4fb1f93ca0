// The baseline H.264 encoder behind the engine's encoder interface: I420 pictures in, Annex-B
// access units out, a key frame with its parameter sets every 8 pictures.
#pragma once

#include "native/codecs/h264enc/h264enc.h"
#include "native/src/codecwrap/imv2codec.h"

#include <cstdint>

class CH264Encoder : public IMV2Encoder {
public:
    static constexpr int32_t kKeyFrameInterval = 8;

    CH264Encoder();
    ~CH264Encoder() override;
    CH264Encoder(const CH264Encoder&) = delete;
    CH264Encoder& operator=(const CH264Encoder&) = delete;

    // One picture of width x height I420. Key frames begin with the SPS and PPS.
    int32_t Process(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* written,
                    int32_t* keyFrame) override;
    // kMCodecCfgVideoFormat: size, frame rate and bit rate; tuning ids are forwarded.
    int32_t SetConfig(uint32_t id, const void* value) override;
    // kMCodecCfgParameterSets: H264ENC_HEADERS_CAPACITY bytes, a length byte then SPS and PPS.
    int32_t GetConfig(uint32_t id, void* out) override;
    int32_t Reset() override;
    int32_t GetType(uint32_t* code) override;

    int32_t Width() const { return m_params.width; }
    int32_t Height() const { return m_params.height; }

private:
    bool Open();
    int32_t Forward(int32_t param, int32_t value);

    H264EncParams m_params{320, 240, kKeyFrameInterval, 5, 168000, 0, 32, H264ENC_LAYOUT_I420, 0};
    H264EncContext* m_context = nullptr;
    int32_t m_maxSlice = 0;
    int32_t m_rateWindow = 0;
    int64_t m_frames = 0;
    uint8_t m_headers[H264ENC_HEADERS_CAPACITY] = {};
};
