/*
 * Gives the player tests a settable clock, a platform that records sound and pictures, an event
 * log, and reference decodes to compare the recordings with. PCM passes through
 * CaptureSink::Consume into a Capture that TestPlatform also holds, while presented pictures are
 * copied into the platform itself. Events arrive through a static callback and land in the log
 * that EventLog::current points at, so a test sets that pointer before it starts a player. The
 * reference functions decode a file with FFmpeg into the same forms, which psnr, bestPsnr and
 * measureTone reduce to numbers.
 */
#include "tests/player/player_test_support.h"

#include "tests/support/rtmp_server.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace playertest {

// ---- Virtual time ---------------------------------------------------------------------------

VirtualTime::VirtualTime()
{
    // Registers a raw pointer to this object, which must stay in place until the destructor
    // withdraws it.
    MTimeSetSource(&VirtualTime::read, this);
}

VirtualTime::~VirtualTime()
{
    MTimeSetSource(nullptr, nullptr);
}

void VirtualTime::read(void* user, MTimeOfDay* now)
{
    // One load feeds both fields, so they describe the same instant: 2345678 us becomes 2 s and
    // 345678 us.
    const int64_t us = static_cast<VirtualTime*>(user)->now_.load();
    now->seconds = us / 1000000;
    now->microseconds = us % 1000000;
}

// ---- Capture sink ---------------------------------------------------------------------------

bool CaptureSink::Open(int32_t sampleRate, int32_t channels, int32_t bitsPerSample)
{
    // Rate and channels are recorded even when the open is then refused. Only 16 bits pass,
    // because samples() and writeWav() treat the bytes as 16-bit PCM.
    capture_->rate_ = sampleRate;
    capture_->channels_ = channels;
    return bitsPerSample == 16 && CPacedAudioDevice::Open(sampleRate, channels, bitsPerSample);
}

void CaptureSink::Consume(const uint8_t* pcm, int32_t bytes)
{
    std::lock_guard<std::mutex> lock(capture_->mutex_);
    capture_->bytes_.insert(capture_->bytes_.end(), pcm, pcm + bytes);
}

std::vector<int16_t> Capture::samples()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Rounds down, so 7 captured bytes give 3 samples and the odd byte is left out.
    std::vector<int16_t> out(bytes_.size() / 2);
    std::memcpy(out.data(), bytes_.data(), out.size() * 2);
    return out;
}

size_t Capture::byteCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_.size();
}

// Writes a 44-byte header and then the PCM. The integers go out in the host's byte order, which
// matches WAV only on a little-endian machine. False means that the path could not be opened or a
// write failed.
bool Capture::writeWav(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = static_cast<uint32_t>(bytes_.size());
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels_.load()));
    u32(static_cast<uint32_t>(rate_.load()));
    u32(static_cast<uint32_t>(rate_.load() * channels_.load() * 2));
    u16(static_cast<uint16_t>(channels_.load() * 2));
    u16(16);
    out.write("data", 4);
    u32(data);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    return static_cast<bool>(out);
}

// ---- Test platform --------------------------------------------------------------------------

IAudioDevice* TestPlatform::CreateAudioDevice()
{
    auto capture = std::make_shared<Capture>();
    std::lock_guard<std::mutex> lock(mutex_);
    // The platform's own reference keeps the captured sound readable after the device is deleted.
    captures_.push_back(capture);
    return new CaptureSink(capture);
}

Capture* TestPlatform::lastSink()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return captures_.empty() ? nullptr : captures_.back().get();
}

void* TestPlatform::RetainView(void* view)
{
    ++retained_;
    return view;
}

void TestPlatform::ReleaseView(void*)
{
    --retained_;
}

// The caller's rows may be wider than the picture, so each is copied alone: at width 33, 132 bytes
// are taken and the source then moves on by pitch. The stored picture has no padding.
void TestPlatform::PresentPicture(void*, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bgra.resize(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(picture.bgra.data() + static_cast<size_t>(y) * width * 4, pixels + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(width) * 4);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++presented_;
    // The list stops at 400 pictures to bound memory while presented_ keeps counting, so
    // pictureCount() can exceed pictures().size().
    if (pictures_.size() < 400) {
        pictures_.push_back(picture);
    }
    last_ = std::move(picture);
}

std::vector<Picture> TestPlatform::pictures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
}

Picture TestPlatform::lastPicture()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

size_t TestPlatform::pictureCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return presented_;
}

// ---- Events ---------------------------------------------------------------------------------

EventLog* EventLog::current = nullptr;

// Without a current log the event is dropped. The object argument is kept as a number and is not
// dereferenced.
int32_t EventLog::callback(int32_t code, void* object, int32_t, void*, void*)
{
    if (EventLog* log = current) {
        std::lock_guard<std::mutex> lock(log->mutex_);
        log->events_.push_back({code, reinterpret_cast<intptr_t>(object)});
    }
    return 0;
}

std::vector<EventLog::Event> EventLog::events()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

int EventLog::count(int32_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Event& e : events_) {
        n += e.code == code ? 1 : 0;
    }
    return n;
}

// Counts from the start of the log, so an event already recorded satisfies it at once; to wait for
// a new one, pass the earlier count plus one. The lock is taken afresh in each count(), which lets
// the callback record between polls.
bool EventLog::waitFor(int32_t code, int times, int milliseconds)
{
    return luvotest::waitUntil([&] { return count(code) >= times; }, std::chrono::milliseconds(milliseconds));
}

// ---- Reference decodes ----------------------------------------------------------------------

namespace {

struct Demuxer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Left at or set to -1 when the file, stream or decoder cannot be used; decodeAll then yields
    // nothing and the reference comes back empty.
    int stream = -1;

    Demuxer(const std::string& path, AVMediaType type)
    {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            return;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, type, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) {
            stream = -1;
            return;
        }
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        codec->thread_count = 1;
        if (avcodec_open2(codec, decoder, nullptr) < 0) {
            stream = -1;
        }
    }
    // Both calls accept a null pointer, so this also works after a constructor that returned
    // early.
    ~Demuxer()
    {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Calls `take` for every decoded frame, flushing at the end.
    template <typename Take>
    void decodeAll(Take take)
    {
        if (stream < 0) {
            return;
        }
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            // A packet may give no frame or several, so the decoder is emptied after each one.
            // take must copy what it needs, since the frame is released right after.
            while (avcodec_receive_frame(codec, frame) == 0) {
                take(frame);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) {
                avcodec_send_packet(codec, packet);
                drain();
            }
            av_packet_unref(packet);
        }
        // A null packet starts draining; without it, frames the decoder still holds back would be
        // lost.
        avcodec_send_packet(codec, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

} // namespace

std::vector<Picture> referencePictures(const std::string& path)
{
    std::vector<Picture> out;
    Demuxer demuxer(path, AVMEDIA_TYPE_VIDEO);
    SwsContext* scaler = nullptr;
    demuxer.decodeAll([&](AVFrame* frame) {
        // Reuses the scaler while size and format stay the same and replaces it when they change,
        // so the result must be stored back. Source and target sizes are equal: only the pixel
        // format is converted.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT | SWS_ACCURATE_RND,
                                      nullptr, nullptr, nullptr);
        Picture picture;
        picture.width = frame->width;
        picture.height = frame->height;
        picture.bgra.resize(static_cast<size_t>(frame->width) * frame->height * 4);
        uint8_t* planes[4] = {picture.bgra.data(), nullptr, nullptr, nullptr};
        int pitches[4] = {frame->width * 4, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
        out.push_back(std::move(picture));
    });
    sws_freeContext(scaler);
    return out;
}

// Interleaves planar sound. rate and channels are written per decoded frame, so they keep the
// caller's values if nothing decodes.
std::vector<int16_t> referenceSound(const std::string& path, int32_t* rate, int32_t* channels)
{
    std::vector<int16_t> out;
    Demuxer demuxer(path, AVMEDIA_TYPE_AUDIO);
    demuxer.decodeAll([&](AVFrame* frame) {
        *rate = frame->sample_rate;
        *channels = frame->ch_layout.nb_channels;
        for (int i = 0; i < frame->nb_samples; ++i) {
            for (int c = 0; c < *channels; ++c) {
                float v = 0;
                if (frame->format == AV_SAMPLE_FMT_FLTP) {
                    v = reinterpret_cast<const float*>(frame->data[c])[i];
                } else if (frame->format == AV_SAMPLE_FMT_S16P) {
                    v = reinterpret_cast<const int16_t*>(frame->data[c])[i] / 32768.0f;
                }
                // The upper clamp makes full scale 32767, as 1.0 times 32768 would not fit in 16
                // bits; -1.0 gives -32768 and 0.5 gives 16384.
                out.push_back(
                    static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(v, 32767.0 / 32768)) * 32768)));
            }
        }
    });
    return out;
}

// Peak signal-to-noise ratio in dB over blue, green and red: an error of 1 in every byte gives
// about 48.1. Pictures of different size score 0, and identical ones 99, where the formula would
// divide by zero.
double psnr(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.bgra.empty()) {
        return 0;
    }
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.bgra.size(); ++i) {
        if (i % 4 == 3) {
            continue; // the unused fourth byte
        }
        const double d = static_cast<double>(a.bgra[i]) - b.bgra[i];
        sum += d * d;
        ++n;
    }
    const double mse = sum / static_cast<double>(n);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The first of equal scores wins. If nothing scores above 0, *index keeps the caller's value;
// index itself may be null.
double bestPsnr(const Picture& picture, const std::vector<Picture>& references, size_t* index)
{
    double best = 0;
    for (size_t i = 0; i < references.size(); ++i) {
        const double p = psnr(picture, references[i]);
        if (p > best) {
            best = p;
            if (index) {
                *index = i;
            }
        }
    }
    return best;
}

ToneMeasure measureTone(const std::vector<int16_t>& pcm, int32_t channels, int32_t rate, double lowHz, double highHz,
                        double seconds)
{
    ToneMeasure measure;
    size_t start = 0;
    while (start < pcm.size() && std::abs(pcm[start]) < 64) {
        ++start;
    }
    // Steps back to the first channel of the frame: with two channels, sample 1001 becomes 1000.
    // The window below then reads the first channel only.
    start -= start % static_cast<size_t>(channels);
    // Skip the first 100 ms of sound: the codec's start-up.
    start += static_cast<size_t>(rate / 10) * channels;
    const size_t frames = static_cast<size_t>(seconds * rate);
    // Also catches sound with no sample as loud as 64, where start has run past the end.
    if (start + frames * channels > pcm.size()) {
        return measure;
    }
    std::vector<double> x(frames);
    for (size_t i = 0; i < frames; ++i) {
        x[i] = pcm[start + i * channels] / 32768.0;
    }
    // The level of the sound itself: 10 ms blocks of silence (a device that ran dry on a busy
    // machine) do not count.
    const size_t block = static_cast<size_t>(rate / 100);
    double energy = 0;
    size_t counted = 0;
    for (size_t b = 0; b + block <= frames; b += block) {
        double sum = 0;
        for (size_t i = b; i < b + block; ++i) {
            sum += x[i] * x[i];
        }
        // A mean square of 1e-6 is -60 dB against full scale, or about 33 in 16-bit units.
        if (sum / static_cast<double>(block) > 1e-6) {
            energy += sum;
            counted += block;
        }
    }
    // With no block counted the divisor is 1 and the added 1e-20 keeps the logarithm finite,
    // giving -200 dB.
    measure.levelDb = 10.0 * std::log10(energy / static_cast<double>(counted ? counted : 1) + 1e-20);
    double bestPower = -1;
    // Tries steps of 1 Hz, so the frequency found is no finer than that. The filter state restarts
    // for each step, and the full window is used, quiet blocks included.
    for (double f = lowHz; f <= highHz; f += 1.0) {
        // Goertzel over the window.
        const double w = 2.0 * M_PI * f / rate;
        const double c = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (double v : x) {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Squared magnitude at f from the last two states; the phase is not needed to compare
        // strengths.
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            measure.frequency = f;
        }
    }
    // Says that there was enough sound to measure, not that one tone stood out.
    measure.found = true;
    return measure;
}

int32_t openAndStart(MEngineHandle* handle, const std::string& url, void* view)
{
    MPlayerOpenParams params{};
    params.view = view;
    params.right = 320;
    params.bottom = 240;
    std::snprintf(params.url, sizeof params.url, "%s", url.c_str());
    const int32_t opened = MPlayerOpen(handle, &params);
    // A failed open returns its own code and the player is not started.
    return opened != 0 ? opened : MPlayerStart(handle);
}

std::string fixture(const std::string& name)
{
    const char* dir = std::getenv("LUVO_FIXTURES_DIR");
    // Unset and empty both fall back to the default folder; a null must not reach std::string.
    return std::string(dir && *dir ? dir : "/work/shared/fixtures") + "/media/" + name;
}

std::string outputDir()
{
    // Beside the test executable's working folder in the build tree.
    const std::string dir = (std::filesystem::current_path() / "test-output").string();
    std::error_code ignored;
    // An existing folder is no error. Other failures are dropped here and show when a file is
    // written into it.
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

} // namespace playertest
