// The publisher's RTMP sender: one publishing connection, the stream header sent when the
// server accepts the stream, and coded frames queued as FLV message bodies with their stamps.
// Audio and video are queued from the producer threads; the connection's loop drains the queue.
#pragma once

#include "native/codecs/platform/cmqueuebuffer.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/publisher/flvbodies.h"
#include "src/librtmp/rtmp_uv.h"

#include <atomic>
#include <mutex>

class CThreadRtmp : public IRtmpSender {
public:
    enum Kind : int32_t { kVideo = 1, kAudio = 2 };
    static constexpr int32_t kQueueUnits = 64;
    static constexpr int32_t kUnitBytes = 115840;

    explicit CThreadRtmp(MEngineHandle* handle);
    ~CThreadRtmp() override;

    int32_t SetAudioFormat(const MAudioFormat* format) override;
    int32_t SetVideoFormat(MVideoFormat* format) override;
    int32_t Connect(const char* url) override;
    int32_t Disconnect() override;
    void* Connection() const override;
    void OnConnected() override;

    // Queues one coded frame (video: an Annex-B access unit; audio: one raw AAC frame). 0, or
    // 1 when it was dropped (no header sent yet, disconnected, queue full, frame too large).
    int32_t Send(const uint8_t* data, int32_t length, int32_t kind, bool keyFrame);
    // Writes issued and not yet completed; all ones without a connection.
    virtual uint64_t Backlog() const { return m_rtmp.Backlog(); }

    // What the next header and frames are built from (tests read them).
    const MAudioFormat& AudioFormat() const { return m_audio; }
    const MVideoFormat& VideoFormat() const { return m_video; }

private:
    bool Queue(uint8_t type, uint32_t stamp, const Bytes& body);
    void SendNow(uint8_t type, const Bytes& body);

    MEngineHandle* m_handle;
    RtmpContext m_rtmp;
    CMQueueBuffer m_queue;
    bool m_queueReady = false;
    MAudioFormat m_audio{kMCodecAAC, 0, 2, 16, 0, 44100, 40000, 0};
    MVideoFormat m_video{kMCodecH264, 0, 320, 240, 10, 200000, 0};
    std::atomic<bool> m_headerSent{false};

    std::mutex m_mutex; // stamps and the sequence header, shared by the producer threads
    Bytes m_avcHeader;  // the last AVC sequence header sent
    AudioClock m_audioClock;
    int32_t m_lastAudioTick = 0;
    uint32_t m_videoStamp = 0;
    int32_t m_videoMark = 0;
    int32_t m_videoCount = 0; // this publisher's video messages, up to 10
    // A picture was lost (the queue full, or the picture too large for a unit): the ones after
    // it predict from a picture the player never gets, so none goes out before a key frame.
    bool m_awaitingKeyFrame = false;
};
