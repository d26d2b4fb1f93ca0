// Encoder CPU of the publisher beside ffmpeg on the same input, then glass-to-glass latency
// through a loopback nginx into our player. Prints two tables.
//
// Encoding: ours crops and scales each camera picture and codes it with our H.264 encoder (one
// thread), and codes the tone with the AAC encoder. ffmpeg reads the already cropped and scaled
// pictures from a file and codes them with libx264 (ultrafast, zerolatency, one thread: -threads 1
// is an output option, after -i), and the tone with its AAC coder. ffmpeg's process start-up
// (loading, codec set-up) is not coding: the same command on one frame (or a few milliseconds of
// sound) is timed three times and its fastest run taken off.
#include "bench/publisher/latency.h"
#include "native/src/codecwrap/caacencoder.h"
#include "native/src/codecwrap/ch264encoder.h"
#include "native/src/publisher/cmv2dscamera.h"
#include "native/src/publisher/ctonemicrophone.h"
#include "native/src/publisher/testpattern.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The input, made before any timing: portrait camera pictures and the tone.
struct Input {
    double seconds = 0;
    int frames = 0;
    int64_t samples = 0;
    std::vector<std::vector<uint8_t>> camera; // NV12 480 x 640
    std::vector<int16_t> tone;                // 44.1 kHz stereo
};

Input MakeInput(double seconds)
{
    Input in;
    in.seconds = seconds;
    in.frames = static_cast<int>(seconds * 10);
    in.samples = static_cast<int64_t>(seconds * 44100);
    std::vector<uint8_t> nv12(480 * 640 * 3 / 2);
    in.camera.resize(static_cast<size_t>(in.frames));
    for (int i = 0; i < in.frames; ++i) {
        FillTestPattern(nv12.data(), 480, 640, static_cast<uint32_t>(i));
        in.camera[static_cast<size_t>(i)] = nv12;
    }
    in.tone.resize(static_cast<size_t>(in.samples * 2));
    CToneMicrophone::Fill(in.tone.data(), 0, static_cast<int32_t>(in.samples), 44100, 2);
    return in;
}

void CropScale(const Input& in, int i, std::vector<uint8_t>* i420)
{
    CropScaleNv12ToI420(in.camera[static_cast<size_t>(i)].data(), 480, 640, CropForOutput(480, 640, 320, 240),
                        i420->data(), 320, 240);
}

struct Ours {
    double videoCpu = 0;
    double audioCpu = 0;
    int64_t videoBytes = 0;
    int64_t audioBytes = 0;
};

Ours EncodeOurs(const Input& in)
{
    Ours ours;
    const double before = CpuSeconds(RUSAGE_SELF);
    CH264Encoder h264;
    MVideoFormat video{kMCodecH264, 0, 320, 240, 10, 200000, 0};
    h264.SetConfig(kMCodecCfgVideoFormat, &video);
    std::vector<uint8_t> i420(320 * 240 * 3 / 2);
    std::vector<uint8_t> out(800000);
    for (int i = 0; i < in.frames; ++i) {
        CropScale(in, i, &i420);
        int32_t written = 0;
        int32_t key = 0;
        h264.Process(i420.data(), static_cast<int32_t>(i420.size()), out.data(), static_cast<int32_t>(out.size()),
                     &written, &key);
        ours.videoBytes += written;
    }
    ours.videoCpu = CpuSeconds(RUSAGE_SELF) - before;
    CAACEncoder aac;
    const MAudioFormat audio{kMCodecAAC, 0, 2, 16, 0, 44100, 40000, 0};
    aac.SetConfig(kMCodecCfgAudioFormat, &audio);
    const auto* pcm = reinterpret_cast<const uint8_t*>(in.tone.data());
    for (int64_t at = 0; at + 1024 <= in.samples; at += 1024) {
        int32_t written = 0;
        aac.Process(pcm + at * 4, 4096, out.data(), static_cast<int32_t>(out.size()), &written, nullptr);
        ours.audioBytes += written;
    }
    ours.audioCpu = CpuSeconds(RUSAGE_SELF) - before - ours.videoCpu;
    return ours;
}

// CPU seconds of one ffmpeg run.
double RunFfmpeg(std::vector<std::string> args)
{
    const double start = CpuSeconds(RUSAGE_CHILDREN);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return CpuSeconds(RUSAGE_CHILDREN) - start;
}

struct Reference {
    double videoCpu = 0;
    double audioCpu = 0;
    double videoStartup = 0;
    double audioStartup = 0;
};

// The reference codes the same pictures (already cropped and scaled; that step is not counted on
// its side) and the same sound.
bool EncodeReference(const Input& in, Reference* ref)
{
    char folder[] = "/tmp/publisher-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        return false;
    }
    const std::string dir = folder;
    std::vector<uint8_t> pictures; // the cropped, scaled I420 pictures
    std::vector<uint8_t> i420(320 * 240 * 3 / 2);
    for (int i = 0; i < in.frames; ++i) {
        CropScale(in, i, &i420);
        pictures.insert(pictures.end(), i420.begin(), i420.end());
    }
    const auto* pcm = reinterpret_cast<const uint8_t*>(in.tone.data());
    if (!WriteFile(dir + "/pictures.yuv", pictures) ||
        !WriteFile(dir + "/tone.pcm", std::vector<uint8_t>(pcm, pcm + in.tone.size() * 2))) {
        return false;
    }
    const auto videoArgs = [&](std::vector<std::string> limit) {
        std::vector<std::string> args{"ffmpeg", "-v",      "error", "-f", "rawvideo", "-pix_fmt",           "yuv420p",
                                      "-s",     "320x240", "-r",    "10", "-i",       dir + "/pictures.yuv"};
        args.insert(args.end(), limit.begin(), limit.end());
        args.insert(args.end(), {"-threads", "1", "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
                                 "-b:v", "200k", "-g", "8", "-y", dir + "/ref.h264"});
        return args;
    };
    const auto audioArgs = [&](std::vector<std::string> limit) {
        std::vector<std::string> args{"ffmpeg", "-v",  "error", "-f", "s16le",          "-ar",
                                      "44100",  "-ac", "2",     "-i", dir + "/tone.pcm"};
        args.insert(args.end(), limit.begin(), limit.end());
        args.insert(args.end(), {"-threads", "1", "-c:a", "aac", "-b:a", "40k", "-y", dir + "/ref.m4a"});
        return args;
    };
    const auto fastest = [](const std::vector<std::string>& args) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            best = std::min(best, RunFfmpeg(args));
        }
        return best;
    };
    ref->videoStartup = fastest(videoArgs({"-frames:v", "1"}));
    ref->audioStartup = fastest(audioArgs({"-t", "0.03"}));
    ref->videoCpu = std::max(0.0, RunFfmpeg(videoArgs({})) - ref->videoStartup);
    ref->audioCpu = std::max(0.0, RunFfmpeg(audioArgs({})) - ref->audioStartup);
    std::system(("rm -rf " + dir).c_str());
    return true;
}

void PrintTable(double seconds, const Ours& ours, const Reference& ref)
{
    const double perMinute = 60.0 / seconds;
    std::printf("publisher encode, %.0f s of input, 320 x 240 10 fps 200 kbit/s, AAC 44.1 kHz stereo 40 kbit/s\n",
                seconds);
    std::printf("ours: crop + scale + our H.264 encoder, one thread; ffmpeg: libx264 ultrafast zerolatency, one "
                "thread, on pictures cropped and scaled beforehand; ffmpeg's start-up taken off (%.3f s video, %.3f s "
                "audio)\n",
                ref.videoStartup, ref.audioStartup);
    std::printf("| figure | ours | ffmpeg | ratio |\n|---|---:|---:|---:|\n");
    std::printf("| video CPU s per minute (ours with crop + scale) | %.2f | %.2f | %.2f |\n", ours.videoCpu * perMinute,
                ref.videoCpu * perMinute, ours.videoCpu / ref.videoCpu);
    std::printf("| audio CPU s per minute | %.2f | %.2f | %.2f |\n", ours.audioCpu * perMinute,
                ref.audioCpu * perMinute, ours.audioCpu / ref.audioCpu);
    std::printf("| video kbit/s (ours) | %.0f | | |\n", ours.videoBytes * 8 / seconds / 1000);
    std::printf("| audio kbit/s (ours) | %.0f | | |\n", ours.audioBytes * 8 / seconds / 1000);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60;
    double latencySeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--latency-seconds") == 0) {
            latencySeconds = std::atof(argv[i + 1]);
        }
    }
    const Input in = MakeInput(seconds);
    const Ours ours = EncodeOurs(in);
    Reference ref;
    if (!EncodeReference(in, &ref)) {
        return 1;
    }
    PrintTable(seconds, ours, ref);
    return latencySeconds > 2 ? RunLatency(latencySeconds) : 0;
}
