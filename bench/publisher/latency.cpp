// Glass-to-glass latency: the generated camera picture, stamped with its number, goes into a
// publisher, through a loopback nginx, into our player; the time from handing picture N in to our
// player presenting picture N. Ours: the publisher handle, sending the pictures and its tone
// microphone's sound. Reference: ffmpeg reading the same pictures from a pipe and publishing them
// with libx264 (ultrafast, zerolatency), once with a tone coded beside them as ours sends (the
// like-for-like ratio) and once with pictures only (ffmpeg's best case, a second ratio). Both are
// read by the same player, so the difference is the publishing side.
#include "bench/publisher/latency.h"

#include "native/src/engine/mengine.h"
#include "native/src/player/mmediaplatform.h"
#include "native/src/publisher/cpublisherfactory.h"
#include "native/src/publisher/testpattern.h"
#include "tests/support/rtmp_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int32_t kWidth = 480; // portrait camera pictures, as the screens hand them in
constexpr int32_t kHeight = 640;
constexpr int32_t kFps = 10;

// When each numbered picture was handed in, and how long until our player first showed it.
class Stamps {
public:
    explicit Stamps(size_t count) : sent_(count), shown_(count, -1) {}

    void Sent(uint32_t number)
    {
        std::lock_guard lock(mutex_);
        sent_[number] = SteadyClock::now();
        ++handedIn_;
    }

    void Shown(uint32_t number)
    {
        const SteadyClock::time_point now = SteadyClock::now();
        std::lock_guard lock(mutex_);
        // A number not handed in yet is a misread picture (the first ones of a stream).
        if (number < handedIn_ && shown_[number] < 0) {
            shown_[number] = std::chrono::duration<double, std::milli>(now - sent_[number]).count();
        }
    }

    // Latencies of the pictures from `first` on that were shown.
    std::vector<double> From(size_t first)
    {
        std::lock_guard lock(mutex_);
        std::vector<double> out;
        for (size_t i = first; i < shown_.size(); ++i) {
            if (shown_[i] >= 0) {
                out.push_back(shown_[i]);
            }
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<SteadyClock::time_point> sent_;
    std::vector<double> shown_;
    size_t handedIn_ = 0;
};

// Our player's pictures have their number read back; sound goes to a device that takes it in
// real time.
class LatencyPlatform : public IMediaPlatform {
public:
    IAudioDevice* CreateAudioDevice() override { return new CPacedAudioDevice; }
    void* RetainView(void* view) override { return view; }
    void ReleaseView(void*) override {}
    void PresentPicture(void*, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) override
    {
        // The stamp is black or white blocks: the green byte of each BGRA pixel serves as luma.
        green_.resize(static_cast<size_t>(width) * height);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                green_[static_cast<size_t>(y) * width + x] = pixels[y * pitch + x * 4 + 1];
            }
        }
        if (Stamps* stamps = stamps_.load()) {
            stamps->Shown(ReadTestPatternNumber(green_.data(), width, height, width));
        }
    }

    std::atomic<Stamps*> stamps_{nullptr};

private:
    std::vector<uint8_t> green_;
};

std::atomic<bool> g_streaming{false};

int32_t OnEvent(int32_t code, void*, int32_t, void*, void*)
{
    if (code == kMEngineEventStreaming) {
        g_streaming = true;
    }
    return 0;
}

// Hands `frames` pictures to `deliver` at the frame rate.
void Pace(Stamps& stamps, uint32_t frames, const std::function<void(const uint8_t*)>& deliver)
{
    std::vector<uint8_t> nv12(kWidth * kHeight * 3 / 2);
    SteadyClock::time_point next = SteadyClock::now();
    for (uint32_t number = 0; number < frames; ++number) {
        FillTestPattern(nv12.data(), kWidth, kHeight, number);
        stamps.Sent(number);
        deliver(nv12.data());
        next += std::chrono::microseconds(1000000 / kFps);
        std::this_thread::sleep_until(next);
    }
}

// Plays `url` with our player while `publish` runs; the latencies after the first two seconds.
std::vector<double> Measure(LatencyPlatform& platform, const std::string& url, uint32_t frames,
                            const std::function<void(Stamps&)>& publish)
{
    Stamps stamps(frames);
    platform.stamps_ = &stamps;
    MEngineHandle* player = MPlayerCreate(nullptr);
    int view = 0;
    MPlayerOpenParams params{};
    params.view = &view;
    params.right = 320;
    params.bottom = 240;
    std::snprintf(params.url, sizeof params.url, "%s", url.c_str());
    if (!player || MPlayerOpen(player, &params) != 0 || MPlayerStart(player) != 0) {
        std::fprintf(stderr, "publisher: our player cannot open %s\n", url.c_str());
        return {};
    }
    publish(stamps);
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the last pictures reach the player
    MPlayerStop(player);
    MPlayerDestroy(player);
    platform.stamps_ = nullptr;
    return stamps.From(2 * kFps);
}

void Ours(const std::string& url, uint32_t frames, Stamps& stamps)
{
    g_streaming = false;
    MEngineHandle* handle = MPublisherCreate(OnEvent, nullptr, nullptr);
    const MPublisherConfig config{288, 352, 320, 240, kFps, 200000, -1, -1, 44100, 2, 40000, url.c_str()};
    if (!handle || MPublisherConfigure(handle, &config) != 0 || MPublisherStartCapture(handle) != 0 ||
        MPublisherStart(handle) != 0 ||
        !luvotest::waitUntil([] { return g_streaming.load(); }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "publisher: our publisher cannot start\n");
        MPublisherDestroy(handle);
        return;
    }
    Pace(stamps, frames, [&](const uint8_t* nv12) {
        MCameraFrame frame{0, const_cast<uint8_t*>(nv12), 0, kWidth, kHeight};
        MPublisherSetCameraParam(handle, kMParamCameraPicture, &frame);
    });
    MPublisherStop(handle);
    MPublisherDestroy(handle);
}

// ffmpeg crops and scales the same pictures as our camera source does (the centred 4:3 part)
// and publishes them, with a tone as ours does or pictures only.
void Reference(const std::string& url, uint32_t frames, Stamps& stamps, bool withTone)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[0], 0);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        // Both inputs are stamped with the wall clock as they arrive, as a live capture is, so the
        // player's sound and pictures line up as they do with our publisher.
        std::vector<std::string> args{"ffmpeg",
                                      "-v",
                                      "error",
                                      "-use_wallclock_as_timestamps",
                                      "1",
                                      "-f",
                                      "rawvideo",
                                      "-pix_fmt",
                                      "nv12",
                                      "-video_size",
                                      size,
                                      "-framerate",
                                      std::to_string(kFps),
                                      "-i",
                                      "pipe:0"};
        if (withTone) {
            args.insert(args.end(), {"-re", "-use_wallclock_as_timestamps", "1", "-f", "lavfi", "-i",
                                     "sine=frequency=1000:sample_rate=44100", "-c:a", "aac", "-b:a", "40k", "-ac", "2",
                                     "-shortest"});
        } else {
            args.push_back("-an");
        }
        args.insert(args.end(),
                    {"-vf", "crop=480:360:0:140,scale=320:240", "-c:v", "libx264", "-preset", "ultrafast", "-tune",
                     "zerolatency", "-b:v", "200k", "-g", "8", "-flush_packets", "1", "-f", "flv", url});
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[0]);
    signal(SIGPIPE, SIG_IGN);
    const size_t bytes = kWidth * kHeight * 3 / 2;
    Pace(stamps, frames, [&](const uint8_t* nv12) {
        for (size_t done = 0; done < bytes;) {
            const ssize_t n = write(pipeFds[1], nv12 + done, bytes - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    });
    close(pipeFds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
}

struct Summary {
    size_t count = 0;
    double median = 0;
    double p90 = 0;
};

Summary Summarise(std::vector<double> values)
{
    Summary s;
    s.count = values.size();
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    s.median = values[values.size() / 2];
    s.p90 = values[std::min(values.size() - 1, values.size() * 9 / 10)];
    return s;
}

} // namespace

int RunLatency(double seconds)
{
    luvotest::ScopedRtmpServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "publisher: nginx did not start: %s\n", server.errorLog().c_str());
        return 1;
    }
    LatencyPlatform platform;
    CMediaFactory factory(&platform);
    IEngineFactory* previous = MEngineSetFactory(&factory);
    const auto frames = static_cast<uint32_t>(seconds * kFps);
    const std::string oursUrl = server.url("live", "ours");
    const std::string refUrl = server.url("live", "ffmpeg");
    const std::string bareUrl = server.url("live", "ffmpeg-pictures");
    const Summary ours =
        Summarise(Measure(platform, oursUrl, frames, [&](Stamps& stamps) { Ours(oursUrl, frames, stamps); }));
    const Summary ref =
        Summarise(Measure(platform, refUrl, frames, [&](Stamps& stamps) { Reference(refUrl, frames, stamps, true); }));
    const Summary bare = Summarise(
        Measure(platform, bareUrl, frames, [&](Stamps& stamps) { Reference(bareUrl, frames, stamps, false); }));
    MEngineSetFactory(previous);

    std::printf("\nglass-to-glass latency, %.0f s of the generated camera at 10 fps through a loopback nginx into our "
                "player (the first 2 s left out)\n",
                seconds);
    std::printf("| figure | ours (pictures + tone) | ffmpeg (pictures + tone) | ratio | ffmpeg (pictures only) | "
                "ratio |\n|---|---:|---:|---:|---:|---:|\n");
    std::printf("| pictures measured of %u | %zu | %zu | | %zu | |\n", frames - 2 * kFps, ours.count, ref.count,
                bare.count);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("| median ms | %.0f | %.0f | %.2f | %.0f | %.2f |\n", ours.median, ref.median,
                ratio(ours.median, ref.median), bare.median, ratio(ours.median, bare.median));
    std::printf("| p90 ms | %.0f | %.0f | %.2f | %.0f | %.2f |\n", ours.p90, ref.p90, ratio(ours.p90, ref.p90),
                bare.p90, ratio(ours.p90, bare.p90));
    return ours.count > 0 && ref.count > 0 ? 0 : 1;
}
