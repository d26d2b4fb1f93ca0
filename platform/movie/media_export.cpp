#include "platform/movie/media_export.h"
#include "platform/movie/frame_picture.h"

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace {

// Local files only: a film's address never reaches a pipe, a device or the network here.
constexpr char kAllowedProtocols[] = "file";

struct Input {
    AVFormatContext* format = nullptr;
    ~Input()
    {
        if (format)
            avformat_close_input(&format);
    }
    // `bounded`: a film whose sound or length is past the bounds is refused too, not only one
    // whose pictures are.
    bool open(const QString& path, bool bounded)
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
        const FilmReader::Check opened =
            FilmReader::open(&format, QFile::encodeName(path).constData(), &options, bounded);
        av_dict_free(&options);
        return opened == FilmReader::Check::Ok;
    }
};

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The rotation (degrees, clockwise) a stream's display matrix asks for.
double rotationOf(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // av_display_rotation_get answers counter-clockwise.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    return std::isnan(degrees) ? 0 : degrees;
}

// The least size of `width` x `height`, proportions kept, that covers `fill` (`fill` turned a
// quarter when the picture is shown turned so); the picture's own size when it is smaller, or when
// there is nothing to fill.
QSize coveringSize(int width, int height, QSize fill, double rotation)
{
    if (fill.isEmpty())
        return QSize(width, height);
    if (std::fmod(std::abs(rotation) + 45, 180) >= 90)
        fill.transpose();
    const double scale = std::max(double(fill.width()) / width, double(fill.height()) / height);
    if (scale >= 1)
        return QSize(width, height);
    return QSize(std::max(1, int(std::ceil(width * scale))), std::max(1, int(std::ceil(height * scale))));
}

QImage pictureOf(const AVFrame* frame, QSize size)
{
    SwsContext* scaler = nullptr;
    QImage image = pictureOfFrame(frame, scaler, MediaExport::kMaxPictureSide, size);
    sws_freeContext(scaler);
    return image;
}

// Adds to `out` a copy of the picture and the sound stream the reader took from `in` (its
// parameters, time base and display matrix); `mapping` gives each input stream's output index, -1
// for a stream left behind.
bool copyStreams(AVFormatContext* in, AVFormatContext* out, std::vector<int>* mapping)
{
    mapping->assign(in->nb_streams, -1);
    for (const int i : {FilmReader::pictureStream(in), FilmReader::soundStream(in)}) {
        if (i < 0)
            continue;
        const AVStream* stream = in->streams[i];
        AVStream* copy = avformat_new_stream(out, nullptr);
        if (!copy || avcodec_parameters_copy(copy->codecpar, stream->codecpar) < 0)
            return false;
        copy->codecpar->codec_tag = 0;
        copy->time_base = stream->time_base;
        size_t size = 0;
        if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            if (uint8_t* target = av_stream_new_side_data(copy, AV_PKT_DATA_DISPLAYMATRIX, size))
                memcpy(target, matrix, size);
        }
        (*mapping)[i] = copy->index;
    }
    return true;
}

// Copies every packet of the mapped streams, in the writer's interleaving. AVERROR_EOF when all went
// across, else the failing call's code (0 for no packet memory).
int copyPackets(AVFormatContext* in, AVFormatContext* out, const std::vector<int>& mapping)
{
    int result = 0;
    AVPacket* packet = av_packet_alloc();
    while (packet && (result = av_read_frame(in, packet)) >= 0) {
        const int index = mapping[packet->stream_index];
        if (index < 0) {
            av_packet_unref(packet);
            continue;
        }
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base, out->streams[index]->time_base);
        packet->stream_index = index;
        packet->pos = -1;
        result = av_interleaved_write_frame(out, packet);
        if (result < 0)
            break;
    }
    av_packet_free(&packet);
    return result;
}

} // namespace

bool MediaExport::exportMp4(const QString& source, const QString& destination, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        QFile::remove(destination);
        return false;
    };
    Input in;
    if (!in.open(source, true))
        return fail(QStringLiteral("cannot read the film"));
    AVFormatContext* out = nullptr;
    // The writer reopens the file by its name to move the index to the front.
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", QFile::encodeName(destination).constData()) < 0 || !out)
        return fail(QStringLiteral("no MP4 writer"));
    const auto freeOut = [&out] {
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
    };

    // Video and audio go across unchanged; every other stream is left behind.
    std::vector<int> mapping;
    if (!copyStreams(in.format, out, &mapping)) {
        freeOut();
        return fail(QStringLiteral("cannot copy a stream"));
    }
    if (out->nb_streams == 0) {
        freeOut();
        return fail(QStringLiteral("the film has no picture or sound"));
    }
    int result = avio_open(&out->pb, QFile::encodeName(destination).constData(), AVIO_FLAG_WRITE);
    if (result < 0) {
        freeOut();
        return fail(avError(result));
    }
    AVDictionary* options = nullptr;
    // The index goes in front of the media data, as a player reading from the network needs it.
    av_dict_set(&options, "movflags", "faststart", 0);
    result = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (result < 0) {
        freeOut();
        return fail(avError(result));
    }
    result = copyPackets(in.format, out, mapping);
    if (result != AVERROR_EOF) {
        freeOut();
        return fail(result < 0 ? avError(result) : QStringLiteral("out of memory"));
    }
    result = av_write_trailer(out);
    freeOut();
    if (result < 0)
        return fail(avError(result));
    return true;
}

QImage MediaExport::firstFrame(const QString& path, QSize fill)
{
    Input in;
    // Only the pictures matter here: a long film still has its first one.
    if (!in.open(path, false))
        return {};
    const int index = FilmReader::pictureStream(in.format);
    if (index < 0)
        return {};
    AVStream* stream = in.format->streams[index];
    // One picture is wanted: one thread decodes it soonest.
    AVCodecContext* decoder = FilmReader::openDecoder(stream, 1);
    if (!decoder)
        return {};
    QImage picture;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (packet && frame) {
        bool flushed = false;
        while (picture.isNull()) {
            if (!flushed) {
                const int read = av_read_frame(in.format, packet);
                if (read < 0) {
                    avcodec_send_packet(decoder, nullptr);
                    flushed = true;
                } else {
                    if (packet->stream_index == index)
                        avcodec_send_packet(decoder, packet);
                    av_packet_unref(packet);
                }
            }
            const int received = avcodec_receive_frame(decoder, frame);
            if (received == 0)
                picture = pictureOf(frame, coveringSize(frame->width, frame->height, fill, rotationOf(stream)));
            if (received == 0 && picture.isNull())
                break; // a picture we do not take
            if (flushed && received != 0)
                break;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    const double rotation = rotationOf(stream);
    if (picture.isNull() || std::fmod(std::abs(rotation), 360) == 0)
        return picture;
    return picture.transformed(QTransform().rotate(rotation));
}

double MediaExport::duration(const QString& path)
{
    Input in;
    if (!in.open(path, false) || in.format->duration == AV_NOPTS_VALUE)
        return -1;
    return double(in.format->duration) / AV_TIME_BASE;
}
