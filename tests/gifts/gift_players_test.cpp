// The five gift players over the room's stage: each shows its gift over the moving video for its
// own time on the virtual clock, then leaves nothing behind; the count badge; gift packages.
#include "tests/gifts/gift_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/RoomGifts/CCApplicationImpl.h"
#include "Luvo/RoomGifts/GiftCocos2dAnimView.h"
#include "Luvo/RoomGifts/GiftCountView.h"
#include "Luvo/RoomGifts/GiftGLView.h"
#include "Luvo/RoomGifts/GiftParticleAnimView.h"
#include "Luvo/RoomGifts/GiftShapeAnimView.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "native/src/giftengine/scene/Director.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using Kind = RoomGiftPlayer::Kind;

class GiftPlayersTest : public GiftAnimTest {};

// Each kind plays its time: a GIF of 3 x 0.7 s for 3 s (whole seconds plus one), particles 4 s,
// a shape 6 s, 48 frames at 24 fps 2.5 s, a 1.2 s sequence 3 s. While it plays the gift shows
// over the video; afterwards no engine object is left.
TEST_F(GiftPlayersTest, EachKindShowsOverTheVideoForItsTime)
{
    struct Row {
        const char* name;
        int luxury;
        int count;
        qint64 playMs;
        qint64 shotAtMs; // a moment the gift surely shows (the sequence plays its 1.2 s once)
    };
    const Row rows[] = {
        {"gif", 3, 520, 3000, 1000},   {"particle", 2, 51, 4000, 2000}, {"shape", 2, 520, 6000, 3500},
        {"vector", 1, 10, 2500, 1000}, {"sequence", 2, 10, 3000, 600},
    };
    int giftId = 700;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++giftId;
        cache(url(giftId, "anim.gif"), makeGif(64, 64, {70, 70, 70}));
        cache(url(giftId, "small.png"), makeDiscPng(48, QColor(255, 120, 40)));
        cache(url(giftId, "package.zip"),
              makeZip(row.luxury == 1 ? makeSamPackage(48, 24) : makeSequencePackage(4, 0.3)));

        room->gifts()->player().queueGift(gift(giftId, row.luxury, row.count));
        settleWorkers();
        ASSERT_NE(giftOnStage(), nullptr);
        const qint64 shownAt = elapsed();
        play(row.shotAtMs);
        EXPECT_GT(shownPixels(), 200);
        // The engine draws at the window's own pixels: nothing is scaled between it and the room.
        if (auto* gl = qobject_cast<GiftGLView*>(giftOnStage())) {
            EXPECT_EQ(gl->frameImage().size(), (viewFrame(stage).size() * gl->devicePixelRatioF()).toSize());
        }
        screenshot("gifts", row.name);
        qint64 goneAt = -1;
        for (int i = 0; i < 200 && goneAt < 0; ++i) {
            play(50);
            if (!giftOnStage())
                goneAt = elapsed();
        }
        EXPECT_EQ(goneAt - shownAt, row.playMs);
        EXPECT_EQ(room->gifts()->player().playing(), nullptr);
        EXPECT_EQ(CCApplicationImpl::sharedApplication(), nullptr);
        EXPECT_EQ(scene2d::Director::instance().runningScene(), nullptr);
    }
}

// With no file, or a package without its animation file, nothing shows and the queue moves on
// at once.
TEST_F(GiftPlayersTest, NoFileOrNoSceneEndsTheEventAtOnce)
{
    cache(url(801, "package.zip"), makeZip({{"readme.txt", "no animation here"}}));
    cache(url(802, "small.png"), "not a picture");
    room->gifts()->player().queueGift(gift(800, 3, 1));  // no GIF cached (the address cannot be reached)
    room->gifts()->player().queueGift(gift(801, 1, 1));  // no ".sam"
    room->gifts()->player().queueGift(gift(802, 2, 60)); // an image the engine cannot read
    settleWorkers();
    EXPECT_TRUE(runUntil([&] { return room->gifts()->player().giftQueue().operationCount() == 0; }, 20000));
    EXPECT_EQ(elapsed(), 0);
    EXPECT_EQ(giftOnStage(), nullptr);
    EXPECT_EQ(CCApplicationImpl::sharedApplication(), nullptr);
}

// Stopping from the main thread while the worker waits ends the engine at once; a second stop and
// the worker's own final stop do nothing more.
TEST_F(GiftPlayersTest, StopWhileTheWorkerWaits)
{
    cache(url(900, "small.png"), makeDiscPng(48, QColor(80, 200, 255)));
    room->gifts()->player().queueGift(gift(900, 2, 60));
    settleWorkers();
    std::shared_ptr<GiftAnimView> player = room->gifts()->player().playing();
    ASSERT_NE(player, nullptr);
    play(1000);
    ASSERT_NE(CCApplicationImpl::sharedApplication(), nullptr);
    player->onStop();
    player->onStop();
    EXPECT_EQ(CCApplicationImpl::sharedApplication(), nullptr);
    EXPECT_EQ(scene2d::Director::instance().runningScene(), nullptr);
    settleWorkers();
    EXPECT_TRUE(runUntil([&] { return room->gifts()->player().giftQueue().operationCount() == 0; }));
    EXPECT_EQ(giftOnStage(), nullptr);
    EXPECT_EQ(room->gifts()->player().playing(), nullptr);
}

// The badge: none for one gift; every digit from the package's pictures, 18 points apart; placed
// by the parent's width; the shape player, whose figure says the count, has none.
TEST_F(GiftPlayersTest, CountBadge)
{
    EXPECT_EQ(GiftCountView::digitsForCount(1005), (QList<int>{1, 0, 0, 5}));
    EXPECT_EQ(GiftCountView::digitsForCount(3344), (QList<int>{3, 3, 4, 4}));
    EXPECT_EQ(GiftCountView::digitsForCount(7), (QList<int>{7}));
    EXPECT_EQ(GiftCountView::digitsForCount(12345), (QList<int>{1, 2, 3, 4, 5}));

    struct Row {
        int count;
        qreal parentWidth;
        bool badge;
        QRectF frame;
    };
    const Row rows[] = {
        {1, 320, false, {}},
        {2, 320, true, {210, 150, 72, 21}},
        {1005, 300, true, {315, 195, 72, 21}},
        {99, 640, true, {315, 195, 72, 21}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        View parent(QRectF(0, 0, row.parentWidth, 240));
        GiftParticleAnimView player(&parent, gift(1, 2, row.count));
        player.addCountView(&parent);
        const auto badges = parent.findChildren<GiftCountView*>();
        ASSERT_EQ(badges.size(), row.badge ? 1 : 0);
        if (row.badge) {
            EXPECT_EQ(viewFrame(badges.front()), row.frame);
            EXPECT_EQ(badges.front()->count(), row.count);
        }
    }
    View parent(QRectF(0, 0, 320, 240));
    GiftShapeAnimView shape(&parent, gift(1, 2, 520));
    shape.addCountView(&parent);
    EXPECT_TRUE(parent.findChildren<GiftCountView*>().isEmpty());

    // Drawn: 1, 0, 0, 5 side by side.
    GiftCountView badge(QRectF(0, 0, 72, 21), 1005);
    QImage drawn(72, 21, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    badge.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    auto inked = [&](int x0) {
        int n = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = x0; x < x0 + 16 && x < drawn.width(); ++x)
                n += qAlpha(drawn.pixel(x, y)) > 128 ? 1 : 0;
        return n;
    };
    EXPECT_GT(inked(0), 10);         // 1
    EXPECT_GT(inked(18), inked(0));  // 0 takes more ink than 1
    EXPECT_EQ(inked(36), inked(18)); // the second 0, the same picture
    EXPECT_GT(inked(54), 10);        // 5
}

// Gift packages: unpacked beside the zip once and reused; the first animation file by name; none
// without one; archives with climbing, absolute or link entries refused whole; an unpack that
// failed half-way leaves nothing that a later event would take for a package.
TEST_F(GiftPlayersTest, PackagesUnpackSafelyOnce)
{
    QTemporaryDir dir;
    auto writeZip = [&](const QString& name, const QList<ZipEntry>& entries) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(makeZip(entries));
        return path;
    };
    const QString two = writeZip("two.zip", {{"b.sam", "B"}, {"a.sam", "A"}, {"a.xml", "X"}});
    EXPECT_EQ(QFileInfo(GiftCocos2dAnimView::unpackedSceneFile(two, ".sam")).fileName(), "a.sam");
    EXPECT_EQ(QFileInfo(GiftCocos2dAnimView::unpackedSceneFile(two, ".xml")).fileName(), "a.xml");
    // Reused: a new zip at the same path is not unpacked again.
    writeZip("two.zip", {{"c.sam", "C"}});
    EXPECT_EQ(QFileInfo(GiftCocos2dAnimView::unpackedSceneFile(two, ".sam")).fileName(), "a.sam");

    EXPECT_TRUE(GiftCocos2dAnimView::unpackedSceneFile(writeZip("none.zip", {{"x.txt", "x"}}), ".sam").isNull());

    const QList<ZipEntry> refused[] = {
        {{"ok.sam", "A"}, {"../x.sam", "escape"}},
        {{"ok.sam", "A"}, {"/tmp/abs.sam", "absolute"}},
        {{"ok.sam", "A"}, {"link.sam", "/etc/passwd", true}},
    };
    int i = 0;
    for (const auto& entries : refused) {
        const QString zip = writeZip(QStringLiteral("bad%1.zip").arg(i), entries);
        EXPECT_TRUE(GiftCocos2dAnimView::unpackedSceneFile(zip, ".sam").isNull()) << i;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bad%1").arg(i)))) << i;
        ++i;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.sam")));

    // Cut short: refused, and no folder in place; the whole package later unpacks for real.
    QByteArray whole = makeZip({{"gift.sam", QByteArray(20000, 'S')}, {"star.png", QByteArray(20000, 'P')}});
    const QString cut = dir.filePath("cut.zip");
    {
        QFile file(cut);
        file.open(QIODevice::WriteOnly);
        file.write(whole.left(whole.size() / 2));
    }
    EXPECT_TRUE(GiftCocos2dAnimView::unpackedSceneFile(cut, ".sam").isNull());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cut")));
    {
        QFile file(cut);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(whole);
    }
    const QString sam = GiftCocos2dAnimView::unpackedSceneFile(cut, ".sam");
    ASSERT_FALSE(sam.isNull());
    EXPECT_EQ(QFileInfo(sam).size(), 20000);
    EXPECT_EQ(QFileInfo(dir.filePath("cut/star.png")).size(), 20000);
    EXPECT_EQ(QDir(dir.path()).entryList({"*partial*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

} // namespace
