#include "native/src/player/maudioout.h"

#include "native/codecs/platform/cmmediaclock.h"
#include "native/codecs/platform/mplatform.h"
#include "native/src/player/cmwakeup.h"
#include "native/src/player/mmediaplatform.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 36000, 44100, 48000};
// The nap of an output that is not started: a start, pause, stop or close wakes it.
constexpr int32_t kIdleSleepMs = 500;
// The shortest nap while started with nothing to write (a fill that gave nothing).
constexpr int32_t kDrySleepMs = 5;
// Longest nap while the device is full.
constexpr int32_t kLongestFullSleepMs = 50;
// A full device is topped up once it has room for this many buffers (fewer when it holds fewer),
// so the thread wakes once for several buffers rather than once for each.
constexpr int32_t kTopUpBuffers = 2;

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
    CMWakeup wakeup; // the thread's nap, cut short by a state change
};

namespace {

int32_t MsOfBytes(int64_t bytes, int32_t bytesPerSecond, int32_t shortest, int32_t longest)
{
    const int64_t ms = bytesPerSecond > 0 ? (bytes * 1000 + bytesPerSecond - 1) / bytesPerSecond : longest;
    return static_cast<int32_t>(ms < shortest ? shortest : ms > longest ? longest : ms);
}

// One output's thread: buffers while the device has room. A full device is left until the sound
// played meanwhile makes room for a few buffers, which are then written in one go; a fill that
// gives nothing (the supplier has nothing while the device still holds a buffer) waits until the
// device is down to one buffer. Not started, it sleeps until a state change wakes it.
int32_t OutputThread(void* argument)
{
    pthread_setname_np(pthread_self(), "luvo-sound");
    auto* record = static_cast<MAudioOutRecord*>(argument);
    const int32_t bytes = static_cast<int32_t>(record->buffer.size());
    while (!record->quit.load(std::memory_order_acquire)) {
        bool wrote = false;
        int32_t sleepMs = kIdleSleepMs;
        record->mutex.Lock();
        if (record->state.load() == kStateStarted) {
            const int32_t space = record->device->Space();
            const int32_t queued = record->device->Queued();
            if (space >= bytes) {
                record->queued.store(queued, std::memory_order_relaxed);
                const int32_t filled = record->fill(record->user, record->buffer.data(), bytes);
                if (filled > 0) {
                    const int32_t length = filled < bytes ? filled : bytes;
                    record->device->Write(record->buffer.data(), length);
                    record->played.fetch_add(length, std::memory_order_relaxed);
                    wrote = true;
                } else {
                    sleepMs = MsOfBytes(static_cast<int64_t>(queued) - bytes, record->bytesPerSecond, kDrySleepMs,
                                        kLongestFullSleepMs);
                }
            } else {
                // Room wanted: a few buffers, but never more than the device holds besides one.
                const int64_t capacity = static_cast<int64_t>(space > 0 ? space : 0) + (queued > 0 ? queued : 0);
                int64_t wanted = static_cast<int64_t>(bytes) * kTopUpBuffers;
                if (wanted > capacity - bytes) {
                    wanted = bytes;
                }
                sleepMs = MsOfBytes(wanted - (space > 0 ? space : 0), record->bytesPerSecond, 1, kLongestFullSleepMs);
            }
        }
        record->mutex.Unlock();
        if (!wrote) {
            record->wakeup.WaitFor(sleepMs);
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
    record->wakeup.Wake();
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
    record->wakeup.Wake();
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
    record->wakeup.Wake();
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
    record->wakeup.Wake();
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
