/*
 * Encodes planar 4:2:0 pictures to H.264 and sees to it that key frames carry their parameter
 * sets. Settings are stored by SetConfig and, where possible, passed on at once to a running
 * encoder. The first Process creates the encoder from them and caches its parameter sets in
 * m_headers. A new video format destroys the encoder, so the next Process builds one for the new
 * size.
 */
#include "native/src/codecwrap/ch264encoder.h"

#include "native/src/engine/mengine.h"

#include <cstring>

CH264Encoder::CH264Encoder() = default;

CH264Encoder::~CH264Encoder()
{
    if (m_context) {
        H264EncDestroy(m_context);
    }
}

bool CH264Encoder::Open()
{
    if (m_context) {
        return true;
    }
    // Works on a copy so that the key frame interval is added without changing the stored
    // settings.
    H264EncParams params = m_params;
    params.idrInterval = kKeyFrameInterval;
    m_context = H264EncCreate(&params);
    if (!m_context) {
        return false;
    }
    // Zero or less means no limit was set, and the encoder keeps its own default; the rate window
    // below follows the same rule.
    if (m_maxSlice > 0) {
        H264EncSetParam(m_context, H264ENC_PARAM_MAX_SLICE, &m_maxSlice);
    }
    if (m_rateWindow > 0) {
        H264EncSetParam(m_context, H264ENC_PARAM_RC_WINDOW, &m_rateWindow);
    }
    // Counts frames of this encoder only, so the key frame rhythm in Process starts over with each
    // new one.
    m_frames = 0;
    return H264EncGetParam(m_context, H264ENC_PARAM_HEADERS, m_headers) == H264ENC_OK;
}

int32_t CH264Encoder::Process(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* written,
                              int32_t* keyFrame)
{
    // One luma plane and two chroma planes, with odd sizes rounded up. A 5x3 picture needs 15 + 2
    // * 3 * 2 = 27 bytes.
    const int32_t pictureBytes =
        m_params.width * m_params.height + 2 * ((m_params.width + 1) / 2) * ((m_params.height + 1) / 2);
    if (!input || length < pictureBytes || !output || capacity <= 0 || !written) {
        return kMCodecBadArgument;
    }
    *written = 0;
    if (keyFrame) {
        *keyFrame = 0;
    }
    if (!Open()) {
        return kMCodecEncodeFailed;
    }
    // Asks for a key frame at each full multiple of the interval since the encoder was made; frame
    // 0 is left out.
    if (m_frames % kKeyFrameInterval == 0 && m_frames > 0) {
        int32_t force = 1;
        H264EncSetParam(m_context, H264ENC_PARAM_FORCE_IDR, &force);
    }
    ++m_frames;

    H264EncFrame frame{};
    frame.picture = input;
    frame.output = output;
    frame.outputCapacity = capacity;
    if (H264EncEncodeFrame(m_context, &frame) != H264ENC_OK) {
        return kMCodecEncodeFailed;
    }
    int32_t total = frame.outputLength;
    if (frame.idrFlag) {
        // Every key frame carries its parameter sets so that a player joining there can decode.
        const bool hasSps = total > 4 && (output[4] & 0x1F) == 7;
        // The first entry is a length that counts itself, so 30 stands for 29 bytes of parameter
        // sets starting at the next entry. The check above looks at byte 4, just past a four-byte
        // start code, where type 7 is a sequence parameter set.
        const int32_t headerBytes = m_headers[0];
        if (!hasSps && headerBytes > 1) {
            const int32_t sets = headerBytes - 1;
            if (total + sets > capacity) {
                return kMCodecEncodeFailed;
            }
            // The frame is shifted up within the same buffer, so the ranges can overlap and memcpy
            // would not do. The room was checked first, before any byte moves.
            std::memmove(output + sets, output, static_cast<size_t>(total));
            std::memcpy(output, m_headers + 1, static_cast<size_t>(sets));
            total += sets;
        }
    }
    *written = total;
    if (keyFrame) {
        *keyFrame = frame.idrFlag ? 1 : 0;
    }
    return kMCodecOk;
}

// With no encoder open this succeeds without doing anything. When a running encoder refuses the
// value, the word SetConfig stored beforehand stays stored.
int32_t CH264Encoder::Forward(int32_t param, int32_t value)
{
    // Stored words reach an encoder made later through Open.
    if (m_context && H264EncSetParam(m_context, param, &value) != H264ENC_OK) {
        return kMCodecTuningFailed;
    }
    return kMCodecOk;
}

int32_t CH264Encoder::SetConfig(uint32_t id, const void* value)
{
    if (!value) {
        return kMCodecBadArgument;
    }
    // Read before the id is looked at, so value must point to at least four readable bytes for
    // every id, even the ignored ones.
    const int32_t word = *static_cast<const int32_t*>(value);
    switch (id) {
    case kMCodecCfgVideoFormat: {
        const auto* format = static_cast<const MVideoFormat*>(value);
        if (format->width <= 0 || format->height <= 0 || format->width > 2032 || format->height > 2032) {
            return kMCodecBadArgument;
        }
        m_params.width = format->width;
        m_params.height = format->height;
        m_params.frameRate = format->frameRate > 0 ? format->frameRate : 1;
        m_params.bitRate = format->bitRate;
        // The old encoder was made for the old picture size. The slice limit and rate window are
        // kept in members, and Open applies them to the next encoder.
        if (m_context) {
            H264EncDestroy(m_context);
            m_context = nullptr;
        }
        return kMCodecOk;
    }
    case kMCodecCfgMaxSlice: m_maxSlice = word; return Forward(H264ENC_PARAM_MAX_SLICE, m_maxSlice);
    case kMCodecCfgRateWindow: m_rateWindow = word; return Forward(H264ENC_PARAM_RC_WINDOW, m_rateWindow);
    case kMCodecCfgFrameRate: m_params.frameRate = word; return Forward(H264ENC_PARAM_FPS, word);
    case kMCodecCfgBitRate: m_params.bitRate = word; return Forward(H264ENC_PARAM_BITRATE, word);
    // Nothing is stored for this one, so a request made before the encoder exists has no later
    // effect.
    case kMCodecCfgForceKey: return Forward(H264ENC_PARAM_FORCE_IDR, 1);
    case kMCodecCfgIgnored:
    case kMCodecCfgAacTuning1: return kMCodecOk;
    default: return kMCodecBadArgument;
    }
}

int32_t CH264Encoder::GetConfig(uint32_t id, void* out)
{
    if (!out) {
        return kMCodecBadArgument;
    }
    if (id == kMCodecCfgParameterSets) {
        // The sets come from the live encoder, so they can be had only after a Process has created
        // it, and not between a new video format and the next picture.
        if (!m_context) {
            return kMCodecNotCreated;
        }
        if (H264EncGetParam(m_context, H264ENC_PARAM_HEADERS, out) != H264ENC_OK) {
            return kMCodecHeadersFailed;
        }
        return kMCodecOk;
    }
    // Other ids succeed without writing to out, so success alone does not show that a value was
    // delivered.
    return kMCodecOk;
}

int32_t CH264Encoder::Reset()
{
    // The encoder, its frame count and all settings carry on unchanged.
    return kMCodecOk;
}

int32_t CH264Encoder::GetType(uint32_t* code)
{
    if (!code) {
        return kMCodecBadArgument;
    }
    *code = kMCodecTypeH264;
    return kMCodecOk;
}
