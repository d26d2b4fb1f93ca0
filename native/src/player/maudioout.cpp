#include "native/src/player/maudioout.h"

#include "native/codecs/platform/cmmediaclock.h"
#include "native/codecs/platform/mplatform.h"
#include "native/src/player/mmediaplatform.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 36000, 44100, 48000};
constexpr int32_t kIdleSleepMs = 5;
// Longest nap while the device is full, so a stop or a pause is still seen promptly.
constexpr int32_t kLongestFullSleepMs = 50;

int32_t RateFromSpec(int32_t value)
{
    for (int32_t i = 0; i < 10; ++i) {
        if (value == kRates[i] || value == (1 << i)) {
            return kRates[i];
        }
    }
    return 0;
}

enum : int32_t { kStateIdle = 0, kStateStarted = 1, kStatePaused = 3, kStateStopped = 4 };

} // namespace

struct MAudioOutRecord {
    IAudioDevice* device = nullptr;
    MAudioOutFill fill = nullptr;
    void* user = nullptr;
    std::vector<uint8_t> buffer;
    CMMutex mutex; // the device and the state: held while a buffer is filled and written
    std::atomic<int32_t> state{kStateIdle};
    std::atomic<bool> quit{false}; // this output's own stop flag: ends its thread only
    std::atomic<int64_t> played{0};
    std::atomic<int32_t> queued{0}; // the device's, read before each fill
    int32_t bytesPerSecond = 0;     // of the opened device's format
    MThreadHandle thread = nullptr;
};

namespace {

// One output's thread: a buffer whenever the device has room. While the device is full it
// sleeps until the sound played meanwhile makes room for a buffer, rather than polling; with no
// sound to write (not started, or none decoded yet) it takes a short nap.
int32_t OutputThread(void* argument)
{
    auto* record = static_cast<MAudioOutRecord*>(argument);
    const int32_t bytes = static_cast<int32_t>(record->buffer.size());
    while (!record->quit.load(std::memory_order_acquire)) {
        bool wrote = false;
        int32_t sleepMs = kIdleSleepMs;
        record->mutex.Lock();
        if (record->state.load() == kStateStarted) {
            const int32_t space = record->device->Space();
            if (space >= bytes) {
                record->queued.store(record->device->Queued(), std::memory_order_relaxed);
                const int32_t filled = record->fill(record->user, record->buffer.data(), bytes);
                if (filled > 0) {
                    const int32_t length = filled < bytes ? filled : bytes;
                    record->device->Write(record->buffer.data(), length);
                    record->played.fetch_add(length, std::memory_order_relaxed);
                    wrote = true;
                }
            } else if (record->bytesPerSecond > 0) {
                const int64_t missing = static_cast<int64_t>(bytes) - (space > 0 ? space : 0);
                const int64_t untilRoom = (missing * 1000 + record->bytesPerSecond - 1) / record->bytesPerSecond;
                sleepMs = static_cast<int32_t>(untilRoom < 1                     ? 1
                                               : untilRoom > kLongestFullSleepMs ? kLongestFullSleepMs
                                                                                 : untilRoom);
            }
        }
        record->mutex.Unlock();
        if (!wrote) {
            MThreadSleep(nullptr, sleepMs);
        }
    }
    return 0;
}

} // namespace

MAudioOutRecord* MAudioOutInitialize(const MAudioOutSpec* spec, int32_t bufferBytes, MAudioOutFill fill, void* user,
                                     IAudioDevice* device)
{
    if (!spec || !fill || !device || bufferBytes <= 0) {
        delete device;
        return nullptr;
    }
    const int32_t rate = RateFromSpec(spec->sampleRate);
    const int32_t bits = spec->bitsPerSample == 1 ? 8 : (spec->bitsPerSample == 2 ? 16 : spec->bitsPerSample);
    if (rate == 0 || (bits != 8 && bits != 16) || spec->channels < 1 || spec->channels > 2 ||
        !device->Open(rate, spec->channels, bits)) {
        delete device;
        return nullptr;
    }
    auto* record = new (std::nothrow) MAudioOutRecord;
    if (!record) {
        delete device;
        return nullptr;
    }
    record->device = device;
    record->bytesPerSecond = rate * spec->channels * (bits / 8);
    record->fill = fill;
    record->user = user;
    record->buffer.assign(static_cast<size_t>(bufferBytes), 0);
    record->thread = MThreadCreate(OutputThread, record);
    if (!record->thread) {
        delete record->device;
        delete record;
        return nullptr;
    }
    return record;
}

int32_t MAudioOutStart(MAudioOutRecord* record)
{
    if (!record) {
        return 2;
    }
    record->mutex.Lock();
    if (record->state.load() == kStatePaused) {
        record->device->Resume();
    } else {
        record->device->Reset();
        record->device->Resume();
        record->played = 0;
    }
    record->state = kStateStarted;
    record->mutex.Unlock();
    return 0;
}

int32_t MAudioOutPause(MAudioOutRecord* record)
{
    if (!record) {
        return 2;
    }
    record->mutex.Lock();
    record->device->Pause();
    record->state = kStatePaused;
    record->mutex.Unlock();
    return 0;
}

int32_t MAudioOutStop(MAudioOutRecord* record)
{
    if (!record) {
        return 2;
    }
    record->mutex.Lock();
    record->device->Reset();
    record->state = kStateStopped;
    record->mutex.Unlock();
    return 0;
}

int32_t MAudioOutSetVolume(MAudioOutRecord* record, int32_t percent)
{
    if (!record || percent < 0 || percent > 100) {
        return 2;
    }
    record->mutex.Lock();
    record->device->SetVolume(percent);
    record->mutex.Unlock();
    return 0;
}

int32_t MAudioOutGetVolume(MAudioOutRecord* record, int32_t* percent)
{
    if (!record || !percent) {
        return 2;
    }
    record->mutex.Lock();
    *percent = record->device->Volume();
    record->mutex.Unlock();
    return 0;
}

int64_t MAudioOutPlayedBytes(MAudioOutRecord* record)
{
    return record ? record->played.load(std::memory_order_relaxed) : 0;
}

int32_t MAudioOutQueuedBytes(MAudioOutRecord* record)
{
    return record ? record->queued.load(std::memory_order_relaxed) : 0;
}

int32_t MAudioOutUninitialize(MAudioOutRecord* record)
{
    if (!record) {
        return 0;
    }
    record->quit.store(true, std::memory_order_release);
    MThreadJoin(record->thread);
    delete record->device;
    delete record;
    return 0;
}

// ---- Installed platform -------------------------------------------------------------------

namespace {
std::atomic<IMediaPlatform*> g_installedPlatform{nullptr};
} // namespace

IMediaPlatform* MMediaPlatformInstall(IMediaPlatform* platform)
{
    return g_installedPlatform.exchange(platform);
}

IMediaPlatform* MMediaPlatformInstalled()
{
    return g_installedPlatform.load();
}

// ---- Paced device -------------------------------------------------------------------------

bool CPacedAudioDevice::Open(int32_t sampleRate, int32_t channels, int32_t bitsPerSample)
{
    m_bytesPerSecond = static_cast<int64_t>(sampleRate) * channels * (bitsPerSample / 8);
    return m_bytesPerSecond > 0;
}

int32_t CPacedAudioDevice::Space()
{
    if (!m_running) {
        return 0;
    }
    const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(CMTimeGetTick() - m_base));
    const int64_t allowed = m_bytesPerSecond * (elapsed + kLeadMs) / 1000 - m_written;
    return allowed > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(allowed > 0 ? allowed : 0);
}

int32_t CPacedAudioDevice::Queued()
{
    if (!m_running) {
        return 0;
    }
    const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(CMTimeGetTick() - m_base));
    const int64_t queued = m_written - m_bytesPerSecond * elapsed / 1000;
    return queued > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(queued > 0 ? queued : 0);
}

void CPacedAudioDevice::Write(const uint8_t* pcm, int32_t bytes)
{
    m_written += bytes;
    Consume(pcm, bytes);
}

void CPacedAudioDevice::Pause()
{
    m_running = false;
}

void CPacedAudioDevice::Resume()
{
    if (!m_running) {
        // Continue from now: the time spent paused is not owed.
        m_base = CMTimeGetTick();
        m_written = 0;
        m_running = true;
    }
}

void CPacedAudioDevice::Reset()
{
    m_running = false;
}
