#include "native/src/giftengine/scene/SoundEffects.h"

#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/player/maudioout.h"
#include "native/src/player/mmediaplatform.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace scene2d {

namespace {

// About 46 ms a buffer at 44.1 kHz stereo.
constexpr int32_t kEffectBufferBytes = 8192;

std::unique_ptr<SoundEffects>& sharedEffects()
{
    static std::unique_ptr<SoundEffects> instance;
    return instance;
}
std::vector<std::string>& effectEvents()
{
    static std::vector<std::string> record;
    return record;
}

} // namespace

// One playing effect: its output pulls from the clip on the output's thread.
struct SoundEffects::Voice {
    unsigned id = 0;
    std::string path;
    std::shared_ptr<const SoundClip> clip;
    bool loop = false;
    std::atomic<size_t> at{0};         // bytes of the clip handed out
    std::atomic<bool> finished{false}; // a single play handed out its last byte
    MAudioOutRecord* output = nullptr;

    static int32_t fill(void* user, uint8_t* buffer, int32_t capacity)
    {
        auto* voice = static_cast<Voice*>(user);
        const auto* bytes = reinterpret_cast<const uint8_t*>(voice->clip->pcm.data());
        const size_t total = voice->clip->pcm.size() * sizeof(int16_t);
        size_t at = voice->at.load(std::memory_order_relaxed);
        int32_t filled = 0;
        while (filled < capacity) {
            if (at >= total) {
                if (!voice->loop) {
                    voice->finished.store(true, std::memory_order_release);
                    break;
                }
                at = 0;
            }
            const size_t n = std::min(total - at, size_t(capacity - filled));
            std::memcpy(buffer + filled, bytes + at, n);
            filled += int32_t(n);
            at += n;
        }
        voice->at.store(at, std::memory_order_relaxed);
        return filled;
    }
};

SoundEffects::SoundEffects() = default;

SoundEffects::~SoundEffects()
{
    for (auto& voice : voices_)
        stopVoice(*voice);
    for (auto& [path, voice] : ready_)
        stopVoice(*voice);
}

SoundEffects& SoundEffects::shared()
{
    auto& instance = sharedEffects();
    if (!instance)
        instance = std::make_unique<SoundEffects>();
    return *instance;
}

void SoundEffects::end()
{
    if (!sharedEffects())
        return;
    sharedEffects().reset();
    effectEvents().push_back("end");
}

void SoundEffects::preloadEffect(const std::string& path)
{
    effectEvents().push_back("preload " + path);
    if (clips_.count(path))
        return;
    std::shared_ptr<const SoundClip> clip;
    if (auto bytes = FileUtils::instance().getFileData(path)) {
        if (auto decoded = decodeMpegAudio(*bytes))
            clip = std::make_shared<const SoundClip>(std::move(*decoded));
    }
    clips_[path] = clip;
    // The output opens now, with the scene, and not when its section begins: opening one can take
    // long (a sound system that starts up with its first output), and the scene's time leaves out
    // such a stall of the main thread while the gift's time on stage does not.
    if (auto voice = openVoice(path, clip))
        ready_[path] = std::move(voice);
}

std::unique_ptr<SoundEffects::Voice> SoundEffects::openVoice(const std::string& path,
                                                             const std::shared_ptr<const SoundClip>& clip)
{
    IMediaPlatform* platform = MMediaPlatformInstalled();
    if (!clip || !platform)
        return nullptr;
    auto voice = std::make_unique<Voice>();
    voice->path = path;
    voice->clip = clip;
    const MAudioOutSpec spec{clip->channels, 16, clip->sampleRate};
    voice->output =
        MAudioOutInitialize(&spec, kEffectBufferBytes, &Voice::fill, voice.get(), platform->CreateAudioDevice());
    if (!voice->output)
        return nullptr;
    return voice;
}

unsigned SoundEffects::playEffect(const std::string& path, bool loop)
{
    effectEvents().push_back((loop ? "play-loop " : "play ") + path);
    const unsigned id = ++nextId_;
    if (!clips_.count(path)) {
        preloadEffect(path);
        effectEvents().pop_back(); // the play stands for its own load
    }
    std::unique_ptr<Voice> voice;
    if (auto ready = ready_.find(path); ready != ready_.end()) {
        voice = std::move(ready->second);
        ready_.erase(ready);
    } else {
        voice = openVoice(path, clips_[path]);
    }
    if (!voice)
        return id;
    voice->id = id;
    voice->loop = loop; // read by the output's thread only once started
    MAudioOutStart(voice->output);
    voices_.push_back(std::move(voice));
    return id;
}

void SoundEffects::stopVoice(Voice& voice)
{
    if (!voice.output)
        return;
    MAudioOutStop(voice.output);
    MAudioOutUninitialize(voice.output);
    voice.output = nullptr;
}

void SoundEffects::stopAllEffects()
{
    effectEvents().push_back("stop-all");
    for (auto& voice : voices_)
        stopVoice(*voice);
    voices_.clear();
}

void SoundEffects::unloadEffect(const std::string& path)
{
    effectEvents().push_back("unload " + path);
    auto playing = [this, &path](const std::unique_ptr<Voice>& voice) {
        if (voice->path != path)
            return false;
        stopVoice(*voice);
        return true;
    };
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), playing), voices_.end());
    if (auto ready = ready_.find(path); ready != ready_.end()) {
        stopVoice(*ready->second);
        ready_.erase(ready);
    }
    clips_.erase(path);
}

size_t SoundEffects::playingCount() const
{
    return size_t(std::count_if(voices_.begin(), voices_.end(), [](const std::unique_ptr<Voice>& voice) {
        return !voice->finished.load(std::memory_order_acquire);
    }));
}

std::shared_ptr<const SoundClip> SoundEffects::clip(const std::string& path) const
{
    auto found = clips_.find(path);
    return found == clips_.end() ? nullptr : found->second;
}

const std::vector<std::string>& SoundEffects::record()
{
    return effectEvents();
}

void SoundEffects::clearRecord()
{
    effectEvents().clear();
}

} // namespace scene2d
