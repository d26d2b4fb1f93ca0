// A stream of 16-bit PCM to the platform's sound output, for a player that keeps its own time
// (the movie player): it writes what is due, no more than the output takes, and pauses, resumes
// and drops with its clip. The device is one the installed media platform hands out
// (MMediaPlatformInstalled: the application's from installMediaEngine, or a test's sinks), else
// the output LUVO_AUDIO_DEVICE chooses; on virtual time without an installed platform, and when the output refuses the format,
// the silent stand-in that takes the sound at its real pace. Main thread only.
//
//   auto out = SoundOutput::open(44100, 2);
//   out->write(pcm, std::min<int>(frames, out->framesFree()));
//   out->pause();  out->resume();  out->drop();
#pragma once

#include <cstdint>
#include <memory>

class IAudioDevice;

class SoundOutput {
public:
    // Playing (taking sound) once open; never null.
    static std::unique_ptr<SoundOutput> open(int sampleRate, int channels);
    ~SoundOutput(); // what is queued is dropped, the device closed

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    // Whole frames the output takes now without running further ahead of what it has played.
    int framesFree() const;
    // Interleaved frames, at most framesFree().
    void write(const int16_t* pcm, int frames);
    void pause();
    void resume();
    // Drops what is queued and not yet played (a seek).
    void drop();
    bool isPaused() const { return paused_; }

private:
    SoundOutput(std::unique_ptr<IAudioDevice> device, int sampleRate, int channels);
    std::unique_ptr<IAudioDevice> device_;
    int sampleRate_;
    int channels_;
    bool paused_ = false;
};
