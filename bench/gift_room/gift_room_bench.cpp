// Gift players in a room-sized window on real time: a 320 x 240 video stage repainted 25 times a
// second, and one gift of each kind played over it by its player on a worker thread, as the room's
// queue plays it. Prints, per kind, the frames per second the gift view showed and the pictures per
// second the video view painted, and the video's rate with no gift for comparison. The bare engine
// (no view, no read-back into Qt) is measured by bench/giftengine.
//
// gift_room   (QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless; LUVO_HOME: a scratch folder)
#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/RoomGifts/GiftGLView.h"
#include "Luvo/RoomGifts/GiftGifAnimView.h"
#include "Luvo/RoomGifts/GiftParticleAnimView.h"
#include "Luvo/RoomGifts/GiftSWFAnimView.h"
#include "Luvo/RoomGifts/GiftSequenceAnimView.h"
#include "Luvo/RoomGifts/GiftShapeAnimView.h"

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/media/video_view.h"
#include "platform/uikit/view.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Encodes in memory: the QBuffer writes into `bytes`, so the result can go straight to writeFile.
// The buffer has to be open for writing before save is called.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage disc(int size, const QColor& color)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the corners outside the circle would show
    // garbage without this fill.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(size / 2.0, size / 2.0, size / 2.0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.4, color);
    gradient.setColorAt(1, Qt::transparent);
    p.setBrush(gradient);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, size, size));
    return image;
}

// Makes the missing parent folders first, since QFile does not create them. An existing file is
// replaced, and a failed open is skipped silently.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Puts a resource into the download cache; for a package, its folder already unpacked beside it.
void cache(const QString& url, const QByteArray& bytes)
{
    writeFile(DownloadCache::shared().pathForUrl(url), bytes);
}

void cachePackage(const QString& url, const QList<QPair<QString, QByteArray>>& files)
{
    const QString zip = DownloadCache::shared().pathForUrl(url);
    writeFile(zip, QByteArray("unused: the folder beside it is taken"));
    // The folder is the package's path without its last extension: a path ending in `a.zip` gives
    // a folder `a` beside it. The cached path therefore needs an extension.
    const QString folder = zip.left(zip.lastIndexOf(u'.'));
    for (const auto& [name, bytes] : files)
        writeFile(folder + u'/' + name, bytes);
}

// Builds the animation byte by byte with the small writers below. The order of the calls is the
// file's layout, so a field moved or widened shifts everything after it.
QByteArray samFile(int frames, int fps)
{
    // Header, one 64 x 64 image, one object moving across; see the vector animation file format.
    QByteArray out;
    auto u8 = [&](int v) { out.append(char(v & 0xff)); };
    // Low byte first, whatever the machine's own order: 4000 is 0x0FA0 and goes out as A0 0F.
    // Values must fit 16 bits, as higher bits are dropped.
    auto i16 = [&](int v) {
        u8(v);
        u8(v >> 8);
    };
    auto i32 = [&](qint32 v) {
        for (int i = 0; i < 4; ++i)
            u8(int(quint32(v) >> (8 * i)));
    };
    // Length first, as 16 bits, then the bytes with no terminator.
    auto str = [&](const QByteArray& s) {
        i16(int(s.size()));
        out.append(s);
    };
    i32(0x2E53414D);
    i32(1);
    u8(fps);
    i32(0), i32(0), i32(200 * 20), i32(200 * 20);
    i16(1);
    str("star.png");
    i16(64), i16(64), i32(1310720), i32(0), i32(0), i32(1310720), i16(0), i16(0);
    i16(frames);
    for (int f = 0; f < frames; ++f) {
        const bool first = f == 0;
        // The flags announce which blocks follow, so they must agree with the writes below: 14 in
        // the first frame, which also carries the object block and the closing string, and 4 in
        // the others, which carry the move alone.
        u8((first ? 2 : 0) | 4 | (first ? 8 : 0));
        if (first) {
            u8(1);
            u8(1), u8(0), u8(0);
        }
        u8(1);
        u8(1), u8(0);
        // The object goes from x = 20 towards 160 at a fixed y of 100, in twentieths. With 120
        // frames, frame 0 writes 400, frame 60 writes (20 + 70) * 20 = 1800 and frame 119 writes
        // 3176, all within 16 bits.
        i16(int((20 + 140.0 * f / frames) * 20)), i16(100 * 20);
        if (first)
            str("mixed");
    }
    return out;
}

// Draws the frames side by side on one sheet and describes them twice: the plist gives each
// frame's rectangle, the XML the order of play. The two are joined by name, so the `f%1.png` keys
// and the sheet's file names must match in both and in the returned list.
QList<QPair<QString, QByteArray>> sequencePackage(int frames, double delay)
{
    const int cell = 96;
    QImage sheet(cell * frames, cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QString plist = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                   "<key>frames</key><dict>");
    QString xml =
        QStringLiteral("<root><plist>sheet.plist</plist><animation><name>untitle0</name><delay>%1</delay>").arg(delay);
    QPainter p(&sheet);
    for (int i = 0; i < frames; ++i) {
        // Hues are spread over 300 degrees, not the full circle, so the last disc does not come
        // back near the first one's red: 12 frames step by 25, from 0 to 275.
        p.drawImage(QPointF(i * cell, 0), disc(cell, QColor::fromHsv(i * 300 / frames, 200, 255)));
        // Each arg call fills the lowest placeholder left, everywhere it occurs, so the order of
        // the three calls matters. Frame 2 gets the rectangle {{192,0},{96,96}}.
        plist += QStringLiteral("<key>f%1.png</key><dict><key>frame</key><string>{{%2,0},{%3,%3}}</string>"
                                "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                                "<key>sourceSize</key><string>{%3,%3}</string></dict>")
                     .arg(i)
                     .arg(i * cell)
                     .arg(cell);
        xml += QStringLiteral("<spriteFrame>f%1.png</spriteFrame>").arg(i);
    }
    // Ends the painting before the sheet is encoded below.
    p.end();
    plist += QStringLiteral("</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                            "<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>");
    xml += QStringLiteral("</animation></root>");
    return {{"anim.xml", xml.toUtf8()}, {"sheet.plist", plist.toUtf8()}, {"sheet.png", png(sheet)}};
}

// Counts the paints of a view.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the view, which would otherwise stop painting while being
        // counted.
        return false;
    }
};

// Keeps the main thread's events running while waiting, so timers fire and views repaint. It polls
// without sleeping and has no time limit, so `done` must come true in the end.
void spin(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One gift played to its end over the stage, beside the video: the gift view's and the video's rates.
void playOne(const char* name, const std::shared_ptr<GiftAnimView>& player, VideoView* stage, PaintCounter& videoPaints)
{
    QElapsedTimer timer;
    std::atomic<bool> done{false};
    videoPaints.paints = 0;
    timer.start();
    int framesShown = 0;
    qint64 shownMs = 0;
    QElapsedTimer shown;
    // The worker uses this function's locals by reference. Setting `done` is its last act, and the
    // spin below does not return before that, so they outlive their use.
    Dispatch::global([&] {
        player->runAnimSync();
        done = true;
    });
    spin([&] {
        auto* gl = stage->findChild<GiftGLView*>();
        // The clock starts when the gift view is first found, which keeps the player's preparation
        // out of the gift's rate.
        if (gl && !shown.isValid())
            shown.start();
        // Read on every pass, because the view may be gone by the time the player ends; the last
        // values seen are kept. 150 frames over 5000 ms give 30 f/s.
        if (gl) {
            framesShown = gl->framesShown();
            shownMs = shown.elapsed();
        }
        return done.load();
    });
    // The video's rate covers the whole run, including the time before the gift view appears.
    const double videoRate = videoPaints.paints * 1000.0 / double(timer.elapsed());
    const double giftRate = shownMs > 0 ? framesShown * 1000.0 / double(shownMs) : 0;
    std::printf("%-10s  gift view %6.1f f/s   video %5.1f pictures/s   (%.1f s shown)\n", name, giftRate, videoRate,
                shownMs / 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Has to come before the first use of the download cache below, so that the files land in the
    // scratch folder. A folder set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("LUVO_HOME"))
        qputenv("LUVO_HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    View window(QRectF(0, 0, 320, 568));
    auto* stage = new VideoView(&window);
    setViewFrame(stage, QRectF(0, 64, 320, 240));
    window.show();
    PaintCounter videoPaints;
    stage->installEventFilter(&videoPaints);
    int picture = 0;
    // Fires every 40 ms, 25 times a second, but only while spin runs the event loop. A main thread
    // held up by a gift therefore shows as a lower video rate.
    Timer video(40, true, nullptr, [&] {
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv(picture * 3 % 360, 120, 160));
        // Hue and bar both move, so successive pictures differ: picture 60 has hue 180 and its bar
        // at 360 % 320 = 40. The temporary painter ends with this statement, before the frame is
        // handed over.
        QPainter(&frame).fillRect(QRect(picture * 6 % 320, 0, 40, 240), Qt::white);
        ++picture;
        stage->setImage(frame);
    });

    // The .invalid domain does not resolve, so the resources have to come from the cache filled
    // here.
    const QString base = QStringLiteral("http://bench.invalid/gift/");
    cache(base + "small.png", png(disc(48, QColor(255, 140, 40))));
    // The image's name and its 64 x 64 size repeat what samFile writes. 120 frames at 24 a second
    // make 5 s.
    cachePackage(base + "swf.zip", {{"gift.sam", samFile(120, 24)}, {"star.png", png(disc(64, Qt::magenta))}});
    cachePackage(base + "seq.zip", sequencePackage(12, 0.25));

    auto gift = [&](int luxury, int count, const QString& zip) {
        auto info = std::make_shared<GiftInfo>();
        info->luxury = luxury;
        info->iphoneSmallIcon = base + "small.png";
        info->iphoneZip = base + zip;
        auto message = std::make_shared<GiftMsgInfo>();
        message->giftInfo = info;
        message->count = count;
        return message;
    };

    // No gift: the video alone for 3 s.
    QElapsedTimer timer;
    timer.start();
    videoPaints.paints = 0;
    spin([&] { return timer.elapsed() >= 3000; });
    // Divides by the time really passed, as the last pass of spin can run beyond 3000 ms. 75
    // paints in 3 s give 25.
    const double bareVideo = videoPaints.paints * 1000.0 / double(timer.elapsed());
    std::printf("%-10s  gift view %6s f/s   video %5.1f pictures/s\n", "no gift", "-", bareVideo);

    struct Kind {
        const char* name;
        std::function<std::shared_ptr<GiftAnimView>()> make;
    };
    // Factories rather than players, so each player is made on the main thread just before its
    // turn and released once playOne returns.
    const Kind kinds[] = {
        {"particle", [&] { return std::make_shared<GiftParticleAnimView>(stage, gift(2, 60, {})); }},
        {"shape", [&] { return std::make_shared<GiftShapeAnimView>(stage, gift(2, 520, {})); }},
        {"vector", [&] { return std::make_shared<GiftSWFAnimView>(stage, gift(1, 1, "swf.zip")); }},
        {"sequence", [&] { return std::make_shared<GiftSequenceAnimView>(stage, gift(2, 1, "seq.zip")); }},
    };
    for (const Kind& kind : kinds)
        playOne(kind.name, kind.make(), stage, videoPaints);
    return 0;
}
