// Private to the RTMP client: the event-loop side of a connection and small AMF0 helpers.
#pragma once

#include "src/librtmp/rtmp_uv.h"

#include "native/codecs/platform/mplatform.h"

#include <librtmp/amf.h>
#include <uv.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr_in;

enum RtmpConnectionState : int32_t {
    kRtmpHandshaking = 0, // from Connect until the stream first plays or publishes
    kRtmpStarted = 1,     // streaming
    kRtmpClosed = 2,      // failed, or closing
};

// One TCP connection and its loop. Everything but `state`, the posted list and the close
// request is touched by the loop thread only (and by the owner before the thread starts and
// after it ended).
struct RtmpConnection {
    RtmpConnection(RtmpContext* owner, CMQueueBuffer* queue);
    ~RtmpConnection();

    // Owner thread.
    bool Open(const sockaddr_in& address); // loop, handles, TCP connect; false: nothing left
    bool StartThread();                    // false: the loop was taken down
    void RequestClose();
    void Post(const RtmpPacket& packet, bool remember); // hands a message to the loop

    // Loop thread.
    bool Write(RtmpChunkBuffer buffer);              // takes the buffer
    bool WriteRaw(const uint8_t* data, size_t size); // a member buffer that outlives the write
    void OnWriteDone(int status);
    void Fail();
    void OnConnected(int status);
    void OnRead(ssize_t size);
    void OnTick();
    void OnWakeup();
    void BeginClose();
    void CloseHandles();
    void DrainSendQueue();
    void MediaArrived()
    {
        mediaAt = uv_now(&loop);
        mediaSeen = true;
    }

    RtmpContext* context;
    CMQueueBuffer* sendQueue;
    uv_loop_t loop{};
    uv_tcp_t tcp{};
    uv_connect_t connectRequest{};
    uv_shutdown_t shutdownRequest{};
    uv_timer_t timer{};      // 50 ms: queue drain, repeated failure events, handshake and media time-outs
    uv_timer_t closeTimer{}; // bounds how long Close lets the last commands leave
    uv_async_t wakeup{};     // posted messages and the close request
    MThreadHandle thread = nullptr;
    std::atomic<int32_t> state{kRtmpHandshaking};

    uint64_t connectStart = 0; // loop clock, ms
    uint64_t mediaAt = 0;      // loop clock, ms: the played stream's last media, or when it began to play
    bool mediaSeen = false;    // the played stream has carried media
    int32_t handshakeStep = 0; // 0 S0, 1 S1, 2 S2, 3 chunks
    size_t handshakeHave = 0;
    uint64_t handshakeBytes = 0; // bytes in before the chunk stream
    bool reading = false;
    bool closing = false;

    uint8_t readBuffer[20480];
    uint8_t s1[1536];
    uint8_t c0c1[1537];

    struct Posted {
        RtmpPacket packet;
        bool remember;
    };
    std::mutex postMutex; // guards posted and closeRequested
    std::vector<Posted> posted;
    bool closeRequested = false;
};

// Builds an AMF0 body with librtmp's encoders, growing as needed.
class AmfBody {
public:
    AmfBody() : m_data(512) {}

    void String(std::string_view value);
    void Number(double value);
    void Boolean(bool value);
    void Null();
    void ObjectStart();
    void ObjectEnd();
    void NamedString(std::string_view name, std::string_view value);
    void NamedNumber(std::string_view name, double value);
    void NamedBoolean(std::string_view name, bool value);
    void Raw(std::string_view bytes);

    char* Data() { return m_data.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_used); }

private:
    // encode(out, end) returns the new end, or null when the room was too small.
    template <typename Encode>
    void Put(Encode encode)
    {
        for (;;) {
            char* end = encode(m_data.data() + m_used, m_data.data() + m_data.size());
            if (end) {
                m_used = static_cast<size_t>(end - m_data.data());
                return;
            }
            m_data.resize(m_data.size() * 2);
        }
    }

    std::vector<char> m_data;
    size_t m_used = 0;
};

inline AVal AvalOf(std::string_view text)
{
    return AVal{const_cast<char*>(text.data()), static_cast<int>(text.size())};
}

inline std::string StringOf(const AVal& value)
{
    return value.av_val && value.av_len > 0 ? std::string(value.av_val, static_cast<size_t>(value.av_len))
                                            : std::string();
}

// The secure-token answer: `hexText` decrypted with XXTEA under the first 16 bytes of `key`.
std::string RtmpDecodeSecureToken(std::string_view key, std::string_view hexText);

// Command and metadata bodies larger than this are not decoded.
inline constexpr uint32_t kRtmpMaxAmfBody = 64 * 1024;
