/*
 * Encodes sound and pictures on the threads that deliver them and passes the results to the
 * sender. The formats are set first, Prepare builds the encoders from them, and Bind supplies the
 * sender; until then OnPcm and EncodeI420 discard what they get. Both measure the sender's backlog
 * before encoding, and their drop counters, shared through atomics, decide which events EncodeI420
 * reports.
 */
#include "native/src/publisher/cthreadcodec.h"

#include "native/src/publisher/cmv2dscamera.h"
#include "native/src/publisher/cthreadrtmp.h"

namespace {
constexpr int32_t kVideoOutBytes = 800000;
constexpr int32_t kEncodeFailed = 0x3034;
constexpr int32_t kThreadFailed = 4098;
} // namespace

CThreadCodec::CThreadCodec(MEngineHandle* handle, std::unique_ptr<IMicrophone> microphone)
    : m_handle(handle), m_microphone(std::move(microphone))
{}

CThreadCodec::~CThreadCodec()
{
    Stop();
}

int32_t CThreadCodec::SetAudioFormat(const MAudioFormat* format)
{
    if (!format || format->channels == 0) {
        return kMEngineBadArgument;
    }
    m_audio = *format;
    m_hasAudio = true;
    return kMEngineOk;
}

int32_t CThreadCodec::SetVideoFormat(MVideoFormat* format)
{
    if (!format) {
        return kMEngineBadArgument;
    }
    m_video = *format;
    if (format->frameRate == 0) {
        format->frameRate = 1;
    }
    m_hasVideo = true;
    return kMEngineOk;
}

int32_t CThreadCodec::Prepare()
{
    if (m_prepared) {
        return kMEngineOk;
    }
    if (m_hasAudio) {
        m_mute = 0;
        m_aac = std::make_unique<CAACEncoder>();
        if (const int32_t r = m_aac->SetConfig(kMCodecCfgAudioFormat, &m_audio); r != kMCodecOk) {
            return r;
        }
        m_aacOut.resize(8192);
    }
    if (m_hasVideo) {
        m_h264 = std::make_unique<CH264Encoder>();
        if (const int32_t r = m_h264->SetConfig(kMCodecCfgVideoFormat, &m_video); r != kMCodecOk) {
            return r;
        }
        m_videoOut.resize(kVideoOutBytes);
    }
    // Set after both encoders took their formats, so a failed Prepare can be called again and
    // builds them anew.
    m_prepared = true;
    return kMEngineOk;
}

void CThreadCodec::Bind(ICameraSource* camera, IRtmpSender* sender)
{
    // The previous camera is detached first, or its worker would go on delivering pictures here.
    if (auto* old = dynamic_cast<CMV2DSCamera*>(m_camera.load()); old && old != camera) {
        old->Bind(nullptr);
    }
    m_camera = camera;
    m_sender = dynamic_cast<CThreadRtmp*>(sender);
    if (auto* source = dynamic_cast<CMV2DSCamera*>(camera)) {
        // A camera without a sender gets no encoder, so its worker scales pictures but does not
        // encode them.
        source->Bind(sender ? this : nullptr);
    }
}

void CThreadCodec::CameraGone(ICameraSource* camera)
{
    // Clears the pointer if it still names this camera; one bound in the meantime stays.
    m_camera.compare_exchange_strong(camera, nullptr);
}

int32_t CThreadCodec::Start()
{
    if (m_started) {
        return kMEngineOk;
    }
    if (m_microphone && m_hasAudio && !m_microphone->Start(this, m_audio.sampleRate, m_audio.channels)) {
        return kThreadFailed;
    }
    m_started = true;
    return kMEngineOk;
}

int32_t CThreadCodec::Stop()
{
    if (m_microphone) {
        m_microphone->Stop();
    }
    // Detaches the camera but keeps the sender bound.
    Bind(nullptr, m_sender.load());
    m_started = false;
    std::lock_guard lock(m_audioMutex);
    // Leftover sound must not open the next session.
    m_pcm.clear();
    return kMEngineOk;
}

void CThreadCodec::OnPcm(const uint8_t* pcm, int32_t length)
{
    CThreadRtmp* sender = m_sender;
    if (!pcm || length <= 0 || !m_aac) {
        return;
    }
    if (!sender || sender->Backlog() > kAudioBacklogLimit) {
        ++m_audioDrops;
        return;
    }
    m_audioDrops = 0;
    std::lock_guard lock(m_audioMutex);
    m_pcm.insert(m_pcm.end(), pcm, pcm + length);
    // One AAC block is 1024 samples of 2 bytes per channel, 4096 bytes in stereo. From 10000
    // waiting bytes two blocks are encoded and 1808 bytes stay for the next capture.
    const size_t block = static_cast<size_t>(1024 * 2 * m_audio.channels);
    size_t used = 0;
    while (m_pcm.size() - used >= block) {
        int32_t written = 0;
        if (m_aac->Process(m_pcm.data() + used, static_cast<int32_t>(block), m_aacOut.data(),
                           static_cast<int32_t>(m_aacOut.size()), &written, nullptr) == kMCodecOk &&
            written > 0) {
            sender->Send(m_aacOut.data(), written, CThreadRtmp::kAudio, true);
        }
        used += block;
    }
    m_pcm.erase(m_pcm.begin(), m_pcm.begin() + static_cast<long>(used));
}

int32_t CThreadCodec::EncodeI420(const uint8_t* picture)
{
    CThreadRtmp* sender = m_sender;
    if (!sender || !m_h264 || !picture) {
        return kMEngineOk;
    }
    const uint64_t backlog = sender->Backlog();
    // Pictures are dropped before the encoder sees them, so later frames do not refer to one that
    // was never sent. The limit is far below the sound's, so pictures give way first.
    if (backlog > kVideoBacklogLimit) {
        if (!sender->Connection()) {
            return kMEngineOk;
        }
        if (m_audioDrops >= 11) {
            MEngineNotify(m_handle, kMEngineEventSoundDropped, nullptr, 0);
            m_audioDrops = 0;
        } else if (m_videoDrops++ >= 11) {
            MEngineNotify(m_handle, kMEngineEventVideoDropping, nullptr, 0);
            m_videoDrops = 0;
        }
        return kMEngineOk;
    }
    if (m_videoDrops > 10 || m_audioDrops >= 11) {
        MEngineNotify(m_handle, kMEngineEventVideoResumed, nullptr, 0);
    }
    m_videoDrops = 0;
    const int32_t bytes = m_video.width * m_video.height * 3 / 2;
    int32_t written = 0;
    int32_t key = 0;
    if (m_h264->Process(picture, bytes, m_videoOut.data(), static_cast<int32_t>(m_videoOut.size()), &written, &key) !=
            kMCodecOk ||
        written <= 0) {
        return kEncodeFailed;
    }
    // The sender takes whole Annex-B access units and finds the parameter sets itself.
    sender->Send(m_videoOut.data(), written, CThreadRtmp::kVideo, key != 0);
    return kMEngineOk;
}
