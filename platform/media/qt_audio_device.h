// A sound device on Qt Multimedia: the engine's output thread writes into a small byte queue
// that a QAudioSink on the main thread pulls from.
#pragma once

#include "native/src/player/mmediaplatform.h"

#include <QAudioDevice>

#include <memory>

class QtAudioDevice : public IAudioDevice {
public:
    explicit QtAudioDevice(const QAudioDevice& device);
    ~QtAudioDevice() override;

    bool Open(int32_t sampleRate, int32_t channels, int32_t bitsPerSample) override;
    int32_t Space() override;
    int32_t Queued() override;
    void Write(const uint8_t* pcm, int32_t bytes) override;
    void Pause() override;
    void Resume() override;
    void Reset() override;
    void SetVolume(int32_t percent) override;
    int32_t Volume() override;

    struct Queue;
    class Host;

private:
    QAudioDevice device_;
    std::shared_ptr<Queue> queue_;
    Host* host_ = nullptr; // lives on the main thread
};

// The output LUVO_AUDIO_DEVICE names (its description or id), else the system's default output;
// a null device for "none" or when nothing matches. Main thread.
QAudioDevice chosenAudioOutput();

// The device the player uses: LUVO_AUDIO_DEVICE names one (its description or id; "none" for
// silence), else the system's default output; without any output a silent stand-in.
IAudioDevice* CreateChosenAudioDevice();
