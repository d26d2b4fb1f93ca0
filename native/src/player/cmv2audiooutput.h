// Sound output of the player: pulls PCM chunks from its supplier (the player's source reader)
// on the output layer's thread and plays them on the platform's sound device.
#pragma once

#include "native/codecs/platform/cmthread.h"
#include "native/src/engine/mengine.h"
#include "native/src/player/maudioout.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CMMediaClock;
class IMediaPlatform;

// Hands out one PCM chunk at a time with its channel count and rate; the chunk stays valid
// until the next call.
class IPcmSupplier {
public:
    virtual int32_t PullPcm(const uint8_t** data, int32_t* length, uint32_t* timestamp, int32_t* channels,
                            int32_t* sampleRate) = 0;
    // After each fill: the milliseconds of the sound pulled so far that are still to be heard
    // (what the device holds, the buffer being handed to it and what is left of the last chunk).
    virtual void SoundAhead(int32_t ms) {}

protected:
    ~IPcmSupplier() = default;
};

class CMV2AudioOutput {
public:
    virtual ~CMV2AudioOutput() = default;
    virtual int32_t Open(const MAudioFormat* format, IPcmSupplier* supplier, CMMediaClock* clock) = 0;
    virtual int32_t Close() = 0;
    virtual int32_t Start() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t SetVolume(int32_t percent) = 0;
    virtual int32_t GetVolume(int32_t* percent) = 0;
    virtual int32_t SetParam(uint32_t id, void* value) { return 0; }
};

enum : int32_t {
    kAudioOutUnsupported = 0x7033,
    kAudioOutVolumeError = 0x7035,
};

class CMV2PlatAudioOutput : public CMV2AudioOutput {
public:
    enum State : int32_t { kClosed = 0, kOpened = 1, kPlaying = 2, kPaused = 3, kStopped = 6 };

    explicit CMV2PlatAudioOutput(IMediaPlatform* platform);
    ~CMV2PlatAudioOutput() override;

    int32_t Open(const MAudioFormat* format, IPcmSupplier* supplier, CMMediaClock* clock) override;
    int32_t Close() override;
    int32_t Start() override;
    int32_t Pause() override;
    int32_t Stop() override;
    int32_t SetVolume(int32_t percent) override;
    int32_t GetVolume(int32_t* percent) override;

    State state() const { return m_state.load(); }
    int64_t PlayedBytes() { return MAudioOutPlayedBytes(m_record); }

    // The output layer's fill: one device buffer from the supplier's chunks. A chunk larger
    // than the buffer is played over the following buffers instead of being lost; a chunk at
    // another rate (a stream slower than the output) is resampled; with no chunk the buffer is
    // silence once the device holds less than a buffer, so it keeps running (0 before that).
    int32_t Fill(uint8_t* buffer, int32_t capacity);

private:
    int32_t TakeChunk(); // converts the next chunk into m_pending; its byte count
    void Resample(int32_t frames, int32_t sourceRate);

    IMediaPlatform* m_platform;
    MAudioOutRecord* m_record = nullptr;
    IPcmSupplier* m_supplier = nullptr;
    MAudioFormat m_format{};
    int32_t m_channels = 0;
    int32_t m_rate = 0;
    int32_t m_bytesPerSample = 2;
    // Start, Pause and Stop come from the controller and the player thread: the state moves
    // under the mutex.
    CMMutex m_stateMutex;
    std::atomic<State> m_state{kClosed};
    std::vector<uint8_t> m_pending; // converted PCM not yet played (output thread only)
    size_t m_pendingAt = 0;
};
