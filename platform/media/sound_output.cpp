/*
 * Feeds 16-bit PCM to an audio device and falls back to a paced silent one when none can be had or
 * opened. The caller asks framesFree, writes at most that much, and the paused flag keeps repeated
 * pauses and resumes from reaching the device.
 */
#include "platform/media/sound_output.h"

#include "native/src/player/mmediaplatform.h"
#include "platform/media/media_platform.h"

SoundOutput::SoundOutput(std::unique_ptr<IAudioDevice> device, int sampleRate, int channels)
    : device_(std::move(device)), sampleRate_(sampleRate), channels_(channels)
{}

std::unique_ptr<SoundOutput> SoundOutput::open(int sampleRate, int channels)
{
    std::unique_ptr<IAudioDevice> device(createSoundDevice());
    if (!device || !device->Open(sampleRate, channels, 16)) {
        device = std::make_unique<CPacedAudioDevice>(); // plays nothing, at the sound's pace
        device->Open(sampleRate, channels, 16);
    }
    device->Resume();
    return std::unique_ptr<SoundOutput>(new SoundOutput(std::move(device), sampleRate, channels));
}

SoundOutput::~SoundOutput()
{
    // Emptied first, so nothing queued is left to play.
    device_->Reset();
    device_->Pause();
}

int SoundOutput::framesFree() const
{
    // A frame is two bytes for each channel, so 16384 free bytes of stereo make 4096 frames.
    return paused_ ? 0 : device_->Space() / (2 * channels_);
}

void SoundOutput::write(const int16_t* pcm, int frames)
{
    if (frames > 0 && !paused_)
        device_->Write(reinterpret_cast<const uint8_t*>(pcm), frames * 2 * channels_);
}

void SoundOutput::pause()
{
    if (paused_)
        return;
    paused_ = true;
    device_->Pause();
}

void SoundOutput::resume()
{
    if (!paused_)
        return;
    paused_ = false;
    device_->Resume();
}

void SoundOutput::drop()
{
    device_->Reset();
    if (!paused_)
        device_->Resume(); // a device that stopped on the reset takes sound again
}
