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

} // namespace

std::optional<SoundClip> decodeMpegAudio(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        return std::nullopt;
    MemorySource source{&bytes};
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!ioBuffer)
        return std::nullopt;
    std::unique_ptr<AVIOContext, IoCloser> io(
        avio_alloc_context(ioBuffer, kIoBufferBytes, 0, &source, readMemorySource, nullptr, seekMemorySource));
    if (!io) {
        av_free(ioBuffer);
        return std::nullopt;
    }
    AVFormatContext* rawInput = avformat_alloc_context();
    if (!rawInput)
        return std::nullopt;
    rawInput->pb = io.get();
    rawInput->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the MPEG audio reader: the bytes are never probed as another container.
    if (avformat_open_input(&rawInput, nullptr, av_find_input_format("mp3"), nullptr) < 0)
        return std::nullopt; // the context was freed on failure
    std::unique_ptr<AVFormatContext, InputCloser> input(rawInput);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0 || !isMpegAudio(input->streams[stream]->codecpar->codec_id))
        return std::nullopt;
    const AVCodec* codec = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
    if (!codec)
        return std::nullopt;
    std::unique_ptr<AVCodecContext, DecoderCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;

    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!frame || !packet)
        return std::nullopt;
    SoundClip clip;
    std::unique_ptr<SwrContext, ConverterFreer> converter;
    // What the converter was made for: a frame in another format gets a converter of its own.
    int converterRate = 0;
    int converterFormat = -1;
    AVChannelLayout converterLayout{};
    size_t maxValues = 0;
    bool broken = false;

    // The first frame fixes the clip's format; later frames in another format are converted to it.
    auto take = [&]() -> bool {
        if (!converter) {
            if (frame->sample_rate < 8000 || frame->sample_rate > 48000 || frame->ch_layout.nb_channels <= 0)
                return false;
            clip.sampleRate = frame->sample_rate;
            clip.channels = frame->ch_layout.nb_channels >= 2 ? 2 : 1;
            maxValues = size_t(kMaxEffectSeconds) * size_t(clip.sampleRate) * size_t(clip.channels);
        }
        if (!converter || frame->sample_rate != converterRate || frame->format != converterFormat ||
            av_channel_layout_compare(&frame->ch_layout, &converterLayout) != 0) {
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, clip.channels);
            SwrContext* raw = nullptr;
            if (swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, clip.sampleRate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(raw) < 0) {
                swr_free(&raw);
                return false;
            }
            converter.reset(raw);
            converterRate = frame->sample_rate;
            converterFormat = frame->format;
            av_channel_layout_uninit(&converterLayout);
            if (av_channel_layout_copy(&converterLayout, &frame->ch_layout) < 0)
                return false;
        }
        const int room = swr_get_out_samples(converter.get(), frame->nb_samples);
        if (room <= 0)
            return true;
        const size_t at = clip.pcm.size();
        clip.pcm.resize(at + size_t(room) * size_t(clip.channels));
        auto* out = reinterpret_cast<uint8_t*>(clip.pcm.data() + at);
        const int n = swr_convert(converter.get(), &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
        clip.pcm.resize(at + size_t(std::max(n, 0)) * size_t(clip.channels));
        return n >= 0;
    };
    auto drain = [&] {
        while (!broken) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0 || !take())
                broken = true;
            av_frame_unref(frame.get());
        }
    };
    while (!broken && (maxValues == 0 || clip.pcm.size() < maxValues) &&
           av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) < 0)
            broken = true;
        av_packet_unref(packet.get());
        drain();
    }
    if (!broken) {
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
    av_channel_layout_uninit(&converterLayout);
    if (maxValues > 0 && clip.pcm.size() > maxValues)
        clip.pcm.resize(maxValues);
    if (clip.pcm.empty())
        return std::nullopt;
    return clip;
}

} // namespace scene2d
