#include "platform/filmreader/film_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <tuple>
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

// A picture stream's length in seconds as its header gives it; 0 when it does not.
double headerSeconds(const AVStream* stream)
{
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 || stream->time_base.den <= 0)
        return 0;
    return double(stream->duration) * stream->time_base.num / stream->time_base.den;
}

// The stream of `type` the readers take, from the header alone; -1 when there is none. A cover
// picture is no film's picture, and neither is a still: a picture track of one frame (a phone
// may write one in front of the film as its poster) loses to any track of more. Of the picture
// tracks left, the longest (where the header gives lengths); then, for pictures and sound alike,
// the one the container marks as the default, then the first.
int chosen(const AVFormatContext* format, AVMediaType type)
{
    int best = -1;
    const auto rank = [type](const AVStream* stream) {
        const bool pictures = type == AVMEDIA_TYPE_VIDEO;
        const bool still = pictures && stream->nb_frames == 1;
        return std::make_tuple(!still, pictures ? headerSeconds(stream) : 0.0,
                               (stream->disposition & AV_DISPOSITION_DEFAULT) != 0);
    };
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != type || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (best < 0 || rank(stream) > rank(format->streams[best]))
            best = int(i);
    }
    return best;
}

// What the probing decoder of a picture stream may allocate: a few times what the header says
// (coded sizes are rounded up, a header may give the shown size), at least a full-HD picture, at
// most the bound; the bound when the header says nothing. A picture far larger than its header
// said is refused before its memory, whatever the film's streams ask.
int64_t probingPixels(const AVStream* stream)
{
    const AVCodecParameters* p = stream->codecpar;
    if (p->width <= 0 || p->height <= 0)
        return kMaxPicturePixels;
    return std::min(kMaxPicturePixels, std::max(int64_t(1920) * 1088, 4 * int64_t(p->width) * p->height));
}

// A decoder's pictures are refused past either side of the bound, not only past its pixel count
// (`max_pixels`), before their memory is taken.
int boundedPictureBuffer(AVCodecContext* decoder, AVFrame* frame, int flags)
{
    if (frame->width > kMaxPictureSide || frame->height > kMaxPictureSide)
        return AVERROR(EINVAL);
    return avcodec_default_get_buffer2(decoder, frame, flags);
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

    // The readers take one picture stream and one sound stream: every other stream is discarded
    // (reading gives none of its packets) and, while the stream information is read, shown as
    // data of no codec, so that no parser or decoder is made for it: a film of many streams costs
    // what one of each costs. Its header's parameters are put back afterwards.
    const unsigned declared = (*format)->nb_streams;
    const int picture = chosen(*format, AVMEDIA_TYPE_VIDEO);
    const int sound = chosen(*format, AVMEDIA_TYPE_AUDIO);
    std::vector<AVCodecParameters*> hidden(declared, nullptr);
    const auto putBack = [&] {
        for (unsigned i = 0; i < declared; ++i) {
            if (hidden[i] && avcodec_parameters_copy((*format)->streams[i]->codecpar, hidden[i]) < 0)
                (*format)->streams[i]->codecpar->codec_type = AVMEDIA_TYPE_DATA; // left as no one's
            avcodec_parameters_free(&hidden[i]);
        }
    };
    for (unsigned i = 0; i < declared; ++i) {
        if (int(i) == picture || int(i) == sound)
            continue;
        AVStream* other = (*format)->streams[i];
        other->discard = AVDISCARD_ALL;
        hidden[i] = avcodec_parameters_alloc();
        if (!hidden[i] || avcodec_parameters_copy(hidden[i], other->codecpar) < 0) {
            putBack();
            return fail(format, Check::Unreadable);
        }
        other->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        other->codecpar->codec_id = AV_CODEC_ID_NONE;
    }
    // Reading the stream information decodes the first pictures: the probing decoder gets the
    // picture bound too, so a picture larger than the header said is refused before its memory.
    std::vector<AVDictionary*> probing(declared, nullptr);
    for (const int i : {picture, sound}) {
        if (i >= 0)
            av_dict_set_int(&probing[size_t(i)], "max_pixels", probingPixels((*format)->streams[i]), 0);
    }
    const int found = avformat_find_stream_info(*format, probing.empty() ? nullptr : probing.data());
    for (AVDictionary*& streamOptions : probing)
        av_dict_free(&streamOptions);
    putBack();
    if (found < 0 || (*format)->nb_streams != declared)
        return fail(format, Check::Unreadable);
    check = checkStreams(*format, bounded);
    if (check != Check::Ok)
        return fail(format, check);
    if (bounded && (*format)->duration != AV_NOPTS_VALUE && (*format)->duration > kMaxSeconds * AV_TIME_BASE)
        return fail(format, Check::TooLong);
    return Check::Ok;
}

namespace {

int keptStream(const AVFormatContext* format, AVMediaType type)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == type && stream->discard < AVDISCARD_ALL)
            return int(i);
    }
    return -1;
}

} // namespace

int pictureStream(const AVFormatContext* format)
{
    return keptStream(format, AVMEDIA_TYPE_VIDEO);
}

int soundStream(const AVFormatContext* format)
{
    return keptStream(format, AVMEDIA_TYPE_AUDIO);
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
    decoder->get_buffer2 = boundedPictureBuffer;
    if (avcodec_open2(decoder, codec, nullptr) < 0)
        avcodec_free_context(&decoder);
    return decoder;
}

} // namespace FilmReader
