/*
 * Plays the server side of RTMP connections for tests and takes apart the messages the client
 * sends. A background thread accepts one client per run and hands the script a connection object.
 * Incoming bytes go through the chunk reader, whose callback queues whole messages for the script
 * to take in order; outgoing messages are cut into chunks by the writer and sent on the same
 * socket. A script normally does the handshake first, since the message calls expect the chunk
 * stream to start at the next byte. Message accessors decode the body afresh on each call.
 */
#include "tests/rtmp/fake_server.h"

#include "src/librtmp/rtmp_internal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace rtmptest {

namespace {

// Calls `visit` for every property of the decoded values, depth first.
void Walk(AMFObject* object, const std::function<void(AMFObjectProperty*)>& visit)
{
    for (int i = 0; i < AMF_CountProp(object); ++i) {
        AMFObjectProperty* property = AMF_GetProp(object, nullptr, i);
        visit(property);
        // Only objects and ECMA arrays are descended into; a value of another type is visited but
        // not opened.
        const AMFDataType type = AMFProp_GetType(property);
        if (type == AMF_OBJECT || type == AMF_ECMA_ARRAY) {
            Walk(&property->p_vu.p_object, visit);
        }
    }
}

// Owns the decoded tree for one accessor call, so results are copied into a std::string before it
// is reset.
struct Decoded {
    AMFObject object{};
    bool valid;
    explicit Decoded(const std::string& body)
    {
        // FALSE because the top-level values of a command carry no property names.
        valid = AMF_Decode(&object, body.data(), static_cast<int>(body.size()), FALSE) >= 0;
    }
    ~Decoded() { AMF_Reset(&object); }
};

std::string NameOf(AMFObjectProperty* property)
{
    AVal name;
    AMFProp_GetName(property, &name);
    return StringOf(name);
}

} // namespace

std::string WireMessage::CommandName() const
{
    if (type != kRtmpCommand || body.empty() || body[0] != AMF_STRING) {
        return {};
    }
    // Skips the type marker checked above; the string's length and text follow it.
    AVal name;
    AMF_DecodeString(body.data() + 1, &name);
    return StringOf(name);
}

double WireMessage::TransactionId() const
{
    return NumberAt(1);
}

double WireMessage::NumberAt(int index) const
{
    Decoded decoded(body);
    AMFObjectProperty* property = AMF_GetProp(&decoded.object, nullptr, index);
    // A failed decode also gives 0, so a caller cannot tell that from a real zero.
    return decoded.valid && AMFProp_GetType(property) == AMF_NUMBER ? AMFProp_GetNumber(property) : 0.0;
}

std::string WireMessage::StringAt(int index) const
{
    Decoded decoded(body);
    AMFObjectProperty* property = AMF_GetProp(&decoded.object, nullptr, index);
    if (!decoded.valid || AMFProp_GetType(property) != AMF_STRING) {
        return {};
    }
    AVal value;
    AMFProp_GetString(property, &value);
    return StringOf(value);
}

std::string WireMessage::FindString(const std::string& name) const
{
    Decoded decoded(body);
    std::string found;
    Walk(&decoded.object, [&](AMFObjectProperty* property) {
        // The walk cannot stop early, so this test keeps the first non-empty match.
        if (found.empty() && NameOf(property) == name && AMFProp_GetType(property) == AMF_STRING) {
            AVal value;
            AMFProp_GetString(property, &value);
            found = StringOf(value);
        }
    });
    return found;
}

bool WireMessage::HasProperty(const std::string& name) const
{
    Decoded decoded(body);
    bool found = false;
    Walk(&decoded.object, [&](AMFObjectProperty* property) { found = found || NameOf(property) == name; });
    return found;
}

// ---- Peer ---------------------------------------------------------------------------------

Peer::Peer(int fd) : m_fd(fd)
{}

Peer::~Peer()
{
    close(m_fd);
}

// The deadline covers the whole request, not each recv. On failure the bytes already read are gone
// from the socket and left in `out`.
bool Peer::ReadRaw(size_t size, std::string* out)
{
    out->clear();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out->size() < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        // Never asks for more than is still missing, so later bytes stay in the socket for the
        // next read.
        const ssize_t n = recv(m_fd, buffer, std::min(sizeof buffer, size - out->size()), 0);
        if (n <= 0) {
            return false;
        }
        out->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool Peer::Handshake()
{
    std::string c0c1, c2;
    if (!ReadRaw(1537, &c0c1) || c0c1[0] != 3) {
        return false;
    }
    // S0 is byte 0, S1 bytes 1 to 1536 and S2 bytes 1537 to 3072.
    std::string s0s1s2(1 + 1536 * 2, '\0');
    s0s1s2[0] = 3;
    // Leaves the first 8 bytes of S1 zero and fills the rest with a pattern to compare with C2,
    // e.g. i = 9 gives 279, stored as 23.
    for (size_t i = 9; i < 1537; ++i) {
        s0s1s2[i] = static_cast<char>(i * 31);
    }
    s0s1s2.replace(1537, 1536, c0c1.substr(1)); // S2 echoes C1
    SendRaw(s0s1s2);
    // C2 must echo S1.
    return ReadRaw(1536, &c2) && c2 == s0s1s2.substr(1, 1536);
}

bool Peer::OnMessage(RtmpPacket& message)
{
    WireMessage m;
    m.type = message.messageType;
    m.chunkStream = message.chunkStreamId;
    m.stream = message.messageStreamId;
    m.timestamp = message.timestamp;
    m.body.assign(message.body ? message.body : "", message.bodySize);
    // The size is big-endian: 00 00 10 00 gives 4096. The message is still queued, so scripts see
    // it too.
    if (m.type == kRtmpSetChunkSize && m.body.size() >= 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(m.body.data());
        m_reader.SetChunkSize(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    }
    m_ready.push_back(std::move(m));
    return false; // one message at a time, so a chunk size change applies to what follows
}

bool Peer::Read(WireMessage* message)
{
    // Feeding single bytes leaves everything after the finished message unread, so ReadRaw can
    // take over there. Each byte gets a fresh timeout.
    while (m_ready.empty()) {
        std::string byte;
        if (!ReadRaw(1, &byte)) {
            return false;
        }
        if (m_reader.Feed(reinterpret_cast<const uint8_t*>(byte.data()), 1) == RtmpChunkReader::Status::kTooLarge) {
            return false;
        }
    }
    *message = std::move(m_ready.front());
    m_ready.erase(m_ready.begin());
    return true;
}

// Messages before the match are dropped, and the timeout starts anew for each byte, so steady
// other traffic can prolong the wait.
bool Peer::ReadCommand(const std::string& name, WireMessage* message)
{
    while (Read(message)) {
        if (message->CommandName() == name) {
            return true;
        }
    }
    return false;
}

// Discards input without passing it to the chunk reader. One deadline covers the whole wait, so a
// client that keeps sending yields false.
bool Peer::ReadUntilClosed()
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        // A receive error, such as a connection reset, counts as closed too.
        if (n <= 0) {
            return true;
        }
    }
}

void Peer::Send(const WireMessage& message)
{
    // The packet needs a writable body pointer, and `message` is const.
    std::string body = message.body;
    RtmpPacket packet{};
    packet.headerType = kRtmpHeaderLarge;
    packet.messageType = message.type;
    packet.chunkStreamId = message.chunkStream;
    packet.messageStreamId = message.stream;
    packet.timestamp = message.timestamp;
    packet.bodySize = static_cast<uint32_t>(body.size());
    packet.body = body.data();
    RtmpChunkBuffer out;
    if (m_writer.Write(&packet, &out)) {
        SendRaw(std::string(reinterpret_cast<char*>(out.data), out.size));
        RtmpChunkBufferFree(&out);
    }
}

// Values go out as name, transaction id, null, then whatever `args` adds, so the first argument
// has index 3.
void Peer::SendCommand(const std::string& name, double transactionId, const std::function<void(AmfBody&)>& args)
{
    AmfBody body;
    body.String(name);
    body.Number(transactionId);
    body.Null();
    if (args) {
        args(body);
    }
    WireMessage message;
    message.type = kRtmpCommand;
    message.chunkStream = 3;
    message.body.assign(body.Data(), body.Size());
    Send(message);
}

void Peer::SendRaw(const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL keeps a closed client
        // from killing the test process with SIGPIPE.
        const ssize_t n = send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        at += static_cast<size_t>(n);
    }
    // Reached only when everything was sent; a failed call adds nothing. Handshake bytes count as
    // well.
    m_sent += bytes.size();
}

// ---- Server -------------------------------------------------------------------------------

FakeServer::FakeServer()
{
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listen, 4);
    // The port was left at 0, so the system picked a free one, which is read back here.
    socklen_t length = sizeof address;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

FakeServer::~FakeServer()
{
    // The thread uses the listening socket, so it must end before the close.
    Join();
    close(m_listen);
}

std::string FakeServer::Url(const std::string& path) const
{
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

// Call Join before a second Run: assigning over a joinable std::thread terminates the program.
void FakeServer::Run(std::function<void(Peer&)> script)
{
    m_thread = std::thread([this, script = std::move(script)] {
        pollfd p{m_listen, POLLIN, 0};
        // The 10-second limit lets Join return even if no client connects.
        if (poll(&p, 1, 10000) <= 0) {
            return;
        }
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) {
            return;
        }
        Peer peer(fd);
        script(peer);
    });
}

void FakeServer::Join()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace rtmptest
