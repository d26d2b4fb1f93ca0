// Sound outputs for tests: every device the media platform hands out while installSoundSinks()'s
// record is current is a sink that keeps what it is given (the format, the samples, whether it
// plays) in that record, instead of playing it. The sinks take all they are given at once, so on
// virtual time the sound received follows the player's clock alone.
//
//   auto sound = luvotest::installSoundSinks();
//   player.play();
//   runUntil([&] { advance(20); return sound->frames() >= 22050; });
//   EXPECT_NEAR(sound->toneHz(), 440, 10);
#pragma once

#include "native/src/player/mmediaplatform.h"
#include "platform/media/media_platform.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace luvotest {

// What the sinks of one test received. Any thread.
class SoundRecord {
public:
    int outputsMade() const
    {
        std::lock_guard lock(mutex_);
        return made_;
    }
    // Sinks opened and not yet closed.
    int outputsOpen() const
    {
        std::lock_guard lock(mutex_);
        return open_;
    }
    // Whether an open sink takes sound (opened and not paused).
    bool playing() const
    {
        std::lock_guard lock(mutex_);
        return running_ > 0;
    }
    int sampleRate() const
    {
        std::lock_guard lock(mutex_);
        return sampleRate_;
    }
    // Frames received by all sinks, silence included.
    int64_t frames() const
    {
        std::lock_guard lock(mutex_);
        return channels_ ? int64_t(samples_.size()) / channels_ : 0;
    }
    // Frames of silence (every sample 0) among them.
    int64_t silentFrames() const
    {
        std::lock_guard lock(mutex_);
        int64_t silent = 0;
        for (size_t at = 0; channels_ && at + channels_ <= samples_.size(); at += channels_) {
            bool zero = true;
            for (int c = 0; c < channels_; ++c)
                zero = zero && samples_[at + c] == 0;
            silent += zero;
        }
        return silent;
    }
    // The first channel's tone in Hz from frame `from` on: its zero crossings over the time of the
    // frames that are not silence; 0 without sound.
    double toneHz(int64_t from = 0) const
    {
        std::lock_guard lock(mutex_);
        int64_t crossings = 0;
        int64_t sounding = 0;
        int previous = 0;
        for (size_t at = size_t(from) * channels_; channels_ && at < samples_.size(); at += channels_) {
            const int sample = samples_[at];
            if (sample == 0)
                continue;
            ++sounding;
            if (previous != 0 && (previous < 0) != (sample < 0))
                ++crossings;
            previous = sample;
        }
        return sounding && sampleRate_ ? crossings / 2.0 / (double(sounding) / sampleRate_) : 0.0;
    }

private:
    friend class SoundSink;
    mutable std::mutex mutex_;
    int made_ = 0;
    int open_ = 0;
    int running_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::vector<int16_t> samples_;
};

class SoundSink : public IAudioDevice {
public:
    explicit SoundSink(std::shared_ptr<SoundRecord> record) : record_(std::move(record))
    {
        std::lock_guard lock(record_->mutex_);
        ++record_->made_;
    }
    ~SoundSink() override
    {
        std::lock_guard lock(record_->mutex_);
        record_->running_ -= running_;
        record_->open_ -= open_;
    }
    bool Open(int32_t sampleRate, int32_t channels, int32_t bitsPerSample) override
    {
        if (bitsPerSample != 16 || open_)
            return false;
        std::lock_guard lock(record_->mutex_);
        record_->sampleRate_ = sampleRate;
        record_->channels_ = channels;
        ++record_->open_;
        open_ = 1;
        return true;
    }
    int32_t Space() override { return running_ ? 1 << 20 : 0; }
    void Write(const uint8_t* pcm, int32_t bytes) override
    {
        std::lock_guard lock(record_->mutex_);
        const auto* samples = reinterpret_cast<const int16_t*>(pcm);
        record_->samples_.insert(record_->samples_.end(), samples, samples + bytes / 2);
    }
    void Pause() override { setRunning(0); }
    void Resume() override { setRunning(open_); }
    void Reset() override {}
    void SetVolume(int32_t percent) override { volume_ = percent; }
    int32_t Volume() override { return volume_; }

private:
    void setRunning(int running)
    {
        std::lock_guard lock(record_->mutex_);
        record_->running_ += running - running_;
        running_ = running;
    }
    std::shared_ptr<SoundRecord> record_;
    int open_ = 0;
    int running_ = 0;
    int32_t volume_ = 100;
};

// Installs a media platform whose sound devices are sinks recording into a fresh record, and
// answers that record. The platform lives for the process; each call starts a new record.
inline std::shared_ptr<SoundRecord> installSoundSinks()
{
    static std::shared_ptr<SoundRecord> current;
    static QtMediaPlatform platform([] { return new SoundSink(current); });
    current = std::make_shared<SoundRecord>();
    installMediaEngine(&platform);
    return current;
}

} // namespace luvotest
