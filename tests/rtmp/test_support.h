// Helpers for the RTMP client tests: waiting with deadlines, child processes, a temporary
// folder, nginx with its RTMP module on a free loopback port, and recorders for a context's
// events and media.
#pragma once

#include "src/librtmp/rtmp_uv.h"
#include "tests/support/child_process.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rtmptest {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using luvotest::ChildProcess;
using luvotest::freeLoopbackPort;
using luvotest::waitUntil;

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// nginx with the RTMP module; stopped on destruction.
class Nginx {
public:
    bool Start();
    void Stop();
    void KillHard(); // the server vanishes: every connection is cut
    uint16_t port() const { return m_port; }
    std::string Url(const std::string& app, const std::string& stream) const;
    std::string ErrorLog() const;

private:
    TempDir m_dir;
    luvotest::ChildProcess m_process;
    uint16_t m_port = 0;
};

std::string ReadFile(const std::string& path);

// Records a context's events (as its notify target) and its media (as its packet sink).
class Recorder : public IRtmpPacketSink {
public:
    struct Media {
        uint8_t type;
        uint32_t timestamp;
        std::string body;
    };

    static int32_t Notify(void* target, int32_t code, void* object, int32_t argument);
    void OnRtmpAudio(const RtmpPacket& packet) override { AddMedia(packet); }
    void OnRtmpVideo(const RtmpPacket& packet) override { AddMedia(packet); }

    int Count(int32_t code);
    std::vector<Media> MediaSnapshot();
    std::vector<int32_t> Events();
    // Waits until `done` holds, evaluated under the recorder's lock.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);
    bool WaitForEvent(int32_t code, int count, std::chrono::milliseconds limit)
    {
        return WaitFor([&] { return CountLocked(code) >= count; }, limit);
    }
    void* lastObject = nullptr; // guarded by the lock

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> events;
    std::vector<Media> media;

private:
    int CountLocked(int32_t code);
    void AddMedia(const RtmpPacket& packet);
};

// FLV tags of a file: type, timestamp, body.
struct FlvTag {
    uint8_t type;
    uint32_t timestamp;
    std::string body;
};
std::vector<FlvTag> ReadFlv(const std::string& path);

// XXTEA encryption as its authors published it (key: first 16 bytes, little-endian words),
// as hexadecimal: what a server sends as its secure token. `plain` is a multiple of 4 bytes.
std::string XxteaEncryptHex(const std::string& key, const std::string& plain);

// The ffmpeg test pattern with a sine tone, H.264 + AAC, `seconds` long.
std::vector<std::string> FfmpegTestSource(double seconds);

} // namespace rtmptest
