// The red packet feature on its own: attached to a fake room context whose channel is the real
// room channel on the devserver's room hub, without the room screen, its chat pages or a browser.
// The packet's way through the channel, the feature-box tab's dot, the drawn bounce of the pop-up,
// the sunshine views by room kind, the lines written into the room's chat page, a reconnection and
// leaving.
#include "Luvo/Common/JyControllers.h"
#include "Luvo/RoomRedPacket/LuckyBagAppearButton.h"
#include "Luvo/RoomRedPacket/RedPaperAppearView.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"
#include "tests/support/room_feature_test.h"

namespace {

constexpr int kFresh = 10010274;
constexpr int kGrab = 10010275;
constexpr int kStoreGifts = 10010266;
constexpr int kProgress = 10010270;
constexpr double kT0 = 1'700'000'000'000.0;

QVariantMap fresh(const QString& id, double giveTime)
{
    return {{"MsgTag", kFresh},    {"modType", 212},       {"redPaperId", id},    {"sUserId", 901},
            {"sNickname", "小红"}, {"giveTime", giveTime}, {"moneyCount", 12000}, {"redCount", 5}};
}

QVariantMap progress(const QVariantList& ids)
{
    QVariantList stars;
    for (const QVariant& id : ids)
        stars << QVariantMap{{"id", id}, {"position", id}, {"current", 10}, {"goal", 100}, {"unit", "朵"}};
    return {{"MsgTag", kProgress}, {"modType", 211}, {"list", stars}};
}

QVariantMap won(const QString& id, int winner)
{
    return {{"MsgTag", kGrab},  {"modType", 212}, {"redPaperId", id}, {"dUserId", winner},
            {"dNickname", "w"}, {"giftCount", 5}, {"unit", "个"},     {"giftName", "玫瑰"}};
}

class RedPacketsFeatureTest : public RoomFeatureTest<RoomRedPackets> {
protected:
    // Opens the slots in the window, attaches the feature and joins the room.
    void attach()
    {
        openScreen(room->screen());
        feature = std::make_unique<RoomRedPackets>();
        entry = new JyBadgeBtn(QRectF(0, 0, 60, 60), room->slot(RoomContext::Slot::FeatureBox));
        entry->setStupidMode(false); // a count, as the feature box shows it
        feature->setRedPaperBtn(entry);
        feature->attach(*room);
        room->join();
        waitFor([&] { return room->isConnected(); });
    }
    int sent(int msgTag) const { return int(sentFrames(msgTag).size()); }
    RedPaperAppearView* popup() const { return qobject_cast<RedPaperAppearView*>(feature->rpav()); }
    QWidget* bouncePicture() const
    {
        return room->screen()->view()->findChild<QWidget*>(QStringLiteral("roomPopupBounce"));
    }

    QPointer<JyBadgeBtn> entry;
};

TEST_F(RedPacketsFeatureTest, AGrabGoesThroughTheChannelAndTheWinComesBack)
{
    attach();
    push({fresh("A", kT0)});
    ASSERT_TRUE(popup());
    EXPECT_EQ(entry->badge(), 1);
    settle(1000); // the bounce has ended
    tap("redPaperWinButton");
    waitFor([&] { return sent(kGrab) == 1; });
    EXPECT_EQ(room->sentFrames(server->server(), kGrab).value(0).value("redPaperId").toString(), "A");

    push({won("A", kMe)});
    EXPECT_TRUE(popup()->isWinPage());
    EXPECT_EQ(entry->badge(), 0);
    waitFor([&] { return sent(kStoreGifts) == 1; }); // the stock is asked for again after a win
}

TEST_F(RedPacketsFeatureTest, AGuestIsAskedToLogInAndNothingIsSent)
{
    room->user = nullptr;
    attach();
    push({fresh("A", kT0)});
    settle(1000);
    tap("redPaperWinButton");
    settle(0);
    EXPECT_EQ(room->loginPrompts, 1);
    EXPECT_EQ(sent(kGrab), 0);
    EXPECT_FALSE(popup()->isWinPage());
}

// A packet arriving while another tab shows blinks the feature-box tab's dot; the result that
// leaves nothing to grab stops it; with the box showing it never starts.
TEST_F(RedPacketsFeatureTest, ThePacketCallsTheUserToTheFeatureBox)
{
    struct Row {
        const char* name;
        bool boxShowing;
        bool dotOnArrival;
    };
    const Row rows[] = {{"another tab shows", false, true}, {"the box shows", true, false}};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!feature)
            attach();
        room->featureBoxSelected = row.boxShowing;
        room->featureBoxDot = false;
        const QString id = QStringLiteral("P%1").arg(++n);
        push({fresh(id, kT0 + n)});
        EXPECT_EQ(room->featureBoxDot, row.dotOnArrival);
        push({won(id, kMe)});
        EXPECT_FALSE(room->featureBoxDot);
        popup()->disappear(false);
    }
}

// The pop-up is drawn through its scales: 0.02, 0.3 s to 1.1, 0.15 s to 0.9, 0.15 s to 1.0; it is
// drawn by a picture while the pop-up itself is transparent, and shows itself at the end.
TEST_F(RedPacketsFeatureTest, ThePopUpBounceIsDrawn)
{
    attach();
    push({fresh("A", kT0)});
    RedPaperAppearView* view = popup();
    ASSERT_TRUE(view);
    const qreal width = viewFrame(view).width();
    QWidget* picture = bouncePicture();
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->geometry().width(), width * 0.02, 1.5);
    EXPECT_EQ(viewAlpha(view), 0);
    settle(150);
    const qreal growing = picture->geometry().width();
    EXPECT_GT(growing, width * 0.3);
    EXPECT_LT(growing, width * 1.1);
    screenshot("room", "red_packet_bounce");
    settle(150);
    EXPECT_NEAR(picture->geometry().width(), width * 1.1, 1.5);
    settle(150);
    EXPECT_NEAR(picture->geometry().width(), width * 0.9, 1.5);
    settle(150);
    EXPECT_FALSE(bouncePicture());
    EXPECT_EQ(viewAlpha(view), 1);
    EXPECT_FALSE(view->btnWin()->isHidden());
    screenshot("room", "red_packet_shown");

    view->disappear(true); // closing: 0.3 s back to 0.02
    picture = bouncePicture();
    ASSERT_TRUE(picture);
    settle(300);
    EXPECT_FALSE(popup());
}

TEST_F(RedPacketsFeatureTest, SunshineViewsFollowTheRoomKind)
{
    struct Row {
        const char* name;
        int mode;
        bool own;
        bool sun;
        bool hud;
    };
    const Row rows[] = {
        {"viewer of a normal room", 0, false, true, true},
        {"viewer of an HD room", 1, false, false, false},
        {"host in the own room", 0, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRoomContext context(kRoom);
        context.mode = row.mode;
        context.ownRoom = row.own;
        RoomRedPackets packets;
        packets.attach(context);
        EXPECT_EQ(packets.sunShineBtn() != nullptr, row.sun);
        EXPECT_EQ(packets.sunShineHUD() != nullptr, row.hud);
    }
}

TEST_F(RedPacketsFeatureTest, PacketsAndSunshineAreToldInTheChatPage)
{
    QVariantMap sunshine{{"MsgTag", 10010307}, {"userId", 901}, {"nickname", "小红"}, {"count", 3}};
    QVariantMap sunshineWithMoney = sunshine;
    sunshineWithMoney.insert("money", 200);
    struct Row {
        const char* name;
        QList<QVariantMap> frames;
        QStringList lines;
    };
    const Row rows[] = {
        {"a packet arrives", {fresh("A", kT0)}, {"red packet 10010274"}},
        {"another user wins it", {won("A", 902)}, {"red packet result 10010275"}},
        {"this user wins one: its pop-up and the chat tell",
         {fresh("B", kT0 + 1), won("B", kMe)},
         {"red packet 10010274", "red packet result 10010275"}},
        {"sunshine given", {sunshine}, {"sunshine 10010307"}},
        {"sunshine with an award", {sunshineWithMoney}, {"sunshine 10010307", "sunshine award 10010307"}},
    };
    attach();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        room->chatPage.lines.clear();
        push(row.frames);
        EXPECT_EQ(room->chatPage.lines, row.lines);
    }
}

TEST_F(RedPacketsFeatureTest, LeavingTakesThePopUpsAwayAtOnce)
{
    attach();
    push({fresh("A", kT0), {{"MsgTag", 10010271}, {"modType", 211}, {"id", 3}}});
    ASSERT_TRUE(popup());
    ASSERT_TRUE(qobject_cast<LuckyBagAppearButton*>(feature->lbab()));
    feature->leave();
    settle(0);
    EXPECT_FALSE(popup());
    EXPECT_FALSE(feature->lbab());
    settle(20'000); // no next pop-up after a close without animation
    EXPECT_FALSE(popup());
}

TEST_F(RedPacketsFeatureTest, AReconnectionDropsTheStarsUntilTheNewLoginSendsThem)
{
    attach();
    push({progress({1, 2}), fresh("A", kT0)});
    ASSERT_TRUE(feature->luckyStarTopView());
    ASSERT_TRUE(feature->isLuckyStarTimerRunning());
    ASSERT_TRUE(popup());
    feature->reset();
    settle(0);
    EXPECT_FALSE(feature->luckyStarTopView());
    EXPECT_TRUE(feature->luckyStarRecord().isEmpty());
    EXPECT_TRUE(popup()); // its grab goes on the next connection as well
    // No refresh asks over the connection that is going.
    const int asked = sent(kProgress);
    settle(20'000);
    EXPECT_EQ(sent(kProgress), asked);
    // The next connection's progress brings back its own stars only.
    room->connection().reopenWS();
    waitFor([&] { return room->isConnected(); });
    push({progress({3})});
    ASSERT_EQ(feature->luckyStarRecord().size(), 1);
    EXPECT_EQ(feature->luckyStarRecord().first().toMap().value("id").toInt(), 3);
    EXPECT_TRUE(feature->luckyStarTopView());
    EXPECT_TRUE(feature->isLuckyStarTimerRunning());
}

} // namespace

namespace {

// What the features share: a watcher hears the changes of its area only, and not once its owner
// has gone.
TEST(RoomStateTest, WatchersHearTheirAreaWhileTheirOwnerLives)
{
    RoomState state;
    QStringList heard;
    auto gone = std::make_unique<QObject>();
    QObject kept;
    state.watch(gone.get(), RoomState::Area::Seats, [&] { heard << "gone seats"; });
    state.watch(&kept, RoomState::Area::Seats, [&] { heard << "seats"; });
    state.watch(&kept, RoomState::Area::Audience, [&] { heard << "audience"; });
    state.markChanged(RoomState::Area::Seats);
    gone.reset();
    state.markChanged(RoomState::Area::Seats);
    state.markChanged(RoomState::Area::Songs);
    EXPECT_EQ(heard, QStringList({"gone seats", "seats", "seats"}));
}

} // namespace
