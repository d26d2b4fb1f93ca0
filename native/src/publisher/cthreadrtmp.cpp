/*
 * Publishes encoded sound and pictures over one RTMP connection. Connect resets the stream state
 * and gives the connection m_queue; OnConnected sends the metadata and codec headers directly and
 * then opens the gate, m_headerSent, that Send checks. From then on Send stamps each frame, wraps
 * it and puts it in the queue. m_mutex keeps the sound and picture threads from mixing up the
 * stamps and the stored AVC header.
 */
#include "native/src/publisher/cthreadrtmp.h"

#include "native/codecs/platform/mplatform.h"

#include <cstring>

namespace {
constexpr int32_t kMediaChunkStream = 4;
}

CThreadRtmp::CThreadRtmp(MEngineHandle* handle) : m_handle(handle)
{}

CThreadRtmp::~CThreadRtmp()
{
    Disconnect();
}

int32_t CThreadRtmp::SetAudioFormat(const MAudioFormat* format)
{
    if (!format) {
        return kMEngineBadArgument;
    }
    m_audio = *format;
    return kMEngineOk;
}

int32_t CThreadRtmp::SetVideoFormat(MVideoFormat* format)
{
    if (!format) {
        return kMEngineBadArgument;
    }
    m_video = *format;
    if (format->frameRate == 0) {
        format->frameRate = 1;
    }
    return kMEngineOk;
}

int32_t CThreadRtmp::Connect(const char* url)
{
    if (!url) {
        return kMEngineBadArgument;
    }
    // An open connection is kept whatever the new address is, and the streaming event is sent
    // again.
    if (m_rtmp.IsOpen()) {
        MEngineNotify(m_handle, kMEngineEventStreaming, &m_rtmp, 0);
        return kMEngineOk;
    }
    if (!m_queueReady) {
        if (m_queue.Init(kQueueUnits, kUnitBytes, 0) != 0) {
            return kMEngineNoMemory;
        }
        m_queueReady = true;
    }
    RtmpUrlParts parts;
    if (!RtmpParseUrl(url, &parts)) {
        return 1024;
    }
    m_headerSent = false;
    {
        std::lock_guard lock(m_mutex);
        // With the stored header gone, the first key frame of the new connection sends its
        // parameter sets again, and the stamps start from 0.
        m_avcHeader.clear();
        m_audioClock = AudioClock{};
        m_videoStamp = 0;
        m_videoCount = 0;
        m_videoMark = MTimeGetTick();
    }
    m_rtmp.Init(MEngineNotifyTarget, m_handle);
    m_rtmp.SetupStream(parts, true, 5);
    m_rtmp.EnableWrite();
    return m_rtmp.Connect(&m_queue, nullptr) ? kMEngineOk : 1024;
}

int32_t CThreadRtmp::Disconnect()
{
    // Lowered before closing, so Send turns frames away while the queue is being emptied.
    m_headerSent = false;
    m_rtmp.Close();
    // Frames queued for the closed connection are stale for the next one.
    if (m_queueReady) {
        while (CMQueueUnit* unit = m_queue.PeekFilled()) {
            m_queue.ReleaseFilled(unit, 1);
        }
    }
    return kMEngineOk;
}

void* CThreadRtmp::Connection() const
{
    return m_rtmp.IsOpen() ? const_cast<RtmpContext*>(&m_rtmp) : nullptr;
}

// Bypasses the queue, so the headers do not wait behind frames or need a free unit. The packet
// owns a copy of the body and is freed here.
void CThreadRtmp::SendNow(uint8_t type, const Bytes& body)
{
    RtmpPacket packet{};
    if (!RtmpPacketAlloc(&packet, static_cast<uint32_t>(body.size()))) {
        return;
    }
    packet.headerType = kRtmpHeaderLarge;
    packet.messageType = type;
    packet.chunkStreamId = kMediaChunkStream;
    packet.timestamp = 0;
    packet.messageStreamId = m_rtmp.StreamId();
    packet.bodySize = static_cast<uint32_t>(body.size());
    std::memcpy(packet.body, body.data(), body.size());
    m_rtmp.SendPacket(&packet, false);
    RtmpPacketFree(&packet);
}

void CThreadRtmp::OnConnected()
{
    SendNow(kRtmpData, BuildMetaDataBody(m_video, m_audio));
    const Bytes aac = BuildAacSequenceHeader(m_audio);
    if (!aac.empty()) {
        SendNow(kRtmpAudio, aac);
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_avcHeader.empty()) {
            SendNow(kRtmpVideo, m_avcHeader);
        }
    }
    // Raised last: frames queued earlier could reach the server ahead of the headers needed to
    // decode them.
    m_headerSent = true;
}

bool CThreadRtmp::Queue(uint8_t type, uint32_t stamp, const Bytes& body)
{
    CMQueueUnit* unit = m_queue.GetEmpty();
    if (!unit) {
        return false;
    }
    RtmpPacket packet{};
    packet.headerType = kRtmpHeaderLarge;
    packet.messageType = type;
    packet.chunkStreamId = kMediaChunkStream;
    packet.timestamp = stamp;
    packet.messageStreamId = m_rtmp.StreamId();
    packet.bodySize = static_cast<uint32_t>(body.size());
    const size_t size = static_cast<size_t>(unit->GetSize());
    if (body.size() > RtmpUnitBodyCapacity(size)) {
        // A unit that was not filled has to go back, or the queue would slowly run out of empty
        // ones. The size is checked before the copy because the unit cannot grow.
        m_queue.Put(unit, 0);
        return false;
    }
    std::memcpy(RtmpUnitBody(unit->GetData()), body.data(), body.size());
    if (!RtmpUnitStore(unit->GetData(), size, packet) || m_queue.Put(unit, 1) != 0) {
        m_queue.Put(unit, 0);
        return false;
    }
    return true;
}

// Returns 0 when the frame was queued and 1 when it was turned away, which includes everything
// before OnConnected.
int32_t CThreadRtmp::Send(const uint8_t* data, int32_t length, int32_t kind, bool keyFrame)
{
    if (!data || length <= 0 || !m_headerSent || !m_rtmp.IsOpen()) {
        return 1;
    }
    const std::span<const uint8_t> frame(data, static_cast<size_t>(length));
    std::lock_guard lock(m_mutex);
    const int32_t now = MTimeGetTick();
    if (kind == kAudio) {
        // The stamp is taken before queueing, so a block that finds no room still uses up its
        // place in time.
        const uint32_t stamp = m_audioClock.Next();
        m_lastAudioTick = now;
        return Queue(kRtmpAudio, stamp, BuildAacFrameBody(m_audio, frame)) ? 0 : 1;
    }
    if (keyFrame) {
        // The sequence header follows the encoder's own parameter sets; a new one goes out
        // before the first key frame that carries different sets.
        Bytes header = BuildAvcSequenceHeader(frame);
        if (!header.empty() && header != m_avcHeader) {
            m_avcHeader = std::move(header);
            Queue(kRtmpVideo, m_videoStamp, m_avcHeader);
        }
    }
    if (m_avcHeader.empty()) {
        return 1; // nothing decodable before the first key frame with its parameter sets
    }
    // After a lost frame the following ones would refer to a picture the viewer does not have, so
    // they are skipped up to the next key frame.
    if (m_awaitingKeyFrame && !keyFrame) {
        return 1;
    }
    const Bytes body = BuildAvcFrameBody(frame, keyFrame);
    if (body.empty()) {
        return 1;
    }
    if (m_videoCount < 10) {
        ++m_videoCount;
    }
    // Pictures follow the sound's clock once it runs: a sound stamp of 500 taken 15 ticks ago
    // gives 515. Without sound, or when its clock still stands at 0 by the tenth picture, the time
    // since the last mark is added instead, so 40 ticks move the stamp by 40.
    if (!m_audioClock.Started() || (m_audioClock.Current() == 0 && m_videoCount >= 10)) {
        m_videoStamp += static_cast<uint32_t>(now - m_videoMark);
        m_videoMark = now;
    } else {
        m_videoStamp = m_audioClock.Current() + static_cast<uint32_t>(now - m_lastAudioTick);
    }
    const bool queued = Queue(kRtmpVideo, m_videoStamp, body);
    // A picture that found no room starts the wait for a key frame; a queued one ends it.
    m_awaitingKeyFrame = !queued;
    return queued ? 0 : 1;
}
