// luvo-feed: publishes the generated camera picture (moving bars with the frame number) and a
// 1000 Hz tone through the publisher handle to an RTMP address, reconnecting when the
// connection is lost, until interrupted or the given time has passed.
//
//   luvo-feed rtmp://127.0.0.1:1935/live/room1 [--seconds N] [--fps N] [--bitrate BIT/S]
#include "native/codecs/platform/mplatform.h"
#include "native/src/engine/mengine.h"
#include "native/src/publisher/cpublisherfactory.h"
#include "native/src/publisher/testpattern.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set by the signal handler and polled by the main loop, so cleanup runs in main and not inside
// the handler.
std::atomic<bool> g_quit{false};
// Holds only the newest event code; the main loop compares it with the connection failure code
// before each picture.
std::atomic<int32_t> g_lastEvent{0};

void OnSignal(int)
{
    g_quit = true;
}

int32_t OnEvent(int32_t code, void*, int32_t, void*, void*)
{
    g_lastEvent = code;
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: luvo-feed RTMP-URL [--seconds N] [--fps N] [--bitrate BIT/S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strncmp(argv[1], "rtmp", 4) != 0) {
        return Usage();
    }
    const std::string url = argv[1];
    double seconds = 0; // 0: until interrupted
    int32_t fps = 10;
    int32_t bitrate = 200000;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else if (option == "--fps") {
            fps = std::atoi(argv[i + 1]);
        } else if (option == "--bitrate") {
            bitrate = std::atoi(argv[i + 1]);
        } else {
            return Usage();
        }
    }
    // Text that is not a number parses as 0, so a bad rate or bit rate is rejected here. The lower
    // bound on fps also protects the division that sets the frame interval.
    if (fps < 1 || fps > 30 || bitrate < 16000 || url.size() >= kMPublisherUrlSize) {
        return Usage();
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    CMediaFactory factory(nullptr);
    // The factory is registered before the publisher is created, so that it is already in place
    // for that call.
    MEngineSetFactory(&factory);
    MEngineHandle* handle = MPublisherCreate(OnEvent, nullptr, nullptr);
    const MPublisherConfig config{288, 352, 320, 240, fps, bitrate, -1, -1, 44100, 2, 40000, url.c_str()};
    if (!handle || MPublisherConfigure(handle, &config) != kMEngineOk || MPublisherStartCapture(handle) != kMEngineOk) {
        std::fprintf(stderr, "luvo-feed: the publisher cannot be set up\n");
        return 1;
    }

    // A portrait camera picture, as the phone's screens hand them in.
    constexpr int32_t kWidth = 480;
    constexpr int32_t kHeight = 640;
    // NV12 takes 12 bits a pixel: 307200 luma bytes and 153600 chroma bytes here.
    std::vector<uint8_t> pixels(kWidth * kHeight * 3 / 2);
    const auto begin = std::chrono::steady_clock::now();
    const auto interval = std::chrono::microseconds(1000000 / fps);
    auto next = begin;
    uint32_t number = 0;
    bool connected = false;
    int exitCode = 0;
    while (!g_quit) {
        if (seconds > 0 && std::chrono::steady_clock::now() - begin > std::chrono::duration<double>(seconds)) {
            break;
        }
        // True on the first pass, after a failed start and after a lost connection. Only the last
        // has a running publisher to stop first.
        if (!connected || g_lastEvent == kMEngineEventConnectionFailed) {
            if (connected) {
                MPublisherStop(handle);
                std::fprintf(stderr, "luvo-feed: connection lost, reconnecting\n");
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            // Cleared before the start, not after, so a failure reported during the new attempt is
            // still seen on the next pass.
            g_lastEvent = 0;
            connected = MPublisherStart(handle) == kMEngineOk;
            if (!connected) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                // Going back to the loop's head checks the quit flag and the time limit again
                // between attempts, so an unreachable server cannot keep the program running past
                // them.
                continue;
            }
        }
        FillTestPattern(pixels.data(), kWidth, kHeight, number++);
        MCameraFrame frame{0, pixels.data(), 0, kWidth, kHeight};
        MPublisherSetCameraParam(handle, kMParamCameraPicture, &frame);
        // Deadlines advance by a fixed step from the beginning, so the time spent drawing does not
        // lower the frame rate. After a one-second reconnect at 10 fps, about ten pictures follow
        // without a pause until the schedule is met again.
        next += interval;
        std::this_thread::sleep_until(next);
    }
    MPublisherStop(handle);
    MPublisherDestroy(handle);
    return exitCode;
}
