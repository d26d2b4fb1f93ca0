// The room's two animation queues: which player a gift gets, gifts one after another in arrival
// order, the camera rule, award banners sliding at 60 points a second with the next one starting
// w / 60 + 1 s later, and the room going while a gift plays and more wait.
#include "tests/gifts/gift_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/RoomGifts/CCApplicationImpl.h"
#include "Luvo/RoomGifts/GiftAnimView.h"
#include "Luvo/RoomGifts/GiftGLView.h"
#include "Luvo/RoomGifts/MovingAwardView.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "platform/uikit/label.h"
#include "platform/worker_sleep.h"

#include <cmath>

namespace {

using Kind = RoomGiftPlayer::Kind;

class GiftQueueTest : public GiftAnimTest {
protected:
    // The banners run on the stage's layer of lines (whose frame is the room's top left).
    QList<MovingAwardView*> banners() const
    {
        QList<MovingAwardView*> shown;
        auto* lines = room->view()->findChild<QWidget*>(QStringLiteral("stageLinesView"));
        EXPECT_NE(lines, nullptr);
        for (QWidget* view : lines ? subviews(lines) : QList<QWidget*>())
            if (auto* banner = qobject_cast<MovingAwardView*>(view))
                shown << banner;
        return shown;
    }
};

TEST(GiftPlayerChoice, ByLuxuryThenCount)
{
    const int counts[] = {1, 10, 49, 50, 51, 520, 3344, 3345};
    const Kind byCount[] = {Kind::Sequence, Kind::Sequence, Kind::Sequence, Kind::Shape,
                            Kind::Particle, Kind::Shape,    Kind::Shape,    Kind::Particle};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(counts[i]);
        EXPECT_EQ(RoomGiftPlayer::kindFor(3, counts[i]), Kind::Gif);
        EXPECT_EQ(RoomGiftPlayer::kindFor(1, counts[i]), Kind::SWF);
        EXPECT_EQ(RoomGiftPlayer::kindFor(2, counts[i]), byCount[i]);
    }
    for (int count : {99, 100, 300, 999, 1314})
        EXPECT_EQ(RoomGiftPlayer::kindFor(0, count), Kind::Shape) << count;
}

// Gifts play one at a time in arrival order; a banner runs beside a gift on its own queue.
TEST_F(GiftQueueTest, GiftsOneAfterAnotherInArrivalOrder)
{
    for (int id : {11, 12, 13})
        cache(url(id, "small.png"), makeDiscPng(40, QColor::fromHsv(id * 40, 200, 255)));
    room->gifts()->player().queueGift(gift(11, 2, 60));  // particles, 4 s
    room->gifts()->player().queueGift(gift(12, 2, 999)); // shape, 6 s
    room->gifts()->player().queueGift(gift(13, 2, 70));  // particles, 4 s
    room->gifts()->player().queueAward(award(QStringLiteral("winner"), 0, {}));

    QList<QPair<int, qint64>> starts; // gift id, when its player started
    settleWorkers();
    for (int i = 0; i < 400 && room->gifts()->player().giftQueue().operationCount() > 0; ++i) {
        if (auto player = room->gifts()->player().playing();
            player && (starts.isEmpty() || starts.last().first != player->giftMsg()->giftInfo->giftId))
            starts.append({player->giftMsg()->giftInfo->giftId, elapsed()});
        if (i == 0) {
            EXPECT_EQ(banners().size(), 1); // beside the first gift
        }
        play(50);
    }
    EXPECT_EQ(starts, (QList<QPair<int, qint64>>{{11, 0}, {12, 4000}, {13, 10000}}));
}

// While the user's own camera shows, queued gifts and banners are consumed without showing.
TEST_F(GiftQueueTest, CameraRuleDropsEvents)
{
    cache(url(21, "small.png"), makeDiscPng(40, Qt::yellow));
    room->stage()->setOwnCameraShowing(true);
    room->gifts()->player().queueGift(gift(21, 2, 60));
    room->gifts()->player().queueGift(gift(21, 2, 520));
    room->gifts()->player().queueAward(award(QStringLiteral("a"), 0, {}));
    room->gifts()->player().queueAward(award(QStringLiteral("b"), 0, {}));
    settleWorkers();
    EXPECT_TRUE(runUntil([&] {
        return room->gifts()->player().giftQueue().operationCount() == 0 &&
               room->gifts()->player().bannerQueue().operationCount() == 0;
    }));
    EXPECT_EQ(elapsed(), 0);
    EXPECT_EQ(giftOnStage(), nullptr);
    EXPECT_TRUE(banners().isEmpty());

    room->stage()->setOwnCameraShowing(false);
    room->gifts()->player().queueGift(gift(21, 2, 60));
    settleWorkers();
    EXPECT_NE(giftOnStage(), nullptr);
}

// The banner: 20 high at y 172, w + 10 wide, starting at the video's right edge and leaving at -w
// after (w + video width) / 60 s, linearly; the next starts w / 60 + 1 s after it.
TEST_F(GiftQueueTest, BannerPathAndTiming)
{
    const auto first = award(QStringLiteral("超级幸运儿"), 0, {kPropIdVip});
    room->gifts()->player().queueAward(first);
    room->gifts()->player().queueAward(award(QStringLiteral("next"), 0, {}));
    settleWorkers();
    ASSERT_EQ(banners().size(), 1);
    MovingAwardView* banner = banners().front();
    const qreal textW = textWidth(MovingAwardView::awardText(*first), boldSystemFontOfSize(15));
    const qreal w = textW + 38;
    EXPECT_EQ(viewFrame(banner), QRectF(320, 172, w + 10, 20));
    screenshot("gifts", "banner_start");

    play(1000, 1000);
    EXPECT_NEAR(viewFrame(banner).x(), 320 - 60, 1);
    play(1000, 1000);
    EXPECT_NEAR(viewFrame(banner).x(), 320 - 120, 1);
    screenshot("gifts", "banner_moving");

    const qint64 next = std::llround(w / 60 * 1000) + 1000;
    play(next - 2000 - 1, 1000);
    EXPECT_EQ(banners().size(), 1);
    play(1, 1);
    EXPECT_EQ(banners().size(), 2);

    const qint64 travel = std::llround((w + 320) / 60 * 1000);
    QPointer<MovingAwardView> firstBanner(banner);
    play(travel - next - 1, 1000);
    ASSERT_FALSE(firstBanner.isNull());
    EXPECT_NEAR(viewFrame(firstBanner).x(), -w, 2);
    play(1, 1);
    EXPECT_EQ(banners().size(), 1); // the first has left
    drainMainQueue();
}

TEST(AwardBanner, BadgeAllowance)
{
    struct Row {
        int isMys;
        QVariantList props;
        qreal allowance;
    };
    const Row rows[] = {
        {0, {}, 0}, {0, {kPropIdVip}, 38}, {0, {kPropIdSuperVip}, 38}, {1, {kPropIdVip}, 16}, {1, {}, 16},
    };
    for (const Row& row : rows) {
        AwardInfo award;
        award.audienceInfo = std::make_shared<AudienceInfo>();
        award.audienceInfo->isMys = row.isMys;
        award.audienceInfo->propList = row.props;
        EXPECT_EQ(MovingAwardView::badgeAllowance(award), row.allowance) << row.isMys;
    }
}

// The room goes while a gift plays and more gifts and banners wait: the waiting ones never run,
// the playing gift stops at once, nothing of the engine is left, and the room's end does not wait
// for the clock.
TEST_F(GiftQueueTest, LeavingCancelsBothQueuesAndStopsThePlayingGift)
{
    cache(url(31, "small.png"), makeDiscPng(40, Qt::green));
    auto* other = new VideoChatViewController;
    QWidget* root = other->view();
    setViewFrame(root, QRectF(0, 0, 320, 568));
    other->gifts()->player().queueGift(gift(31, 2, 60));
    other->gifts()->player().queueGift(gift(31, 2, 61));
    other->gifts()->player().queueAward(award(QStringLiteral("a"), 0, {}));
    other->gifts()->player().queueAward(award(QStringLiteral("b"), 0, {}));
    ASSERT_TRUE(runUntil(
        [&] { return other->gifts()->player().playing() != nullptr && WorkerSleep::sleepingWorkerCount() == 2; },
        20000));
    ASSERT_NE(CCApplicationImpl::sharedApplication(), nullptr);
    delete other;
    EXPECT_EQ(CCApplicationImpl::sharedApplication(), nullptr);
    EXPECT_EQ(WorkerSleep::sleepingWorkerCount(), 0);
    drainMainQueue();
}

} // namespace
