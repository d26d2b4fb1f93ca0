// What the player needs of the platform it runs on: a sound device and a way to hand finished
// pictures to the view the screen gave. The application installs a Qt implementation; tests
// install their own (a capture sink, a test surface). No Qt here.
#pragma once

#include <cstdint>

// One sound output. The engine's output thread asks how much it may write and writes whole
// buffers of interleaved signed 16-bit (or unsigned 8-bit) PCM; the device plays them at its
// own pace.
class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    // false when the device refuses the format.
    virtual bool Open(int32_t sampleRate, int32_t channels, int32_t bitsPerSample) = 0;
    // Bytes the device takes now without running further ahead of what it has played.
    virtual int32_t Space() = 0;
    // Bytes written and not yet played: how far the sound handed over runs ahead of the sound heard.
    virtual int32_t Queued() = 0;
    virtual void Write(const uint8_t* pcm, int32_t bytes) = 0;
    virtual void Pause() = 0; // stops taking and playing, keeps what is queued
    virtual void Resume() = 0;
    virtual void Reset() = 0; // drops what is queued
    virtual void SetVolume(int32_t percent) = 0;
    virtual int32_t Volume() = 0;
};

class IMediaPlatform {
public:
    virtual ~IMediaPlatform() = default;
    // A sound device for one output; never null (a device that discards stands in when the
    // machine has none).
    virtual IAudioDevice* CreateAudioDevice() = 0;
    // Keeps the view the screen gave (called on the controller's thread); returns the token the
    // other calls take, or null when the view cannot be drawn into.
    virtual void* RetainView(void* view) = 0;
    virtual void ReleaseView(void* token) = 0;
    // Called on the player thread with a picture of 32-bit pixels (bytes B, G, R, x). The
    // platform copies it and shows it on the main queue; it must not wait for the drawing.
    virtual void PresentPicture(void* token, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) = 0;
};

// The platform the process plays through, for native code outside the player that makes sound
// of its own (the gift engine's effects). The application installs it with the engine factory
// (installMediaEngine); returns the previous one. Null until installed.
IMediaPlatform* MMediaPlatformInstall(IMediaPlatform* platform);
IMediaPlatform* MMediaPlatformInstalled();

// A device that plays nothing but takes bytes at the format's real-time rate on the platform
// tick, as a device would: the stand-in when there is no sound hardware, and the base of the
// tests' capture sink.
class CPacedAudioDevice : public IAudioDevice {
public:
    bool Open(int32_t sampleRate, int32_t channels, int32_t bitsPerSample) override;
    int32_t Space() override;
    int32_t Queued() override;
    void Write(const uint8_t* pcm, int32_t bytes) override;
    void Pause() override;
    void Resume() override;
    void Reset() override;
    void SetVolume(int32_t percent) override { m_volume = percent; }
    int32_t Volume() override { return m_volume; }

protected:
    // What became of the bytes; the base drops them.
    virtual void Consume(const uint8_t* pcm, int32_t bytes) {}

private:
    static constexpr int32_t kLeadMs = 100; // how far ahead of the tick writing may run
    int64_t m_bytesPerSecond = 0;
    int64_t m_written = 0;
    uint32_t m_base = 0;
    bool m_running = false;
    int32_t m_volume = 100;
};
