#include "native/src/player/cmv2audiooutput.h"

#include "native/src/player/cmscopedlock.h"
#include "native/src/player/mmediaplatform.h"

#include <cstring>

namespace {

int32_t FillThunk(void* user, uint8_t* buffer, int32_t capacity)
{
    return static_cast<CMV2PlatAudioOutput*>(user)->Fill(buffer, capacity);
}

} // namespace

CMV2PlatAudioOutput::CMV2PlatAudioOutput(IMediaPlatform* platform) : m_platform(platform)
{}

CMV2PlatAudioOutput::~CMV2PlatAudioOutput()
{
    Close();
}

int32_t CMV2PlatAudioOutput::Open(const MAudioFormat* format, IPcmSupplier* supplier, CMMediaClock*)
{
    if (!format || !supplier || !m_platform) {
        return kMEngineBadArgument;
    }
    if (m_record) {
        Close();
    }
    m_format = *format;
    m_supplier = supplier;
    m_channels = format->channels;
    m_rate = format->sampleRate;
    m_bytesPerSample = format->bitsPerSample == 16 ? 2 : 1;
    const MAudioOutSpec spec{format->channels, m_bytesPerSample * 8, format->sampleRate};
    const int32_t bufferBytes = format->channels * m_bytesPerSample * 1024;
    m_record = MAudioOutInitialize(&spec, bufferBytes, FillThunk, this, m_platform->CreateAudioDevice());
    if (!m_record) {
        return kAudioOutUnsupported;
    }
    m_pending.clear();
    m_pendingAt = 0;
    m_state = kOpened;
    return kMEngineOk;
}

int32_t CMV2PlatAudioOutput::Close()
{
    if (!m_record) {
        return kMEngineNotReady;
    }
    Stop();
    MAudioOutUninitialize(m_record);
    m_record = nullptr;
    m_state = kClosed;
    return kMEngineOk;
}

int32_t CMV2PlatAudioOutput::Start()
{
    CMScopedLock lock(m_stateMutex);
    if (!m_record) {
        return kAudioOutUnsupported;
    }
    const int32_t result = MAudioOutStart(m_record);
    m_state = kPlaying;
    return result;
}

int32_t CMV2PlatAudioOutput::Pause()
{
    CMScopedLock lock(m_stateMutex);
    if (m_state == kPaused || !m_record) {
        return kMEngineOk;
    }
    const int32_t result = MAudioOutPause(m_record);
    m_state = kPaused;
    return result;
}

int32_t CMV2PlatAudioOutput::Stop()
{
    CMScopedLock lock(m_stateMutex);
    if (m_state != kPlaying && m_state != kPaused) {
        return kMEngineOk;
    }
    MAudioOutStop(m_record);
    m_state = kStopped;
    return kMEngineOk;
}

int32_t CMV2PlatAudioOutput::SetVolume(int32_t percent)
{
    return MAudioOutSetVolume(m_record, percent);
}

int32_t CMV2PlatAudioOutput::GetVolume(int32_t* percent)
{
    return MAudioOutGetVolume(m_record, percent) == 0 ? int32_t{kMEngineOk} : int32_t{kAudioOutVolumeError};
}

void CMV2PlatAudioOutput::Resample(int32_t frames, int32_t sourceRate)
{
    // Linear between neighbouring frames; the output rate is what the device was opened with.
    const auto* in = reinterpret_cast<const int16_t*>(m_pending.data());
    const int64_t outFrames = static_cast<int64_t>(frames) * m_rate / sourceRate;
    std::vector<uint8_t> resampled(static_cast<size_t>(outFrames) * m_channels * 2);
    auto* out = reinterpret_cast<int16_t*>(resampled.data());
    for (int64_t f = 0; f < outFrames; ++f) {
        const int64_t position = f * sourceRate * 256 / m_rate; // 8 fraction bits
        const int64_t at = position >> 8;
        const int64_t next = at + 1 < frames ? at + 1 : at;
        const int32_t weight = static_cast<int32_t>(position & 255);
        for (int32_t c = 0; c < m_channels; ++c) {
            const int32_t a = in[at * m_channels + c];
            const int32_t b = in[next * m_channels + c];
            out[f * m_channels + c] = static_cast<int16_t>(a + (b - a) * weight / 256);
        }
    }
    m_pending.swap(resampled);
}

int32_t CMV2PlatAudioOutput::TakeChunk()
{
    const uint8_t* data = nullptr;
    int32_t length = 0;
    uint32_t timestamp = 0;
    int32_t sourceChannels = 0;
    int32_t sourceRate = 0;
    if (m_supplier->PullPcm(&data, &length, &timestamp, &sourceChannels, &sourceRate) != kMEngineOk || !data ||
        length <= 0 || sourceChannels < 1) {
        return 0;
    }
    const int32_t frameIn = sourceChannels * m_bytesPerSample;
    const int32_t frames = length / frameIn;
    m_pending.resize(static_cast<size_t>(frames) * m_channels * m_bytesPerSample);
    m_pendingAt = 0;
    if (sourceChannels == m_channels) {
        std::memcpy(m_pending.data(), data, m_pending.size());
    } else {
        // Mono to stereo writes each sample twice; stereo to mono keeps the first channel.
        uint8_t* out = m_pending.data();
        for (int32_t f = 0; f < frames; ++f) {
            const uint8_t* in = data + static_cast<size_t>(f) * frameIn;
            for (int32_t c = 0; c < m_channels; ++c) {
                std::memcpy(out, in, static_cast<size_t>(m_bytesPerSample));
                out += m_bytesPerSample;
            }
        }
    }
    if (sourceRate > 0 && sourceRate != m_rate && m_bytesPerSample == 2 && frames > 0) {
        Resample(frames, sourceRate);
    }
    return static_cast<int32_t>(m_pending.size());
}

int32_t CMV2PlatAudioOutput::Fill(uint8_t* buffer, int32_t capacity)
{
    int32_t filled = 0;
    while (filled < capacity) {
        if (m_pendingAt >= m_pending.size() && TakeChunk() == 0) {
            break;
        }
        const size_t left = m_pending.size() - m_pendingAt;
        const size_t room = static_cast<size_t>(capacity - filled);
        const size_t n = left < room ? left : room;
        std::memcpy(buffer + filled, m_pending.data() + m_pendingAt, n);
        m_pendingAt += n;
        filled += static_cast<int32_t>(n);
    }
    if (filled == 0) {
        // Nothing to play: the device keeps running on silence once it is down to its last
        // buffer; before that nothing is written, so sound arriving meanwhile is not put behind it.
        if (MAudioOutQueuedBytes(m_record) >= capacity) {
            return 0;
        }
        std::memset(buffer, m_bytesPerSample == 1 ? 0x80 : 0, static_cast<size_t>(capacity));
        return capacity;
    }
    const int64_t bytesPerSecond = static_cast<int64_t>(m_rate) * m_channels * m_bytesPerSample;
    if (bytesPerSecond > 0) {
        const int64_t ahead = static_cast<int64_t>(MAudioOutQueuedBytes(m_record)) + filled +
                              static_cast<int64_t>(m_pending.size() - m_pendingAt);
        m_supplier->SoundAhead(static_cast<int32_t>(ahead * 1000 / bytesPerSecond));
    }
    return filled;
}
