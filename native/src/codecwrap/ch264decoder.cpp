/*
 * Decodes H.264 with libavcodec and keeps just the newest picture. Process copies the input into a
 * packet, sends it, drains every frame that is ready and then points m_picture at the planes of
 * the last one. No pixels go to the output buffer, so written is 0 and callers fetch the picture
 * through GetConfig.
 */
#include "native/src/codecwrap/ch264decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

void SilentLog(void*, int, const char*, va_list)
{}

// True when Annex-B data holds a coded slice (NAL types 1 to 5), not only parameter sets and
// other side units.
bool HasSlice(const uint8_t* data, int32_t length)
{
    // The bound leaves room for the type byte after a start code. In 00 00 00 01 65 the match
    // comes at index 1, and 0x65 & 0x1f is 5, a slice; 0x67 gives 7, a parameter set, and the
    // search goes on.
    for (int32_t i = 0; i + 3 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            const int type = data[i + 3] & 0x1f;
            if (type >= 1 && type <= 5) {
                return true;
            }
            i += 2;
        }
    }
    return false;
}

} // namespace

CH264Decoder::CH264Decoder() = default;

CH264Decoder::~CH264Decoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_received);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

bool CH264Decoder::Open()
{
    if (m_context) {
        return true;
    }
    // Both log settings belong to the whole process, so they also silence any other user of
    // libavutil in it.
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(SilentLog);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) {
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_received = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_received || !m_packet) {
        return false;
    }
    // One thread: frame threading would hold pictures back by a frame per thread.
    m_context->thread_count = 1;
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        avcodec_free_context(&m_context);
        return false;
    }
    return true;
}

int32_t CH264Decoder::Process(const uint8_t* input, int32_t length, int32_t* consumed, uint8_t* output,
                              int32_t capacity, int32_t* written)
{
    if (!input || length <= 0) {
        return kMCodecBadArgument;
    }
    if (!Open()) {
        return 3;
    }
    if (av_new_packet(m_packet, length) < 0) {
        return 3;
    }
    __builtin_memcpy(m_packet->data, input, static_cast<size_t>(length));
    int32_t result = kMCodecOk;
    // Parameter sets alone are taken in but make no picture; the decoder's complaint about that
    // is no failure.
    if (avcodec_send_packet(m_context, m_packet) < 0 && HasSlice(input, length)) {
        result = kMCodecDecodeFailed;
    }
    // Releases the copied input but keeps the packet itself for the next call.
    av_packet_unref(m_packet);
    // Keep the newest picture the decoder hands out.
    while (avcodec_receive_frame(m_context, m_received) == 0) {
        // Moving a frame does not release what the target held, so the older picture is dropped
        // first. Until RefreshPicture runs, m_picture still points at those old planes.
        av_frame_unref(m_frame);
        av_frame_move_ref(m_frame, m_received);
        m_gotPicture = true;
        ++m_picturesOut;
    }
    RefreshPicture();
    if (consumed) {
        *consumed = length;
    }
    if (written) {
        *written = 0;
    }
    return result;
}

void CH264Decoder::RefreshPicture()
{
    if (!m_gotPicture || (m_frame->format != AV_PIX_FMT_YUV420P && m_frame->format != AV_PIX_FMT_YUVJ420P)) {
        return;
    }
    // Only pointers are taken. The planes belong to m_frame and last until a later Process
    // replaces the picture, so a caller who needs them longer must copy them. The one chroma
    // stride serves both u and v.
    m_picture.lumaStride = m_frame->linesize[0];
    m_picture.chromaStride = m_frame->linesize[1];
    m_picture.width = m_frame->width;
    m_picture.height = m_frame->height;
    m_picture.luma = m_frame->data[0];
    m_picture.u = m_frame->data[1];
    m_picture.v = m_frame->data[2];
}

int32_t CH264Decoder::GetConfig(uint32_t id, void* out)
{
    // The address handed out is that of a member, so it stays the same for the decoder's life and
    // later calls update the record in place. It is given even before the first picture;
    // HasPicture tells the difference.
    if (id != kMCodecCfgPicture || !out) {
        return kMCodecNoPicture;
    }
    *static_cast<MPicture**>(out) = &m_picture;
    return kMCodecOk;
}
