// Child processes and loopback ports for tests and benchmarks that run outside servers and tools
// (nginx, Prosody, ffmpeg, openssl). No Qt: the native-only build links it too
// (luvo_test_process).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace luvotest {

// Polls `done` every few milliseconds until it holds or `limit` passes; true when it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A port on 127.0.0.1 nothing listened on a moment ago.
uint16_t freeLoopbackPort();

// A child process, killed and reaped on destruction.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (searched in PATH); stdout and stderr go to `logPath` (empty: /dev/null), or
    // stdout alone to `outputPath` when one is given.
    bool start(const std::vector<std::string>& argv, const std::string& logPath = {},
               const std::string& outputPath = {});
    // The exit status (128 + signal when killed), or -1 while it still runs after `limit`.
    int wait(std::chrono::milliseconds limit);
    bool running();
    void signal(int number);
    // SIGTERM, then SIGKILL when it has not gone within `grace`.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

} // namespace luvotest
