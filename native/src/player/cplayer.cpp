#include "native/src/player/cplayer.h"

#include "native/codecs/imgconv/imgconv.h"
#include "native/src/player/cmscopedlock.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

namespace {

// Start, Stop and Close of every player in the process run one at a time.
CMMutex& SharedMutex()
{
    static CMMutex mutex;
    return mutex;
}

constexpr int32_t kEventsQuietReads = 150; // reads after a 1154 before the next may follow
constexpr int32_t kReadsAtStart = 1000;    // the first starvation after 1155 reports at once
constexpr int32_t kClockJumpMs = 500;
// Longest nap between two looks at the clock and the sound; requests and arrivals wake the
// thread sooner.
constexpr int32_t kLongestPictureWaitMs = 250;
// The nap after a read found no unit, unless one arrives first; the starvation levels count these.
constexpr int32_t kEmptyReadWaitMs = 50;
// The nap with nothing to do (stopped, opened, or playing sound alone) until a request.
constexpr int32_t kIdleWaitMs = 500;
constexpr int32_t kStateWaitSteps = 2000; // 5 ms each: a thread that never answers in 10 s is gone

} // namespace

// ---- Source reader --------------------------------------------------------------------------

CSourceReader::CSourceReader(INetSource* source, int32_t flags)
    : m_source(source), m_pcm(static_cast<size_t>(CNetSource::kPcmItemBytes))
{
    int32_t value = 0;
    m_hasVideo = source->GetParam(kNetParamHasVideo, &value) == kMEngineOk && value != 0;
    value = 0;
    m_hasAudio = source->GetParam(kNetParamHasAudio, &value) == kMEngineOk && value != 0;
    SetFlags(flags);
}

void CSourceReader::SetFlags(int32_t flags)
{
    if (flags & kDropAudio) {
        m_hasAudio = false;
    }
    if (flags & kDropVideo) {
        m_hasVideo = false;
    }
}

int32_t CSourceReader::Start()
{
    if (!m_hasAudio && !m_hasVideo) {
        return 1;
    }
    m_started = true;
    return kMEngineOk;
}

int32_t CSourceReader::ReadVideo(CPictureInfo* info, uint32_t* timestamp, int32_t* duration)
{
    if (!m_started.load()) {
        return kMEngineNotReady;
    }
    if (!m_hasVideo.load()) {
        return kPlayerReaderNoVideo;
    }
    return m_source->ReadVideo(0, info, timestamp, duration);
}

int32_t CSourceReader::PullPcm(const uint8_t** data, int32_t* length, uint32_t* timestamp, int32_t* channels,
                               int32_t* sampleRate)
{
    if (!m_started.load()) {
        return kMEngineNotReady;
    }
    if (!m_hasAudio.load()) {
        return kPlayerReaderNoAudio;
    }
    int32_t duration = 0;
    const int32_t result =
        m_source->ReadAudio(m_pcm.data(), static_cast<int32_t>(m_pcm.size()), length, timestamp, &duration);
    if (result == kMEngineOk) {
        MAudioFormat format{};
        m_source->GetAudioFormat(&format);
        *channels = format.channels;
        *sampleRate = format.sampleRate;
        *data = m_pcm.data();
    }
    return result;
}

void CSourceReader::SoundAhead(int32_t ms)
{
    m_source->SetParam(kNetParamSoundAhead, &ms);
}

int32_t CSourceReader::GetParam(uint32_t id, void* out)
{
    if (id == kMCodecCfgVideoFormat) {
        return m_source->GetVideoFormat(static_cast<MVideoFormat*>(out));
    }
    if (id == 0x3000006) {
        return m_source->GetAudioFormat(static_cast<MAudioFormat*>(out));
    }
    return kMEngineUnknownParam;
}

// ---- Player ---------------------------------------------------------------------------------

CPlayer::CPlayer(MEngineHandle* handle, IMediaPlatform* platform)
    : m_handle(handle), m_platform(platform), m_renderer(platform)
{
    SharedMutex();
}

CPlayer::~CPlayer()
{
    Close();
    StopThread();
}

void CPlayer::StopThread()
{
    m_quit.store(true, std::memory_order_release);
    m_wakeup.Wake();
    CMThread::Stop();
    m_quit.store(false, std::memory_order_release);
}

void CPlayer::Notify(int32_t code, intptr_t object)
{
    MEngineNotify(m_handle, code, reinterpret_cast<void*>(object), 0);
}

int32_t CPlayer::Open(const MPlayerOpenParams& params)
{
    if (m_opened) {
        return kMEngineNotReady;
    }
    m_display = {params.view, params.left, params.top, params.right, params.bottom, params.renderMode};
    std::snprintf(m_url, sizeof m_url, "%s", params.url);
    m_audioFormat = {kMCodecAAC, 0, 2, 16, 0, 44100, 0, 0};
    m_videoFormat = {kMCodecH264, 0, 320, 240, 0, 0, 0};
    m_source = std::make_unique<CNetSource>(m_handle);
    m_source->SetVideoWakeup(&m_wakeup);
    m_source->SetAudioFormat(&m_audioFormat);
    m_source->SetVideoFormat(&m_videoFormat);
    m_source->SetUrl(m_url);
    m_opened = true;
    return kMEngineOk;
}

int32_t CPlayer::Prepare()
{
    m_reader = std::make_unique<CSourceReader>(m_source.get(), 0);
    bool hasVideo = false;
    if (m_reader->HasVideo()) {
        MVideoFormat format{};
        if (m_source->GetVideoFormat(&format) == kMEngineOk) {
            m_pictureInfo.width = format.width;
            m_pictureInfo.height = format.height;
            m_frameBytes = format.width * format.height * 3 / 2;
            m_hasVideoMark = true;
            hasVideo = true;
        }
    }
    if (m_reader->HasAudio()) {
        MAudioFormat format{};
        m_source->GetAudioFormat(&format);
        m_output = std::make_unique<CMV2PlatAudioOutput>(m_platform);
        const int32_t opened = m_output->Open(&format, m_reader.get(), &m_clock);
        if (opened != kMEngineOk) {
            if (opened == kAudioOutUnsupported) {
                m_reader->SetFlags(CSourceReader::kDropAudio);
            }
            m_output.reset();
            if (!hasVideo) {
                return opened;
            }
        }
    }
    m_source->GetParam(kNetParamPicture, &m_picture);
    m_current = kOpened;
    m_target = kOpened;
    m_sizeQueryPending = true;
    m_lastShownTime = 0;
    m_lastDuration = 0;
    m_playingReported = false;
    m_emptyReads = 0;
    if (!IsStarted() && !CMThread::Start()) {
        return kPlayerThreadFailed;
    }
    return kMEngineOk;
}

int32_t CPlayer::Start()
{
    CMScopedLock lock(SharedMutex());
    if (!m_source) {
        return kMEngineNotReady;
    }
    if (m_started) {
        return kMEngineOk;
    }
    if (!m_rendererOpen) {
        m_renderer.Open(&m_display, m_display.right - m_display.left, m_display.bottom - m_display.top,
                        m_display.renderMode);
        m_renderer.SetParam(kRenderParamWords, nullptr);
        const MOverlayRect rect{m_display.left, m_display.top, m_display.right, m_display.bottom};
        m_renderer.Start(&rect, 1, 0);
        m_rendererOpen = true;
    }
    if (!m_prepared) {
        const int32_t prepared = Prepare();
        if (prepared != kMEngineOk) {
            return prepared;
        }
        m_prepared = true;
    }
    const int32_t decoders = m_source->SetParam(kNetParamOpenDecoders, nullptr);
    if (decoders != kMEngineOk) {
        return decoders;
    }
    if (m_source->Connect() != kMEngineOk) {
        return kPlayerConnectFailed;
    }
    const int32_t playing = RequestPlaying();
    if (playing != kMEngineOk) {
        return playing;
    }
    m_started = true;
    return kMEngineOk;
}

int32_t CPlayer::Stop()
{
    CMScopedLock lock(SharedMutex());
    if (!m_source) {
        return kMEngineOk;
    }
    if (m_prepared) {
        RequestStopped();
    }
    m_source->Disconnect();
    const int32_t flushed = m_source->Flush();
    if (m_rendererOpen) {
        m_renderer.Close();
        m_rendererOpen = false;
    }
    m_started = false;
    return flushed;
}

int32_t CPlayer::Close()
{
    if (!m_opened) {
        return kMEngineOk;
    }
    m_audioFormat = {};
    m_videoFormat = {};
    {
        CMScopedLock lock(SharedMutex());
        Release();
    }
    m_opened = false;
    return kMEngineOk;
}

void CPlayer::Release()
{
    if (m_prepared) {
        RequestStopped();
        StopThread();
        m_prepared = false;
    }
    // The sound thread pulls through the reader from the source: it goes first.
    if (m_output) {
        m_output->Close();
        m_output.reset();
    }
    m_reader.reset();
    m_pictureInfo = {};
    m_current = kNone;
    m_target = kNone;
    if (m_source) {
        m_source->Disconnect();
    }
    m_source.reset();
    m_picture = nullptr;
    if (m_rendererOpen) {
        m_renderer.Close();
        m_rendererOpen = false;
    }
    m_started = false;
}

int32_t CPlayer::WaitForTarget()
{
    m_stateEvent.Wait(-1);
    for (int32_t i = 0; m_current.load() != m_target.load(); ++i) {
        if (i == kStateWaitSteps || !IsStarted()) {
            return kPlayerWrongState;
        }
        Sleep(5);
    }
    return kMEngineOk;
}

int32_t CPlayer::RequestPlaying()
{
    const int32_t current = m_current.load();
    if (current == kPlaying) {
        return kMEngineOk;
    }
    int32_t empty = 0;
    m_source->IsAudioEmpty(&empty);
    if (empty || m_target.load() == kBuffering) {
        m_current = kBuffering;
        m_target = kBuffering;
        return kMEngineOk;
    }
    if (current != kOpened && current != kStopped) {
        return kPlayerWrongState;
    }
    m_target = kPlaying;
    m_wakeup.Wake();
    return WaitForTarget();
}

int32_t CPlayer::RequestStopped()
{
    if (m_reader) {
        m_reader->Stop();
    }
    const int32_t current = m_current.load();
    if (current == kNone) {
        return kPlayerWrongState;
    }
    if (current == kStopped) {
        return kMEngineOk;
    }
    if (m_output) {
        m_output->Stop();
    }
    m_target = kStopped;
    m_wakeup.Wake();
    return WaitForTarget();
}

int32_t CPlayer::Run()
{
    pthread_setname_np(pthread_self(), "luvo-player");
    while (!StopRequested() && !m_quit.load(std::memory_order_acquire)) {
        const int32_t target = m_target.load();
        const int32_t current = m_current.load();
        int32_t wait = kIdleWaitMs;
        if (target == kStopped && (current == kOpened || current == kPlaying || current == kBuffering)) {
            StopStep();
        } else if (target == kBuffering && (current == kPlaying || current == kBuffering)) {
            m_current = kBuffering;
            wait = BufferingStep();
        } else if (target == kPlaying && (current == kOpened || current == kStopped)) {
            m_firstStepDone = false;
            wait = PlayStep();
        } else if (target == kPlaying && (current == kPlaying || current == kBuffering)) {
            wait = PlayStep();
        }
        m_stateEvent.Signal();
        // A request made meanwhile left its wake-up behind: the nap ends at once.
        if (wait > 0 && !m_quit.load(std::memory_order_acquire)) {
            m_wakeup.WaitFor(wait);
        }
    }
    return CMThread::Run();
}

int32_t CPlayer::PlayStep()
{
    if (m_current.load() == kPlaying) {
        int32_t empty = 0;
        m_source->IsVideoEmpty(&empty);
        if (empty) {
            m_target = kBuffering;
            if (m_output) {
                m_output->Pause();
            }
            m_clock.Pause();
            return 5;
        }
        int32_t now = m_clock.GetTime();
        // Pictures far ahead of the clock (a stream joined late, or a jump in its timestamps):
        // the clock moves to them rather than holding them back.
        if (static_cast<int64_t>(m_lastShownTime) > static_cast<int64_t>(now) + kClockJumpMs) {
            m_clock.SetTime(static_cast<int32_t>(m_lastShownTime));
            now = static_cast<int32_t>(m_lastShownTime);
        }
        if (!m_reader->HasVideo()) {
            return kIdleWaitMs; // the sound paces itself
        }
        const int64_t due = static_cast<int64_t>(m_lastShownTime) + m_lastDuration / 3;
        if (static_cast<int64_t>(now) < due) {
            // Asleep until the next picture is due on the stream's clock rather than polling it.
            const int64_t wait = due - static_cast<int64_t>(now);
            return static_cast<int32_t>(wait > kLongestPictureWaitMs ? kLongestPictureWaitMs : wait);
        }
        // Asleep until the sound has caught up with the video, or until a unit arrives.
        const int32_t videoWait = m_source->VideoWaitMs();
        if (videoWait > 0) {
            return videoWait > kLongestPictureWaitMs ? kLongestPictureWaitMs : videoWait;
        }
        const int32_t shown = ShowPicture();
        if (static_cast<int64_t>(m_lastShownTime) > static_cast<int64_t>(m_clock.GetTime()) + kClockJumpMs) {
            m_clock.SetTime(static_cast<int32_t>(m_lastShownTime));
        }
        if (shown == kMEngineOk) {
            return 0;
        }
        // A unit that arrived after the read and before the flag would wake nobody: looked for again.
        m_source->WaitingForVideo(true);
        return m_source->VideoCount() > 0 ? 0 : kEmptyReadWaitMs;
    }
    return EnterPlaying();
}

// The step that enters playing: the reader started once, the output, the first picture or the
// wait for it, the start event once, and the clock.
int32_t CPlayer::EnterPlaying()
{
    m_current = m_target.load();
    if (!m_firstStepDone && m_reader->Start() != kMEngineOk) {
        m_target = kStopped;
        return 0;
    }
    if (m_reader->HasAudio() && m_output) {
        m_output->Start();
    }
    int32_t wait = 0;
    if (m_reader->HasVideo() && ShowPicture() == kMEngineNotReady) {
        // No picture yet: back here once the first unit arrives. The state is buffering at once,
        // so a request waiting for this thread sees it settled rather than a passing moment.
        m_current = kBuffering;
        m_target = kBuffering;
        m_source->WaitingForVideo(true);
        wait = m_source->VideoCount() > 0 ? 0 : kEmptyReadWaitMs;
    }
    if (!m_firstStepDone) {
        Notify(kMEngineEventPlaybackStarted, 0);
        m_playingReported = true;
        m_readsSinceEvent = kReadsAtStart;
    }
    if (m_clock.IsStarted()) {
        m_clock.Resume();
        if (static_cast<int64_t>(m_clock.GetTime()) < static_cast<int64_t>(m_lastShownTime)) {
            m_clock.SetTime(static_cast<int32_t>(m_lastShownTime));
        }
    } else {
        // Start at the first picture's time: a stream joined late carries large timestamps, and
        // a clock from 0 would never reach them.
        m_clock.Start(static_cast<int32_t>(m_lastShownTime), 0);
    }
    m_firstStepDone = true;
    return wait;
}

int32_t CPlayer::BufferingStep()
{
    int32_t empty = 0;
    m_source->IsAudioEmpty(&empty);
    if (empty) {
        return 50;
    }
    m_target = kPlaying;
    return 0;
}

void CPlayer::StopStep()
{
    m_current = kStopped;
    m_target = kStopped;
    if (m_output) {
        m_output->Stop();
    }
    m_reader->Stop();
    m_clock.Reset();
}

int32_t CPlayer::ShowPicture()
{
    ++m_readsSinceEvent;
    if (!m_picture) {
        return kMEngineOk;
    }
    uint32_t timestamp = 0;
    const int32_t result = m_reader->ReadVideo(&m_pictureInfo, &timestamp, &m_lastDuration);
    if (result == kMEngineNotReady) {
        const int32_t before = m_emptyReads++;
        if (m_readsSinceEvent > kEventsQuietReads) {
            int32_t level = 0;
            if (m_playingReported) {
                level = before >= 200 ? 1 : before >= 10 ? 4 : before >= 3 ? 3 : 0;
            } else {
                level = (before >= 100 && before <= 118) ? 3 : (before >= 200 && before <= 298) ? 1 : 0;
            }
            if (level) {
                Notify(kMEngineEventBuffering, level);
                m_readsSinceEvent = 0;
            }
        }
    }
    if (result != kMEngineOk) {
        return result; // the caller naps until a unit arrives
    }
    m_emptyReads = 0;
    if (m_sizeQueryPending) {
        MVideoFormat format{};
        if (m_source->GetVideoFormat(&format) == kMEngineOk) {
            auto smaller = [](int32_t a, int32_t b) { return (a == 0 || (b != 0 && b < a)) ? b : a; };
            m_pictureInfo.width = smaller(m_pictureInfo.width, format.width);
            m_pictureInfo.height = smaller(m_pictureInfo.height, format.height);
            m_frameBytes = m_pictureInfo.width * m_pictureInfo.height * 3 / 2;
        }
        m_sizeQueryPending = false;
    }
    if (m_pictureInfo.valid && m_picture) {
        m_renderer.Draw(m_picture, kImgConvI420);
        if (m_pictureInfo.newStream) {
            // The stream began again on the connection, its timestamps from zero: the clock
            // follows it back rather than holding its pictures until the old times come round.
            m_lastShownTime = timestamp;
            m_clock.SetTime(static_cast<int32_t>(timestamp));
        } else {
            m_lastShownTime = timestamp > m_lastShownTime ? timestamp : m_lastShownTime + m_lastDuration;
        }
    }
    return kMEngineOk;
}

IPlayer* CPlayerFactory::CreatePlayer(MEngineHandle* handle)
{
    return new CPlayer(handle, m_platform);
}
