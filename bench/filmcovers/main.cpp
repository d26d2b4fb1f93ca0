// filmcovers [--films N] [--cpus LIST]
//
// The film picker over a library of N one-second 4K films (3840 x 2160, H.264; 60 unless told),
// until every tile shows its film's first picture. Each side runs in a child process of its own,
// so its peak memory is its own; both children are pinned to the same cores, --cpus (2,3 unless
// told), one after the other:
//  - before: the picker as it was: one task on the global queue for every film at once (the pool
//    grows while every worker is busy, so one thread a film), each reading the film's first
//    picture at full size and handing it to its tile, which keeps it;
//  - ours: the picker (platform/uikit/image_picker.h) as the application installs it: its covers
//    read on a pool of their own, ImagePickerController::kCoverReaders at a time, each scaled to
//    the tile as it is converted, the full picture never made.
// Printed: the child's peak resident memory (above the start, and in all), its threads at most,
// and the wall time until the last tile had its picture.
// Figures: `filmcovers --cpus 2,3`, both sides on cores 2 and 3, 60 films, the machine shared with
// the other engineers' builds (load average 22-37), two runs: before 2305 MB peak resident (2283 MB
// above its start), 61 threads, every tile after 23.3 s; ours 109-111 MB (88-89 MB above its
// start), 4 threads, every tile after 4.2-4.4 s.
#include "platform/dispatch.h"
#include "platform/movie/media_export.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

// The most threads the process had, sampled while the covers are read.
std::atomic<long> mostThreads{0};
void sampleThreads()
{
    mostThreads = std::max(mostThreads.load(), statusKb("Threads:"));
}

// The old picker's way: every film at once on the global queue, full size, kept by its tile.
void before(const QStringList& films, std::vector<QImage>* kept, std::atomic<int>* landed)
{
    kept->resize(size_t(films.size()));
    for (int i = 0; i < films.size(); ++i) {
        Dispatch::global([path = films[i], i, kept, landed] {
            QImage cover = MediaExport::firstFrame(path);
            Dispatch::main([cover = std::move(cover), i, kept, landed] {
                (*kept)[size_t(i)] = cover;
                ++*landed;
            });
        });
    }
}

struct Result {
    long startKb = 0;
    double seconds = 0;
    long threads = 0;
    int shown = 0;
};

Result runSide(bool ours, const QString& library)
{
    Result result;
    result.startKb = statusKb("VmRSS:");
    ImagePickerController::setLibraryFolder(library);
    ImagePickerController::setFilmCoverReader(
        [](const QString& path, const QSize& pixels) { return Image::create(MediaExport::firstFrame(path, pixels)); });
    QElapsedTimer clock;
    clock.start();
    std::vector<QImage> kept;
    std::atomic<int> landed{0};
    ImagePickerController picker(ImagePickerController::SourceType::PhotoLibrary);
    picker.setMediaTypes(ImagePickerController::MediaTypes::Movies);
    const QStringList films = picker.libraryFiles();
    QWidget* grid = nullptr;
    if (ours)
        grid = picker.view();
    else
        before(films, &kept, &landed);
    const auto done = [&] {
        if (!ours)
            return landed.load() == films.size();
        for (int i = 0; i < films.size(); ++i) {
            auto* name = grid->findChild<Label*>(QStringLiteral("filmName%1").arg(i));
            if (!name || !name->isHidden())
                return false;
        }
        return true;
    };
    while (!done() && clock.elapsed() < 600'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sampleThreads();
    }
    result.seconds = clock.elapsed() / 1000.0;
    result.threads = mostThreads;
    for (int i = 0; i < films.size(); ++i) {
        if (ours) {
            auto* thumb = grid->findChild<ImageView*>(QStringLiteral("thumb%1").arg(i));
            result.shown += thumb && thumb->image() ? 1 : 0;
        } else {
            result.shown += kept[size_t(i)].isNull() ? 0 : 1;
        }
    }
    return result;
}

bool pinTo(const std::string& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t at = 0;
    while (at < cpus.size()) {
        const size_t comma = cpus.find(',', at);
        CPU_SET(std::atoi(cpus.substr(at, comma - at).c_str()), &set);
        at = comma == std::string::npos ? cpus.size() : comma + 1;
    }
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 60;
    std::string cpus = "2,3";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--films") == 0)
            count = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--cpus") == 0)
            cpus = argv[i + 1];
    }
    QTemporaryDir dir;
    const QString library = dir.filePath("library");
    QDir().mkpath(library);
    // One film, copied: each copy is read as a film of its own.
    const QString film = dir.filePath("4k.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=30:d=1", "-c:v",
                            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", film});
    if (!ffmpeg.waitForFinished(300'000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "filmcovers: ffmpeg could not make the film\n");
        return 1;
    }
    for (int i = 0; i < count; ++i)
        QFile::copy(film, QStringLiteral("%1/film%2.mp4").arg(library).arg(i, 3, 10, QLatin1Char('0')));
    std::fflush(stdout);
    if (!pinTo(cpus)) {
        std::fprintf(stderr, "filmcovers: cannot pin to cores %s\n", cpus.c_str());
        return 1;
    }

    std::printf("filmcovers: the film picker over %d one-second 3840 x 2160 H.264 films, each side in a child "
                "process pinned to cores %s\n",
                count, cpus.c_str());
    std::printf("  %-58s %12s %12s %8s %9s %6s\n", "", "peak RSS", "above start", "threads", "wall", "tiles");
    for (const bool ours : {false, true}) {
        std::fflush(stdout);
        int channel[2];
        if (pipe(channel) != 0)
            return 1;
        const pid_t child = fork();
        if (child == 0) {
            ::close(channel[0]);
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication application(argc, argv);
            const Result result = runSide(ours, library);
            const ssize_t wrote = ::write(channel[1], &result, sizeof result);
            _exit(wrote == sizeof result ? 0 : 1);
        }
        ::close(channel[1]);
        Result result;
        const bool read = ::read(channel[0], &result, sizeof result) == sizeof result;
        ::close(channel[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "filmcovers: the %s side failed\n", ours ? "ours" : "before");
            return 1;
        }
        std::printf("  %-58s %9.0f MB %9.0f MB %8ld %7.2f s %3d/%d\n",
                    ours ? "ours: a pool of its own, covers read at the tile's size"
                         : "before: every film at once, first pictures at full size",
                    usage.ru_maxrss / 1024.0, (usage.ru_maxrss - result.startKb) / 1024.0, result.threads,
                    result.seconds, result.shown, count);
    }
    return 0;
}
