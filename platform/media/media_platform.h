// The media engine's platform on Qt: players' pictures go to a VideoView on the main queue, sound
// to the chosen Qt Multimedia output; publishers capture through capture_sources.h. Install it
// once at start-up with installMediaEngine().
#pragma once

#include "native/src/player/mmediaplatform.h"

#include <functional>

class QtMediaPlatform : public IMediaPlatform {
public:
    // `makeDevice` replaces the chosen sound device (tests hand in a capture sink).
    explicit QtMediaPlatform(std::function<IAudioDevice*()> makeDevice = {});

    IAudioDevice* CreateAudioDevice() override;
    // `view` is a VideoView.
    void* RetainView(void* view) override;
    void ReleaseView(void* token) override;
    void PresentPicture(void* token, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) override;

private:
    std::function<IAudioDevice*()> makeDevice_;
};

// Makes the engine's players use `platform` (kept by the caller for the process's life) and its
// publishers the system's microphone (the tone without one); their pictures come from a CameraFeed.
// The gift engine's sound effects and the movie player's sound (sound_output.h) play through
// `platform` too.
void installMediaEngine(IMediaPlatform* platform);

// A sound device of the installed platform; without one, the chosen output (the silent stand-in
// on virtual time, so tests never reach the machine's sound). Main thread.
IAudioDevice* createSoundDevice();
