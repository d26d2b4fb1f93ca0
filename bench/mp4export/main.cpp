// mp4export [film]
//
// Times the news composer's film export on one film, both sides in one run:
//  - ours: AssetExportSession::exportSynchronously at medium quality in this process (libavformat
//    reads the film, libavcodec decodes it, libswscale fits the pictures into 480 x 360, libx264
//    through libavcodec encodes them: preset "medium", CRF 23, Main profile, at most 1 Mbit/s with
//    a 2 Mbit buffer; libswresample and libavcodec's AAC encoder make the sound, 44.1 kHz, 64 kbit/s
//    a channel, at most two; the MP4 muxer writes the index first);
//  - the reference: the `ffmpeg` command doing that same encode (the same size, bicubic scaling,
//    the same x264 and AAC settings, "-movflags +faststart"), run as a child process.
// Both use their libraries' default thread counts. Without a film named, a 10-second 1280 x 720
// 30 fps film with a tone is made first (H.264 at CRF 12 and AAC at 192 kbit/s, as a phone keeps
// it). Each figure is the best of three runs: wall time, and CPU time of every thread of the side
// (this process's for ours, the child's for ffmpeg); the ratios are ours over the reference.
#include "platform/mediaexport/asset_export_session.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Figures {
    double wall = 1e9;
    double cpu = 1e9;
    qint64 bytes = 0;
};

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

double processCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The words of `line`, split at spaces, after `into`'s.
std::vector<std::string>& add(std::vector<std::string>& into, const QString& line)
{
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        into.push_back(word.toStdString());
    return into;
}

// Runs a program to its end; its exit status and CPU time.
bool runProgram(const std::vector<std::string>& arguments, double* cpu = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    if (cpu)
        *cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The film's picture size (shown width) and sound channels, as the export reads them.
bool probe(const QString& film, QSize* picture, int* channels)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(film).constData(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(in, nullptr) >= 0;
    *picture = {};
    *channels = 0;
    const int video = ok ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    const int audio = ok ? av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    if (video >= 0) {
        const AVCodecParameters* p = in->streams[video]->codecpar;
        const AVRational sar = p->sample_aspect_ratio;
        const double width = sar.num > 0 && sar.den > 0 ? p->width * av_q2d(sar) : p->width;
        *picture = QSize(int(width + 0.5), p->height);
    }
    if (audio >= 0)
        *channels = std::min(2, in->streams[audio]->codecpar->ch_layout.nb_channels);
    avformat_close_input(&in);
    return ok && video >= 0;
}

// The same encode as the command line says it.
std::vector<std::string> referenceCommand(const QString& film, const QSize& size, int channels,
                                          const AssetExportSession::Preset& preset, const QString& reference)
{
    std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-i", film.toStdString()};
    add(command, QStringLiteral("-map 0:v:0 -vf scale=%1:%2:flags=bicubic,setsar=1 -c:v libx264 -preset %3 -crf %4 "
                                "-profile:v %5 -maxrate %6 -bufsize %7 -pix_fmt yuv420p")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(QLatin1String(preset.x264Preset))
                     .arg(preset.crf)
                     .arg(QLatin1String(preset.profile))
                     .arg(preset.maxVideoBitRate)
                     .arg(2 * preset.maxVideoBitRate));
    if (channels > 0)
        add(command, QStringLiteral("-map 0:a:0 -c:a aac -b:a %1 -ar 44100 -ac %2")
                         .arg(preset.audioBitRate * channels)
                         .arg(channels));
    add(command, QStringLiteral("-movflags +faststart")).push_back(reference.toStdString());
    return command;
}

void printFigures(const QString& film, const QSize& picture, int channels, const QSize& size, const Figures& mine,
                  const Figures& theirs)
{
    std::printf("film %s (%lld bytes, %dx%d, %d sound channels) -> %dx%d\n", qPrintable(QFileInfo(film).fileName()),
                QFileInfo(film).size(), picture.width(), picture.height(), channels, size.width(), size.height());
    std::printf("%-36s %9s %9s %10s\n", "", "wall ms", "CPU ms", "bytes");
    std::printf("%-36s %9.1f %9.1f %10lld\n", "AssetExportSession (medium quality)", mine.wall * 1000, mine.cpu * 1000,
                mine.bytes);
    std::printf("%-36s %9.1f %9.1f %10lld\n", "ffmpeg command, same encode", theirs.wall * 1000, theirs.cpu * 1000,
                theirs.bytes);
    std::printf("ratio ours/ffmpeg: wall %.2f, CPU %.2f, bytes %.3f\n", mine.wall / theirs.wall, mine.cpu / theirs.cpu,
                double(mine.bytes) / double(theirs.bytes));
}

} // namespace

int main(int argc, char** argv)
{
    const QString dir = QDir::tempPath();
    QString film = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (film.isEmpty()) {
        film = dir + QStringLiteral("/mp4export-film.mp4");
        std::vector<std::string> make;
        add(make, QStringLiteral("ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=10 -f lavfi -i "
                                 "sine=f=440:d=10:sample_rate=48000 -ac 2 -c:v libx264 -preset veryfast -crf 12 "
                                 "-pix_fmt yuv420p -c:a aac -b:a 192k"))
            .push_back(film.toStdString());
        if (!runProgram(make)) {
            std::fprintf(stderr, "mp4export: cannot make the bench film with ffmpeg\n");
            return 1;
        }
    }
    QSize picture;
    int channels = 0;
    if (!probe(film, &picture, &channels)) {
        std::fprintf(stderr, "mp4export: cannot read %s\n", qPrintable(film));
        return 1;
    }
    const AssetExportSession::Preset& preset = AssetExportSession::kMediumQuality;
    const QSize size = AssetExportSession::outputSize(picture, preset);
    const QString ours = dir + QStringLiteral("/mp4export-ours.mp4");
    const QString reference = dir + QStringLiteral("/mp4export-ffmpeg.mp4");

    const std::vector<std::string> command = referenceCommand(film, size, channels, preset, reference);

    Figures mine;
    Figures theirs;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        const double cpuStart = processCpu();
        const double wallStart = now();
        AssetExportSession session(film, ours);
        ok = session.exportSynchronously() == AssetExportSession::Status::Completed;
        mine.wall = std::min(mine.wall, now() - wallStart);
        mine.cpu = std::min(mine.cpu, processCpu() - cpuStart);
        if (!ok) {
            std::fprintf(stderr, "mp4export: our export failed: %s\n", qPrintable(session.error()));
            break;
        }
        double cpu = 0;
        const double refStart = now();
        ok = runProgram(command, &cpu);
        theirs.wall = std::min(theirs.wall, now() - refStart);
        theirs.cpu = std::min(theirs.cpu, cpu);
        if (!ok)
            std::fprintf(stderr, "mp4export: the ffmpeg command failed\n");
    }
    if (!ok)
        return 1;
    mine.bytes = QFileInfo(ours).size();
    theirs.bytes = QFileInfo(reference).size();
    printFigures(film, picture, channels, size, mine, theirs);
    QFile::remove(ours);
    QFile::remove(reference);
    if (argc <= 1)
        QFile::remove(film);
    return 0;
}
