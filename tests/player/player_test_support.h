// Helpers for the player tests: a virtual time of day for the platform ticks, a capture sink
// that keeps (and can write as WAV) what the player plays, a test surface that keeps every
// picture presented, a recorder of engine events, reference decodes through libavformat /
// libavcodec / libswscale, and signal measurements.
#pragma once

#include "native/codecs/platform/mplatform.h"
#include "native/src/engine/mengine.h"
#include "native/src/player/mmediaplatform.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace playertest {

// Thread-safe virtual time of day; installed while it lives.
class VirtualTime {
public:
    VirtualTime();
    ~VirtualTime();
    void advanceMs(int64_t ms) { now_.fetch_add(ms * 1000); }

private:
    static void read(void* user, MTimeOfDay* now);
    std::atomic<int64_t> now_{1000000000};
};

// What a capture sink was given; outlives the sink (which its output deletes).
class Capture {
public:
    std::vector<int16_t> samples(); // interleaved
    size_t byteCount();
    int32_t sampleRate() const { return rate_.load(); }
    int32_t channels() const { return channels_.load(); }
    bool writeWav(const std::string& path);

private:
    friend class CaptureSink;
    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    std::atomic<int32_t> rate_{0};
    std::atomic<int32_t> channels_{0};
};

// Keeps every byte it is given in its Capture; paced like a real device on the platform tick.
class CaptureSink : public CPacedAudioDevice {
public:
    explicit CaptureSink(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}
    bool Open(int32_t sampleRate, int32_t channels, int32_t bitsPerSample) override;

protected:
    void Consume(const uint8_t* pcm, int32_t bytes) override;

private:
    std::shared_ptr<Capture> capture_;
};

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra; // width * 4 per row
};

// The test's platform: sound into capture sinks it keeps, pictures onto a test surface.
class TestPlatform : public IMediaPlatform {
public:
    IAudioDevice* CreateAudioDevice() override;
    void* RetainView(void* view) override;
    void ReleaseView(void* token) override;
    void PresentPicture(void* token, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) override;

    std::vector<Picture> pictures(); // the first 400
    size_t pictureCount();           // all presented
    Picture lastPicture();           // the one presented last
    Capture* lastSink();             // what the newest sound device was given
    int retainedViews() { return retained_.load(); }

private:
    std::mutex mutex_;
    std::vector<Picture> pictures_;
    size_t presented_ = 0;
    Picture last_;
    std::vector<std::shared_ptr<Capture>> captures_;
    std::atomic<int> retained_{0};
};

// Engine events of one handle.
class EventLog {
public:
    static int32_t callback(int32_t code, void* object, int32_t argument, void* user, void* user2);
    static EventLog* current; // the log the callback writes to (handles are made with a null user)

    struct Event {
        int32_t code;
        intptr_t object;
    };
    std::vector<Event> events();
    int count(int32_t code);
    bool waitFor(int32_t code, int times, int milliseconds);

private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

// Pictures of a file's first video stream decoded by libavcodec and converted to 32-bit B, G, R, x
// by libswscale at the same size.
std::vector<Picture> referencePictures(const std::string& path);
// Interleaved 16-bit PCM of a file's first audio stream decoded by libavcodec, and its rate and
// channels.
std::vector<int16_t> referenceSound(const std::string& path, int32_t* rate, int32_t* channels);

double psnr(const Picture& a, const Picture& b);
// The best match of `picture` among `references` (its PSNR).
double bestPsnr(const Picture& picture, const std::vector<Picture>& references, size_t* index = nullptr);

// Frequency (Hz) of the strongest tone between `lowHz` and `highHz` in one channel of
// interleaved PCM, and the RMS level of that channel in dBFS (silent stretches left out); both
// over `seconds` of sound taken from the first sample that is not silence.
struct ToneMeasure {
    double frequency = 0;
    double levelDb = -200;
    bool found = false;
};
ToneMeasure measureTone(const std::vector<int16_t>& pcm, int32_t channels, int32_t rate, double lowHz, double highHz,
                        double seconds);

// Opens `handle` on `url`, drawing into `view` over 320 x 240, and starts it: the engine's first
// answer that is not 0, or 0.
int32_t openAndStart(MEngineHandle* handle, const std::string& url, void* view);

std::string fixture(const std::string& name); // a sample media file
std::string outputDir();                      // "test-output" in the working folder, made on demand

} // namespace playertest
