// The player behind a player handle: owns the network source, a reader over it, the sound
// output, the video renderer and a media clock, and runs a thread that moves between playing,
// buffering and stopped on request. Pictures are paced against the clock and the sound; sound
// paces itself through the output's pull. Between pictures the thread sleeps until the next one
// is due (on the clock, or once the sound has caught up) or arrives, and a state request wakes
// it. Reports 1155 (playback started) and 1154 (starved, with a level).
#pragma once

#include "native/codecs/platform/cmmediaclock.h"
#include "native/codecs/platform/cmthread.h"
#include "native/src/codecwrap/imv2codec.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/player/amdisplay.h"
#include "native/src/player/cmv2audiooutput.h"
#include "native/src/player/cmv2videorenderer.h"
#include "native/src/player/cnetsource.h"

#include <atomic>
#include <memory>
#include <vector>

class IMediaPlatform;

enum : int32_t {
    kPlayerReaderNoAudio = 0x1004,
    kPlayerReaderNoVideo = 0x1005,
    kPlayerConnectFailed = 1027,
    kPlayerThreadFailed = 4098,
    kPlayerWrongState = 4097,
};

// The player's view of its source: which streams it reads and one PCM buffer for the output.
class CSourceReader : public IPcmSupplier {
public:
    enum : int32_t { kDropAudio = 1, kDropVideo = 2 };

    CSourceReader(INetSource* source, int32_t flags);
    int32_t Start(); // 1 when the source has neither stream
    void Stop() { m_started.store(false); }
    int32_t ReadVideo(CPictureInfo* info, uint32_t* timestamp, int32_t* duration);
    int32_t PullPcm(const uint8_t** data, int32_t* length, uint32_t* timestamp, int32_t* channels,
                    int32_t* sampleRate) override;
    void SoundAhead(int32_t ms) override;
    int32_t GetParam(uint32_t id, void* out);
    void SetFlags(int32_t flags);

    bool HasAudio() const { return m_hasAudio.load(); }
    bool HasVideo() const { return m_hasVideo.load(); }

private:
    INetSource* m_source;
    std::atomic<bool> m_hasAudio{false};
    std::atomic<bool> m_hasVideo{false};
    std::atomic<bool> m_started{false};
    std::vector<uint8_t> m_pcm; // output thread only once started
};

class CPlayer : public IPlayer, public CMThread {
public:
    enum State : int32_t { kNone = 0, kOpened = 1, kPlaying = 2, kBuffering = 4, kStopped = 6 };

    CPlayer(MEngineHandle* handle, IMediaPlatform* platform);
    ~CPlayer() override;

    int32_t Open(const MPlayerOpenParams& params) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t Close() override;

    int32_t Run() override;

    CNetSource* Source() { return m_source.get(); } // for tests and statistics
    int32_t CurrentState() const { return m_current.load(); }

private:
    int32_t Prepare();
    void Release();
    int32_t RequestPlaying();
    int32_t RequestStopped();
    int32_t WaitForTarget();
    void StopThread();
    // Each step answers how long the thread may sleep before the next (0: go on at once).
    int32_t PlayStep();
    int32_t BufferingStep();
    void StopStep();
    int32_t EnterPlaying();
    int32_t ShowPicture();
    void Notify(int32_t code, intptr_t object);

    MEngineHandle* m_handle;
    IMediaPlatform* m_platform;
    MDisplayRecord m_display{};
    char m_url[kMPlayerUrlSize] = {};
    MAudioFormat m_audioFormat{};
    MVideoFormat m_videoFormat{};
    bool m_opened = false;
    bool m_started = false;
    bool m_rendererOpen = false;
    bool m_prepared = false;
    std::unique_ptr<CNetSource> m_source;
    std::unique_ptr<CSourceReader> m_reader;
    std::unique_ptr<CMV2PlatAudioOutput> m_output;
    CMMediaClock m_clock;
    CMV2VideoRenderer m_renderer;
    CMEvent m_stateEvent;
    CMWakeup m_wakeup; // the thread's nap: cut short by requests and by a unit arriving
    std::atomic<bool> m_quit{false};
    std::atomic<int32_t> m_current{kNone};
    std::atomic<int32_t> m_target{kNone};

    // Player thread only while it runs.
    bool m_firstStepDone = false;
    CPictureInfo m_pictureInfo{};
    int32_t m_frameBytes = 0;
    bool m_hasVideoMark = false;
    MPicture* m_picture = nullptr;
    bool m_sizeQueryPending = false;
    uint32_t m_lastShownTime = 0;
    int32_t m_lastDuration = 0;
    bool m_playingReported = false;
    int32_t m_emptyReads = 0;
    int32_t m_readsSinceEvent = 0;
};

// Makes the engine's players for new handles on the given platform. Publisher objects are not
// made here.
class CPlayerFactory : public IEngineFactory {
public:
    explicit CPlayerFactory(IMediaPlatform* platform) : m_platform(platform) {}
    IPlayer* CreatePlayer(MEngineHandle* handle) override;
    ICameraSource* CreateCamera() override { return nullptr; }
    IEncodeThread* CreateEncoder(MEngineHandle*) override { return nullptr; }
    IRtmpSender* CreateSender(MEngineHandle*) override { return nullptr; }

private:
    IMediaPlatform* m_platform;
};
