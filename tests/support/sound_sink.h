// Sound devices for tests. While a SoundSinks lives it is the installed media platform
// (MMediaPlatformInstall; the one before comes back when it goes), so the sound the process makes
// of its own (films, gift effects) goes to devices it hands out. Each is a sink that keeps what it
// is given (the format, the bytes, whether it takes sound, whether it was closed) in a log of its
// own instead of playing it. A sink plays what it takes at once, so on virtual time the sound
// received follows the player's clock alone; it may be told to take only its first buffers. The
// players of live streams keep the platform the engine's factory was given. No Qt: the native
// engine's tests use it too.
//
//   luvotest::SoundSinks sound;
//   player.play();
//   runUntil([&] { advance(20); return sound.frames(0) >= 22050; });
//   EXPECT_NEAR(sound.log(0).toneHz(), 440, 10);
#pragma once

#include "native/src/player/mmediaplatform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace luvotest {

// What one sink was given, kept after the sink is gone.
struct SinkLog {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<uint8_t> bytes;
    bool open = false;    // opened and not yet closed
    bool playing = false; // open and taking sound: resumed, not paused or reset since
    bool closed = false;

    int64_t frames() const { return channels && bits ? int64_t(bytes.size()) / (channels * (bits / 8)) : 0; }
    // Frames whose every sample is 0 (16-bit sound).
    int64_t silentFrames() const
    {
        const auto samples = pcm16();
        int64_t silent = 0;
        for (size_t at = 0; channels && at + channels <= samples.size(); at += channels) {
            bool zero = true;
            for (int c = 0; c < channels; ++c)
                zero = zero && samples[at + c] == 0;
            silent += zero;
        }
        return silent;
    }
    // The first channel's tone in Hz from frame `from` on (16-bit sound): its zero crossings over
    // the time of the samples that are not silence; 0 without sound.
    double toneHz(int64_t from = 0) const
    {
        const auto samples = pcm16();
        int64_t crossings = 0;
        int64_t sounding = 0;
        int previous = 0;
        for (size_t at = size_t(from) * channels; channels && at < samples.size(); at += channels) {
            const int sample = samples[at];
            if (sample == 0)
                continue;
            ++sounding;
            if (previous != 0 && (previous < 0) != (sample < 0))
                ++crossings;
            previous = sample;
        }
        return sounding && rate ? crossings / 2.0 / (double(sounding) / rate) : 0.0;
    }

private:
    std::vector<int16_t> pcm16() const
    {
        if (bits != 16)
            return {};
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        return samples;
    }
};

class SoundSinks : public IMediaPlatform {
public:
    SoundSinks() : shared_(std::make_shared<Shared>()), previous_(MMediaPlatformInstall(this)) {}
    ~SoundSinks() override { MMediaPlatformInstall(previous_); }
    SoundSinks(const SoundSinks&) = delete;
    SoundSinks& operator=(const SoundSinks&) = delete;

    // Each sink takes only its first `count` writes, then has no room (0: no limit). Set before
    // the sinks are made.
    void takeOnlyBuffers(int count) { shared_->buffersTaken = count; }

    // Any thread.
    int outputsMade() const
    {
        std::lock_guard lock(shared_->mutex);
        return int(shared_->logs.size());
    }
    int outputsOpen() const
    {
        return count([](const SinkLog& log) { return log.open; });
    }
    // Whether any sink takes sound.
    bool playing() const
    {
        return count([](const SinkLog& log) { return log.playing; }) > 0;
    }
    std::vector<SinkLog> logs() const
    {
        std::lock_guard lock(shared_->mutex);
        return shared_->logs;
    }
    // Sink `index`'s log (in the order they were made); an empty log before it is made.
    SinkLog log(size_t index) const
    {
        std::lock_guard lock(shared_->mutex);
        return index < shared_->logs.size() ? shared_->logs[index] : SinkLog{};
    }
    // Frames sink `index` has taken, without copying its log.
    int64_t frames(size_t index) const
    {
        std::lock_guard lock(shared_->mutex);
        return index < shared_->logs.size() ? shared_->logs[index].frames() : 0;
    }
    // Waits until `done` holds of the logs: for sinks fed by output threads of their own, woken by
    // each change (real time, bounded, as those threads are). False when the bound passes.
    bool waitFor(const std::function<bool(const std::vector<SinkLog>&)>& done,
                 std::chrono::milliseconds bound = std::chrono::seconds(20)) const
    {
        std::unique_lock lock(shared_->mutex);
        return shared_->changed.wait_for(lock, bound, [&] { return done(shared_->logs); });
    }
    bool waitForBytes(size_t index, size_t bytes) const
    {
        return waitFor(
            [&](const std::vector<SinkLog>& logs) { return index < logs.size() && logs[index].bytes.size() >= bytes; });
    }

    IAudioDevice* CreateAudioDevice() override
    {
        std::lock_guard lock(shared_->mutex);
        shared_->logs.emplace_back();
        return new Sink(shared_, shared_->logs.size() - 1);
    }
    void* RetainView(void*) override { return nullptr; }
    void ReleaseView(void*) override {}
    void PresentPicture(void*, const uint8_t*, int32_t, int32_t, int32_t) override {}

private:
    // What the sinks share with their platform; a sink outliving the platform keeps it.
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::vector<SinkLog> logs; // guarded by mutex
        std::atomic<int> buffersTaken{0};
    };

    class Sink : public IAudioDevice {
    public:
        Sink(std::shared_ptr<Shared> shared, size_t index) : shared_(std::move(shared)), index_(index) {}
        ~Sink() override
        {
            change([](SinkLog& log) {
                log.open = log.playing = false;
                log.closed = true;
            });
        }
        bool Open(int32_t rate, int32_t channels, int32_t bits) override
        {
            if (opened_ || (bits != 8 && bits != 16) || channels <= 0 || rate <= 0)
                return false;
            opened_ = true;
            change([&](SinkLog& log) {
                log.rate = rate, log.channels = channels, log.bits = bits;
                log.open = true;
            });
            return true;
        }
        int32_t Space() override
        {
            const int limit = shared_->buffersTaken;
            if (!running_ || (limit > 0 && writes_ >= limit))
                return 0;
            return 1 << 20;
        }
        int32_t Queued() override { return 0; } // plays what it takes at once
        void Write(const uint8_t* pcm, int32_t bytes) override
        {
            ++writes_;
            change([&](SinkLog& log) { log.bytes.insert(log.bytes.end(), pcm, pcm + bytes); });
        }
        void Pause() override { setRunning(false); }
        void Resume() override { setRunning(opened_); }
        void Reset() override { setRunning(false); } // as a device stops on a reset, until resumed
        void SetVolume(int32_t percent) override { volume_ = percent; }
        int32_t Volume() override { return volume_; }

    private:
        template <typename F>
        void change(F apply)
        {
            {
                std::lock_guard lock(shared_->mutex);
                apply(shared_->logs[index_]);
            }
            shared_->changed.notify_all();
        }
        void setRunning(bool running)
        {
            running_ = running;
            change([running](SinkLog& log) { log.playing = running; });
        }

        std::shared_ptr<Shared> shared_;
        size_t index_;
        bool opened_ = false;
        bool running_ = false;
        int writes_ = 0;
        int32_t volume_ = 100;
    };

    int count(bool (*test)(const SinkLog&)) const
    {
        std::lock_guard lock(shared_->mutex);
        int n = 0;
        for (const SinkLog& log : shared_->logs)
            n += test(log);
        return n;
    }

    std::shared_ptr<Shared> shared_;
    IMediaPlatform* previous_;
};

} // namespace luvotest
