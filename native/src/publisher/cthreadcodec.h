// The publisher's encoding hub: sound from the microphone and pictures from the camera worker
// are encoded on those threads and handed to the sender, or dropped (and reported with events
// 3, 4 and 5) while the sender's socket falls behind.
#pragma once

#include "native/src/codecwrap/caacencoder.h"
#include "native/src/codecwrap/ch264encoder.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/publisher/mmicrophone.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CThreadRtmp;

class CThreadCodec : public IEncodeThread, private IMicrophoneSink {
public:
    static constexpr uint64_t kAudioBacklogLimit = 500; // writes; more drops sound
    static constexpr uint64_t kVideoBacklogLimit = 60;  // writes; more drops pictures

    // The microphone is owned; null publishes pictures only.
    CThreadCodec(MEngineHandle* handle, std::unique_ptr<IMicrophone> microphone);
    ~CThreadCodec() override;

    void SetAudioInputParam(int32_t value) override { m_audioInputParam = value; }
    int32_t SetAudioFormat(const MAudioFormat* format) override;
    int32_t SetVideoFormat(MVideoFormat* format) override;
    int32_t Prepare() override;
    void Bind(ICameraSource* camera, IRtmpSender* sender) override;
    int32_t Start() override;
    int32_t Stop() override;
    void SetMute(int32_t flag) override { m_mute = flag; }

    // One I420 picture of the video format's size, from the camera worker. 0 also when it was
    // dropped; 0x3034 when the encoder failed.
    int32_t EncodeI420(const uint8_t* picture);
    // Sound from the capture thread; whole 1024-sample blocks are encoded, the rest is kept.
    void OnPcm(const uint8_t* pcm, int32_t length) override;

    const MVideoFormat& VideoFormat() const { return m_video; }
    // The bound camera is being deleted.
    void CameraGone(ICameraSource* camera);

private:
    MEngineHandle* m_handle;
    std::unique_ptr<IMicrophone> m_microphone;
    std::atomic<CThreadRtmp*> m_sender{nullptr};
    std::atomic<ICameraSource*> m_camera{nullptr};
    int32_t m_audioInputParam = -1;
    int32_t m_mute = 0;
    bool m_hasAudio = false;
    bool m_hasVideo = false;
    bool m_prepared = false;
    bool m_started = false;
    MAudioFormat m_audio{};
    MVideoFormat m_video{};

    std::mutex m_audioMutex; // the AAC encoder and the PCM carried between captures
    std::unique_ptr<CAACEncoder> m_aac;
    std::vector<uint8_t> m_pcm;
    std::vector<uint8_t> m_aacOut;

    std::unique_ptr<CH264Encoder> m_h264; // camera worker only
    std::vector<uint8_t> m_videoOut;

    std::atomic<int32_t> m_videoDrops{0};
    std::atomic<int32_t> m_audioDrops{0};
};
