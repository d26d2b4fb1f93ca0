// A microphone that plays a steady 1000 Hz tone, paced on the platform tick: what the publisher
// hears where no capture device exists (tests, the feeder program).
#pragma once

#include "native/codecs/platform/cmthread.h"
#include "native/src/publisher/mmicrophone.h"

#include <vector>

class CToneMicrophone : public IMicrophone, private CMThread {
public:
    ~CToneMicrophone() override;
    bool Start(IMicrophoneSink* sink, int32_t sampleRate, int32_t channels) override;
    void Stop() override;

    // `count` samples of the tone from sample `first` on, interleaved in `channels`.
    static void Fill(int16_t* out, int64_t first, int32_t count, int32_t sampleRate, int32_t channels);

private:
    int32_t Run() override;

    IMicrophoneSink* m_sink = nullptr;
    int32_t m_rate = 44100;
    int32_t m_channels = 2;
    int64_t m_samples = 0;
    int32_t m_startTick = 0;
    std::vector<int16_t> m_chunk;
};
