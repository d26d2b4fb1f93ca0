// The publisher's camera source: the screen's NV12 pictures are copied into a small queue on
// the capture thread; a worker crops each to the encoder's aspect ratio, scales it to the
// encoder's size as I420 and hands it to the bound encode thread.
#pragma once

#include "native/codecs/platform/cmqueuebuffer.h"
#include "native/codecs/platform/cmthread.h"
#include "native/src/engine/mengineobjects.h"

#include <atomic>
#include <mutex>
#include <vector>

class CThreadCodec;

// The centred part of a width x height picture with the output's aspect ratio (even edges).
struct CropRect {
    int32_t left, top, width, height;
};
CropRect CropForOutput(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight);

// Crops `crop` out of an NV12 picture and scales it to outWidth x outHeight I420: luma
// bilinear in 16.16 fixed point, chroma from the nearest sample.
void CropScaleNv12ToI420(const uint8_t* nv12, int32_t width, int32_t height, const CropRect& crop, uint8_t* i420,
                         int32_t outWidth, int32_t outHeight);

class CMV2DSCamera : public ICameraSource, private CMThread {
public:
    static constexpr int32_t kQueueUnits = 10;

    CMV2DSCamera();
    ~CMV2DSCamera() override;

    int32_t Configure(int32_t) override { return 0; }
    // kMParamCameraPicture: one MCameraFrame; kMParamPublisherConfig: kept. 3 for other ids.
    int32_t SetParam(uint32_t id, void* value) override;
    int32_t Start() override;
    int32_t StopDevice() override { return 0; }

    void Bind(CThreadCodec* encoder);
    // Pictures taken into the queue, and pictures refused (not started, queue full, a size
    // other than the first picture's or not even).
    int32_t Accepted() const { return m_accepted; }
    int32_t Refused() const { return m_refused; }

private:
    int32_t OnFrame(const MCameraFrame& frame);
    int32_t Run() override;

    std::atomic<bool> m_started{false};
    std::atomic<CThreadCodec*> m_encoder{nullptr};
    std::mutex m_mutex; // queue creation and the picture size
    CMQueueBuffer m_queue;
    bool m_queueReady = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_output;
    std::atomic<int32_t> m_accepted{0};
    std::atomic<int32_t> m_refused{0};
};
