// What runs across the stage (the marquee's line, the award banners) against what the user taps
// there: the seats strip stays over the lines and takes its taps, and the room's dialogs cover
// the lines, a banner that arrives while one shows included.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomGifts/MovingAwardView.h"
#include "Luvo/RoomGifts/RoomGiftPlayer.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomSeats/LuvoSofaAndParkButton.h"
#include "platform/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/touch.h"
#include "tests/seats/seats_fixture.h"
#include "tests/support/idle_wait.h"

#include <QPointer>

#include <functional>
#include <string_view>

namespace {

// Whether `upper` is drawn over `lower` in the window: their branches under the nearest common
// ancestor, compared by their place among its children (later ones draw over earlier ones).
bool drawnOver(QWidget* upper, QWidget* lower)
{
    QList<QWidget*> upperChain, lowerChain;
    for (QWidget* w = upper; w; w = w->parentWidget())
        upperChain.prepend(w);
    for (QWidget* w = lower; w; w = w->parentWidget())
        lowerChain.prepend(w);
    int common = 0;
    while (common < upperChain.size() && common < lowerChain.size() && upperChain[common] == lowerChain[common])
        ++common;
    if (common == 0 || common == upperChain.size() || common == lowerChain.size())
        return false; // different windows, or one holds the other
    const QList<QWidget*> order = subviews(upperChain[common - 1]);
    return order.indexOf(upperChain[common]) > order.indexOf(lowerChain[common]);
}

QRectF windowFrame(QWidget* view)
{
    return QRectF(view->mapTo(view->window(), QPoint(0, 0)), viewFrame(view).size());
}

class SeatsLayersTest : public SeatsTest {
protected:
    // Clock time a banner may wait behind those before it.
    static constexpr qint64 kBannerWaitMs = 60'000;

    QList<MovingAwardView*> banners() const { return room->view()->findChildren<MovingAwardView*>(); }

    // An award frame that flies a banner, and waits until the new banner is on the stage.
    MovingAwardView* flyBanner(const QString& winner)
    {
        // Banners shown before are marked: a new banner may take the address of one that ended.
        for (MovingAwardView* banner : banners())
            banner->setProperty("seenByTest", true);
        push(room, {{{"MsgTag", RoomMsgTag::kAward},
                     {"playFlash", 1},
                     {"userInfo", QVariantMap{{"nickname", winner}}},
                     {"gift", QVariantMap{{"giftName", "玫瑰"}, {"catalogName", "幸运"}}},
                     {"winType", 500},
                     {"count", 5000}}});
        // The queue lets a banner start a while after the one before it: the clock runs meanwhile,
        // each step once the queue's worker sleeps on it again.
        RoomGiftPlayer& player = room->gifts()->player();
        MovingAwardView* fresh = nullptr;
        for (qint64 waited = 0; !fresh && waited < kBannerWaitMs; waited += 100) {
            EXPECT_TRUE(runUntilWorkersAsleep({&player.bannerQueue()}));
            settle(100);
            for (MovingAwardView* banner : banners())
                if (!banner->property("seenByTest").toBool())
                    fresh = banner;
        }
        return fresh;
    }

    // A frame that puts a gift's line on the marquee.
    void pushMarqueeLine()
    {
        push(room, {{{"MsgTag", RoomMsgTag::kImportantMsg},
                     {"MsgList", QVariantList{QVariantMap{{"type", 1},
                                                          {"time", double(Clock::now())},
                                                          {"sUser", QVariantMap{{"nickname", "Ann"}, {"isMys", 0}}},
                                                          {"dUser", QVariantMap{{"nickname", "小鹿"}}},
                                                          {"gift", QVariantMap{{"unit", "朵"}}},
                                                          {"count", 99}}}}}});
    }

    QWidget* marqueeStrip() const { return room->view()->findChild<QWidget*>(QStringLiteral("marqueeBgView")); }
};

TEST_F(SeatsLayersTest, TheSeatsStripAndTheDialogsStayOverTheRunningLines)
{
    seats.setSeats(kRoom, {seat(0), seat(0), seat(0), seat(0)});
    enterWithLists();
    showStrip();
    tap("chooseSofaButton");
    settle();
    ASSERT_TRUE(room->seats()->isSofaTabSelected());

    // A marquee line and a banner run while the strip of seats shows.
    pushMarqueeLine();
    MovingAwardView* banner = flyBanner(QStringLiteral("幸运儿"));
    ASSERT_NE(banner, nullptr);
    QWidget* strip = marqueeStrip();
    ASSERT_NE(strip, nullptr);
    waitFor([&] { return strip->isVisible(); });
    // The banner crosses the first seat's button.
    Button* seatButton = room->seats()->spotView()->findChild<LuvoSofaAndParkButton*>("seatTile0")->button();
    const QRectF button = windowFrame(seatButton);
    settle(qint64((320 - button.center().x()) / 60 * 1000));
    ASSERT_TRUE(banner->isVisible());

    QWidget* video = subviews(room->seats()->sofaAndParkView()->parentWidget()).value(0); // at the stage's back
    QWidget* seatsStrip = room->seats()->sofaAndParkView();
    for (QWidget* line : {static_cast<QWidget*>(banner), strip}) {
        SCOPED_TRACE(line->objectName().toStdString() + " " + line->metaObject()->className());
        EXPECT_TRUE(drawnOver(line, video));
        EXPECT_TRUE(drawnOver(seatsStrip, line));
        EXPECT_TRUE(drawnOver(seatButton, line));
    }
    // The marquee's strip lies across the seats' buttons: a tap where both are reaches the seat.
    const QRectF covered = windowFrame(strip).intersected(button);
    ASSERT_FALSE(covered.isEmpty());
    screenshot("room", "seats-over-lines");
    tap(covered.center());
    settle();
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->noticeMode(), RoomSeats::kNoticeModeSeat);

    // The dialogs over the room cover the lines, and a banner that comes while one shows goes
    // under it.
    struct Row {
        const char* dialog;
        std::function<QWidget*()> open;
        std::function<void()> close;
    };
    FirstRechargeManager* recharge = FirstRechargeManager::sharedInstance();
    const Row rows[] = {
        {"bid", [&]() -> QWidget* { return room->noticeView(); }, [&] { cancelNotice(); }},
        {"first recharge",
         [&]() -> QWidget* {
             recharge->showFirstRechargeRewardView(room->view());
             settle(300);
             return recharge->noticeView();
         },
         [&] {
             recharge->hideNoticeView();
             settle();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dialog);
        QPointer<QWidget> dialog = row.open();
        ASSERT_FALSE(dialog.isNull());
        MovingAwardView* late = flyBanner(QStringLiteral("后来者"));
        ASSERT_NE(late, nullptr);
        settle(2000);
        for (QWidget* line : {static_cast<QWidget*>(late), strip})
            EXPECT_TRUE(drawnOver(dialog, line));
        if (row.dialog == std::string_view("bid"))
            screenshot("room", "banner-under-dialog");
        row.close();
    }
    FirstRechargeManager::releaseInstance();
}

} // namespace
