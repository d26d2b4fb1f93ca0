/*
 * Turns raw AAC frames into PCM, opening the decoder only when the first frame arrives. SetConfig
 * merely records what is known about the stream; the first Process passes any leading header, and
 * OpenDecoder then settles the stream description from the stored configuration, from a probe of
 * the data or from the plain format values. All of these meet in m_info, which also owns two heap
 * blocks that have to be released before it is overwritten.
 */
#include "native/src/codecwrap/caacdecoder.h"

#include "native/codecs/platform/mplatform.h"
#include "native/src/engine/mengine.h"

namespace {

// Output of the wrapper: interleaved stereo at 44100 Hz unless the stream is slower (the
// decoder only ever resamples down).
constexpr uint32_t kOutputChannels = 2;
constexpr uint32_t kOutputRate = 44100;

} // namespace

CAACDecoder::CAACDecoder() = default;

CAACDecoder::~CAACDecoder()
{
    CloseDecoder();
    FreeInfoPointers();
}

// Nulling the pointers after the free lets this run again, for instance from the destructor,
// without freeing the same blocks twice.
void CAACDecoder::FreeInfoPointers()
{
    MMemFree(nullptr, m_info.configDescriptor);
    MMemFree(nullptr, m_info.programConfig);
    m_info.configDescriptor = nullptr;
    m_info.programConfig = nullptr;
}

void CAACDecoder::CloseDecoder()
{
    AACDecClose(m_decoder);
    m_decoder = nullptr;
}

// Replaces m_info as a whole, so it has to run before anything is stored there. SetConfig,
// GetConfig and Process therefore call it first, and the flag keeps later calls from wiping what
// was set.
void CAACDecoder::EnsureConfigured()
{
    if (m_configured) {
        return;
    }
    m_configured = true;
    m_info = AACDecStreamInfo{};
    m_info.objectType = 2; // LC
    m_info.sampleRate = kOutputRate;
    m_info.channels = 2;
    m_outputSpec.channels = kOutputChannels;
    m_outputSpec.sampleRate = kOutputRate;
}

int32_t CAACDecoder::SetConfig(uint32_t id, const void* value, int32_t length)
{
    EnsureConfigured();
    switch (id) {
    case kMCodecCfgAudioFormat: {
        if (!value) {
            return kMCodecBadArgument;
        }
        const auto* format = static_cast<const MAudioFormat*>(value);
        m_info.sampleRate = static_cast<uint32_t>(format->sampleRate);
        m_info.channels = format->channels;
        m_headerBytes = format->headerBytes;
        return kMCodecOk;
    }
    case kMCodecCfgAacConfig: {
        // Dropping the decoder makes the next Process open a new one with the new configuration.
        CloseDecoder();
        if (!value || length <= 0) {
            m_probeStream = true;
            m_asc.clear();
            return kMCodecOk;
        }
        // Read now so that a broken configuration is refused at once; it is read again with the
        // first frame, which shows whether SBR or parametric stereo ride along.
        AACDecStreamInfo parsed{};
        AACDecConfigSource source{static_cast<const uint8_t*>(value), length, 0, nullptr, 0};
        if (AACDecGetStreamInfo(0, &source, &parsed, 0, 0) != 0) {
            return kMCodecConfigFailed;
        }
        // Only the rate, channel count and object type are kept from this early look, so the
        // blocks that came with it are released here. OpenDecoder gets its own set when it parses
        // again.
        MMemFree(nullptr, parsed.configDescriptor);
        MMemFree(nullptr, parsed.programConfig);
        m_asc.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + length);
        m_probeStream = false;
        FreeInfoPointers();
        m_info.sampleRate = parsed.sampleRate;
        m_info.channels = parsed.channels;
        m_info.objectType = parsed.objectType;
        return kMCodecOk;
    }
    case kMCodecCfgIgnored: return kMCodecOk;
    default: return kMCodecBadArgument;
    }
}

int32_t CAACDecoder::GetConfig(uint32_t id, void* out)
{
    if (id == kMCodecCfgAudioFormat && out) {
        EnsureConfigured();
        auto* format = static_cast<MAudioFormat*>(out);
        // Reports the lower of stream rate and output rate, since nothing is resampled up: 22050
        // stays 22050, 48000 becomes 44100, and an unknown rate of 0 also gives 44100.
        const uint32_t rate = m_info.sampleRate < m_outputSpec.sampleRate ? m_info.sampleRate : m_outputSpec.sampleRate;
        format->sampleRate = static_cast<int32_t>(rate ? rate : m_outputSpec.sampleRate);
        format->channels = static_cast<int32_t>(m_outputSpec.channels);
        return kMCodecOk;
    }
    return id == 14 ? kMCodecOk : kMCodecUnknownId;
}

// Stored configuration bytes win over probing. With neither, m_info is used as the audio format or
// the stream header left it.
int32_t CAACDecoder::OpenDecoder(const uint8_t* firstFrame, int32_t length)
{
    if (!m_asc.empty()) {
        AACDecStreamInfo parsed{};
        AACDecConfigSource source{m_asc.data(), static_cast<int32_t>(m_asc.size()), 0, firstFrame, length};
        if (AACDecGetStreamInfo(0, &source, &parsed, 0, 2) != 0) {
            return kMCodecConfigFailed;
        }
        FreeInfoPointers();
        m_info = parsed;
    } else if (m_probeStream) {
        // The stream borrows the frame's bytes, so closing it leaves the input intact for the
        // decode that follows.
        MStream* stream = MStreamOpenMem(firstFrame, length);
        AACDecStreamInfo parsed{};
        const int32_t probed = stream ? AACDecGetStreamInfo(1, stream, &parsed, 1, 2) : -1;
        if (stream) {
            MStreamClose(stream);
        }
        if (probed != 0) {
            MMemFree(nullptr, parsed.configDescriptor);
            MMemFree(nullptr, parsed.programConfig);
            return kMCodecConfigFailed;
        }
        // m_info takes over the pointers in parsed, so its old blocks must go first or they would
        // be lost.
        FreeInfoPointers();
        m_info = parsed;
    }
    // A stream slower than the output rate is decoded at its own rate.
    AACDecOutputSpec spec = m_outputSpec;
    if (m_info.sampleRate && m_info.sampleRate < spec.sampleRate) {
        spec.sampleRate = 0;
    }
    m_decoder = AACDecOpen(&m_info, &spec);
    return m_decoder ? kMCodecOk : kMCodecConfigFailed;
}

int32_t CAACDecoder::Process(const uint8_t* input, int32_t length, int32_t* consumed, uint8_t* output, int32_t capacity,
                             int32_t* written)
{
    if (!input || !consumed || !output || !written || length <= 0 || capacity <= 8) {
        return kMCodecBadArgument;
    }
    EnsureConfigured();
    *consumed = 0;
    *written = 0;
    int32_t skipped = 0;
    if (!m_headerSkipped && m_headerBytes > 0) {
        // A 48-byte header is a stream description laid out ahead of the frames.
        if (m_headerBytes == AACDEC_STREAM_INFO_WIRE_SIZE && length >= m_headerBytes) {
            FreeInfoPointers();
            // The header's description replaces whatever was configured. Clearing m_asc and the
            // probe flag makes OpenDecoder use m_info as filled here.
            AACDecStreamInfoFromWire(input, length, &m_info);
            m_asc.clear();
            m_probeStream = false;
        }
        skipped = m_headerBytes < length ? m_headerBytes : length;
        m_headerSkipped = true;
        input += skipped;
        length -= skipped;
        if (length <= 0) {
            *consumed = skipped;
            return kMCodecOk;
        }
    }
    // Rounds down to a multiple of 8 bytes, which is two stereo sample pairs of 16 bits: 4099
    // becomes 4096.
    capacity &= ~7;
    if (!m_decoder) {
        const int32_t opened = OpenDecoder(input, length);
        if (opened != kMCodecOk) {
            return opened;
        }
    }
    // From here input points past any header, so the decoder's own count leaves those bytes out
    // and skipped is added back for the caller.
    AACDecInput in{input, length, 0};
    AACDecOutput out{output, capacity, 0};
    int32_t frames = 0;
    const int32_t result = AACDecDecode(m_decoder, &in, &out, &frames);
    *consumed = in.consumed + skipped;
    *written = out.written;
    // Frame errors and a lack of input are not failures of the call. The caller has to look at
    // consumed and written to see whether anything came out.
    if (result <= AACDEC_FRAME_ERROR || result == AACDEC_NEED_INPUT) {
        return kMCodecOk;
    }
    return result == AACDEC_FAILED ? kMCodecAacNoMemory : kMCodecAacFailed;
}

int32_t CAACDecoder::Reset()
{
    // With no decoder open there is nothing to reset, and that counts as success. The
    // configuration is kept either way.
    if (m_decoder && AACDecReset(m_decoder) != 0) {
        return kMCodecConfigFailed;
    }
    return kMCodecOk;
}

int32_t CAACDecoder::GetType(uint32_t* code)
{
    if (!code) {
        return kMCodecBadArgument;
    }
    *code = kMCodecAAC;
    return kMCodecOk;
}
