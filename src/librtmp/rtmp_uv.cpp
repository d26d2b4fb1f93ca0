// The network side of the RTMP client: context life cycle, the libuv loop and its thread, the
// handshake, reading, writing and the 50 ms timer. Command handling is in rtmp_invoke.cpp.
#include "src/librtmp/rtmp_internal.h"

#include "native/codecs/platform/cmqueuebuffer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint64_t kTickMs = 50;
constexpr uint64_t kCloseFlushMs = 200; // how long Close lets its last commands leave
constexpr size_t kHandshakeSize = 1536;
constexpr int32_t kDefaultTimeoutSeconds = 30;

uint64_t TimeoutMs(const RtmpLink& link)
{
    return static_cast<uint64_t>(link.timeout > 0 ? link.timeout : kDefaultTimeoutSeconds) * 1000;
}

// A server may hold a new player's media until the publisher's next key frame, which can be
// several seconds further on than a gap in a running stream is allowed to last.
constexpr uint64_t kFirstMediaTimeouts = 3;

// The connection whose loop runs on this thread, so SendPacket knows when it may write directly.
thread_local RtmpConnection* t_loopConnection = nullptr;

RtmpConnection* ConnectionOf(void* handle)
{
    return static_cast<RtmpConnection*>(static_cast<uv_handle_t*>(handle)->data);
}

struct WriteRequest {
    uv_write_t request;
    RtmpConnection* connection;
    uint8_t* owned; // chunk buffer freed on completion; null for member buffers
};

bool ResolveIPv4(const std::string& host, uint16_t port, sockaddr_in* address)
{
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    if (host.empty()) {
        return false;
    }
    if (inet_pton(AF_INET, host.c_str(), &address->sin_addr) == 1) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return false;
    }
    address->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

int32_t RunLoop(void* argument)
{
    auto* connection = static_cast<RtmpConnection*>(argument);
    // Every write of the connection happens on this thread, and libuv writes with writev, which
    // has no MSG_NOSIGNAL: a peer that closes while replies are written would raise SIGPIPE and
    // end the process. Blocked here, the signal stays with this thread and the write fails with
    // EPIPE instead; the rest of the process keeps its own handling.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    t_loopConnection = connection;
    uv_run(&connection->loop, UV_RUN_DEFAULT);
    t_loopConnection = nullptr;
    return 0;
}

void OnConnect(uv_connect_t* request, int status)
{
    ConnectionOf(request->handle)->OnConnected(status);
}

void OnAlloc(uv_handle_t* handle, size_t, uv_buf_t* buffer)
{
    RtmpConnection* connection = ConnectionOf(handle);
    *buffer = uv_buf_init(reinterpret_cast<char*>(connection->readBuffer), sizeof connection->readBuffer);
}

void OnReadDone(uv_stream_t* stream, ssize_t size, const uv_buf_t*)
{
    ConnectionOf(stream)->OnRead(size);
}

void OnWritten(uv_write_t* request, int status)
{
    auto* write = reinterpret_cast<WriteRequest*>(request);
    MMemFree(nullptr, write->owned);
    RtmpConnection* connection = write->connection;
    delete write;
    connection->OnWriteDone(status);
}

void OnTimer(uv_timer_t* timer)
{
    ConnectionOf(timer)->OnTick();
}
void OnWakeupSignal(uv_async_t* async)
{
    ConnectionOf(async)->OnWakeup();
}
void OnShutdown(uv_shutdown_t* request, int)
{
    ConnectionOf(request->handle)->CloseHandles();
}
void OnCloseTimer(uv_timer_t* timer)
{
    ConnectionOf(timer)->CloseHandles();
}

} // namespace

// ---- Connection ---------------------------------------------------------------------------

RtmpConnection::RtmpConnection(RtmpContext* owner, CMQueueBuffer* queue) : context(owner), sendQueue(queue)
{}

RtmpConnection::~RtmpConnection()
{
    for (Posted& item : posted) {
        RtmpPacketFree(&item.packet);
    }
}

bool RtmpConnection::Open(const sockaddr_in& address)
{
    if (uv_loop_init(&loop) != 0) {
        return false;
    }
    uv_tcp_init(&loop, &tcp);
    uv_timer_init(&loop, &timer);
    uv_timer_init(&loop, &closeTimer);
    uv_async_init(&loop, &wakeup, OnWakeupSignal);
    tcp.data = timer.data = closeTimer.data = wakeup.data = this;
    uv_tcp_nodelay(&tcp, 1);
    uv_update_time(&loop);
    connectStart = uv_now(&loop);
    if (uv_tcp_connect(&connectRequest, &tcp, reinterpret_cast<const sockaddr*>(&address), OnConnect) != 0) {
        closing = true;
        CloseHandles();
        uv_run(&loop, UV_RUN_DEFAULT);
        uv_loop_close(&loop);
        return false;
    }
    uv_timer_start(&timer, OnTimer, kTickMs, kTickMs);
    return true;
}

bool RtmpConnection::StartThread()
{
    thread = MThreadCreate(RunLoop, this);
    if (thread) {
        return true;
    }
    closing = true;
    CloseHandles();
    uv_run(&loop, UV_RUN_DEFAULT);
    uv_loop_close(&loop);
    return false;
}

void RtmpConnection::RequestClose()
{
    {
        std::lock_guard<std::mutex> lock(postMutex);
        closeRequested = true;
    }
    uv_async_send(&wakeup);
}

void RtmpConnection::Post(const RtmpPacket& packet, bool remember)
{
    Posted item{packet, remember};
    if (!RtmpPacketAlloc(&item.packet, packet.bodySize)) {
        return;
    }
    std::memcpy(item.packet.body, packet.body, packet.bodySize);
    {
        std::lock_guard<std::mutex> lock(postMutex);
        posted.push_back(item);
    }
    uv_async_send(&wakeup);
}

void RtmpConnection::OnWakeup()
{
    std::vector<Posted> items;
    bool close;
    {
        std::lock_guard<std::mutex> lock(postMutex);
        items.swap(posted);
        close = closeRequested;
    }
    for (Posted& item : items) {
        context->WriteMessage(&item.packet, item.remember);
        RtmpPacketFree(&item.packet);
    }
    if (close && !closing) {
        BeginClose();
    }
}

bool RtmpConnection::Write(RtmpChunkBuffer buffer)
{
    auto* write = new (std::nothrow) WriteRequest{{}, this, buffer.data};
    if (!write) {
        RtmpChunkBufferFree(&buffer);
        Fail();
        return false;
    }
    context->m_writesIssued.fetch_add(1, std::memory_order_relaxed);
    uv_buf_t piece = uv_buf_init(reinterpret_cast<char*>(buffer.data), static_cast<unsigned>(buffer.size));
    if (uv_write(&write->request, reinterpret_cast<uv_stream_t*>(&tcp), &piece, 1, OnWritten) != 0) {
        MMemFree(nullptr, write->owned);
        delete write;
        Fail();
        return false;
    }
    return true;
}

bool RtmpConnection::WriteRaw(const uint8_t* data, size_t size)
{
    auto* write = new (std::nothrow) WriteRequest{{}, this, nullptr};
    if (!write) {
        Fail();
        return false;
    }
    context->m_writesIssued.fetch_add(1, std::memory_order_relaxed);
    uv_buf_t piece = uv_buf_init(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<unsigned>(size));
    if (uv_write(&write->request, reinterpret_cast<uv_stream_t*>(&tcp), &piece, 1, OnWritten) != 0) {
        delete write;
        Fail();
        return false;
    }
    return true;
}

void RtmpConnection::OnWriteDone(int status)
{
    // The backlog counts the writes issued since the most recent completion.
    context->m_writesCompleted.store(context->m_writesIssued.load(std::memory_order_relaxed),
                                     std::memory_order_relaxed);
    if (status < 0 && status != UV_ECANCELED) {
        Fail();
    }
}

void RtmpConnection::Fail()
{
    if (state.exchange(kRtmpClosed) == kRtmpClosed) {
        return;
    }
    if (reading) {
        uv_read_stop(reinterpret_cast<uv_stream_t*>(&tcp));
        reading = false;
    }
    context->Notify(kRtmpEventFailed);
}

void RtmpConnection::OnConnected(int status)
{
    if (closing) {
        return;
    }
    if (status < 0) {
        Fail();
        return;
    }
    // C0 is the version byte; C1 is a time, four zero bytes and random filler.
    const uint64_t now = uv_now(&loop);
    c0c1[0] = 3;
    const uint32_t high = static_cast<uint32_t>(now >> 32);
    c0c1[1] = static_cast<uint8_t>(high >> 24);
    c0c1[2] = static_cast<uint8_t>(high >> 16);
    c0c1[3] = static_cast<uint8_t>(high >> 8);
    c0c1[4] = static_cast<uint8_t>(high);
    std::memset(c0c1 + 5, 0, 4);
    for (size_t i = 9; i < sizeof c0c1; ++i) {
        c0c1[i] = static_cast<uint8_t>(rand());
    }
    if (!WriteRaw(c0c1, sizeof c0c1)) {
        return;
    }
    context->m_counting = true;
    if (uv_read_start(reinterpret_cast<uv_stream_t*>(&tcp), OnAlloc, OnReadDone) != 0) {
        Fail();
        return;
    }
    reading = true;
}

void RtmpConnection::OnRead(ssize_t size)
{
    if (size == 0) {
        return;
    }
    if (size < 0) { // end of stream or a read error
        Fail();
        return;
    }
    const uint8_t* data = readBuffer;
    size_t left = static_cast<size_t>(size);
    while (left > 0 && handshakeStep < 3 && state.load() != kRtmpClosed) {
        if (handshakeStep == 0) { // S0: the version, not checked
            ++data;
            --left;
            ++handshakeBytes;
            handshakeStep = 1;
            handshakeHave = 0;
            continue;
        }
        const size_t take = std::min(kHandshakeSize - handshakeHave, left);
        if (handshakeStep == 1) {
            std::memcpy(s1 + handshakeHave, data, take);
        }
        data += take;
        left -= take;
        handshakeBytes += take;
        handshakeHave += take;
        if (handshakeHave < kHandshakeSize) {
            break;
        }
        handshakeHave = 0;
        if (handshakeStep == 1) {
            WriteRaw(s1, sizeof s1); // C2 echoes S1
            handshakeStep = 2;
        } else {
            handshakeStep = 3;            // S2 is not compared with C1
            connectStart = uv_now(&loop); // the time-out starts again for the connect command
            context->SendConnect();
        }
    }
    if (left > 0 && handshakeStep == 3 && state.load() != kRtmpClosed) {
        RtmpChunkReader::Status status = context->m_reader.Feed(data, left);
        if (status == RtmpChunkReader::Status::kTooLarge || status == RtmpChunkReader::Status::kNoMemory) {
            Fail();
        }
    }
}

void RtmpConnection::OnTick()
{
    switch (state.load()) {
    case kRtmpHandshaking: {
        // A peer that never finishes the handshake (or a connect that never completes), or one
        // that falls silent after it, fails the connection after the link's time-out instead
        // of leaving it hanging.
        if (uv_now(&loop) - connectStart >= TimeoutMs(context->m_link)) {
            Fail();
        }
        break;
    }
    case kRtmpStarted:
        DrainSendQueue();
        // A played stream that carries no media for the link's time-out has ended. Servers that
        // keep a player's connection when the publisher goes say so with a stream EOF alone, or
        // nothing at all, and a play of a name nobody publishes only ever hears that it started;
        // a publisher back on the name within the time-out is followed on the same connection.
        // Before the first media the wait is longer (kFirstMediaTimeouts).
        if (!context->m_link.write &&
            uv_now(&loop) - mediaAt >= TimeoutMs(context->m_link) * (mediaSeen ? 1 : kFirstMediaTimeouts)) {
            Fail();
        }
        break;
    default: context->Notify(kRtmpEventFailed); break;
    }
}

void RtmpConnection::DrainSendQueue()
{
    if (!sendQueue) {
        return;
    }
    while (state.load() == kRtmpStarted) {
        CMQueueUnit* unit = sendQueue->PeekFilled();
        if (!unit) {
            break;
        }
        RtmpPacket packet;
        if (RtmpUnitLoad(unit->GetData(), static_cast<size_t>(unit->GetSize()), &packet)) {
            context->WriteMessage(&packet, false);
        }
        sendQueue->ReleaseFilled(unit, 1);
    }
}

void RtmpConnection::BeginClose()
{
    uv_timer_stop(&timer);
    if (state.load() == kRtmpStarted && context->m_open && context->m_streamId > 0) {
        const int32_t streamId = context->m_streamId;
        context->m_streamId = -1;
        if (context->m_link.write) {
            context->SendNamedCommand("FCUnpublish", &context->m_link.playpath, kRtmpHeaderMedium, false);
        }
        context->SendDeleteStream(streamId);
    }
    closing = true; // from here on no events reach the owner
    state.store(kRtmpClosed);
    if (reading) {
        uv_read_stop(reinterpret_cast<uv_stream_t*>(&tcp));
        reading = false;
    }
    // The shutdown completes once the last writes are out; a peer that stops reading gets a
    // bounded wait.
    if (uv_shutdown(&shutdownRequest, reinterpret_cast<uv_stream_t*>(&tcp), OnShutdown) != 0) {
        CloseHandles();
        return;
    }
    uv_timer_start(&closeTimer, OnCloseTimer, kCloseFlushMs, 0);
}

void RtmpConnection::CloseHandles()
{
    uv_handle_t* handles[] = {reinterpret_cast<uv_handle_t*>(&tcp), reinterpret_cast<uv_handle_t*>(&timer),
                              reinterpret_cast<uv_handle_t*>(&closeTimer), reinterpret_cast<uv_handle_t*>(&wakeup)};
    for (uv_handle_t* handle : handles) {
        if (!uv_is_closing(handle)) {
            uv_close(handle, nullptr);
        }
    }
}

// ---- Context life cycle -------------------------------------------------------------------

RtmpContext::RtmpContext() = default;

RtmpContext::~RtmpContext()
{
    Close();
}

void RtmpContext::Init(RtmpNotifyFn notify, void* target)
{
    Close();
    m_link = RtmpLink{};
    m_notify = notify;
    m_target = target;
    m_sink = nullptr;
    m_bufferTime = 0;
    m_serverWindow = 2500000;
    m_clientWindow = 2500000;
    m_clientWindowLimit = 2;
    m_audioCodecs = 3191.0;
    m_videoCodecs = 252.0;
    m_encoding = 0.0;
    m_duration = 0.0;
    m_metaHasVideo = m_metaHasAudio = false;
    ResetAfterClose();
}

void RtmpContext::ResetAfterClose()
{
    m_streamId = -1;
    m_open = false;
    m_bytesIn = 0;
    m_bytesInAcknowledged = 0;
    m_reader.Reset();
    m_writer.Reset();
    m_pendingCalls.clear();
    m_invokeCount = 0;
    m_playing = false;
    m_counting = false;
    if (m_link.tcUrlGenerated) {
        m_link.tcUrl.clear();
        m_link.tcUrlGenerated = false;
    }
}

bool RtmpContext::Connect(CMQueueBuffer* sendQueue, IRtmpPacketSink* sink)
{
    if (m_open || m_connection) {
        return false;
    }
    sockaddr_in address;
    if (!ResolveIPv4(m_link.host, m_link.port, &address)) {
        return false;
    }
    auto* connection = new (std::nothrow) RtmpConnection(this, sendQueue);
    if (!connection) {
        return false;
    }
    // A fresh session: counters, chunk streams and chunk sizes start over.
    m_writesIssued.store(0);
    m_writesCompleted.store(0);
    m_bytesIn = m_bytesInAcknowledged = 0;
    m_reader.Reset();
    m_writer.Reset();
    m_reader.SetChunkSize(kRtmpDefaultChunkSize);
    m_writer.SetChunkSize(kRtmpDefaultChunkSize);
    m_pendingCalls.clear();
    m_invokeCount = 0;
    m_bandwidthChecks = 0;
    m_playing = false;
    m_counting = false;
    m_streamId = -1;
    m_pausing = 0;
    m_mediaChannel = 0;
    m_mediaStamp = 0;
    m_sink = sink;

    if (!connection->Open(address)) {
        delete connection;
        return false;
    }
    // The loop thread reads these from its first callback on.
    m_connection = connection;
    m_open = true;
    m_connected.store(true);
    if (!connection->StartThread()) {
        m_connection = nullptr;
        m_open = false;
        m_connected.store(false);
        delete connection;
        return false;
    }
    return true;
}

void RtmpContext::Close()
{
    RtmpConnection* connection = m_connection;
    if (!connection) {
        return;
    }
    assert(t_loopConnection != connection && "Close from the connection's own loop thread");
    connection->RequestClose();
    MThreadJoin(connection->thread);
    uv_loop_close(&connection->loop);
    m_connected.store(false);
    m_connection = nullptr;
    delete connection;
    ResetAfterClose();
}

uint64_t RtmpContext::Backlog() const
{
    if (!m_connected.load()) {
        return 0xFFFFFFFFull;
    }
    return static_cast<uint32_t>(m_writesIssued.load(std::memory_order_relaxed) -
                                 m_writesCompleted.load(std::memory_order_relaxed));
}

bool RtmpContext::SendPacket(RtmpPacket* packet, bool remember)
{
    RtmpConnection* connection = m_connection;
    if (!connection || connection->state.load() == kRtmpClosed) {
        return false;
    }
    if (t_loopConnection == connection) {
        return WriteMessage(packet, remember);
    }
    connection->Post(*packet, remember);
    return true;
}

bool RtmpContext::WriteMessage(RtmpPacket* packet, bool remember)
{
    RtmpConnection* connection = m_connection;
    // Before the handshake is through a message would reach the wire ahead of it.
    if (!connection || connection->state.load() == kRtmpClosed || connection->handshakeStep < 3) {
        return false;
    }
    RtmpChunkBuffer buffer;
    if (!m_writer.Write(packet, &buffer)) {
        return false;
    }
    if (remember && packet->messageType == kRtmpCommand && packet->bodySize >= 3 && packet->body[0] == AMF_STRING) {
        // The command's name and transaction id, to match its "_result" later.
        AVal name;
        AMF_DecodeString(packet->body + 1, &name);
        const uint64_t numberAt = 3 + static_cast<uint64_t>(name.av_len);
        if (numberAt + 9 <= packet->bodySize && packet->body[numberAt] == AMF_NUMBER) {
            const double id = AMF_DecodeNumber(packet->body + numberAt + 1);
            m_pendingCalls.push_back({StringOf(name), static_cast<int32_t>(id)});
        }
    }
    return connection->Write(buffer);
}

void RtmpContext::Fail()
{
    if (m_connection) {
        m_connection->Fail();
    }
}

void RtmpContext::Notify(int32_t code)
{
    if (m_notify && m_connection && !m_connection->closing) {
        m_notify(m_target, code, this, 0);
    }
}

void RtmpContext::OnChunkStart(uint64_t consumed)
{
    m_bytesIn = m_connection->handshakeBytes + consumed;
    if (m_counting && m_bytesIn > m_bytesInAcknowledged + m_clientWindow / 10) {
        SendAcknowledgement();
    }
}
