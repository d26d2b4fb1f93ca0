// What the RTMP client says and how it answers: the commands it sends, and the handling of
// every complete message from the peer. Runs on the connection's loop thread.
#include "src/librtmp/rtmp_internal.h"

#include "src/librtmp/rtmp_amf_reader.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr uint32_t kStreamingChunkSize = 4096;
constexpr int32_t kConnectBufferMs = 300; // Set Buffer Length sent right after connect
constexpr int kMaxSearchDepth = 32;

// A number from the wire as an int, without undefined conversions.
int32_t ToInt(double value)
{
    if (!std::isfinite(value) || value < INT32_MIN || value > INT32_MAX) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

using AmfValues = std::vector<AmfValue>;

const AmfValue* Property(const AmfValues& values, size_t index)
{
    return index < values.size() ? &values[index] : nullptr;
}

std::string StringProperty(const AmfValue* property)
{
    return property ? std::string(property->String()) : std::string();
}

double NumberProperty(const AmfValue* property)
{
    return property ? property->Number() : 0.0;
}

// The first property (depth first) whose name satisfies `match`.
const AmfValue* FindProperty(const AmfValues& values, const std::function<bool(std::string_view)>& match, int depth = 0)
{
    if (depth > kMaxSearchDepth) {
        return nullptr;
    }
    for (const AmfValue& property : values) {
        if (match(property.name)) {
            return &property;
        }
    }
    for (const AmfValue& property : values) {
        if (property.IsContainer()) {
            if (const AmfValue* found = FindProperty(property.children, match, depth + 1)) {
                return found;
            }
        }
    }
    return nullptr;
}

RtmpPacket MakePacket(uint8_t messageType, int32_t chunkStream, uint8_t headerType, int32_t streamId, char* body,
                      uint32_t size)
{
    RtmpPacket packet{};
    packet.headerType = headerType;
    packet.messageType = messageType;
    packet.chunkStreamId = chunkStream;
    packet.messageStreamId = streamId;
    packet.body = body;
    packet.bodySize = size;
    return packet;
}

} // namespace

// ---- Commands sent ------------------------------------------------------------------------

void RtmpContext::SendConnect()
{
    AmfBody body;
    body.String("connect");
    body.Number(++m_invokeCount);
    body.ObjectStart();
    body.NamedString("app", m_link.app);
    if (m_link.write) {
        body.NamedString("type", "nonprivate");
    }
    if (!m_link.flashVer.empty()) {
        body.NamedString("flashVer", m_link.flashVer);
    }
    if (!m_link.swfUrl.empty()) {
        body.NamedString("swfUrl", m_link.swfUrl);
    }
    if (!m_link.tcUrl.empty()) {
        body.NamedString("tcUrl", m_link.tcUrl);
    }
    if (!m_link.write) {
        body.NamedBoolean("fpad", false);
        body.NamedNumber("capabilities", 15.0);
        body.NamedNumber("audioCodecs", m_audioCodecs);
        body.NamedNumber("videoCodecs", m_videoCodecs);
        body.NamedNumber("videoFunction", 1.0);
        if (!m_link.pageUrl.empty()) {
            body.NamedString("pageUrl", m_link.pageUrl);
        }
    }
    if (m_encoding != 0.0) {
        body.NamedNumber("objectEncoding", m_encoding);
    }
    body.ObjectEnd();
    if (!m_link.auth.empty()) {
        body.Boolean((m_link.flags & kRtmpLinkAuth) != 0);
        body.String(m_link.auth);
    }
    body.Raw(m_link.extras);
    RtmpPacket packet = MakePacket(kRtmpCommand, 3, kRtmpHeaderLarge, 0, body.Data(), body.Size());
    WriteMessage(&packet, true);
}

// "name", transaction id, null[, argument] on chunk stream 3 of stream 0.
void RtmpContext::SendNamedCommand(const char* name, const std::string* argument, uint8_t headerType, bool remember)
{
    AmfBody body;
    body.String(name);
    body.Number(++m_invokeCount);
    body.Null();
    if (argument) {
        body.String(*argument);
    }
    RtmpPacket packet = MakePacket(kRtmpCommand, 3, headerType, 0, body.Data(), body.Size());
    WriteMessage(&packet, remember);
}

void RtmpContext::SendCreateStream()
{
    SendNamedCommand("createStream", nullptr, kRtmpHeaderMedium, true);
}

void RtmpContext::SendPublish()
{
    AmfBody body;
    body.String("publish");
    body.Number(++m_invokeCount);
    body.Null();
    body.String(m_link.playpath);
    body.String("live");
    RtmpPacket packet = MakePacket(kRtmpCommand, 4, kRtmpHeaderLarge, m_streamId, body.Data(), body.Size());
    WriteMessage(&packet, true);
}

void RtmpContext::SendPlay()
{
    AmfBody body;
    body.String("play");
    body.Number(++m_invokeCount);
    body.Null();
    body.String(m_link.playpath);
    // Start: -1000 asks for the live stream; otherwise a position in ms.
    if (m_link.flags & kRtmpLinkLive) {
        body.Number(-1000.0);
    } else {
        body.Number(m_link.seekTime > 0 ? m_link.seekTime : 0.0);
    }
    if (m_link.stopTime) {
        body.Number(static_cast<double>(m_link.stopTime) - m_link.seekTime);
    }
    RtmpPacket packet = MakePacket(kRtmpCommand, 8, kRtmpHeaderLarge, m_streamId, body.Data(), body.Size());
    WriteMessage(&packet, true);
}

void RtmpContext::SendDeleteStream(int32_t streamId)
{
    AmfBody body;
    body.String("deleteStream");
    body.Number(++m_invokeCount);
    body.Null();
    body.Number(streamId);
    RtmpPacket packet = MakePacket(kRtmpCommand, 3, kRtmpHeaderMedium, 0, body.Data(), body.Size());
    WriteMessage(&packet, false);
}

void RtmpContext::SendUserControl(int16_t event, int32_t value, int32_t extra)
{
    char body[10];
    uint32_t size = 6;
    AMF_EncodeInt16(body, body + 2, event);
    AMF_EncodeInt32(body + 2, body + 6, value);
    if (event == 3) { // Set Buffer Length carries the length after the stream id
        AMF_EncodeInt32(body + 6, body + 10, extra);
        size = 10;
    }
    RtmpPacket packet = MakePacket(kRtmpUserControl, 2, kRtmpHeaderMedium, 0, body, size);
    WriteMessage(&packet, false);
}

void RtmpContext::SendWindowAckSize()
{
    char body[4];
    AMF_EncodeInt32(body, body + 4, static_cast<int>(m_serverWindow));
    RtmpPacket packet = MakePacket(kRtmpWindowAckSize, 2, kRtmpHeaderLarge, 0, body, 4);
    WriteMessage(&packet, false);
}

void RtmpContext::SendChunkSize(uint32_t size)
{
    char body[4];
    AMF_EncodeInt32(body, body + 4, static_cast<int>(size));
    RtmpPacket packet = MakePacket(kRtmpSetChunkSize, 2, kRtmpHeaderLarge, 0, body, 4);
    WriteMessage(&packet, false);
}

void RtmpContext::SendAcknowledgement()
{
    char body[4];
    AMF_EncodeInt32(body, body + 4, static_cast<int>(static_cast<uint32_t>(m_bytesIn)));
    RtmpPacket packet = MakePacket(kRtmpAcknowledgement, 2, kRtmpHeaderMedium, 0, body, 4);
    if (WriteMessage(&packet, false)) {
        m_bytesInAcknowledged = m_bytesIn;
    }
}

void RtmpContext::SendBandwidthCheckResult(double transactionId)
{
    AmfBody body;
    body.String("_result");
    body.Number(transactionId);
    body.Null();
    body.Number(m_bandwidthChecks++);
    RtmpPacket packet = MakePacket(kRtmpCommand, 3, kRtmpHeaderMedium, 0, body.Data(), body.Size());
    WriteMessage(&packet, false);
}

void RtmpContext::SendPause(bool pause, int32_t stamp)
{
    AmfBody body;
    body.String("pause");
    body.Number(++m_invokeCount);
    body.Null();
    body.Boolean(pause);
    body.Number(stamp);
    RtmpPacket packet = MakePacket(kRtmpCommand, 8, kRtmpHeaderMedium, m_streamId, body.Data(), body.Size());
    WriteMessage(&packet, false);
}

void RtmpContext::SendSecureTokenResponse(const std::string& response)
{
    SendNamedCommand("secureTokenResponse", &response, kRtmpHeaderMedium, false);
}

// ---- Messages received --------------------------------------------------------------------

bool RtmpContext::OnMessage(RtmpPacket& message)
{
    const uint8_t type = message.messageType;
    // Media before the stream plays is a leftover of an earlier session: dropped.
    const bool early = !m_playing && (type == kRtmpAudio || type == kRtmpVideo || type == kRtmpData);
    if (!early) {
        switch (type) {
        case kRtmpSetChunkSize:
            if (message.bodySize >= 4) {
                const uint32_t size = AMF_DecodeInt32(message.body);
                if (size == 0 || size > 0x7FFFFFFF) {
                    Fail(); // a chunk size the stream cannot be read with
                } else {
                    m_reader.SetChunkSize(size);
                }
            }
            break;
        case kRtmpUserControl: HandleControl(message); break;
        case kRtmpWindowAckSize:
            if (message.bodySize >= 4) {
                m_serverWindow = AMF_DecodeInt32(message.body);
            }
            break;
        case kRtmpSetPeerBandwidth:
            if (message.bodySize >= 4) {
                m_clientWindow = AMF_DecodeInt32(message.body);
                m_clientWindowLimit = message.bodySize > 4 ? uint8_t(message.body[4]) : 255;
            }
            break;
        case kRtmpAudio:
        case kRtmpVideo:
            m_connection->MediaArrived();
            if (!m_mediaChannel) {
                m_mediaChannel = message.chunkStreamId;
            }
            if (!m_pausing) {
                m_mediaStamp = message.timestamp;
            }
            if (m_sink) {
                if (type == kRtmpAudio) {
                    m_sink->OnRtmpAudio(message);
                } else {
                    m_sink->OnRtmpVideo(message);
                }
            }
            break;
        case kRtmpFlexMessage:
            if (message.bodySize >= 1) {
                HandleInvoke(message.body + 1, message.bodySize - 1);
            }
            break;
        case kRtmpCommand: HandleInvoke(message.body, message.bodySize); break;
        case kRtmpData: HandleMetadata(message.body, message.bodySize); break;
        case kRtmpAggregate:
            m_connection->MediaArrived();
            HandleAggregate(message);
            break;
        default: break;
        }
    }

    RtmpConnection* connection = m_connection;
    if (m_playing && connection->state.load() == kRtmpHandshaking) {
        SendChunkSize(kStreamingChunkSize);
        m_writer.SetChunkSize(kStreamingChunkSize);
        connection->mediaAt = uv_now(&connection->loop); // the wait for the first media counts from here
        connection->state.store(kRtmpStarted);
        Notify(kRtmpEventStarted);
    }
    return connection->state.load() != kRtmpClosed;
}

void RtmpContext::HandleControl(const RtmpPacket& message)
{
    if (message.bodySize < 6) {
        return;
    }
    const uint16_t event = AMF_DecodeInt16(message.body);
    const int32_t value = static_cast<int32_t>(AMF_DecodeInt32(message.body + 2));
    switch (event) {
    case 0: // stream begin
        if (value == m_streamId && m_sink) {
            m_sink->OnRtmpStreamBegin();
        }
        break;
    case 1: // stream EOF: the publisher left; unless one comes back, the silence that follows ends the stream
        if (m_pausing == 1) {
            m_pausing = 2;
        }
        break;
    case 6: // ping request: answer with the same value
        SendUserControl(7, value, 0);
        break;
    default:
        // Buffer-empty (31) matters only with the buffer-extension link flag, which nothing sets.
        break;
    }
}

bool RtmpContext::RemovePendingCall(const char* name)
{
    for (auto it = m_pendingCalls.begin(); it != m_pendingCalls.end(); ++it) {
        if (it->name == name) {
            m_pendingCalls.erase(it);
            return true;
        }
    }
    return false;
}

void RtmpContext::HandleInvoke(const char* body, uint32_t size)
{
    if (size < 1 || body[0] != AMF_STRING) {
        return; // a command must start with its name
    }
    const std::optional<AmfValues> decoded =
        size <= kRtmpMaxAmfBody ? AmfDecodeBody(reinterpret_cast<const uint8_t*>(body), size) : std::nullopt;
    if (!decoded) {
        return;
    }
    const AmfValues& object = *decoded;
    const std::string method = StringProperty(Property(object, 0));
    const double transactionId = NumberProperty(Property(object, 1));

    if (method == "_result") {
        HandleResult(transactionId, object);
    } else if (method == "onBWDone") {
        if (m_bandwidthChecks == 0) {
            SendNamedCommand("_checkbw", nullptr, kRtmpHeaderLarge, false);
        }
    } else if (method == "_onbwcheck") {
        SendBandwidthCheckResult(transactionId);
    } else if (method == "_onbwdone") {
        RemovePendingCall("_checkbw");
    } else if (method == "ping") {
        AmfBody pong;
        pong.String("pong");
        pong.Number(transactionId);
        pong.Null();
        RtmpPacket packet = MakePacket(kRtmpCommand, 3, kRtmpHeaderMedium, 0, pong.Data(), pong.Size());
        WriteMessage(&packet, false);
    } else if (method == "onStatus") {
        HandleStatus(object);
    } else if (method == "close" || method == "onFCUnsubscribe") {
        Fail();
    } else if (method == "playlist_ready") {
        RemovePendingCall("set_playlist");
    }
    // "_error" and anything else: ignored.
}

void RtmpContext::HandleResult(double transactionId, const std::vector<AmfValue>& object)
{
    const int32_t id = ToInt(transactionId);
    std::string invoked;
    for (auto it = m_pendingCalls.begin(); it != m_pendingCalls.end(); ++it) {
        if (it->transactionId == id) {
            invoked = it->name;
            m_pendingCalls.erase(it);
            break;
        }
    }
    if (invoked == "connect") {
        if (!m_link.token.empty()) {
            const AmfValue* token = FindProperty(object, [](std::string_view n) { return n == "secureToken"; });
            if (token && token->type == AmfType::kString) {
                SendSecureTokenResponse(RtmpDecodeSecureToken(m_link.token, StringProperty(token)));
            }
        }
        if (m_link.write) {
            SendNamedCommand("releaseStream", &m_link.playpath, kRtmpHeaderMedium, false);
            SendNamedCommand("FCPublish", &m_link.playpath, kRtmpHeaderMedium, false);
        } else {
            SendWindowAckSize();
            SendUserControl(3, 0, kConnectBufferMs);
        }
        SendCreateStream();
        if (!m_link.write) {
            if (!m_link.usherToken.empty()) {
                SendNamedCommand("NetStream.Authenticate.UsherToken", &m_link.usherToken, kRtmpHeaderMedium, false);
            }
            if (!m_link.subscribePath.empty()) {
                SendNamedCommand("FCSubscribe", &m_link.subscribePath, kRtmpHeaderMedium, true);
            } else if (m_link.flags & kRtmpLinkLive) {
                SendNamedCommand("FCSubscribe", &m_link.playpath, kRtmpHeaderMedium, true);
            }
        }
    } else if (invoked == "createStream") {
        m_streamId = ToInt(NumberProperty(Property(object, 3)));
        if (m_link.write) {
            SendPublish();
        } else {
            SendPlay();
            SendUserControl(3, m_streamId, m_bufferTime);
        }
    } else if (invoked == "play" || invoked == "publish") {
        m_playing = true;
    }
}

void RtmpContext::HandleStatus(const std::vector<AmfValue>& object)
{
    const AmfValue* info = Property(object, 3);
    if (!info || info->type != AmfType::kObject) {
        return;
    }
    const std::string code = StringProperty(info->Child("code"));

    if (code == "NetStream.Failed" || code == "NetStream.Play.Failed" || code == "NetStream.Play.StreamNotFound" ||
        code == "NetStream.Publish.BadName" || code == "NetConnection.Connect.InvalidApp") {
        m_streamId = -1;
        Fail();
    } else if (code == "NetStream.Play.Start" || code == "NetStream.Play.PublishNotify") {
        m_playing = true;
        RemovePendingCall("play");
    } else if (code == "NetStream.Publish.Start") {
        m_playing = true;
        RemovePendingCall("publish");
    } else if (code == "NetStream.Play.Complete" || code == "NetStream.Play.Stop" ||
               code == "NetStream.Play.UnpublishNotify") {
        Fail();
    } else if (code == "NetStream.Seek.Notify") {
        m_seeking = false;
    } else if (code == "NetStream.Pause.Notify") {
        if (m_pausing == 1 || m_pausing == 2) {
            SendPause(false, m_pauseStamp);
            m_pausing = 3;
        }
    }
}

void RtmpContext::HandleMetadata(const char* body, uint32_t size)
{
    const std::optional<AmfValues> decoded =
        size <= kRtmpMaxAmfBody ? AmfDecodeBody(reinterpret_cast<const uint8_t*>(body), size) : std::nullopt;
    if (!decoded) {
        return;
    }
    const AmfValues& object = *decoded;
    if (StringProperty(Property(object, 0)) != "onMetaData") {
        return;
    }
    if (m_sink) {
        m_sink->OnRtmpStreamBegin();
    }
    const AmfValue* duration = FindProperty(object, [](std::string_view n) { return n == "duration"; });
    if (duration && duration->type == AmfType::kNumber) {
        m_duration = duration->number;
    }
    m_metaHasVideo = m_metaHasVideo || FindProperty(object, [](std::string_view n) { return n.starts_with("video"); });
    m_metaHasAudio = m_metaHasAudio || FindProperty(object, [](std::string_view n) { return n.starts_with("audio"); });
}

// An aggregate message holds FLV tags (11-byte header, body, 4-byte back pointer). Only the
// media time and any metadata are taken from it.
void RtmpContext::HandleAggregate(const RtmpPacket& message)
{
    const auto* body = reinterpret_cast<const uint8_t*>(message.body);
    const uint64_t size = message.bodySize;
    uint32_t stamp = message.timestamp;
    for (uint64_t at = 0; at + 11 <= size;) {
        const uint8_t tag = body[at];
        const uint64_t dataSize = AMF_DecodeInt24(message.body + at + 1);
        if (at + 11 + dataSize + 4 > size) {
            break;
        }
        if (tag == kRtmpData) {
            HandleMetadata(message.body + at + 11, static_cast<uint32_t>(dataSize));
        } else if (tag == kRtmpAudio || tag == kRtmpVideo) {
            stamp = AMF_DecodeInt24(message.body + at + 4) | uint32_t(body[at + 7]) << 24;
        }
        at += 11 + dataSize + 4;
    }
    if (!m_pausing) {
        m_mediaStamp = stamp;
    }
}
