// The engine's RTMP client: one RtmpContext per connection, playing or publishing, with the
// network side on its own libuv loop and loop thread. librtmp is used for URL parsing and AMF0
// only. Include as "src/librtmp/rtmp_uv.h".
//
// Threads: Init, the Setup calls, EnableWrite, Connect, IsOpen and Close belong to the owner's
// thread. Events, packet-sink calls, the queue drain and every command exchange run on the loop
// thread. SendPacket may be called from the loop thread or the owner's thread (there the
// message is handed to the loop). Backlog may be called from any thread.
#pragma once

#include "src/librtmp/rtmp_chunk.h"
#include "src/librtmp/rtmp_packet.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CMQueueBuffer;
struct AmfValue;
struct RtmpConnection;

// Connection events.
inline constexpr int32_t kRtmpEventFailed = 1;  // cannot connect, failed, closed by the server, stream ended or silent
inline constexpr int32_t kRtmpEventStarted = 2; // playing or publishing

// Receives the events of a connection; `object` is the RtmpContext that raised it. Called on the
// loop thread (never after Close has begun).
using RtmpNotifyFn = int32_t (*)(void* target, int32_t code, void* object, int32_t argument);

// Receives the played stream's media messages on the loop thread. The body is valid during the
// call only.
class IRtmpPacketSink {
public:
    virtual void OnRtmpAudio(const RtmpPacket& packet) = 0;
    virtual void OnRtmpVideo(const RtmpPacket& packet) = 0;
    // The server says the played stream begins: a stream begin for it, or its metadata. Once
    // playing, a publisher that came back on the same name; what follows may start its
    // timestamps again.
    virtual void OnRtmpStreamBegin() {}

protected:
    ~IRtmpPacketSink() = default;
};

// Link flags (librtmp's values, as its option parser sets them).
enum : int32_t {
    kRtmpLinkAuth = 0x0001,
    kRtmpLinkLive = 0x0002,
    kRtmpLinkSwfVerify = 0x0004, // kept; SWF verification is not performed
    kRtmpLinkPlaylist = 0x0008,
    kRtmpLinkBufferExtension = 0x0010,
};

inline constexpr char kRtmpDefaultFlashVersion[] = "MAC 10,0,32,18";

struct RtmpLink {
    int32_t protocol = 0; // librtmp's RTMP_PROTOCOL_* value; only chooses the default port
    std::string host;
    uint16_t port = 0;
    std::string app;
    std::string playpath;
    std::string tcUrl;
    bool tcUrlGenerated = false;
    std::string swfUrl;
    std::string pageUrl;
    std::string flashVer;
    std::string subscribePath;
    std::string usherToken;
    std::string token; // key of the secure-token answer
    std::string auth;
    std::string extras;   // encoded AMF0 items appended to "connect"
    int32_t seekTime = 0; // ms
    int32_t stopTime = 0; // ms
    int32_t flags = 0;    // kRtmpLink*
    int32_t swfAge = 30;
    int32_t timeout = 30; // seconds allowed for TCP connect and handshake, and a played stream's media gaps
    bool write = false;   // publishing
};

// A play URL taken apart: "scheme://host[:port]/app/playpath".
struct RtmpUrlParts {
    int32_t protocol = 0;
    std::string host;
    uint16_t port = 0; // 0 in the URL becomes the scheme's default
    std::string app;
    std::string playpath;
    std::string tcUrl; // "scheme://host:port/app"
};

// Parses a URL without options. False when librtmp's parser refuses it.
bool RtmpParseUrl(const char* url, RtmpUrlParts* parts);

class RtmpContext : private RtmpChunkReader::Listener {
public:
    RtmpContext();
    ~RtmpContext(); // closes the connection
    RtmpContext(const RtmpContext&) = delete;
    RtmpContext& operator=(const RtmpContext&) = delete;

    // Clears the context and remembers where its events go.
    void Init(RtmpNotifyFn notify, void* target);
    // "url [key=value ...]" with librtmp's option names; a backslash and two hex digits stand
    // for one byte in a value. False on a malformed URL or option.
    bool SetupURL(const char* url);
    // The explicit form the network source uses; an empty flash version becomes the default.
    void SetupStream(const RtmpUrlParts& parts, bool live, int32_t timeoutSeconds);
    void EnableWrite() { m_link.write = true; }

    // Resolves the host (IPv4), starts the TCP connect and the loop thread. False when the host
    // is unknown, the connect cannot start, or the context is already open; nothing is left
    // running then. The queue (publisher) is drained every 50 ms once publishing; the sink
    // (player) receives audio and video once playing. Both must outlive the connection.
    bool Connect(CMQueueBuffer* sendQueue, IRtmpPacketSink* sink);

    // Chunks and writes one message (the body is copied). With `remember` and a command
    // message, the command's name and transaction id join the pending calls. False when the
    // connection has failed or is missing, or memory ran out; a message that reaches the loop
    // before the handshake is through is dropped.
    bool SendPacket(RtmpPacket* packet, bool remember);

    // Writes issued since the latest write completion; 0xFFFFFFFF without a connection.
    uint64_t Backlog() const;
    bool IsOpen() const { return m_open; }

    // Sends the stream's last commands, shuts the socket and joins the loop thread. Never call
    // it from the loop thread (event callbacks). Does nothing on a context that never connected.
    void Close();

    const RtmpLink& Link() const { return m_link; }
    int32_t StreamId() const { return m_streamId; }
    double Duration() const { return m_duration; }

private:
    friend struct RtmpConnection;
    struct PendingCall {
        std::string name;
        int32_t transactionId;
    };

    // Loop thread.
    bool WriteMessage(RtmpPacket* packet, bool remember);
    void OnChunkStart(uint64_t consumed) override;
    bool OnMessage(RtmpPacket& message) override;
    void HandleControl(const RtmpPacket& message);
    void HandleInvoke(const char* body, uint32_t size);
    void HandleResult(double transactionId, const std::vector<AmfValue>& object);
    void HandleStatus(const std::vector<AmfValue>& object);
    void HandleMetadata(const char* body, uint32_t size);
    void HandleAggregate(const RtmpPacket& message);
    bool RemovePendingCall(const char* name);
    void Fail();
    void Notify(int32_t code);

    // Commands (loop thread).
    void SendConnect();
    void SendCreateStream();
    void SendPublish();
    void SendPlay();
    void SendNamedCommand(const char* name, const std::string* argument, uint8_t headerType, bool remember);
    void SendDeleteStream(int32_t streamId);
    void SendUserControl(int16_t event, int32_t value, int32_t extra);
    void SendWindowAckSize();
    void SendChunkSize(uint32_t size);
    void SendAcknowledgement();
    void SendBandwidthCheckResult(double transactionId);
    void SendPause(bool pause, int32_t stamp);
    void SendSecureTokenResponse(const std::string& response);
    void ResetAfterClose();

    // Written by the owner before Connect and after Close; read by the loop thread in between.
    RtmpLink m_link;
    RtmpNotifyFn m_notify = nullptr;
    void* m_target = nullptr;
    IRtmpPacketSink* m_sink = nullptr;
    RtmpConnection* m_connection = nullptr;
    bool m_open = false;

    // Loop thread while connected.
    RtmpChunkReader m_reader{this}; // channels in, in chunk size
    RtmpChunkWriter m_writer;       // channels out, out chunk size
    uint64_t m_bytesIn = 0;
    uint64_t m_bytesInAcknowledged = 0;
    int32_t m_bufferTime = 0; // ms, sent with the play-time Set Buffer Length
    int32_t m_streamId = -1;
    int32_t m_mediaChannel = 0;
    uint32_t m_mediaStamp = 0;
    int32_t m_pauseStamp = 0;
    int32_t m_pausing = 0;
    bool m_seeking = false;
    uint32_t m_serverWindow = 2500000;
    uint32_t m_clientWindow = 2500000;
    int32_t m_clientWindowLimit = 2;
    bool m_playing = false;
    bool m_counting = false;
    int32_t m_invokeCount = 0;
    int32_t m_bandwidthChecks = 0;
    std::vector<PendingCall> m_pendingCalls;
    double m_audioCodecs = 3191.0;
    double m_videoCodecs = 252.0;
    double m_encoding = 0.0;
    double m_duration = 0.0;
    bool m_metaHasVideo = false;
    bool m_metaHasAudio = false;

    // Any thread.
    std::atomic<uint32_t> m_writesIssued{0};
    std::atomic<uint32_t> m_writesCompleted{0};
    std::atomic<bool> m_connected{false};
};
