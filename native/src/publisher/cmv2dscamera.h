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
    // The output picture while no encode thread names its size.
    static constexpr int32_t kOutputWidth = 320;
    static constexpr int32_t kOutputHeight = 240;

    CMV2DSCamera();
    ~CMV2DSCamera() override;

    int32_t Configure(int32_t) override { return 0; }
    // kMParamCameraPicture: one MCameraFrame; kMParamPublisherConfig: kept. Rotation and mirror
    // are kept and blank the output picture to black once (the crop and scale do not use them);
    // the codec word is kept; kMParamCameraDropQueue drops the pictures still waiting. 3 for
    // other ids.
    int32_t SetParam(uint32_t id, void* value) override;
    int32_t Start() override;
    int32_t StopDevice() override { return 0; }

    void Bind(CThreadCodec* encoder);
    // Pictures taken into the queue, and pictures refused (not started, queue full, a size
    // other than the first picture's or not even).
    int32_t Accepted() const { return m_accepted; }
    int32_t Refused() const { return m_refused; }
    // Pictures cropped and scaled by the worker, and pictures dropped from the queue unprocessed.
    int32_t Processed() const { return m_processed; }
    int32_t Dropped() const { return m_dropped; }
    int32_t Rotation() const { return m_rotation; }
    bool Mirrored() const { return m_mirror; }
    uint32_t CodecWord() const { return m_codecWord; }
    // A copy of the last output picture (I420 of the output size), empty before the first.
    std::vector<uint8_t> OutputPicture();
    // While held, the worker takes no further picture from the queue: they wait there (tests use
    // it to have pictures waiting at a known moment). Any thread.
    void HoldWorker(bool held) { m_held = held; }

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
    std::mutex m_outputMutex; // the output picture, between the worker and the settings
    std::vector<uint8_t> m_output;
    std::atomic<int32_t> m_accepted{0};
    std::atomic<int32_t> m_refused{0};
    std::atomic<int32_t> m_processed{0};
    std::atomic<int32_t> m_dropped{0};
    std::atomic<int32_t> m_rotation{0};
    std::atomic<bool> m_mirror{false};
    std::atomic<uint32_t> m_codecWord{0};
    std::atomic<bool> m_held{false};
    int32_t m_taken = 0;                 // pictures the worker took from the queue (worker only)
    std::atomic<int32_t> m_dropUntil{0}; // the worker passes over pictures taken before this count

    void BlankOutput();
    void DropQueue();
};
