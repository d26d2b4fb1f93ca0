// A real sound server for tests: PulseAudio in a temporary folder of its own, with one null sink
// (what is played to it goes nowhere, and its monitor hears it), optionally a tone source as the
// microphone, and a socket no other server uses.
// While it lives, the process's PULSE_SERVER and PULSE_COOKIE point at it, so whatever the
// process plays through the system's sound service lands on the null sink; create it before
// anything in the process opens a sound device. No Qt; link luvo_test_sound_server.
//
//   ScopedSoundServer server;               // started; stopped and removed on destruction
//   ASSERT_TRUE(server.ok()) << server.errorLog();
//   ... play something ...
//   EXPECT_EQ(server.streamsOpened(), 1);   // playback streams the server has seen open
//   EXPECT_GT(server.monitorLevel().peak, 1000);
#pragma once

#include "tests/support/child_process.h"

#include <cstdint>
#include <memory>
#include <string>

namespace luvotest {

class ScopedSoundServer {
public:
    // What the null sink's monitor heard, recorded as 16-bit mono at kMonitorRate.
    struct Level {
        int peak = 0;           // the largest sample's magnitude, 0 to 32768
        int64_t loudFrames = 0; // frames at least a tenth of full scale (-20 dBFS)
        int64_t frames = 0;     // recorded since the server started
    };
    static constexpr int kMonitorRate = 44100;

    // The server's one source, the process's default microphone: none (the null sink's monitor is no
    // microphone), a 440 Hz tone (PulseAudio's sine source: it hands its samples over two seconds
    // at a time, ahead of the clock), or the tone of a microphone with a large latency (LateTone: a
    // pipe source the fixture writes from the moment a recording opens it, kLateToneBlockMs at a
    // time, each block once its time has passed, as a capture device that keeps that long a buffer).
    enum class Microphone { None, Tone, LateTone };
    static constexpr int kLateToneBlockMs = 1000;

    explicit ScopedSoundServer(Microphone microphone = Microphone::None); // starts at once; see ok()
    ~ScopedSoundServer();
    ScopedSoundServer(const ScopedSoundServer&) = delete;
    ScopedSoundServer& operator=(const ScopedSoundServer&) = delete;

    bool ok() const { return ok_; }
    // "unix:PATH", the value PULSE_SERVER holds while the server lives.
    const std::string& address() const { return address_; }
    std::string errorLog() const;

    // Playback streams opened on the server so far, from its own events: a stream that opened and
    // closed between two looks is counted too.
    int streamsOpened() const;
    // Playback streams open now; -1 when the server cannot be asked.
    int streamsOpen() const;
    // From frame `from` of the monitor's recording on (Level::frames marks where a later look starts).
    Level monitorLevel(int64_t from = 0) const;

private:
    // Runs pactl with `arguments` against the server; its output, or nothing when it fails.
    bool pactl(const std::string& arguments, std::string* output) const;

    std::string dir_;
    std::string address_;
    std::string previousServer_;
    std::string previousCookie_;
    bool hadServer_ = false;
    bool hadCookie_ = false;
    bool ok_ = false;
    ChildProcess server_;
    ChildProcess events_;  // pactl subscribe
    ChildProcess monitor_; // parec on the null sink's monitor
    struct LateTone;
    std::unique_ptr<LateTone> lateTone_; // the thread writing the late tone's blocks
};

} // namespace luvotest
