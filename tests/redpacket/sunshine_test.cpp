// Sunshine in the room: the sun fills each second and asks for a credit on five ticks at most, a
// credit starts it again, the maximum, guests and backgrounding stop it; the HUD keeps a total that
// arrives while the gift animation plays.
#include "Luvo/Common/ToastView.h"
#include "Luvo/RoomRedPacket/JySunShineBtn.h"
#include "Luvo/RoomRedPacket/JySunShineHUD.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/view_transform.h"
#include "tests/support/room_screen_fixture.h"

namespace {

constexpr int kNumbers = 10010305;
constexpr int kIncrease = 10010306;
constexpr int kGive = 10010307;
constexpr int kFlushTag = 30009998;

class SunShineTest : public RoomScreenFixture {
protected:
    static JySunShineBtn* sun(VideoChatViewController* room)
    {
        return qobject_cast<JySunShineBtn*>(room->redPackets()->sunShineBtn());
    }
    static JySunShineHUD* hud(VideoChatViewController* room)
    {
        return qobject_cast<JySunShineHUD*>(room->redPackets()->sunShineHUD());
    }

    // Everything the room sent so far has reached the server.
    void flushSent(VideoChatViewController* room)
    {
        const int before = int(sentFrames(kFlushTag).size());
        room->sendMsg(QStringLiteral("{\"MsgTag\":%1}").arg(kFlushTag));
        waitFor([&] { return sentFrames(kFlushTag).size() > before; });
    }
    int credits(VideoChatViewController* room)
    {
        flushSent(room);
        return int(sentFrames(kIncrease).size());
    }
    void tick(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            settle(1000);
    }
};

TEST_F(SunShineTest, FillsAndAsksForACreditOnFiveTicksOnly)
{
    VideoChatViewController* room = enterRoom();
    push(room, {{{"MsgTag", kNumbers}, {"max", 3}, {"interval", 5}, {"actor", 10}, {"self", 0}}});
    ASSERT_TRUE(sun(room)->isFilling());
    EXPECT_FALSE(isViewHidden(sun(room)->lblNumber()));
    tick(4);
    EXPECT_FLOAT_EQ(sun(room)->percent(), 0.8f);
    EXPECT_EQ(credits(room), 0);
    tick(1);
    EXPECT_FLOAT_EQ(sun(room)->percent(), 1.0f);
    EXPECT_EQ(credits(room), 1);
    tick(10); // ticks 6..15: requests on 6..9 only
    EXPECT_EQ(credits(room), 5);
    screenshot("redpacket", "sun_full");

    struct Row {
        const char* name;
        int self;
        int counterAfter; // the filling's counter once the count arrived
        bool bounces;
    };
    const int counter = sun(room)->counter();
    const Row rows[] = {
        {"a rise by two: no credit", 2, counter, false},
        {"a drop: no credit", 1, counter, false},
        {"a rise by one: the credit", 2, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        push(room, {{{"MsgTag", kNumbers}, {"self", row.self}}});
        EXPECT_EQ(sun(room)->counter(), row.counterAfter);
        EXPECT_EQ(KeyframeMove::keys(sun(room)->lblNumber()).contains(JySunShineBtn::kBounceKey), row.bounces);
        EXPECT_EQ(sun(room)->lblNumber()->text(), QString::number(row.self));
    }
    tick(1);
    EXPECT_FLOAT_EQ(sun(room)->percent(), 0.2f);
    // At the maximum the sun stays full and asks for nothing.
    push(room, {{{"MsgTag", kNumbers}, {"self", 3}}});
    const int before = credits(room);
    tick(12);
    EXPECT_FLOAT_EQ(sun(room)->percent(), 1.0f);
    EXPECT_EQ(credits(room), before);
    // The badge widens for two digits.
    push(room, {{{"MsgTag", kNumbers}, {"self", 12}}});
    EXPECT_EQ(viewFrame(sun(room)->lblNumber()).width(), 18);
}

TEST_F(SunShineTest, GuestsAndBackgroundingStopTheFilling)
{
    {
        SCOPED_TRACE("guest: no count, no timer");
        signIn(0);
        VideoChatViewController* room = enterRoom();
        push(room, {{{"MsgTag", kNumbers}, {"max", 3}, {"interval", 5}, {"self", 2}}});
        EXPECT_FALSE(sun(room)->isFilling());
        EXPECT_EQ(sun(room)->number(), -1);
        EXPECT_TRUE(isViewHidden(sun(room)->lblNumber()));
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
    {
        SCOPED_TRACE("resign active: stops until the next interval");
        signIn(kViewer);
        VideoChatViewController* room = enterRoom();
        push(room, {{{"MsgTag", kNumbers}, {"max", 3}, {"interval", 5}, {"self", 0}}});
        tick(2);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kApplicationResignActive));
        settle(0);
        EXPECT_FALSE(sun(room)->isFilling());
        const int counter = sun(room)->counter();
        tick(10);
        EXPECT_EQ(sun(room)->counter(), counter);
        // The room connects again when the application comes back; the next numbers restart it.
        room->redPackets()->onReceiveSunShineNumber({{"interval", 5}});
        EXPECT_TRUE(sun(room)->isFilling());
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
}

TEST_F(SunShineTest, GivingPlaysTheHudAndKeepsATotalThatArrivesMeanwhile)
{
    VideoChatViewController* room = enterRoom();
    push(room, {{{"MsgTag", kNumbers}, {"max", 3}, {"interval", 5}, {"actor", 10}, {"self", 0}}});
    // Nothing to give yet: the toast, no frame.
    tap("sunShineBtn");
    flushSent(room);
    EXPECT_TRUE(sentFrames(kGive).isEmpty());
    auto* toast = qobject_cast<ProgressHUD*>(viewWithTag(window, ToastView::kTag));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->detailsLabelText(), QStringLiteral("阳光正在积累中..."));
    settle(ToastView::kDurationMs + 500); // the toast would take the next touch
    push(room, {{{"MsgTag", kNumbers}, {"self", 2}}});
    tap("sunShineBtn");
    waitFor([&] { return sentFrames(kGive).size() == 1; });

    const QRectF before = viewFrame(hud(room));
    // Another user's gift: chat lines only.
    push(room, {{{"MsgTag", kGive}, {"userId", 555}, {"nickname", "x"}, {"count", 4}, {"money", 0}}});
    EXPECT_FALSE(hud(room)->isAnimating());
    push(room, {{{"MsgTag", kGive}, {"userId", kViewer}, {"nickname", "me"}, {"count", 2}, {"money", 0}}});
    EXPECT_TRUE(hud(room)->isAnimating());
    settle(500);
    push(room, {{{"MsgTag", kNumbers}, {"actor", 12345}}});
    EXPECT_EQ(hud(room)->number(), 10);
    settle(700); // the flight has ended, the count rises
    EXPECT_EQ(hud(room)->lblNumberAnimation()->text(), QStringLiteral("+2"));
    screenshot("redpacket", "sun_hud");
    settle(1000);
    EXPECT_FALSE(hud(room)->isAnimating());
    EXPECT_EQ(hud(room)->number(), 12345);
    // The HUD grew leftwards: its right edge stays.
    EXPECT_GT(viewFrame(hud(room)).width(), before.width());
    EXPECT_NEAR(viewFrame(hud(room)).right(), before.right(), 0.01);
}

} // namespace
