/*
 * Encodes 16-bit PCM to raw AAC through the vo-aacenc library, one block of 1024 samples per
 * channel at a time. The library encoder is created by the first Process and kept between calls. A
 * new format or a Reset only closes it, and the next Process opens another from the stored format.
 */
#include "native/src/codecwrap/caacencoder.h"

#include <vo-aacenc/cmnMemory.h>
#include <vo-aacenc/voAAC.h>

#include <algorithm>
#include <new>

// Keeps the library's types out of the header. It lives on the heap because user points at memory,
// so the address has to stay the same while an encoder uses it.
struct CAACEncoder::Api {
    VO_AUDIO_CODECAPI codec{};
    VO_MEM_OPERATOR memory{};
    VO_CODEC_INIT_USERDATA user{};
};

namespace {
constexpr int32_t kSamplesPerFrame = 1024;
}

CAACEncoder::CAACEncoder() = default;

CAACEncoder::~CAACEncoder()
{
    // The encoder must be closed first, because Close calls through the function table in m_api.
    Close();
    delete m_api;
}

void CAACEncoder::Close()
{
    if (m_handle) {
        m_api->codec.Uninit(m_handle);
        m_handle = nullptr;
    }
}

bool CAACEncoder::Open()
{
    if (m_handle) {
        return true;
    }
    // The function table and memory operators are filled once and outlive Close, so a reopened
    // encoder uses them again.
    if (!m_api) {
        m_api = new (std::nothrow) Api;
        if (!m_api) {
            return false;
        }
        voGetAACEncAPI(&m_api->codec);
        m_api->memory.Alloc = cmnMemAlloc;
        m_api->memory.Copy = cmnMemCopy;
        m_api->memory.Free = cmnMemFree;
        m_api->memory.Set = cmnMemSet;
        m_api->memory.Check = cmnMemCheck;
        m_api->user.memflag = VO_IMF_USERMEMOPERATOR;
        m_api->user.memData = &m_api->memory;
    }
    if (m_api->codec.Init(&m_handle, VO_AUDIO_CodingAAC, &m_api->user) != VO_ERR_NONE) {
        m_handle = nullptr;
        return false;
    }
    AACENC_PARAM param{};
    param.sampleRate = m_format.sampleRate;
    param.nChannels = static_cast<short>(m_format.channels);
    // The library refuses rates above 6 bits per sample per channel; below 8000 is too little.
    const int32_t ceiling = 6 * m_format.sampleRate * m_format.channels;
    // At 44100 Hz stereo the ceiling is 529200, so 64000 passes unchanged; at 8000 Hz mono it is
    // 48000 and 64000 is cut to that. The floor is applied last and wins over a lower ceiling.
    param.bitRate = std::max(8000, std::min(m_format.bitRate, ceiling));
    param.adtsUsed = 0;
    if (m_api->codec.SetParam(m_handle, VO_PID_AAC_ENCPARAM, &param) != VO_ERR_NONE) {
        // A handle left behind would make the next Open report success for an encoder that never
        // got its parameters.
        Close();
        return false;
    }
    return true;
}

int32_t CAACEncoder::Process(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* written,
                             int32_t* keyFrame)
{
    if (!input || length <= 0 || !output || capacity <= 0 || !written) {
        return kMCodecBadArgument;
    }
    *written = 0;
    if (keyFrame) {
        *keyFrame = 1;
    }
    if (!Open()) {
        return kMCodecConfigFailed;
    }
    // Two bytes per sample: 2048 bytes for mono, 4096 for stereo.
    const int32_t frameBytes = kSamplesPerFrame * 2 * m_format.channels;
    int32_t offset = 0;
    // A tail shorter than a frame is neither encoded nor kept. Of 10000 stereo bytes 8192 are
    // used, and the caller has to bring the other 1808 again with the next input.
    while (length - offset >= frameBytes) {
        VO_CODECBUFFER in{};
        in.Buffer = const_cast<uint8_t*>(input + offset);
        in.Length = static_cast<VO_U32>(frameBytes);
        m_api->codec.SetInputData(m_handle, &in);
        VO_CODECBUFFER out{};
        out.Buffer = output + *written;
        out.Length = static_cast<VO_U32>(capacity - *written);
        VO_AUDIO_OUTPUTINFO info{};
        // Asks for room before each frame, 832 bytes for mono and 1600 for stereo. On failure,
        // written still holds the total of the frames finished earlier in this call.
        if (capacity - *written < 1536 * m_format.channels / 2 + 64 ||
            m_api->codec.GetOutputData(m_handle, &out, &info) != VO_ERR_NONE) {
            return kMCodecAacFailed;
        }
        *written += static_cast<int32_t>(out.Length);
        offset += frameBytes;
    }
    return kMCodecOk;
}

int32_t CAACEncoder::SetConfig(uint32_t id, const void* value)
{
    if (!value) {
        return kMCodecBadArgument;
    }
    switch (id) {
    case kMCodecCfgAudioFormat: {
        const auto* format = static_cast<const MAudioFormat*>(value);
        if (format->channels < 1 || format->channels > 2 || format->sampleRate <= 0) {
            return kMCodecBadArgument;
        }
        m_format = *format;
        // The open encoder still has the old rate and channels, so it is dropped and the next
        // Process starts one with the new format.
        Close();
        return kMCodecOk;
    }
    case kMCodecCfgAacTuning1: m_tuning[0] = *static_cast<const int32_t*>(value); return kMCodecOk;
    case kMCodecCfgAacTuning2: m_tuning[1] = *static_cast<const int32_t*>(value); return kMCodecOk;
    case kMCodecCfgAacTuning3: m_tuning[2] = *static_cast<const int32_t*>(value); return kMCodecOk;
    case kMCodecCfgIgnored: return kMCodecOk;
    default: return kMCodecBadArgument;
    }
}

int32_t CAACEncoder::GetConfig(uint32_t id, void* out)
{
    if (!out) {
        return kMCodecBadArgument;
    }
    if (id == kMCodecCfgInputBytes) {
        *static_cast<int32_t*>(out) = m_format.channels * kSamplesPerFrame * 2;
        return kMCodecOk;
    }
    if (id == kMCodecCfgAudioFormat) {
        *static_cast<MAudioFormat*>(out) = m_format;
        return kMCodecOk;
    }
    return kMCodecUnknownId;
}

int32_t CAACEncoder::Reset()
{
    Close();
    return kMCodecOk;
}

int32_t CAACEncoder::GetType(uint32_t* code)
{
    if (!code) {
        return kMCodecBadArgument;
    }
    *code = kMCodecTypeAAC;
    return kMCodecOk;
}
