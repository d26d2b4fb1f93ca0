// A loopback RTMP server for tests and benchmarks (nginx with its RTMP module, in a temporary
// folder on a free port) and a publisher that has ffmpeg push a stream to it. No Qt; link
// luvo_test_rtmp_server.
//
//   ScopedRtmpServer server;                 // started; stopped and removed on destruction
//   ASSERT_TRUE(server.ok()) << server.errorLog();
//   StreamPublisher publisher;
//   publisher.start(StreamPublisher::testPattern(3.0), server.url("live", "room"));
//   ... play server.url("live", "room") ...
#pragma once

#include "tests/support/child_process.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace luvotest {

class ScopedRtmpServer {
public:
    ScopedRtmpServer(); // starts at once; see ok()
    ~ScopedRtmpServer();
    ScopedRtmpServer(const ScopedRtmpServer&) = delete;
    ScopedRtmpServer& operator=(const ScopedRtmpServer&) = delete;

    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }
    const std::string& dir() const { return dir_; }
    // "rtmp://127.0.0.1:PORT/APP/STREAM". Applications: "live" (a player may wait for the
    // publisher; players hear when publishing starts and stops) and "strict" (playing an
    // unpublished stream is refused) and "copy" (as "live", players get the publisher's own
    // metadata instead of the server's) and "quiet" (as `make run`'s: players hear no more than
    // a stream EOF when publishing stops and a stream begin when it starts again; their
    // connection stays and the new stream follows on it).
    std::string url(const std::string& app, const std::string& stream) const;
    std::string errorLog() const;
    void stop();
    void killHard(); // the server vanishes: every connection is cut

private:
    std::string dir_;
    uint16_t port_ = 0;
    bool ok_ = false;
    ChildProcess nginx_;
};

// ffmpeg pushing to an RTMP URL in real time (-re).
class StreamPublisher {
public:
    ~StreamPublisher();

    // Input arguments for ffmpeg: the test pattern (a frame counter that changes every frame)
    // with a sine tone, encoded as H.264 baseline and AAC-LC.
    static std::vector<std::string> testPattern(double seconds, int toneHz = 1000, int width = 320, int height = 240,
                                                int fps = 25);
    // A recorded file sent as it is (-c copy); `video` adds the test pattern's H.264 beside an
    // audio-only file.
    static std::vector<std::string> file(const std::string& path, bool addVideo = false);

    // Starts ffmpeg with `source` (input and codec arguments) publishing to `url` as FLV.
    bool start(const std::vector<std::string>& source, const std::string& url, const std::string& logPath = {});
    int wait(std::chrono::milliseconds limit) { return process_.wait(limit); }
    bool running() { return process_.running(); }
    void pause();  // SIGSTOP: the connection stays, nothing flows
    void resume(); // SIGCONT
    void stop() { process_.stop(); }

private:
    ChildProcess process_;
};

} // namespace luvotest
