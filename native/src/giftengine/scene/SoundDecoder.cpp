#include "native/src/giftengine/scene/SoundDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace scene2d {

namespace {

constexpr int kIoBufferBytes = 4096;

struct MemorySource {
    const std::vector<unsigned char>* bytes;
    int64_t at = 0;
};

int readMemorySource(void* opaque, uint8_t* out, int size)
{
    auto* source = static_cast<MemorySource*>(opaque);
    const int64_t left = int64_t(source->bytes->size()) - source->at;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(std::min<int64_t>(left, size));
    std::memcpy(out, source->bytes->data() + source->at, size_t(n));
    source->at += n;
    return n;
}

int64_t seekMemorySource(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<MemorySource*>(opaque);
    const auto size = int64_t(source->bytes->size());
    if (whence == AVSEEK_SIZE)
        return size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = source->at; break;
    case SEEK_END: base = size; break;
    default: return -1;
    }
    if (offset > size - base || offset < -base)
        return -1;
    source->at = base + offset;
    return source->at;
}

struct IoCloser {
    void operator()(AVIOContext* io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct DecoderCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ConverterFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

bool isMpegAudio(AVCodecID id)
{
    return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1;
}

// The bytes opened as MPEG audio, with a decoder for their audio stream. Not moved once opened:
// the reader reads `source` by address.
struct MpegInput {
    MemorySource source{nullptr};
    std::unique_ptr<AVIOContext, IoCloser> io;
    std::unique_ptr<AVFormatContext, InputCloser> input;
    std::unique_ptr<AVCodecContext, DecoderCloser> decoder;
    int stream = -1;
};

bool openMpegInput(const std::vector<unsigned char>& bytes, MpegInput& in)
{
    in.source = MemorySource{&bytes};
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!ioBuffer)
        return false;
    in.io.reset(
        avio_alloc_context(ioBuffer, kIoBufferBytes, 0, &in.source, readMemorySource, nullptr, seekMemorySource));
    if (!in.io) {
        av_free(ioBuffer);
        return false;
    }
    AVFormatContext* rawInput = avformat_alloc_context();
    if (!rawInput)
        return false;
    rawInput->pb = in.io.get();
    rawInput->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the MPEG audio reader: the bytes are never probed as another container.
    if (avformat_open_input(&rawInput, nullptr, av_find_input_format("mp3"), nullptr) < 0)
        return false; // the context was freed on failure
    in.input.reset(rawInput);
    if (avformat_find_stream_info(in.input.get(), nullptr) < 0)
        return false;
    in.stream = av_find_best_stream(in.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (in.stream < 0 || !isMpegAudio(in.input->streams[in.stream]->codecpar->codec_id))
        return false;
    const AVCodec* codec = avcodec_find_decoder(in.input->streams[in.stream]->codecpar->codec_id);
    if (!codec)
        return false;
    in.decoder.reset(avcodec_alloc_context3(codec));
    return in.decoder && avcodec_parameters_to_context(in.decoder.get(), in.input->streams[in.stream]->codecpar) >= 0 &&
           avcodec_open2(in.decoder.get(), codec, nullptr) >= 0;
}

// The clip as its frames come: the first frame fixes its format; later frames in another format
// are converted to it.
class ClipBuilder {
public:
    ClipBuilder() = default;
    ClipBuilder(const ClipBuilder&) = delete;
    ClipBuilder& operator=(const ClipBuilder&) = delete;
    ~ClipBuilder() { av_channel_layout_uninit(&layout_); }

    // False for a frame the clip cannot take.
    bool take(AVFrame* frame)
    {
        if (!converter_) {
            if (frame->sample_rate < 8000 || frame->sample_rate > 48000 || frame->ch_layout.nb_channels <= 0)
                return false;
            clip_.sampleRate = frame->sample_rate;
            clip_.channels = frame->ch_layout.nb_channels >= 2 ? 2 : 1;
            maxValues_ = size_t(kMaxEffectSeconds) * size_t(clip_.sampleRate) * size_t(clip_.channels);
        }
        if (!converter_ || frame->sample_rate != rate_ || frame->format != format_ ||
            av_channel_layout_compare(&frame->ch_layout, &layout_) != 0) {
            if (!convertFrom(frame))
                return false;
        }
        const int room = swr_get_out_samples(converter_.get(), frame->nb_samples);
        if (room <= 0)
            return true;
        const size_t at = clip_.pcm.size();
        clip_.pcm.resize(at + size_t(room) * size_t(clip_.channels));
        auto* out = reinterpret_cast<uint8_t*>(clip_.pcm.data() + at);
        const int n = swr_convert(converter_.get(), &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
        clip_.pcm.resize(at + size_t(std::max(n, 0)) * size_t(clip_.channels));
        return n >= 0;
    }
    // The clip holds the longest an effect may last.
    bool full() const { return maxValues_ > 0 && clip_.pcm.size() >= maxValues_; }
    SoundClip finish()
    {
        if (maxValues_ > 0 && clip_.pcm.size() > maxValues_)
            clip_.pcm.resize(maxValues_);
        return std::move(clip_);
    }

private:
    // A converter for frames in `frame`'s format.
    bool convertFrom(AVFrame* frame)
    {
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, clip_.channels);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, clip_.sampleRate, &frame->ch_layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            swr_init(raw) < 0) {
            swr_free(&raw);
            return false;
        }
        converter_.reset(raw);
        rate_ = frame->sample_rate;
        format_ = frame->format;
        av_channel_layout_uninit(&layout_);
        return av_channel_layout_copy(&layout_, &frame->ch_layout) >= 0;
    }

    SoundClip clip_;
    std::unique_ptr<SwrContext, ConverterFreer> converter_;
    // What the converter was made for.
    int rate_ = 0;
    int format_ = -1;
    AVChannelLayout layout_{};
    size_t maxValues_ = 0;
};

} // namespace

std::optional<SoundClip> decodeMpegAudio(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        return std::nullopt;
    MpegInput in;
    if (!openMpegInput(bytes, in))
        return std::nullopt;
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!frame || !packet)
        return std::nullopt;
    ClipBuilder clip;
    bool broken = false;
    auto drain = [&] {
        while (!broken) {
            const int got = avcodec_receive_frame(in.decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0 || !clip.take(frame.get()))
                broken = true;
            av_frame_unref(frame.get());
        }
    };
    while (!broken && !clip.full() && av_read_frame(in.input.get(), packet.get()) >= 0) {
        if (packet->stream_index == in.stream && avcodec_send_packet(in.decoder.get(), packet.get()) < 0)
            broken = true;
        av_packet_unref(packet.get());
        drain();
    }
    if (!broken) {
        avcodec_send_packet(in.decoder.get(), nullptr);
        drain();
    }
    SoundClip result = clip.finish();
    if (result.pcm.empty())
        return std::nullopt;
    return result;
}

} // namespace scene2d
