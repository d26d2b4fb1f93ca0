/*
 * Synthesises a sine wave on its own thread and pushes it to a sink as 16-bit PCM. Start resets
 * the sample count and notes the tick, the loop turns elapsed time into whole chunks due, and Fill
 * computes them from the running sample index, so consecutive chunks join without a phase jump.
 */
#include "native/src/publisher/ctonemicrophone.h"

#include "native/codecs/platform/mplatform.h"

#include <cmath>

namespace {
constexpr int32_t kChunkSamples = 441; // 10 ms at 44.1 kHz
}

CToneMicrophone::~CToneMicrophone()
{
    CMThread::Stop();
}

void CToneMicrophone::Fill(int16_t* out, int64_t first, int32_t count, int32_t sampleRate, int32_t channels)
{
    for (int32_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(first + i) / sampleRate;
        const auto s = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 1000 * t));
        for (int32_t c = 0; c < channels; ++c) {
            out[i * channels + c] = s;
        }
    }
}

bool CToneMicrophone::Start(IMicrophoneSink* sink, int32_t sampleRate, int32_t channels)
{
    // A second Start is refused while running, because the thread reads the fields set below
    // without a lock.
    if (!sink || sampleRate <= 0 || channels < 1 || channels > 2 || IsStarted()) {
        return false;
    }
    m_sink = sink;
    m_rate = sampleRate;
    m_channels = channels;
    m_samples = 0;
    m_startTick = MTimeGetTick();
    m_chunk.assign(static_cast<size_t>(kChunkSamples * channels), 0);
    return CMThread::Start() != 0;
}

void CToneMicrophone::Stop()
{
    CMThread::Stop();
}

int32_t CToneMicrophone::Run()
{
    while (!StopRequested()) {
        // Hand over what real time has made available since the start, in whole chunks.
        const int64_t due = static_cast<int64_t>(MTimeGetTick() - m_startTick) * m_rate / 1000;
        // Catches up after a late wake: 25 ms at 44100 Hz makes 1102 samples due, so two chunks
        // (882) go out and 220 wait.
        while (m_samples + kChunkSamples <= due && !StopRequested()) {
            Fill(m_chunk.data(), m_samples, kChunkSamples, m_rate, m_channels);
            m_sink->OnPcm(reinterpret_cast<const uint8_t*>(m_chunk.data()),
                          static_cast<int32_t>(m_chunk.size() * sizeof(int16_t)));
            m_samples += kChunkSamples;
        }
        Sleep(5);
    }
    return CMThread::Run();
}
