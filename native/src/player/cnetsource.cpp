#include "native/src/player/cnetsource.h"

#include "native/codecs/platform/cmmediaclock.h"
#include "native/codecs/platform/mplatform.h"
#include "native/src/codecwrap/caacdecoder.h"
#include "native/src/codecwrap/ch264decoder.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/player/cmscopedlock.h"
#include "native/src/player/flvtags.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <mutex>

namespace {

// Zeroed bytes after every video unit: the H.264 decoder may read a little past the end.
constexpr int32_t kVideoPadding = 64;
// Sound counts as flowing while fewer reads than this in a row found the PCM ring empty.
constexpr int32_t kPcmStarvedReads = 20;
constexpr int32_t kMaxCatchUpUnits = 101;
constexpr int32_t kBackwardsDuration = 66; // ms, for a unit whose timestamp goes backwards
// The decode thread's nap when fewer than a batch of AAC frames wait: the sound output decodes
// what it pulls itself, so this only bounds how long a few frames stay undecoded.
constexpr int32_t kDecodeNapMs = 250;

enum : uint8_t { kAacItemFrame = 0, kAacItemConfig = 1 };

// A time on the connection's time line: the stream, then the timestamp within it. A stream that
// begins again on the connection comes after all of the one before, whatever its timestamps.
uint64_t Position(uint32_t stream, uint32_t timestamp)
{
    return static_cast<uint64_t>(stream) << 32 | timestamp;
}

// A peer that closes while we write must not end the process: only SIGPIPE is ignored, so
// SIGINT, SIGTERM and the others keep their meaning.
void IgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    });
}

} // namespace

// ---- Items and rings ------------------------------------------------------------------------

CMediaItem* CMediaItemCreate(int32_t capacity)
{
    if (capacity <= 0) {
        return nullptr;
    }
    auto* item = static_cast<CMediaItem*>(MMemAlloc(nullptr, static_cast<int32_t>(sizeof(CMediaItem))));
    if (!item) {
        return nullptr;
    }
    MMemSet(item, 0, static_cast<int32_t>(sizeof(CMediaItem)));
    item->data = static_cast<uint8_t*>(MMemAlloc(nullptr, capacity));
    if (!item->data) {
        MMemFree(nullptr, item);
        return nullptr;
    }
    item->capacity = capacity;
    return item;
}

void CMediaItemFree(CMediaItem* item)
{
    if (item) {
        MMemFree(nullptr, item->data);
        MMemFree(nullptr, item);
    }
}

CMediaRing::CMediaRing()
{
    std::memset(m_slots, 0, sizeof m_slots);
}

CMediaRing::~CMediaRing()
{
    Clear();
}

bool CMediaRing::Put(CMediaItem* item)
{
    CMScopedLock lock(m_mutex);
    const int32_t next = (m_write + 1) % kSlots;
    if (next == m_read) {
        return false;
    }
    m_slots[m_write] = item;
    m_write = next;
    return true;
}

CMediaItem* CMediaRing::Get()
{
    CMScopedLock lock(m_mutex);
    if (m_read == m_write) {
        return nullptr;
    }
    CMediaItem* item = m_slots[m_read];
    m_slots[m_read] = nullptr;
    m_read = (m_read + 1) % kSlots;
    return item;
}

int32_t CMediaRing::Count()
{
    CMScopedLock lock(m_mutex);
    return m_write >= m_read ? m_write - m_read : m_write - m_read + kSlots;
}

void CMediaRing::Clear()
{
    while (CMediaItem* item = Get()) {
        CMediaItemFree(item);
    }
}

// ---- Source ---------------------------------------------------------------------------------

CNetSource::CNetSource(MEngineHandle* notifyTarget) : m_notifyTarget(notifyTarget)
{}

CNetSource::~CNetSource()
{
    m_rtmp.Close();
    StopDecoding();
    Flush();
}

void CNetSource::StopDecoding()
{
    // The decode thread may be in its nap: it is woken to see the stop at once.
    m_decodeQuit.store(true, std::memory_order_release);
    m_decodeWakeup.Wake();
    Stop();
    m_decodeQuit.store(false, std::memory_order_release);
}

// The publisher came back on the connection (its own restart, or the host's network blinking) and
// its timestamps start again: what arrives from then on belongs to a new stream, so that the sound
// and the pictures compare times only within one.
uint32_t CNetSource::StreamOf(Track track, uint32_t timestamp)
{
    const uint32_t tolerance = m_streamBegun ? 0 : kStreamJumpBackMs;
    m_streamBegun = false;
    if (m_trackSeen[track] && static_cast<uint64_t>(timestamp) + tolerance < m_trackTime[track]) {
        ++m_arrivingStream;
        m_trackSeen[kAudioTrack] = false;
        m_trackSeen[kVideoTrack] = false;
    }
    m_trackSeen[track] = true;
    m_trackTime[track] = timestamp;
    return m_arrivingStream;
}

void CNetSource::OnRtmpStreamBegin()
{
    m_streamBegun = true;
}

void CNetSource::VideoArrived()
{
    // Only a reader that found the ring empty naps for a unit; any other nap ends on its own.
    if (CMWakeup* wakeup = m_videoWakeup.load(std::memory_order_acquire);
        wakeup && m_waitingForVideo.exchange(false, std::memory_order_acq_rel)) {
        wakeup->Wake();
    }
}

int32_t CNetSource::SetAudioFormat(const MAudioFormat* format)
{
    if (!format || format->channels == 0) {
        return kMEngineBadArgument;
    }
    CMScopedLock lock(m_formatMutex);
    m_audioFormat = *format;
    m_hasAudio = true;
    m_trim = false;
    return kMEngineOk;
}

int32_t CNetSource::SetVideoFormat(const MVideoFormat* format)
{
    if (!format) {
        return kMEngineBadArgument;
    }
    m_videoFormat = *format;
    m_hasVideo = true;
    return kMEngineOk;
}

int32_t CNetSource::GetAudioFormat(MAudioFormat* format)
{
    if (!format) {
        return kMEngineBadArgument;
    }
    CMScopedLock lock(m_formatMutex);
    if (!m_hasAudio) {
        return kMCodecConfigFailed;
    }
    *format = m_audioFormat;
    return kMEngineOk;
}

int32_t CNetSource::GetVideoFormat(MVideoFormat* format)
{
    if (!format) {
        return kMEngineBadArgument;
    }
    if (!m_hasVideo) {
        return kMCodecConfigFailed;
    }
    *format = m_videoFormat;
    return kMEngineOk;
}

void CNetSource::SetUrl(const char* url)
{
    std::strncpy(m_url, url ? url : "", sizeof m_url - 1);
    m_url[sizeof m_url - 1] = '\0';
}

int32_t CNetSource::Connect()
{
    m_pcmEmptyReads = 0;
    IgnoreBrokenPipes();
    m_rtmp.Init(MEngineNotifyTarget, m_notifyTarget);
    RtmpUrlParts parts;
    if (!RtmpParseUrl(m_url, &parts) || !(m_rtmp.SetupStream(parts, true, 5), m_rtmp.Connect(nullptr, this))) {
        MEngineNotify(m_notifyTarget, kMEngineEventConnectionFailed, &m_rtmp, 0);
        return kNetConnectFailed;
    }
    if (!IsStarted() && !Start()) {
        m_rtmp.Close();
        return kNetThreadFailed;
    }
    return kMEngineOk;
}

void CNetSource::Disconnect()
{
    m_rtmp.Close();
    if (IsStarted()) {
        StopDecoding();
    }
}

int32_t CNetSource::PutAudio(const uint8_t* data, int32_t length, uint8_t kind, uint32_t timestamp)
{
    if (!data || length <= 0) {
        return kMEngineBadArgument;
    }
    CMediaItem* item = CMediaItemCreate(length);
    if (!item) {
        return kMEngineNoMemory;
    }
    std::memcpy(item->data, data, static_cast<size_t>(length));
    item->length = length;
    item->timestamp = timestamp;
    item->stream = StreamOf(kAudioTrack, timestamp);
    item->kind = kind;
    if (!m_aacRing.Put(item)) {
        CMediaItemFree(item);
    } else if (m_aacRing.Count() >= kDecodeBatch) {
        m_decodeWakeup.Wake();
    }
    return kMEngineOk;
}

int32_t CNetSource::PutVideo(const uint8_t* data, int32_t length, uint32_t timestamp)
{
    if (!data || length <= 0 || length > 0x7fffffff - kVideoPadding) {
        return kMEngineBadArgument;
    }
    CMediaItem* item = CMediaItemCreate(length + kVideoPadding);
    if (!item) {
        return kMEngineNoMemory;
    }
    std::memcpy(item->data, data, static_cast<size_t>(length));
    std::memset(item->data + length, 0, kVideoPadding);
    item->length = length;
    item->timestamp = timestamp;
    item->stream = StreamOf(kVideoTrack, timestamp);
    if (!m_videoRing.Put(item)) {
        CMediaItemFree(item);
    } else {
        VideoArrived();
    }
    return kMEngineOk;
}

namespace {

// The bytes of a received message that have really arrived.
uint32_t ArrivedBytes(const RtmpPacket& packet)
{
    if (!packet.body) {
        return 0;
    }
    return packet.bytesRead < packet.bodySize ? packet.bytesRead : packet.bodySize;
}

} // namespace

void CNetSource::OnRtmpAudio(const RtmpPacket& packet)
{
    const FlvAacPayload aac = FlvReadAacBody(reinterpret_cast<const uint8_t*>(packet.body), ArrivedBytes(packet));
    if (aac.kind == kFlvAacNone) {
        return;
    }
    // The stream's own configuration travels through the ring with the frames, so the decode
    // thread applies it in order; the first message is kept like every other.
    PutAudio(aac.data, static_cast<int32_t>(aac.size), aac.kind == kFlvAacConfig ? kAacItemConfig : kAacItemFrame,
             packet.timestamp);
}

void CNetSource::OnRtmpVideo(const RtmpPacket& packet)
{
    const FlvAvcPayload avc = FlvReadAvcBody(reinterpret_cast<const uint8_t*>(packet.body), ArrivedBytes(packet));
    int32_t need = -1;
    if (avc.kind == kFlvAvcConfig) {
        need = AvcConfigToAnnexB(avc.data, avc.size, nullptr, 0);
        if (need > 0) {
            m_nalLengthSize = AvcConfigLengthSize(avc.data, avc.size);
        }
    } else if (avc.kind == kFlvAvcNalus) {
        need = AvcNalusToAnnexB(avc.data, avc.size, m_nalLengthSize, nullptr, 0);
        if (avc.keyFrame && m_firstKeyFrameTick.load(std::memory_order_relaxed) < 0) {
            m_firstKeyFrameTick.store(CMTimeGetTick(), std::memory_order_release);
        }
    }
    if (need <= 0) {
        return;
    }
    CMediaItem* item = CMediaItemCreate(need + kVideoPadding);
    if (!item) {
        return;
    }
    const int32_t written =
        avc.kind == kFlvAvcConfig
            ? AvcConfigToAnnexB(avc.data, avc.size, item->data, static_cast<uint32_t>(need))
            : AvcNalusToAnnexB(avc.data, avc.size, m_nalLengthSize, item->data, static_cast<uint32_t>(need));
    if (written != need) {
        CMediaItemFree(item);
        return;
    }
    std::memset(item->data + need, 0, kVideoPadding);
    item->length = need;
    item->timestamp = packet.timestamp;
    item->stream = StreamOf(kVideoTrack, packet.timestamp);
    if (!m_videoRing.Put(item)) {
        CMediaItemFree(item);
    } else {
        VideoArrived();
    }
}

void CNetSource::OpenDecoders()
{
    if (m_decodersOpen.load(std::memory_order_acquire)) {
        return;
    }
    CMScopedLock lock(m_decoderMutex);
    if (!m_h264) {
        m_h264 = std::make_unique<CH264Decoder>();
    }
    if (!m_aac) {
        m_aac = std::make_unique<CAACDecoder>();
        MAudioFormat format;
        {
            CMScopedLock formatLock(m_formatMutex);
            format = m_audioFormat;
        }
        if (m_hasAudio) {
            m_aac->SetConfig(kMCodecCfgAudioFormat, &format, 0);
        }
    }
    m_decodersOpen.store(true, std::memory_order_release);
}

void CNetSource::DecodeAudioItem(CMediaItem* item)
{
    MAudioFormat format;
    {
        CMScopedLock lock(m_formatMutex);
        format = m_audioFormat;
    }
    if (item->kind == kAacItemConfig) {
        if (m_aac->SetConfig(kMCodecCfgAacConfig, item->data, item->length) == kMCodecOk) {
            m_aac->GetConfig(kMCodecCfgAudioFormat, &format);
            CMScopedLock lock(m_formatMutex);
            m_audioFormat.sampleRate = format.sampleRate;
            m_audioFormat.channels = format.channels;
        }
        return;
    }
    CMediaItem* pcm = CMediaItemCreate(kPcmItemBytes);
    if (!pcm) {
        return;
    }
    int32_t written = 0;
    if (format.codec == m_outputCode) {
        written = item->length < pcm->capacity ? item->length : pcm->capacity;
        std::memcpy(pcm->data, item->data, static_cast<size_t>(written));
    } else {
        int32_t consumed = 0;
        if (m_aac->Process(item->data, item->length, &consumed, pcm->data, pcm->capacity, &written) != kMCodecOk) {
            m_aac->Reset();
            CMediaItemFree(pcm);
            return;
        }
        // The rate and channels the frames really decode to (SBR shows itself with the first).
        m_aac->GetConfig(kMCodecCfgAudioFormat, &format);
        CMScopedLock lock(m_formatMutex);
        m_audioFormat.sampleRate = format.sampleRate;
        m_audioFormat.channels = format.channels;
    }
    if (written <= 0) {
        CMediaItemFree(pcm);
        return;
    }
    const int32_t bits = format.bitsPerSample > 0 ? format.bitsPerSample : 16;
    const int32_t channels = format.channels > 0 ? format.channels : 2;
    const int32_t rate = format.sampleRate > 0 ? format.sampleRate : 44100;
    pcm->length = written;
    pcm->timestamp = item->timestamp;
    pcm->stream = item->stream;
    pcm->duration = static_cast<int32_t>(static_cast<int64_t>(written) * 8 / bits / channels * 1000 / rate);
    if (!m_pcmRing.Put(pcm)) {
        CMediaItemFree(pcm);
    }
}

bool CNetSource::DecodeOne()
{
    CMScopedLock lock(m_aacMutex);
    CMediaItem* item = m_aacRing.Get();
    if (!item) {
        return false;
    }
    OpenDecoders();
    DecodeAudioItem(item);
    CMediaItemFree(item);
    return true;
}

int32_t CNetSource::Run()
{
    // Everything waiting is decoded in one go, so a burst of sound never queues behind naps. The
    // thread then waits for a batch to arrive rather than waking for every frame: a playing
    // output decodes the frames it pulls itself.
    pthread_setname_np(pthread_self(), "luvo-aac");
    const auto stopping = [this] { return StopRequested() || m_decodeQuit.load(std::memory_order_acquire); };
    while (!stopping()) {
        while (!stopping() && DecodeOne()) {
        }
        if (!stopping()) {
            m_decodeWakeup.WaitFor(kDecodeNapMs);
        }
    }
    return CMThread::Run();
}

int32_t CNetSource::ReadAudio(uint8_t* buffer, int32_t capacity, int32_t* length, uint32_t* timestamp,
                              int32_t* duration)
{
    if (!buffer || !length || !timestamp || !duration) {
        return kMEngineBadArgument;
    }
    int32_t count = m_pcmRing.Count();
    // Nothing decoded yet: the frames that arrived are decoded here, on the output's thread.
    while (count == 0 && DecodeOne()) {
        count = m_pcmRing.Count();
    }
    if (count == 0) {
        m_pcmEmptyReads.fetch_add(1, std::memory_order_relaxed);
        return kMEngineNotReady;
    }
    m_pcmEmptyReads.store(0, std::memory_order_relaxed);
    if (count > m_trimHigh.load(std::memory_order_relaxed)) {
        m_trim = true;
    } else if (count < m_trimLow.load(std::memory_order_relaxed)) {
        m_trim = false;
    }
    // Sound piled up far beyond what is played: drop the oldest down to the low mark.
    if (m_trim) {
        const int32_t low = m_trimLow.load(std::memory_order_relaxed);
        while (m_pcmRing.Count() > low + 1) {
            CMediaItem* dropped = m_pcmRing.Get();
            if (!dropped) {
                break;
            }
            m_lastAudioDuration.store(dropped->duration, std::memory_order_relaxed);
            m_lastAudioAt.store(Position(dropped->stream, dropped->timestamp), std::memory_order_release);
            CMediaItemFree(dropped);
        }
        m_trim = false;
    }
    CMediaItem* item = m_pcmRing.Get();
    if (!item) {
        return kMEngineNotReady;
    }
    const int32_t copied = item->length < capacity ? item->length : capacity;
    std::memcpy(buffer, item->data, static_cast<size_t>(copied));
    *length = copied;
    *timestamp = item->timestamp;
    *duration = item->duration;
    m_lastAudioDuration.store(item->duration, std::memory_order_relaxed);
    m_lastAudioAt.store(Position(item->stream, item->timestamp), std::memory_order_release);
    CMediaItemFree(item);
    return kMEngineOk;
}

int32_t CNetSource::ReadVideo(int32_t useStoredSize, CPictureInfo* info, uint32_t* timestamp, int32_t* duration)
{
    if (!info || !timestamp || !duration) {
        return kMEngineBadArgument;
    }
    *duration = 10;
    *timestamp = 0;
    info->newStream = 0;
    OpenDecoders();
    if (!m_h264) {
        return kNetNoVideoDecoder;
    }
    if (m_videoRing.Count() == 0) {
        return kMEngineNotReady;
    }
    int32_t result = kMEngineOk;
    bool pictureWaiting = false; // decoded here and not yet replaced: the one the reader shows
    bool taken = false;
    for (int32_t n = 0; n < kMaxCatchUpUnits; ++n) {
        const uint64_t audio = m_lastAudioAt.load(std::memory_order_acquire);
        // The sound being heard: the device runs ahead of it by what it holds (100 ms and more),
        // so measured from the sound handed out a late picture would have hardly any window.
        const int32_t ahead = m_soundAheadMs.load(std::memory_order_relaxed);
        const int64_t heardAt =
            static_cast<int64_t>(audio) + m_lastAudioDuration.load(std::memory_order_relaxed) - (ahead < 0 ? 0 : ahead);
        const uint64_t heard = ahead < 0 ? audio : static_cast<uint64_t>(heardAt < 0 ? 0 : heardAt);
        const bool soundFlowing = m_pcmEmptyReads.load(std::memory_order_relaxed) < kPcmStarvedReads;
        if (Position(m_videoStream, m_lastVideoTime) >= audio + kSyncWindowMs && soundFlowing) {
            break; // video is ahead of the sound: the reader waits for it (VideoWaitMs)
        }
        CMediaItem* item = m_videoRing.Get();
        if (!item) {
            break;
        }
        taken = true;
        if (item->stream != m_videoStream) {
            // The first unit of a stream begun again: its timestamps start a time line of their own.
            m_videoStream = item->stream;
            m_videoStarted = false;
            m_lastVideoTime = 0;
            info->newStream = 1;
        }
        // The first unit has no predecessor: it lasts nothing, so the picture after it (the key
        // frame behind the parameter sets of a stream joined late) is not held back.
        const int32_t unitDuration = !m_videoStarted ? 0
                                     : item->timestamp >= m_lastVideoTime
                                         ? static_cast<int32_t>(item->timestamp - m_lastVideoTime)
                                         : kBackwardsDuration;
        m_videoStarted = true;
        const uint32_t stamp = item->timestamp ? item->timestamp : m_lastVideoTime + unitDuration;
        m_lastVideoTime = stamp;
        *duration = unitDuration;
        *timestamp = stamp;
        const int64_t picturesBefore = m_h264->PicturesOut();
        result = m_h264->Process(item->data, item->length, nullptr, nullptr, 0, nullptr);
        CMediaItemFree(item);
        // Only the newest picture is shown: those it replaced since the last one shown are the
        // ones passed over.
        const int64_t made = m_h264->PicturesOut() - picturesBefore;
        if (made > 0) {
            m_picturesPassedOver.fetch_add(made - 1 + (pictureWaiting ? 1 : 0), std::memory_order_relaxed);
            pictureWaiting = true;
        }
        // Keep decoding (without showing) while the video trails the sound heard: a picture is
        // passed over only once that sound is a window past it.
        if (!(heard >= Position(m_videoStream, m_lastVideoTime) + kSyncWindowMs && soundFlowing)) {
            break;
        }
    }
    if (useStoredSize) {
        info->width = m_videoFormat.width;
        info->height = m_videoFormat.height;
    } else if (m_picture) {
        info->width = m_picture->width;
        info->height = m_picture->height;
        if (m_videoFormat.width == 0 || m_videoFormat.height == 0) {
            m_videoFormat.width = m_picture->width;
            m_videoFormat.height = m_picture->height;
        }
    }
    info->valid = taken ? 1 : 0;
    return result;
}

int32_t CNetSource::VideoWaitMs()
{
    if (m_videoRing.Count() == 0) {
        return -1;
    }
    const uint64_t audio = m_lastAudioAt.load(std::memory_order_acquire);
    const uint64_t video = Position(m_videoStream, m_lastVideoTime);
    const bool soundFlowing = m_pcmEmptyReads.load(std::memory_order_relaxed) < kPcmStarvedReads;
    if (!soundFlowing || video < audio + kSyncWindowMs) {
        return 0;
    }
    // The sound handed out moves on at its own pace: the next unit may be taken once it is within
    // the window of the last one (a stream begun again: once the sound has reached it).
    const uint64_t wait = video - kSyncWindowMs - audio + 1;
    return wait > 1000 ? 1000 : static_cast<int32_t>(wait);
}

int64_t CNetSource::PicturesDecoded()
{
    return m_h264 ? m_h264->PicturesOut() : 0;
}

int32_t CNetSource::SetParam(uint32_t id, void* value)
{
    switch (id) {
    case kNetParamOpenDecoders: OpenDecoders(); return kMEngineOk;
    case kNetParamH264Config: OpenDecoders(); return m_h264->SetConfig(id, value, 0);
    case kNetParamSoundAhead:
        if (!value) {
            return kMEngineBadArgument;
        }
        m_soundAheadMs.store(*static_cast<int32_t*>(value), std::memory_order_relaxed);
        return kMEngineOk;
    case kNetParamTrimHigh:
    case kNetParamTrimLow: {
        if (!value) {
            return kMEngineBadArgument;
        }
        // Marks at or above the ring's capacity would never be reached.
        int32_t mark = *static_cast<int32_t*>(value);
        mark = mark < 1 ? 1 : (mark > CMediaRing::kSlots - 2 ? CMediaRing::kSlots - 2 : mark);
        if (id == kNetParamTrimHigh) {
            m_trimHigh = mark;
            if (m_trimLow.load() >= mark) {
                m_trimLow = mark - 1;
            }
        } else {
            m_trimLow = mark < m_trimHigh.load() ? mark : m_trimHigh.load() - 1;
        }
        return kMEngineOk;
    }
    default: return kMEngineUnknownParam;
    }
}

int32_t CNetSource::GetParam(uint32_t id, void* out)
{
    if (!out) {
        return kMEngineBadArgument;
    }
    switch (id) {
    case kNetParamPicture:
        OpenDecoders();
        m_h264->GetConfig(kMCodecCfgPicture, &m_picture);
        *static_cast<MPicture**>(out) = m_picture;
        return kMEngineOk;
    case kNetParamHasAudio: *static_cast<int32_t*>(out) = m_hasAudio ? 1 : 0; return kMEngineOk;
    case kNetParamHasVideo: *static_cast<int32_t*>(out) = m_hasVideo ? 1 : 0; return kMEngineOk;
    case kNetParamFrameBytes:
        *static_cast<int32_t*>(out) = m_videoFormat.width * m_videoFormat.height * 3 / 2;
        return kMEngineOk;
    case kMCodecCfgVideoFormat: *static_cast<MVideoFormat*>(out) = m_videoFormat; return kMEngineOk;
    default: return kMEngineUnknownParam;
    }
}

int32_t CNetSource::IsVideoEmpty(int32_t* out)
{
    if (!out) {
        return kMEngineBadArgument;
    }
    *out = (!m_hasAudio && m_hasVideo && m_videoRing.Count() == 0) ? 1 : 0;
    return kMEngineOk;
}

int32_t CNetSource::IsAudioEmpty(int32_t* out)
{
    if (!out) {
        return kMEngineBadArgument;
    }
    *out = 0;
    return kMEngineOk;
}

int32_t CNetSource::Flush()
{
    m_aacRing.Clear();
    m_videoRing.Clear();
    m_pcmRing.Clear();
    return kMEngineOk;
}
