// The network source: one RTMP play connection turned into two pull interfaces for the player,
// decoded pictures (ReadVideo) and decoded 16-bit PCM (ReadAudio). Media messages arrive on the
// connection's loop thread and wait in fixed rings. AAC is decoded when the sound output asks for
// it and finds nothing decoded, and ahead on the source's own thread once a batch of it waits (or
// after a long nap); H.264 on the reader's thread when a picture is asked for, skipping pictures to
// stay within 120 ms of the sound. A reader that found no unit may nap on a wake-up the source
// gives when the next unit arrives. A publisher that publishes again on the same connection starts
// a new stream on it, its timestamps from zero: the sound and the pictures follow it.
#pragma once

#include "native/codecs/platform/cmthread.h"
#include "native/src/codecwrap/imv2codec.h"
#include "native/src/engine/mengine.h"
#include "native/src/player/cmwakeup.h"
#include "src/librtmp/rtmp_uv.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CAACDecoder;
class CH264Decoder;

// Parameter ids of the source.
enum : uint32_t {
    kNetParamOpenDecoders = 0x80000C,
    kNetParamH264Config = 0x11000011,
    kNetParamTrimHigh = 0x80000D,
    kNetParamTrimLow = 0x80000E,
    kNetParamPicture = 6,
    kNetParamHasAudio = 0x10C9,
    kNetParamHasVideo = 0x10CA,
    kNetParamFrameBytes = 0x3000004,
    // int32_t: milliseconds of the sound handed out that the output has not yet played.
    kNetParamSoundAhead = 0x80000F,
};

enum : int32_t {
    kNetConnectFailed = 1,
    kNetThreadFailed = 0x1002,
    kNetNoVideoDecoder = 0x4008,
};

// One queued packet or PCM chunk.
struct CMediaItem {
    uint8_t* data;
    int32_t capacity;
    int32_t length;
    int32_t duration;   // ms
    uint32_t timestamp; // ms
    uint32_t stream;    // which stream of the connection it belongs to (timestamps compare within one)
    uint8_t kind;       // for AAC items: a frame, or the stream's configuration
};

// A fixed ring of item pointers under its own mutex; holds at most kSlots - 1 items.
class CMediaRing {
public:
    static constexpr int32_t kSlots = 5120;
    CMediaRing();
    ~CMediaRing();
    CMediaRing(const CMediaRing&) = delete;
    CMediaRing& operator=(const CMediaRing&) = delete;

    bool Put(CMediaItem* item); // false when full (the item stays the caller's)
    CMediaItem* Get();          // null when empty
    int32_t Count();
    void Clear(); // frees every item

private:
    int32_t m_read = 0;
    int32_t m_write = 0;
    CMediaItem* m_slots[kSlots];
    CMMutex m_mutex;
};

CMediaItem* CMediaItemCreate(int32_t capacity);
void CMediaItemFree(CMediaItem* item);

struct CPictureInfo {
    int32_t width;
    int32_t height;
    // 1 when the read took a unit (the timestamp is then its own, 0 included), 0 when it took
    // none (the video is a window ahead of the sound).
    int32_t valid;
    // 1 when a unit the read took began a new stream on the connection: the timestamp starts a
    // new time line, unrelated to the ones before.
    int32_t newStream;
};

class INetSource {
public:
    virtual ~INetSource() = default;
    virtual int32_t SetVideoFormat(const MVideoFormat* format) = 0;
    virtual int32_t SetAudioFormat(const MAudioFormat* format) = 0;
    virtual int32_t PutAudio(const uint8_t* data, int32_t length, uint8_t kind, uint32_t timestamp) = 0;
    virtual int32_t PutVideo(const uint8_t* data, int32_t length, uint32_t timestamp) = 0;
    virtual int32_t GetAudioFormat(MAudioFormat* format) = 0;
    virtual int32_t GetVideoFormat(MVideoFormat* format) = 0;
    virtual int32_t ReadVideo(int32_t useStoredSize, CPictureInfo* info, uint32_t* timestamp, int32_t* duration) = 0;
    virtual int32_t ReadAudio(uint8_t* buffer, int32_t capacity, int32_t* length, uint32_t* timestamp,
                              int32_t* duration) = 0;
    virtual int32_t SetParam(uint32_t id, void* value) = 0;
    virtual int32_t GetParam(uint32_t id, void* out) = 0;
    virtual int32_t IsVideoEmpty(int32_t* out) = 0;
    virtual int32_t Flush() = 0;
    virtual int32_t IsAudioEmpty(int32_t* out) = 0;
};

class CNetSource : public INetSource, public CMThread, private IRtmpPacketSink {
public:
    // A timestamp this far below its track's last one starts a new stream even unannounced (a
    // server that says nothing when its publisher comes back); after a stream begin or new
    // metadata any step back does.
    static constexpr uint32_t kStreamJumpBackMs = 1000;
    // PCM chunks: the ring is trimmed back to the low mark once it holds more than the high
    // mark. Both stay below the ring's capacity, or trimming could never happen.
    static constexpr int32_t kTrimHighDefault = 4000;
    static constexpr int32_t kTrimLowDefault = 3200;
    static constexpr int32_t kPcmItemBytes = 8192; // one HE-AAC frame of stereo 16-bit PCM
    static constexpr uint32_t kSyncWindowMs = 120;
    // AAC frames waiting that wake the decode thread (about 190 ms of sound); fewer wait for the
    // sound output's own pull or the thread's next nap to end.
    static constexpr int32_t kDecodeBatch = 8;

    explicit CNetSource(MEngineHandle* notifyTarget);
    ~CNetSource() override;

    int32_t SetVideoFormat(const MVideoFormat* format) override;
    int32_t SetAudioFormat(const MAudioFormat* format) override;
    int32_t PutAudio(const uint8_t* data, int32_t length, uint8_t kind, uint32_t timestamp) override;
    int32_t PutVideo(const uint8_t* data, int32_t length, uint32_t timestamp) override;
    int32_t GetAudioFormat(MAudioFormat* format) override;
    int32_t GetVideoFormat(MVideoFormat* format) override;
    int32_t ReadVideo(int32_t useStoredSize, CPictureInfo* info, uint32_t* timestamp, int32_t* duration) override;
    int32_t ReadAudio(uint8_t* buffer, int32_t capacity, int32_t* length, uint32_t* timestamp,
                      int32_t* duration) override;
    int32_t SetParam(uint32_t id, void* value) override;
    int32_t GetParam(uint32_t id, void* out) override;
    int32_t IsVideoEmpty(int32_t* out) override;
    int32_t Flush() override;
    int32_t IsAudioEmpty(int32_t* out) override;

    void SetUrl(const char* url);
    int32_t Connect();
    void Disconnect();

    // The reader's side (its thread): -1 with no unit queued, 0 when ReadVideo may take the next
    // unit now, else the milliseconds until the sound handed out has caught up with the video.
    int32_t VideoWaitMs();
    // Woken when a unit arrives in an empty video ring; null for none. Set before Connect.
    void SetVideoWakeup(CMWakeup* wakeup) { m_videoWakeup.store(wakeup, std::memory_order_release); }
    // Whether the reader naps for a unit now (it found none): only then does an arrival wake it.
    void WaitingForVideo(bool waiting) { m_waitingForVideo.store(waiting, std::memory_order_release); }

    // The loop thread's media messages (RTMP message bodies) and the server's word that the
    // played stream begins (again); public for tests that feed a recorded stream without a
    // connection.
    void OnRtmpAudio(const RtmpPacket& packet) override;
    void OnRtmpVideo(const RtmpPacket& packet) override;
    void OnRtmpStreamBegin() override;

    int32_t Run() override; // the AAC decode thread

    int32_t PcmCount() { return m_pcmRing.Count(); }
    int32_t VideoCount() { return m_videoRing.Count(); }
    int64_t PicturesDecoded(); // reader's thread
    // Pictures decoded and not shown because the sound heard was a sync window past them (a
    // player that fell behind catching up).
    int64_t PicturesPassedOver() const { return m_picturesPassedOver.load(std::memory_order_relaxed); }
    // Statistics: the platform tick when the first key frame arrived (-1 before), and the
    // timestamps of the sound chunk last handed out and of the video unit last decoded (the
    // latter on the reader's thread).
    int64_t FirstKeyFrameTick() const { return m_firstKeyFrameTick.load(std::memory_order_acquire); }
    uint32_t LastAudioTime() const { return static_cast<uint32_t>(m_lastAudioAt.load(std::memory_order_acquire)); }
    uint32_t LastVideoTime() const { return m_lastVideoTime; }

private:
    void OpenDecoders();
    void DecodeAudioItem(CMediaItem* item);
    bool DecodeOne(); // one AAC item to PCM; false when the ring was empty
    void VideoArrived();
    void StopDecoding();
    enum Track : int { kAudioTrack = 0, kVideoTrack = 1 };
    uint32_t StreamOf(Track track, uint32_t timestamp); // loop thread

    MEngineHandle* m_notifyTarget;
    CMMutex m_formatMutex; // the audio format: written by the decode thread, read by the player
    bool m_hasAudio = false;
    bool m_hasVideo = false;
    MAudioFormat m_audioFormat{};
    MVideoFormat m_videoFormat{};
    CMediaRing m_aacRing;
    CMediaRing m_videoRing;
    CMediaRing m_pcmRing;
    CMMutex m_decoderMutex; // creation of the decoders (player and decode threads)
    CMMutex m_aacMutex;     // one AAC item decoded at a time (decode and output threads)
    CMWakeup m_decodeWakeup;
    std::atomic<bool> m_decodeQuit{false};
    std::atomic<CMWakeup*> m_videoWakeup{nullptr};
    std::atomic<bool> m_waitingForVideo{false};
    std::unique_ptr<CH264Decoder> m_h264;
    std::unique_ptr<CAACDecoder> m_aac;
    std::atomic<bool> m_decodersOpen{false};
    uint32_t m_outputCode = kMCodecPCM;
    // The stream (high 32 bits) and timestamp of the sound chunk last handed out: one word, so the
    // reader never sees the timestamp of one stream with the number of another.
    std::atomic<uint64_t> m_lastAudioAt{0};
    std::atomic<int32_t> m_lastAudioDuration{0}; // of the chunk last handed out
    std::atomic<int32_t> m_soundAheadMs{-1};     // as the output last told; -1 before it has
    std::atomic<int64_t> m_picturesPassedOver{0};
    uint32_t m_lastVideoTime = 0;
    uint32_t m_videoStream = 0;  // the stream of the unit last read
    bool m_videoStarted = false; // a unit of that stream was read
    MPicture* m_picture = nullptr;
    std::atomic<int32_t> m_pcmEmptyReads{0};
    std::atomic<int32_t> m_trimHigh{kTrimHighDefault};
    std::atomic<int32_t> m_trimLow{kTrimLowDefault};
    bool m_trim = false;         // audio output thread only
    int32_t m_nalLengthSize = 4; // loop thread only
    // Loop thread only: the stream arriving media belong to, each track's last timestamp in it,
    // and whether the server has said the stream begins since the last media.
    uint32_t m_arrivingStream = 0;
    bool m_trackSeen[2] = {false, false};
    uint32_t m_trackTime[2] = {0, 0};
    bool m_streamBegun = false;
    std::atomic<int64_t> m_firstKeyFrameTick{-1};
    char m_url[kMPlayerUrlSize] = {};
    RtmpContext m_rtmp;
};
