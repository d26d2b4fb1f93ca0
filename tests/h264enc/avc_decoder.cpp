/*
 * Decodes H.264 for the tests through libavcodec and lists stream headers through its
 * trace_headers filter. Decode copies an access unit into a packet and sends it, then Drain turns
 * the frames that come out into packed I420 pictures; Flush ends the stream and drains what is
 * left. The log callback belongs to the whole process, so messages from every decoder gather in
 * one mutex-guarded string that TakeErrors empties. While TraceHeaders runs, it diverts the log
 * into its own string instead.
 */
#include "tests/h264enc/avc_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_logMutex;
std::string g_errors;
std::string* g_trace = nullptr; // collects every line while a trace runs

void LogCallback(void* avcl, int level, const char* fmt, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof line, fmt, args);
    std::lock_guard<std::mutex> lock(g_logMutex);
    // During a trace even errors go to the trace, so TakeErrors does not report them.
    if (g_trace) {
        g_trace->append(line, std::strlen(line));
        return;
    }
    // av_log_set_level filters only in libavutil's default callback, so the level is tested here;
    // more severe messages have lower numbers.
    if (level <= AV_LOG_ERROR) {
        g_errors += line;
    }
}

void InstallLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(LogCallback);
    });
}

} // namespace

struct AvcDecoder::State {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

AvcDecoder::AvcDecoder() : m_state(new State)
{
    InstallLog();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_state->ctx = avcodec_alloc_context3(codec);
    // Frame threading would hold pictures back for some packets, while the tests expect each
    // Decode to give its own picture.
    m_state->ctx->thread_count = 1;
    // Exact decoding: no error concealment hides a broken stream.
    m_state->ctx->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_CRCCHECK;
    m_state->ctx->error_concealment = 0;
    avcodec_open2(m_state->ctx, codec, nullptr);
    m_state->packet = av_packet_alloc();
    m_state->frame = av_frame_alloc();
}

AvcDecoder::~AvcDecoder()
{
    av_frame_free(&m_state->frame);
    av_packet_free(&m_state->packet);
    avcodec_free_context(&m_state->ctx);
    delete m_state;
}

bool AvcDecoder::Drain(std::vector<DecodedPicture>* out)
{
    for (;;) {
        const int rc = avcodec_receive_frame(m_state->ctx, m_state->frame);
        // Both codes are normal ends: EAGAIN asks for more input, EOF follows a flush.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            return false;
        }
        const AVFrame* f = m_state->frame;
        DecodedPicture pic;
        pic.width = f->width;
        pic.height = f->height;
        // Chroma rounds up for odd sizes: a 5x3 picture has two 3x2 chroma planes, 15 + 2 * 6 = 27
        // bytes in all.
        const int cw = (f->width + 1) / 2;
        const int ch = (f->height + 1) / 2;
        pic.i420.resize(static_cast<size_t>(f->width) * f->height + 2 * cw * ch);
        uint8_t* dst = pic.i420.data();
        for (int y = 0; y < f->height; ++y) {
            // linesize can exceed the width because of padding, so rows are copied one by one.
            std::memcpy(dst + y * f->width, f->data[0] + y * f->linesize[0], f->width);
        }
        dst += f->width * f->height;
        for (int plane = 1; plane <= 2; ++plane) {
            for (int y = 0; y < ch; ++y) {
                std::memcpy(dst + y * cw, f->data[plane] + y * f->linesize[plane], cw);
            }
            dst += cw * ch;
        }
        out->push_back(std::move(pic));
        av_frame_unref(m_state->frame);
    }
}

bool AvcDecoder::Decode(const uint8_t* data, size_t size, std::vector<DecodedPicture>* out)
{
    av_packet_unref(m_state->packet);
    // av_new_packet adds the zeroed padding that libavcodec's bit readers may read past the end,
    // which the caller's buffer need not have.
    if (av_new_packet(m_state->packet, static_cast<int>(size)) < 0) {
        return false;
    }
    std::memcpy(m_state->packet->data, data, size);
    if (avcodec_send_packet(m_state->ctx, m_state->packet) < 0) {
        return false;
    }
    return Drain(out);
}

bool AvcDecoder::Flush(std::vector<DecodedPicture>* out)
{
    // A null packet starts draining; the decoder then accepts no further packets, so Flush comes
    // last.
    avcodec_send_packet(m_state->ctx, nullptr);
    return Drain(out);
}

std::string AvcDecoder::TakeErrors()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string errors;
    // The swap empties the shared string, so a call before a test discards what earlier ones left.
    errors.swap(g_errors);
    return errors;
}

std::string TraceHeaders(const uint8_t* data, size_t size)
{
    InstallLog();
    const AVBitStreamFilter* filter = av_bsf_get_by_name("trace_headers");
    if (!filter) {
        return {};
    }
    AVBSFContext* bsf = nullptr;
    av_bsf_alloc(filter, &bsf);
    // The filter chooses its parser by codec, so the id must be set before av_bsf_init.
    bsf->par_in->codec_id = AV_CODEC_ID_H264;
    std::string trace;
    {
        // The lock ends with this block because LogCallback takes the same non-recursive mutex on
        // each message of the filter.
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_trace = &trace;
    }
    av_log_set_level(AV_LOG_TRACE);
    av_bsf_init(bsf);
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, static_cast<int>(size));
    std::memcpy(packet->data, data, size);
    // A successful send takes over the packet's reference and leaves it blank, so the same packet
    // can receive the output.
    av_bsf_send_packet(bsf, packet);
    while (av_bsf_receive_packet(bsf, packet) == 0) {
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_bsf_free(&bsf);
    av_log_set_level(AV_LOG_ERROR);
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        // The pointer refers to a local string and must be cleared before that string goes out of
        // scope.
        g_trace = nullptr;
    }
    return trace;
}
