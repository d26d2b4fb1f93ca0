// A scripted RTMP peer on a loopback port, for what nginx cannot be made to do: stall the
// handshake, send hostile chunks, or show exactly what the client wrote. It speaks through the
// chunk codec, which the round-trip table and nginx check on their own.
#pragma once

#include "src/librtmp/rtmp_chunk.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class AmfBody;

namespace rtmptest {

struct WireMessage {
    uint8_t type = 0;
    int32_t chunkStream = 3;
    int32_t stream = 0;
    uint32_t timestamp = 0;
    std::string body;

    // Name of an AMF0 command (empty for other messages) and its transaction id.
    std::string CommandName() const;
    double TransactionId() const;
    // A string property anywhere in the command's values, e.g. "code" or "tcUrl"; empty if absent.
    std::string FindString(const std::string& name) const;
    bool HasProperty(const std::string& name) const;
    // The `index`-th value of the command as a number (0 when it is not one).
    double NumberAt(int index) const;
    std::string StringAt(int index) const; // empty when it is not a string
};

// One accepted connection, driven by a script on the server's thread.
class Peer : private RtmpChunkReader::Listener {
public:
    explicit Peer(int fd);
    ~Peer();

    bool Handshake(); // reads C0+C1, sends S0+S1+S2, reads C2
    bool ReadRaw(size_t size, std::string* out);
    // Next message from the client (its Set Chunk Size is applied on the way).
    bool Read(WireMessage* message);
    // Reads until a command with this name arrives; false on time-out or end of stream.
    bool ReadCommand(const std::string& name, WireMessage* message);
    bool ReadUntilClosed(); // true once the client closed its side
    void Send(const WireMessage& message);
    void SendCommand(const std::string& name, double transactionId, const std::function<void(AmfBody&)>& args);
    void SendRaw(const std::string& bytes);
    void SetOutChunkSize(uint32_t size) { m_writer.SetChunkSize(size); }
    uint64_t bytesSent() const { return m_sent; }

    std::chrono::milliseconds timeout{5000};

private:
    void OnChunkStart(uint64_t) override {}
    bool OnMessage(RtmpPacket& message) override;

    int m_fd;
    RtmpChunkReader m_reader{this};
    RtmpChunkWriter m_writer;
    std::vector<WireMessage> m_ready;
    uint64_t m_sent = 0;
};

class FakeServer {
public:
    FakeServer();
    ~FakeServer(); // joins the script; the script must end (it sees the client close)

    uint16_t port() const { return m_port; }
    std::string Url(const std::string& path) const;
    // Accepts one client and runs `script` with it on the server's thread.
    void Run(std::function<void(Peer&)> script);
    void Join();

private:
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace rtmptest
