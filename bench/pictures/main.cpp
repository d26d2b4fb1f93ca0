// pictures [--case NAME]
//
// Each case runs twice, each time in a child process of its own, so peak memory is the case's:
//  - reference: Qt's image reader decoding every picture at full size on the main thread, one
//    decode per row or tile, the pictures kept as the views kept them (what the screens did);
//  - ours: the bounded picture loader (platform/uikit/image_loader.h) as the screens now call it:
//    asynchronous loads at the size shown, the main thread only asking and receiving.
// Printed: the main thread's CPU time, the wall time until every picture has landed, and the
// child's peak resident memory above its start.
#include "bench/support/thread_timing.h"
#include "platform/dispatch.h"
#include "platform/uikit/image_loader.h"
#include "tests/support/hostile_pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray gifOnScreen(int side)
{
    QByteArray gif =
        QByteArray::fromHex("47494638396102000200f10000ff00000000ff00000000000021ff0b4e45545343415045322e300301000000"
                            "21f90400140000002c0000000002000200000204044110050021f904001e0000002c00000000020002000002"
                            "040cc33005003b");
    gif[6] = char(side & 0xff);
    gif[7] = char(side >> 8);
    gif[8] = char(side & 0xff);
    gif[9] = char(side >> 8);
    return gif;
}

using HostilePictures::pngBomb;

QByteArray encoded(int side, const char* format)
{
    QImage picture(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = qRgb(x * 255 / side, y * 255 / side, 128);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 80);
    return bytes;
}

struct Case {
    const char* name;
    QStringList files; // one per row or tile
    QSize shown;       // the pixels each is shown at
    bool animated;
    ImageLoader::Limits limits;
};

struct Figures {
    double mainCpu = 0;
    double wall = 0;
    long peakMb = 0;
    int shown = 0;
};

// What the screens did: every row decodes its own copy, whole, on the main thread, and keeps it.
Figures runReference(const Case& c)
{
    std::vector<QImage> kept;
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadSeconds();
    int shown = 0;
    for (const QString& file : c.files) {
        QImageReader reader(file);
        qint64 pixels = 0;
        bool any = false;
        // The old GIF view's bounds: 600 frames, 64 M pixels as decoded.
        for (int frame = 0; frame < (c.animated ? 600 : 1); ++frame) {
            QImage image = reader.read();
            if (image.isNull())
                break;
            pixels += qint64(image.width()) * image.height();
            if (pixels > 64LL * 1024 * 1024)
                break;
            kept.push_back(std::move(image));
            any = true;
        }
        shown += any ? 1 : 0;
    }
    return {threadSeconds() - cpu, double(wall.elapsed()) / 1000, 0, shown};
}

Figures runOurs(const Case& c)
{
    QObject owner;
    std::vector<ImagePtr> stills;
    std::vector<ImageAnimationPtr> animations;
    int landed = 0;
    int shown = 0;
    QElapsedTimer wall;
    wall.start();
    double cpu = 0;
    double start = threadSeconds();
    for (const QString& file : c.files) {
        if (c.animated)
            ImageLoader::animationWithContentsOfFileAsync(&owner, file, c.shown, c.limits,
                                                          [&](const ImageAnimationPtr& a) {
                                                              animations.push_back(a);
                                                              ++landed;
                                                              shown += a ? 1 : 0;
                                                          });
        else
            ImageLoader::imageWithContentsOfFileAsync(&owner, file, c.shown, c.limits, [&](const ImagePtr& i) {
                stills.push_back(i);
                ++landed;
                shown += i ? 1 : 0;
            });
    }
    cpu += threadSeconds() - start;
    while (landed < c.files.size()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        start = threadSeconds();
        QCoreApplication::sendPostedEvents();
        cpu += threadSeconds() - start;
    }
    return {cpu, double(wall.elapsed()) / 1000, 0, shown};
}

// Runs one side of a case in a child; its figures come back through a pipe.
Figures inChild(const Case& c, bool ours)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const long base = peakKb();
        Figures f = ours ? runOurs(c) : runReference(c);
        f.peakMb = (peakKb() - base) / 1024;
        if (write(fds[1], &f, sizeof f) != ssize_t(sizeof f))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    if (read(fds[0], &f, sizeof f) != ssize_t(sizeof f))
        f = {};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* only = argc > 2 && std::strcmp(argv[1], "--case") == 0 ? argv[2] : nullptr;
    QTemporaryDir dir;
    const auto save = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    const QString gif = save("bomb.gif", gifOnScreen(5600));
    const QString bomb = save("bomb.png", pngBomb(5600));
    const QString big = save("big.png", encoded(4000, "PNG"));
    const QByteArray photo = encoded(5600, "JPEG");
    QStringList photos;
    for (int i = 0; i < 6; ++i)
        photos << save(QStringLiteral("photo%1.jpg").arg(i), photo);

    std::vector<Case> cases = {
        {"chat-gif-bomb x8 (95 B, 5600x5600 screen)",
         QStringList(8, gif),
         {200, 200},
         true,
         ImageLoader::kStickerLimits},
        {"pack-page-png-bombs x8 (5600x5600)", QStringList(8, bomb), {100, 100}, false, ImageLoader::kIconLimits},
        {"picture-messages x12 (one 4000x4000 PNG)",
         QStringList(12, big),
         {240, 240},
         false,
         ImageLoader::kPictureLimits},
        {"picker-tiles x6 (5600x5600 JPEG)", photos, {152, 152}, false, ImageLoader::kPhotoLimits},
    };
    std::printf("%-44s %-9s %10s %10s %9s %6s\n", "case", "side", "main CPU s", "wall s", "peak MB", "shown");
    for (const Case& c : cases) {
        if (only && !QString::fromLatin1(c.name).startsWith(QLatin1String(only)))
            continue;
        for (const bool ours : {false, true}) {
            const Figures f = inChild(c, ours);
            std::printf("%-44s %-9s %10.3f %10.3f %9ld %6d\n", c.name, ours ? "ours" : "reference", f.mainCpu, f.wall,
                        f.peakMb, f.shown);
        }
    }
    return 0;
}
