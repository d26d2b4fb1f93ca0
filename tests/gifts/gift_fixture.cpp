/*
 * Makes gift resources in memory (GIFs, SAM scenes, sprite sheets, packages) and drives a room
 * screen that plays them. The base fixture opens the room, keeps its stage and feeds the video
 * view moving pictures. A test puts file bytes into the download cache under the addresses its
 * gifts carry and queues a gift. It then steps time with play(), which lets the queue workers fall
 * asleep around each step, and looks at the stage for the gift's view and its visible pixels. The
 * seed fixture does the same with the devserver's own gift files and demo frames.
 */
#include "tests/gifts/gift_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/RoomGifts/GiftGLView.h"
#include "Luvo/RoomGifts/GiftGifAnimView.h"
#include "Luvo/RoomGifts/GiftResourceManager.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "tests/giftengine/SamWriter.h"
#include "tests/giftengine/TestSupport.h"
#include "tests/support/idle_wait.h"

#include "platform/media/video_view.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"
#include "platform/worker_sleep.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace {

// LSB-first bit packing for the GIF's LZW stream.
struct BitWriter {
    QByteArray bytes;
    // Bits not yet written, the oldest lowest; fewer than 8 are left after each put().
    quint32 acc = 0;
    int bits = 0;
    // The code is not masked, so it must fit in width bits or it would spoil the ones after it.
    // Putting 4, 1 and 4 at 3 bits each makes acc 4 + 8 + 256 = 268 with 9 bits held; the byte 12
    // goes out and one bit, a 1, stays.
    void put(int code, int width)
    {
        acc |= quint32(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    }
    // Writes the last partial byte with its high bits zero; without it the end code could be lost.
    // Adds nothing when no bits are pending.
    void flush()
    {
        if (bits > 0)
            bytes.append(char(acc & 0xff));
        acc = 0;
        bits = 0;
    }
};

// GIF numbers are stored low byte first: 320 (0x0140) goes out as 0x40, 0x01. Bits above the
// sixteenth are dropped.
void le16(QByteArray& out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The alpha falls from solid at 0.35 of the radius to nothing at the rim, so the visible area is
// smaller than the square and its corners are clear.
QImage disc(int size, const QColor& color)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(size / 2.0, size / 2.0, size / 2.0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.35, color);
    gradient.setColorAt(1, QColor(color.red(), color.green(), color.blue(), 0));
    p.setBrush(gradient);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, size, size));
    return image;
}

} // namespace

// Writes one frame for each delay, in hundredths of a second. An empty list gives a header and
// trailer with no pictures.
QByteArray makeGif(int width, int height, const QList<int>& delaysCs)
{
    QByteArray out("GIF89a");
    le16(out, width);
    le16(out, height);
    // The top bit announces the table and the low bits hold 1, for 2^(1+1) = 4 entries; the 12
    // palette bytes below must match that.
    out.append(char(0x81)); // global table of 4 colours
    out.append(char(0));
    out.append(char(0));
    const unsigned char palette[12] = {0, 0, 0, 255, 60, 160, 255, 210, 40, 90, 220, 120};
    out.append(reinterpret_cast<const char*>(palette), 12);
    for (int f = 0; f < delaysCs.size(); ++f) {
        // The 4 is the size of the block that follows: flags, a two-byte delay and the transparent
        // index. The zero after those ends the extension.
        out.append("\x21\xF9\x04", 3);
        out.append(char(0x01)); // colour 0 is transparent
        le16(out, delaysCs[f]);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        le16(out, 0);
        le16(out, 0);
        le16(out, width);
        le16(out, height);
        out.append(char(0));
        out.append(char(2)); // minimum code size
        // A clear code before every pixel keeps the codes 3 bits wide: no dictionary to build.
        BitWriter bits;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int dx = x - width / 2, dy = y - height / 2;
                // The disc grows with each frame and its colour cycles through 1, 2, 3, so frames
                // can be told apart. At width 120 the radii are 40, 50, 60. Pixels outside take
                // the transparent colour 0.
                const int r = width / 3 + f * width / 12;
                const int colour = dx * dx + dy * dy < r * r ? 1 + (f % 3) : 0;
                bits.put(4, 3);
                bits.put(colour, 3);
            }
        }
        // With a minimum code size of 2 the clear code is 1 << 2 = 4 and the end code is the next
        // one, 5.
        bits.put(5, 3);
        bits.flush();
        // A block's length is a single byte, so the data is cut at 255. A 100 by 100 frame has
        // 60003 bits, or 7501 bytes: 29 full blocks and one of 106. The zero length after the loop
        // ends the picture.
        for (int i = 0; i < bits.bytes.size(); i += 255) {
            const QByteArray block = bits.bytes.mid(i, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

QByteArray makeDiscPng(int size, const QColor& color)
{
    return png(disc(size, color));
}

// Needs at least one frame, as the first one adds the object that every frame then moves. The rate
// is kept in one byte, so it must stay within 255.
QByteArray makeSam(int frames, int fps)
{
    using namespace giftengine_test;
    SamFile file;
    file.fps = uint8_t(fps);
    file.width = 200 * 20;
    file.height = 200 * 20;
    file.images = {{"star.png", 64, 64}};
    file.frames.resize(size_t(frames));
    file.frames[0].adds = {SamAdd::of(1, 0)};
    file.frames[0].label = "mixed";
    // The end position is never quite reached: with 10 frames x runs from 20 to 146 in steps of
    // 14.
    for (int i = 0; i < frames; ++i)
        file.frames[size_t(i)].moves = {SamMove::to(1, 20 + 140.0f * i / frames, 100)};
    const std::vector<uint8_t> bytes = file.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// The picture's entry name must equal the image name makeSam() writes into the scene.
QList<ZipEntry> makeSamPackage(int frames, int fps)
{
    return {{QStringLiteral("gift.sam"), makeSam(frames, fps)},
            {QStringLiteral("star.png"), makeDiscPng(64, QColor(255, 80, 160))}};
}

// The three files refer to each other by name: the XML lists the frame names and the plist, and
// the plist places those names on the sheet picture. Change a name in one and the others must
// follow.
QList<ZipEntry> makeSequencePackage(int frames, double delay)
{
    const int cell = 96;
    QImage sheet(cell * frames, cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    std::vector<giftengine_test::SheetFrame> sheetFrames;
    QString xml =
        QStringLiteral("<root><plist>sheet.plist</plist><animation><name>untitle0</name><delay>%1</delay>").arg(delay);
    {
        // The painter lives in its own block so that it has finished with the sheet before the
        // sheet is encoded below.
        QPainter p(&sheet);
        for (int i = 0; i < frames; ++i) {
            const QColor colour = QColor::fromHsv((i * 300 / std::max(frames, 1)) % 360, 200, 255);
            // Diameters repeat 72, 78, 84, 90, and the disc drifts a pixel to the right per frame:
            // frame 3 is drawn at 288 + 3 = 291.
            p.drawImage(QPointF(i * cell + i * 4 % cell / 4, 0), disc(cell - 24 + 6 * (i % 4), colour));
            const std::string name = "f" + std::to_string(i) + ".png";
            sheetFrames.push_back({name, i * cell, 0, cell, cell});
            xml += QStringLiteral("<spriteFrame>%1</spriteFrame>").arg(QString::fromStdString(name));
        }
    }
    xml += QStringLiteral("</animation></root>");
    return {{QStringLiteral("anim.xml"), xml.toUtf8()},
            {QStringLiteral("sheet.plist"),
             QByteArray::fromStdString(giftengine_test::sheetPlist(sheetFrames, "sheet.png"))},
            {QStringLiteral("sheet.png"), png(sheet)}};
}

void GiftAnimTest::SetUp()
{
    ScreenTest::SetUp();
    // The room's first-visit guide would cover the stage in the screenshots.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(1, "showRoomGuide");
    defaults.setIntegerForKey(1, "showRoomGuide2_41");
    room = new VideoChatViewController;
    room->setRoomID(100101);
    app.room = room;
    openScreen(room);
    stage = room->stageView();
    ASSERT_NE(stage, nullptr);
    start_ = Clock::now();
    // Moving pictures under the gifts: a band that sweeps across a gradient, 25 times a second.
    video_ = std::make_unique<Timer>(40, true, nullptr, [this] {
        auto* view = qobject_cast<VideoView*>(room ? room->videoView() : nullptr);
        if (!view)
            return;
        QImage frame(320, 240, QImage::Format_RGB32);
        QPainter p(&frame);
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor(30, 60, 110));
        sky.setColorAt(1, QColor(120, 70, 90));
        p.fillRect(frame.rect(), sky);
        // The band starts just off the left edge at -40 and moves 6 pixels a frame up to 314, then
        // starts over: 60 frames, or 2.4 seconds.
        const int x = (videoFrame_++ * 6) % 360 - 40;
        p.fillRect(QRect(x, 0, 40, 240), QColor(240, 240, 255, 90));
        p.setPen(Qt::white);
        p.drawText(QRect(8, 8, 200, 20), QStringLiteral("live %1").arg(videoFrame_));
        view->setImage(frame);
    });
}

// The video timer goes first, because its callback uses the room that the base class is about to
// take down.
void GiftAnimTest::TearDown()
{
    video_.reset();
    ScreenTest::TearDown();
}

// The same string serves as a gift's address and as the key for cache(), so both must be built
// here: url(801, "small.png") ends in /gift/801/small.png.
QString GiftAnimTest::url(int giftId, const QString& kind)
{
    return QStringLiteral("http://127.0.0.1:9/gift/%1/%2").arg(giftId).arg(kind);
}

// All the addresses are filled in whatever the luxury; the test caches the files its gift will
// need.
std::shared_ptr<GiftMsgInfo> GiftAnimTest::gift(int giftId, int luxury, int count) const
{
    auto info = std::make_shared<GiftInfo>();
    info->giftId = giftId;
    info->giftName = QStringLiteral("gift %1").arg(giftId);
    info->luxury = luxury;
    info->iphoneGif = url(giftId, QStringLiteral("anim.gif"));
    info->iphoneSmallIcon = url(giftId, QStringLiteral("small.png"));
    info->iphoneZip = url(giftId, QStringLiteral("package.zip"));
    auto message = std::make_shared<GiftMsgInfo>();
    message->giftInfo = info;
    message->count = count;
    return message;
}

std::shared_ptr<AwardInfo> GiftAnimTest::award(const QString& nickname, int isMys, const QVariantList& props) const
{
    auto winner = std::make_shared<AudienceInfo>();
    winner->nickname = nickname;
    winner->isMys = isMys;
    winner->propList = props;
    auto info = std::make_shared<GiftInfo>();
    info->catalogName = QStringLiteral("幸运");
    info->giftName = QStringLiteral("玫瑰");
    auto award = std::make_shared<AwardInfo>();
    award->audienceInfo = winner;
    award->giftInfo = info;
    award->winType = 500;
    award->count = 5000;
    return award;
}

// Asks the cache itself for the path, so that a lookup of the same address finds the file. An
// earlier file for that address is replaced.
void GiftAnimTest::cache(const QString& url, const QByteArray& bytes)
{
    const QString path = DownloadCache::shared().pathForUrl(url);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Waits for the workers of both queues, so that time is not moved on while one is still busy. On
// failure the message shows which queue held things up.
void GiftAnimTest::settleWorkers()
{
    RoomGiftPlayer& player = room->gifts()->player();
    ASSERT_TRUE(runUntilWorkersAsleep({&player.giftQueue(), &player.bannerQueue()}))
        << "gifts " << player.giftQueue().operationCount() << ", banners " << player.bannerQueue().operationCount()
        << ", asleep: " << WorkerSleep::sleepingWorkerCount();
}

// The last step is cut to what remains: play(50, 20) advances 20, 20 and 10. The step must be
// above zero or the loop would not end. The final settle lets the workers react to the last step
// before a test checks anything.
void GiftAnimTest::play(qint64 ms, qint64 step)
{
    for (qint64 done = 0; done < ms; done += step) {
        settleWorkers();
        advance(std::min(step, ms - done));
    }
    settleWorkers();
}

// Knows a gift by the GL view's type or the GIF view's tag; null means no gift is showing, which
// tests use to see that one has ended.
QWidget* GiftAnimTest::giftOnStage() const
{
    for (QWidget* view : subviews(stage)) {
        if (qobject_cast<GiftGLView*>(view) || viewTag(view) == GiftGifAnimView::kViewTag)
            return view;
    }
    return nullptr;
}

// Counts in the picture's own pixels, not the screen's, and leaves out faint ones with an alpha of
// 32 or less. With no gift or no picture yet the image stays null and the count is 0.
int GiftAnimTest::shownPixels() const
{
    QImage image;
    QWidget* view = giftOnStage();
    if (auto* gl = qobject_cast<GiftGLView*>(view))
        image = gl->frameImage();
    else if (auto* gif = qobject_cast<ImageView*>(view); gif && gif->currentImage())
        image = gif->currentImage()->bitmap();
    int count = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(row[x]) > 32 ? 1 : 0;
    }
    return count;
}

// Text that is not a JSON object gives an empty map.
QVariantMap frameMap(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
}

void SeedGiftTest::SetUp()
{
    GiftAnimTest::SetUp();
    using luvo::devserver::DevServerOptions;
    using luvo::devserver::GiftService;
    QString error;
    ASSERT_TRUE(service.load(DevServerOptions::defaultSeedDir(), &error)) << qPrintable(error);
    // The resource addresses the gift list's templates give, with the seed's files in the cache.
    auto& templates = *room->roomState().giftResInfo;
    // url(0, {}) ends in "/gift/0/"; without its last two characters it ends in "/gift/". Prefix,
    // gift id and suffix together then spell what url() gives, which is the key the seed files are
    // cached under below.
    const QString prefix = url(0, {}).chopped(2);
    templates.iphoneIcon_preURL = templates.iphoneSmallIcon_preURL = prefix;
    templates.iphoneGif_preURL = templates.iphoneZip_preURL = prefix;
    templates.iphoneIcon_sufURL = QStringLiteral("/icon.png");
    templates.iphoneSmallIcon_sufURL = QStringLiteral("/small.png");
    templates.iphoneGif_sufURL = QStringLiteral("/anim.gif");
    templates.iphoneZip_sufURL = QStringLiteral("/anim.zip");
    for (int giftId : {1001, 1002, 2001, 2002}) {
        for (const char* file : {"icon.png", "small.png", "anim.gif", "anim.zip"}) {
            QFile seed(GiftService::giftFilePath(DevServerOptions::defaultSeedDir(),
                                                 QStringLiteral("%1/%2").arg(giftId).arg(file)));
            // A file the seed does not have for a gift is passed over.
            if (seed.open(QIODevice::ReadOnly))
                cache(url(giftId, QString::fromLatin1(file)), seed.readAll());
        }
    }
}

void SeedGiftTest::TearDown()
{
    // The defaults are shared, so a test's choice must not reach the next one.
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("giftAnimationDisabled"));
    GiftAnimTest::TearDown();
}

// The round's first frame is the gift, for the same room that SetUp() opened; a round without
// frames gives an empty map.
QVariantMap SeedGiftTest::demoGift(int round) const
{
    return frameMap(service.demoFrames(100101, round).value(0));
}
