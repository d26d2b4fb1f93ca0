// libavcodec's H.264 decoder behind the engine's decoder interface. Input is Annex-B (parameter
// sets and slices with start codes); the latest decoded picture stays in an MPicture.
#pragma once

#include "native/src/codecwrap/imv2codec.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CH264Decoder : public IMV2Decoder {
public:
    CH264Decoder();
    ~CH264Decoder() override;
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    // 0 (also when no picture came out yet), 1 when the decoder refused the data, 3 when it
    // cannot be opened. The input needs no padding: it is copied into a padded packet.
    int32_t Process(const uint8_t* input, int32_t length, int32_t* consumed, uint8_t* output, int32_t capacity,
                    int32_t* written) override;
    int32_t SetConfig(uint32_t id, const void* value, int32_t length) override { return kMCodecOk; }
    // kMCodecCfgPicture: stores the address of the picture record into *(MPicture**)out.
    int32_t GetConfig(uint32_t id, void* out) override;
    int32_t Reset() override { return kMCodecOk; }
    // Leaves the caller's code as it is.
    int32_t GetType(uint32_t* code) override { return kMCodecOk; }

    bool HasPicture() const { return m_gotPicture; }
    int64_t PicturesOut() const { return m_picturesOut; } // pictures decoded so far

private:
    bool Open();
    void RefreshPicture();

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_received = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_gotPicture = false;
    int64_t m_picturesOut = 0;
    MPicture m_picture{};
};
