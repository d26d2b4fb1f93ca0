// Player benchmark: one live test stream (25 fps, a key frame every second, AAC tone) published
// by ffmpeg to a loopback nginx. Our player (through the handles) and libavformat / libavcodec
// with ffmpeg's lowest-delay options (-fflags nobuffer -flags low_delay -probesize 32
// -analyzeduration 0) join it at the same moment and read it side by side:
//   - time from open to the first picture, and within it the wait for the first key frame;
//   - A/V offset: our shown picture's time against the sound handed to the device; for the
//     reference, each decoded picture's time against the newest decoded sound;
//   - CPU seconds per minute of playback (the reference's one thread; ours: the rest of the
//     process) and how often each side's threads wake up.
// Both do the same work per picture and per sound frame: ours decodes, converts the picture to
// 32-bit BGRA at the view's size and hands the sound, 16-bit interleaved, to a device that takes
// it in real time; the reference decodes, converts each picture to 32-bit BGRA with swscale
// (bilinear, one thread) and resamples each sound frame to 16-bit interleaved with swresample.
#include "native/codecs/platform/cmmediaclock.h"
#include "native/src/engine/mengine.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/player/cplayer.h"
#include "native/src/player/mmediaplatform.h"
#include "tests/support/rtmp_server.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Offsets {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double mean() const
    {
        double s = 0;
        for (double v : values) {
            s += v;
        }
        return values.empty() ? 0 : s / static_cast<double>(values.size());
    }
    double maxAbs() const
    {
        double m = 0;
        for (double v : values) {
            m = std::max(m, std::fabs(v));
        }
        return m;
    }
    double deviation() const
    {
        const double mu = mean();
        double s = 0;
        for (double v : values) {
            s += (v - mu) * (v - mu);
        }
        return values.empty() ? 0 : std::sqrt(s / static_cast<double>(values.size()));
    }
};

struct Figures {
    double firstPictureMs = -1;
    double keyFrameWaitMs = -1;
    Offsets offsets;
    double cpuSeconds = 0;
    long wakeUps = 0; // voluntary context switches: each is a thread going to sleep and waking
    long pictures = 0;
};

long VoluntarySwitches(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_nvcsw;
}

// Pictures are counted, not shown; sound goes to a device that takes it in real time.
class BenchPlatform : public IMediaPlatform {
public:
    IAudioDevice* CreateAudioDevice() override { return new CPacedAudioDevice; }
    void* RetainView(void* view) override { return view; }
    void ReleaseView(void*) override {}
    void PresentPicture(void*, const uint8_t*, int32_t, int32_t, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (figures.pictures++ == 0) {
            figures.firstPictureMs = Ms(Clock::now() - opened);
        }
        if (source) {
            figures.offsets.add(static_cast<double>(source->LastVideoTime()) -
                                static_cast<double>(source->LastAudioTime()));
        }
    }

    std::mutex mutex;
    Clock::time_point opened;
    CNetSource* source = nullptr;
    Figures figures;
};

// The same work as ours after decoding: 32-bit pictures, 16-bit interleaved sound.
class ReferenceOutput {
public:
    ReferenceOutput() = default;
    ReferenceOutput(const ReferenceOutput&) = delete;
    ReferenceOutput& operator=(const ReferenceOutput&) = delete;
    ~ReferenceOutput()
    {
        sws_freeContext(scaler_);
        swr_free(&resampler_);
    }
    void sound(AVFrame* frame)
    {
        if (!resampler_) {
            swr_alloc_set_opts2(&resampler_, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate,
                                &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            swr_init(resampler_);
        }
        pcm_.resize(static_cast<size_t>(frame->nb_samples + 64) * frame->ch_layout.nb_channels * 2);
        uint8_t* out[1] = {pcm_.data()};
        swr_convert(resampler_, out, frame->nb_samples + 64, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    }
    void picture(const AVFrame* frame)
    {
        scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        bgra_.resize(static_cast<size_t>(frame->width) * frame->height * 4);
        uint8_t* planes[4] = {bgra_.data(), nullptr, nullptr, nullptr};
        const int pitches[4] = {frame->width * 4, 0, 0, 0};
        sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, pitches);
    }

private:
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> bgra_;
    SwrContext* resampler_ = nullptr;
    std::vector<uint8_t> pcm_;
};

// With so small a probe the FLV reader makes its streams as their first packets arrive: decoders
// are opened then, one thread and low delay each.
class ReferenceDecoders {
public:
    explicit ReferenceDecoders(AVFormatContext* format) : format_(format) {}
    ReferenceDecoders(const ReferenceDecoders&) = delete;
    ReferenceDecoders& operator=(const ReferenceDecoders&) = delete;
    ~ReferenceDecoders()
    {
        for (AVCodecContext*& decoder : decoders_) {
            avcodec_free_context(&decoder);
        }
    }
    AVCodecContext* of(int index)
    {
        if (index < 0 || index >= 16 || static_cast<unsigned>(index) >= format_->nb_streams) {
            return nullptr;
        }
        if (!decoders_[index]) {
            const AVCodec* codec = avcodec_find_decoder(format_->streams[index]->codecpar->codec_id);
            if (!codec) {
                return nullptr;
            }
            decoders_[index] = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(decoders_[index], format_->streams[index]->codecpar);
            decoders_[index]->flags |= AV_CODEC_FLAG_LOW_DELAY;
            decoders_[index]->thread_count = 1;
            avcodec_open2(decoders_[index], codec, nullptr);
        }
        return decoders_[index];
    }

private:
    AVFormatContext* format_;
    AVCodecContext* decoders_[16] = {};
};

AVFormatContext* OpenReference(const std::string& url)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "probesize", "32", 0);
    av_dict_set(&options, "analyzeduration", "0", 0);
    AVFormatContext* format = nullptr;
    const int openResult = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (openResult < 0) {
        std::fprintf(stderr, "reference: cannot open %s (%d)\n", url.c_str(), openResult);
        return nullptr;
    }
    avformat_find_stream_info(format, nullptr);
    return format;
}

// libavformat / libavcodec reading the stream as ffmpeg does with its lowest-delay options.
Figures Reference(const std::string& url, double seconds, std::atomic<bool>& stop)
{
    Figures figures;
    const double cpuStart = ThreadCpuSeconds();
    const long switchesStart = VoluntarySwitches(RUSAGE_THREAD);
    const Clock::time_point opened = Clock::now();
    AVFormatContext* format = OpenReference(url);
    if (!format) {
        return figures;
    }
    {
        ReferenceDecoders decoders(format);
        ReferenceOutput output;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        double lastAudioMs = -1;
        const Clock::time_point end = opened + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        while (!stop.load() && Clock::now() < end && av_read_frame(format, packet) >= 0) {
            const int index = packet->stream_index;
            if (AVCodecContext* decoder = decoders.of(index)) {
                const AVRational base = format->streams[index]->time_base;
                if (decoder->codec_type == AVMEDIA_TYPE_VIDEO && (packet->flags & AV_PKT_FLAG_KEY) &&
                    figures.keyFrameWaitMs < 0) {
                    figures.keyFrameWaitMs = Ms(Clock::now() - opened);
                }
                avcodec_send_packet(decoder, packet);
                while (avcodec_receive_frame(decoder, frame) == 0) {
                    const double ms = frame->best_effort_timestamp * av_q2d(base) * 1000.0;
                    if (decoder->codec_type == AVMEDIA_TYPE_AUDIO) {
                        lastAudioMs = ms;
                        output.sound(frame);
                    } else {
                        output.picture(frame);
                        if (figures.pictures++ == 0) {
                            figures.firstPictureMs = Ms(Clock::now() - opened);
                        }
                        if (lastAudioMs >= 0) {
                            figures.offsets.add(ms - lastAudioMs);
                        }
                    }
                    av_frame_unref(frame);
                }
            }
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    figures.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    figures.wakeUps = VoluntarySwitches(RUSAGE_THREAD) - switchesStart;
    return figures;
}

// Our player on the stream for `seconds`: what the platform saw of it; `started`: the start's result.
Figures PlayOurs(BenchPlatform& platform, const std::string& url, double seconds, int32_t* started)
{
    platform.opened = Clock::now();
    const uint32_t openTick = CMTimeGetTick();
    MEngineHandle* handle = MPlayerCreate(nullptr);
    MPlayerOpenParams params{};
    static int view;
    params.view = &view;
    params.right = 640;
    params.bottom = 360;
    std::snprintf(params.url, sizeof params.url, "%s", url.c_str());
    MPlayerOpen(handle, &params);
    CNetSource* source = static_cast<CPlayer*>(handle->player)->Source();
    {
        std::lock_guard<std::mutex> lock(platform.mutex);
        platform.source = source;
    }
    *started = MPlayerStart(handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
    Figures ours;
    {
        std::lock_guard<std::mutex> lock(platform.mutex);
        ours = platform.figures;
        platform.source = nullptr;
        if (source->FirstKeyFrameTick() >= 0) {
            ours.keyFrameWaitMs = static_cast<double>(static_cast<uint32_t>(source->FirstKeyFrameTick() - openTick));
        }
    }
    MPlayerStop(handle);
    MPlayerDestroy(handle);
    return ours;
}

void PrintTable(double seconds, int32_t started, const Figures& ours, const Figures& reference)
{
    std::printf("player benchmark: %.0f s of a live 640x360 25 fps stream (key frame every 1 s), AAC-LC tone, "
                "loopback nginx; start %d\n\n",
                seconds, started);
    std::printf("ours: decode, BGRA 640x360, 16-bit sound to a paced device; ffmpeg: libavformat + libavcodec "
                "decode, swscale to BGRA 640x360, swresample to 16-bit\n");
    std::printf("| figure | ours | ffmpeg (lowest delay) | ratio |\n|---|---:|---:|---:|\n");
    auto row = [](const char* name, double a, double b) {
        std::printf("| %s | %.1f | %.1f | %.2f |\n", name, a, b, b != 0 ? a / b : 0.0);
    };
    row("open to first picture (ms)", ours.firstPictureMs, reference.firstPictureMs);
    row("  of which waiting for the key frame (ms)", ours.keyFrameWaitMs, reference.keyFrameWaitMs);
    row("  first picture after the key frame (ms)", ours.firstPictureMs - ours.keyFrameWaitMs,
        reference.firstPictureMs - reference.keyFrameWaitMs);
    row("A/V offset, mean (ms)", ours.offsets.mean(), reference.offsets.mean());
    row("A/V offset, standard deviation (ms)", ours.offsets.deviation(), reference.offsets.deviation());
    row("A/V offset, largest (ms)", ours.offsets.maxAbs(), reference.offsets.maxAbs());
    row("pictures", static_cast<double>(ours.pictures), static_cast<double>(reference.pictures));
    row("CPU seconds per minute", ours.cpuSeconds * 60 / seconds, reference.cpuSeconds * 60 / seconds);
    row("thread wake-ups per second", static_cast<double>(ours.wakeUps) / seconds,
        static_cast<double>(reference.wakeUps) / seconds);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        }
    }
    luvotest::ScopedRtmpServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "nginx did not start:\n%s\n", server.errorLog().c_str());
        return 1;
    }
    const std::string url = server.url("live", "bench");
    luvotest::StreamPublisher publisher;
    publisher.start(luvotest::StreamPublisher::testPattern(seconds + 20, 1000, 640, 360, 25), url);
    std::this_thread::sleep_for(2500ms); // both readers join a running stream, between key frames
    if (!publisher.running()) {
        std::fprintf(stderr, "ffmpeg could not publish\n");
        return 1;
    }

    BenchPlatform platform;
    CPlayerFactory factory(&platform);
    MEngineSetFactory(&factory);
    std::atomic<bool> stop{false};
    Figures reference;
    double referenceCpu = 0;
    const double cpuStart = ProcessCpuSeconds();
    const long switchesStart = VoluntarySwitches(RUSAGE_SELF);
    std::thread referenceThread([&] {
        reference = Reference(url, seconds, stop);
        referenceCpu = reference.cpuSeconds;
    });

    int32_t started = 0;
    Figures ours = PlayOurs(platform, url, seconds, &started);
    stop = true;
    referenceThread.join();
    ours.cpuSeconds = ProcessCpuSeconds() - cpuStart - referenceCpu;
    // The main thread sleeps once and joins once; the rest are the player's threads.
    ours.wakeUps = VoluntarySwitches(RUSAGE_SELF) - switchesStart - reference.wakeUps;
    publisher.stop();

    PrintTable(seconds, started, ours, reference);
    return 0;
}
