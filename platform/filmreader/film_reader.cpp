#include "platform/filmreader/film_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <vector>

namespace FilmReader {

namespace {

Check checkStream(const AVStream* stream, bool bounded)
{
    const AVCodecParameters* p = stream->codecpar;
    // A size the header does not give yet (0) is bounded in the decoder instead.
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->width > 0 || p->height > 0) && !pictureFits(p->width, p->height))
        return Check::PictureOutOfRange;
    if (bounded && p->codec_type == AVMEDIA_TYPE_AUDIO && p->sample_rate > 0 && p->ch_layout.nb_channels > 0 &&
        !soundFits(p->sample_rate, p->ch_layout.nb_channels))
        return Check::SoundOutOfRange;
    return Check::Ok;
}

Check checkStreams(const AVFormatContext* format, bool bounded)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const Check check = checkStream(format->streams[i], bounded);
        if (check != Check::Ok)
            return check;
    }
    return Check::Ok;
}

Check fail(AVFormatContext** format, Check why)
{
    avformat_close_input(format);
    return why;
}

} // namespace

const char* describe(Check check)
{
    switch (check) {
    case Check::Ok: return "";
    case Check::Unreadable: return "cannot read the film";
    case Check::PictureOutOfRange: return "the film's picture size is out of range";
    case Check::SoundOutOfRange: return "the film's sound is out of range";
    case Check::TooLong: return "the film is too long";
    }
    return "cannot read the film";
}

bool pictureFits(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

bool soundFits(int sampleRate, int channels)
{
    return sampleRate >= kMinSoundRate && sampleRate <= kMaxSoundRate && channels > 0 && channels <= kMaxSoundChannels;
}

Check open(AVFormatContext** format, const char* url, AVDictionary** options, bool bounded)
{
    if (!*format && !(*format = avformat_alloc_context()))
        return Check::Unreadable;
    av_dict_set(options, "format_whitelist", kKnownContainers, 0);
    if (avformat_open_input(format, url, nullptr, options) < 0) {
        *format = nullptr; // freed by the failed opening
        return Check::Unreadable;
    }
    // A stream found only while reading would be probed without the bound below.
    if ((*format)->ctx_flags & AVFMTCTX_NOHEADER)
        return fail(format, Check::Unreadable);
    Check check = checkStreams(*format, bounded);
    if (check != Check::Ok)
        return fail(format, check);

    // Reading the stream information decodes the first pictures: each probing decoder gets the
    // picture bound too, so a picture larger than the header said is refused before its memory.
    const unsigned declared = (*format)->nb_streams;
    std::vector<AVDictionary*> probing(declared, nullptr);
    for (AVDictionary*& streamOptions : probing)
        av_dict_set_int(&streamOptions, "max_pixels", kMaxPicturePixels, 0);
    const int found = avformat_find_stream_info(*format, probing.empty() ? nullptr : probing.data());
    for (AVDictionary*& streamOptions : probing)
        av_dict_free(&streamOptions);
    if (found < 0 || (*format)->nb_streams != declared)
        return fail(format, Check::Unreadable);
    check = checkStreams(*format, bounded);
    if (check != Check::Ok)
        return fail(format, check);
    if (bounded && (*format)->duration != AV_NOPTS_VALUE && (*format)->duration > kMaxSeconds * AV_TIME_BASE)
        return fail(format, Check::TooLong);
    return Check::Ok;
}

AVCodecContext* openDecoder(const AVStream* stream, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (!decoder)
        return nullptr;
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = threads;
    if (avcodec_parameters_to_context(decoder, stream->codecpar) < 0) {
        avcodec_free_context(&decoder);
        return nullptr;
    }
    decoder->max_pixels = kMaxPicturePixels;
    if (avcodec_open2(decoder, codec, nullptr) < 0)
        avcodec_free_context(&decoder);
    return decoder;
}

} // namespace FilmReader
