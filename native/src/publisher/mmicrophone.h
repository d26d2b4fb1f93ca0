// What the publisher needs of a microphone: 16-bit interleaved PCM handed to a sink from the
// capture thread, in chunks of any size.
#pragma once

#include <cstdint>

class IMicrophoneSink {
public:
    virtual void OnPcm(const uint8_t* pcm, int32_t length) = 0;

protected:
    ~IMicrophoneSink() = default;
};

class IMicrophone {
public:
    virtual ~IMicrophone() = default;
    // Starts capturing at the rate and channel count given; false when it cannot.
    virtual bool Start(IMicrophoneSink* sink, int32_t sampleRate, int32_t channels) = 0;
    virtual void Stop() = 0;
};
