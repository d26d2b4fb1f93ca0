// mp4export [film]
//
// Times the news composer's film export on a film (the devserver's preview clip unless one is
// named), in one run: MediaExport::exportMp4 (file to file: the video and audio streams copied,
// the index moved in front of the media data) beside a bare libavformat remux of the same film
// with the mp4 muxer's "faststart" option. Each figure is the CPU time of the thread that ran
// it, the best of five runs; the ratio is ours over the reference.
#include "bench/support/thread_timing.h"
#include "platform/movie/media_export.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool remux(const char* in, const char* out)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, in, nullptr, nullptr) < 0)
        return false;
    AVFormatContext* output = nullptr;
    bool ok = avformat_find_stream_info(input, nullptr) >= 0 &&
              avformat_alloc_output_context2(&output, nullptr, "mp4", out) >= 0;
    std::vector<int> map(input->nb_streams, -1);
    for (unsigned i = 0; ok && i < input->nb_streams; ++i) {
        const AVMediaType type = input->streams[i]->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* s = avformat_new_stream(output, nullptr);
        ok = s && avcodec_parameters_copy(s->codecpar, input->streams[i]->codecpar) >= 0;
        if (ok) {
            s->codecpar->codec_tag = 0;
            map[i] = s->index;
        }
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "faststart", 0);
    ok = ok && avio_open(&output->pb, out, AVIO_FLAG_WRITE) >= 0 && avformat_write_header(output, &options) >= 0;
    av_dict_free(&options);
    AVPacket* packet = av_packet_alloc();
    while (ok && av_read_frame(input, packet) >= 0) {
        const int index = map[packet->stream_index];
        if (index >= 0) {
            av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                                 output->streams[index]->time_base);
            packet->stream_index = index;
            packet->pos = -1;
            ok = av_interleaved_write_frame(output, packet) >= 0;
        }
        av_packet_unref(packet);
    }
    ok = ok && av_write_trailer(output) >= 0;
    av_packet_free(&packet);
    if (output) {
        if (output->pb)
            avio_closep(&output->pb);
        avformat_free_context(output);
    }
    avformat_close_input(&input);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    const QString film = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LUVO_SEED_FILM);
    const QString dir = QDir::tempPath();
    const QString ours = dir + QStringLiteral("/mp4export-ours.mp4");
    const std::string reference = (dir + QStringLiteral("/mp4export-ref.mp4")).toStdString();

    bool ok = true;
    const double ourSeconds = bestOfFive([&] { ok = MediaExport::exportMp4(film, ours) && ok; });
    const double refSeconds = bestOfFive([&] { ok = remux(film.toLocal8Bit().constData(), reference.c_str()) && ok; });
    if (!ok) {
        std::fprintf(stderr, "mp4export: cannot export %s\n", qPrintable(film));
        return 1;
    }
    std::printf("film %s (%lld bytes)\n", qPrintable(QFileInfo(film).fileName()), QFileInfo(film).size());
    std::printf("%-32s %9.3f ms  %lld bytes\n", "MediaExport::exportMp4", ourSeconds * 1000, QFileInfo(ours).size());
    std::printf("%-32s %9.3f ms  %lld bytes\n", "libavformat remux, faststart", refSeconds * 1000,
                QFileInfo(QString::fromStdString(reference)).size());
    std::printf("ratio ours/reference %.2f\n", refSeconds > 0 ? ourSeconds / refSeconds : 0.0);
    QFile::remove(ours);
    QFile::remove(QString::fromStdString(reference));
    return 0;
}
