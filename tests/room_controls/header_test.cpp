// The room's header and bottom panel by role: the own room's invitation and application buttons, a
// viewer's sunshine, an HD-mode room's three tabs; the bar sliding away and back with the seats
// strip on the stage's bottom edge; the carrier button's rule; the live-notice look; the drop-down
// sliding; the gift star button once the bar has gone.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"
#include "Luvo/Room/RoomEntry.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomGifts/LuvoGiftStarView.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGiftStar.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/RoomSeats/RoomSeats.h"
#include "devserver/areas/gift_handlers.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"
#include "tests/room_controls/room_controls_fixture.h"
#include "tests/support/fake_web_entry_points.h"

namespace {

class HeaderTest : public RoomControlsTest {
protected:
    void SetUp() override
    {
        RoomControlsTest::SetUp();
        UserDefaults::standardUserDefaults().setIntegerForKey(1, "ShowChatWarningLive");
    }
    void TearDown() override
    {
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        RoomControlsTest::TearDown();
    }
    QWidget* named(const char* name) const { return window->findChild<QWidget*>(QLatin1String(name)); }
    bool shows(const char* name) const
    {
        QWidget* view = named(name);
        return view && view->isVisibleTo(window);
    }
    luvo::devserver::GiftService giftService; // installed by the cases that open the gift panel
};

TEST_F(HeaderTest, EachRoleGetsItsButtons)
{
    struct Row {
        const char* name;
        int user;
        int actorTag;
        int roomMode;
        bool apply;    // "Original broadcast"
        bool sun;      // the viewer's sunshine button
        bool sunCount; // the sunshine count on the stage
        bool privateTab;
    };
    const Row rows[] = {
        {"viewer", kViewer, 0, 0, false, true, true, true},
        {"host who is not an actor", kRoom, 0, 0, true, false, true, true},
        {"host who is an actor", kRoom, 1, 0, false, false, true, true},
        {"viewer of an HD-mode room", kViewer, 0, 1, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signIn(row.user);
        app.me->actorTag = row.actorTag;
        app.me->phoneNum = QStringLiteral("13800000000");
        auto* room = new VideoChatViewController;
        room->setRoomID(kRoom);
        room->setRoomMode(row.roomMode);
        openScreen(room);
        settle(300);
        const bool own = row.user == kRoom;
        EXPECT_EQ(room->isLiveChatMode(), own);
        EXPECT_EQ(shows("followBtn"), !own);
        EXPECT_EQ(shows("notifyBtn"), !own);
        EXPECT_EQ(shows("videoButton"), !own);
        EXPECT_EQ(room->actions()->shareBtn()->currentTitle(), localizedString(own ? "Convene Friends" : "分享"));
        EXPECT_EQ(viewFrame(room->actions()->shareBtn()).width(), own ? 100 : 66);
        EXPECT_EQ(room->actions()->applyBtn() != nullptr, row.apply);
        if (row.apply) {
            EXPECT_EQ(viewFrame(room->actions()->applyBtn()).width(), 120);
            EXPECT_EQ(viewFrame(room->actions()->applyBtn()).left(),
                      viewFrame(room->actions()->shareBtn()).right() + 10);
            EXPECT_EQ(room->actions()->applyBtn()->currentTitle(), localizedString("Original broadcast"));
        }
        EXPECT_EQ(room->redPackets()->sunShineBtn() != nullptr, row.sun);
        EXPECT_EQ(room->redPackets()->sunShineHUD() != nullptr, row.sunCount);
        EXPECT_EQ(shows("privateChatBtn"), row.privateTab);
        if (row.roomMode > 0) {
            EXPECT_EQ(viewFrame(room->tabs()->publicChatBtn()), QRectF(0, 0, 106, 30));
            EXPECT_EQ(viewFrame(room->tabs()->audienceBtn()), QRectF(106, 0, 108, 30));
            EXPECT_EQ(viewFrame(room->tabs()->magicBoxButton()), QRectF(214, 0, 106, 30));
            EXPECT_EQ(room->tabs()->publicChatBtn()->currentTitle(), localizedString("Chat"));
            EXPECT_EQ(viewFrame(room->tabs()->publicChatBtnArrow()).bottom(), 30);
            EXPECT_EQ(room->tabs()->publicChatBtnArrow()->geometry().bottom() + 1, 30);
            EXPECT_EQ(viewFrame(room->bottomPanel()).height(), 45);
            EXPECT_EQ(viewFrame(room->bottomPanel()).bottom(), viewFrame(room->view()).height());
            screenshot("room_controls", "hd_mode_layout");
        } else if (row.apply) {
            screenshot("room_controls", "host_layout");
        } else if (!own) {
            screenshot("room_controls", "viewer_layout");
        }
        // The bottom panel's row: nothing overlaps, the chat field included.
        QList<QRectF> row_;
        for (QWidget* child : room->bottomPanel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isHidden() && child != room->bottomBar()->recipientLabel())
                row_ << viewFrame(child);
        }
        for (int i = 0; i < row_.size(); ++i)
            for (int j = i + 1; j < row_.size(); ++j)
                EXPECT_FALSE(row_[i].intersects(row_[j])) << i << " " << j;
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

// An HD-mode room: the second gift button at the chat field's start opens the gift panel, whose
// target shows without its picker, in a label 30 points wider.
TEST_F(HeaderTest, HdModeRoomHasASecondGiftButtonAndAPlainTargetLabel)
{
    QString error;
    ASSERT_TRUE(giftService.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
    giftService.install(dev());
    signIn(kViewer);
    auto* room = new VideoChatViewController;
    room->setRoomID(kRoom);
    room->setRoomMode(1);
    room->entry()->setGiftUpdate(gifts);
    app.room = room;
    openScreen(room);
    room->connectRoom();
    waitFor([&] { return room->isConnected(); });
    settle(300);
    Button* second = room->bottomBar()->giftBtn2();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisibleTo(window));
    EXPECT_EQ(viewFrame(room->bottomBar()->chatTextField()).left(), viewFrame(second).right() + 2);

    tap("giftBtn2");
    settle(300);
    EXPECT_TRUE(room->bottomBar()->giftBtn()->isSelected());
    LuvoRoomGiftPanel* panel = room->gifts()->panel();
    EXPECT_EQ(viewFrame(panel).bottom(), viewFrame(room->view()).height());
    EXPECT_FALSE(panel->giftTargetBtn()->isVisibleTo(window));
    ASSERT_TRUE(panel->targetLabel()->isVisibleTo(window));
    EXPECT_EQ(panel->targetLabel()->parentWidget(), panel);
    EXPECT_EQ(viewFrame(panel->targetLabel()).width(), 120 - 8 - 24 + LuvoRoomGiftPanel::kHDTargetGrowth);
    EXPECT_EQ(panel->targetLabel()->text(), room->gifts()->giftTargetName());
    waitFor([&] { return !panel->giftButtons().isEmpty(); });
    settle(300);
    screenshot("room", "hd_mode_gift_button");

    // The second button closes the panel again, as the first.
    tap("giftBtn2");
    settle(300);
    EXPECT_FALSE(room->bottomBar()->giftBtn()->isSelected());
    EXPECT_EQ(viewFrame(panel).top(), viewFrame(room->view()).height());
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(HeaderTest, TheBarSlidesAwayWithTheSeatsStripAndComesBackOnATap)
{
    signIn(kViewer);
    VideoChatViewController* room = enter();
    settle(VideoChatViewController::kBackButtonHideDelayMs + 300); // the bar hides itself after entry
    QWidget* strip = room->seats()->sofaAndParkView();
    const qreal stage = viewFrame(room->stageView()).height();
    EXPECT_FALSE(room->header()->isShowing());
    EXPECT_EQ(viewFrame(room->header()->view()).top(), -viewFrame(room->header()->view()).height());
    EXPECT_EQ(viewFrame(strip).top(), stage); // just below the stage
    EXPECT_TRUE(isViewHidden(strip));

    tap(QPointF(160, 120));
    EXPECT_TRUE(room->header()->isShowing());
    EXPECT_EQ(viewFrame(room->header()->view()).top(), 0);
    EXPECT_EQ(viewFrame(strip).bottom(), stage); // on the stage's bottom edge
    settle(300);
    screenshot("room_controls", "viewer_bar_shown");
    // A tab of tiles is taller: the strip still stands on the edge.
    tap("chooseSofaButton");
    EXPECT_EQ(viewFrame(strip).bottom(), stage);
    tap("chooseInfoButton");

    // setShowing toggles only on a change.
    room->header()->setShowing(true);
    EXPECT_TRUE(room->header()->isShowing());
    room->header()->setShowing(false);
    EXPECT_FALSE(room->header()->isShowing());
    EXPECT_EQ(viewFrame(strip).top(), stage);
}

TEST_F(HeaderTest, TheCarrierButtonShowsOnlyWithTheBarForAPlanOnMobileData)
{
    FakeWebEntryPoints web;
    struct Row {
        const char* name;
        bool isUnicom;
        bool is3G;
        int state;
        NetworkStatus network;
        bool shown;
    };
    const Row rows[] = {
        {"3G plan on mobile data", true, true, 0, NetworkStatus::ReachableViaWWAN, true},
        {"ordered monthly plan", true, false, 1, NetworkStatus::ReachableViaWWAN, true},
        {"running out this month", true, false, 2, NetworkStatus::ReachableViaWWAN, true},
        {"day package, not 3G", true, false, 3, NetworkStatus::ReachableViaWWAN, false},
        {"on Wi-Fi", true, true, 1, NetworkStatus::ReachableViaWiFi, false},
        {"not a subscriber", false, true, 1, NetworkStatus::ReachableViaWWAN, false},
    };
    signIn(kViewer);
    VideoChatViewController* room = enter();
    room->setVideoUrl(QStringLiteral("rtmp://127.0.0.1/live/100101"));
    room->header()->setShowing(false); // the rule applies as the bar comes and goes
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        web.unicom = std::make_shared<UnicomOrderInfo>();
        web.unicom->isUnicom = row.isUnicom;
        web.unicom->is3G = row.is3G;
        web.unicom->setState(row.state);
        Reachability::setStatus(row.network);
        room->header()->setShowing(true);
        EXPECT_EQ(!isViewHidden(room->header()->videoTypeMenu()->unicomBtn()), row.shown);
        room->header()->setShowing(false);
        EXPECT_TRUE(isViewHidden(room->header()->videoTypeMenu()->unicomBtn()));
    }
}

TEST_F(HeaderTest, CarrierButtonOpensTheOrderScreen)
{
    FakeWebEntryPoints web;
    web.unicom = std::make_shared<UnicomOrderInfo>();
    signIn(kViewer);
    VideoChatViewController* room = enter();
    app.nav = room->navigationController();
    for (int state : {1, 3}) {
        web.unicom->setState(state);
        room->header()->videoTypeMenu()->onUnicomBtnClicked(room->header()->videoTypeMenu()->unicomBtn());
        settle(400);
        auto* order = qobject_cast<LuvoUnicomOrderViewController*>(room->navigationController()->topViewController());
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->OrderType(), state == 3 ? 1 : 0);
        room->navigationController()->popViewController(false);
        settle(0);
    }
}

TEST_F(HeaderTest, LiveNoticeAndFollowLooks)
{
    signIn(kViewer);
    VideoChatViewController* room = enter();
    // What the checks and the changes report, as the room state's areas.
    RoomState& state = room->roomState();
    const auto report = [&](RoomState::Area area, bool value) {
        (area == RoomState::Area::Follow ? state.followed : state.subscribed) = value;
        state.markChanged(area);
    };
    report(RoomState::Area::Subscription, true);
    EXPECT_EQ(room->actions()->notifyBtn()->currentTitle(), localizedString("已订阅"));
    report(RoomState::Area::Subscription, false);
    EXPECT_EQ(room->actions()->notifyBtn()->currentTitle(), localizedString("开播通知"));
    report(RoomState::Area::Follow, true);
    EXPECT_EQ(room->actions()->followBtn()->currentTitle(), localizedString("取消关注"));
    report(RoomState::Area::Follow, false);
    EXPECT_EQ(room->actions()->followBtn()->currentTitle(), localizedString("关注"));
}

TEST_F(HeaderTest, TheDropDownSlidesAndTheBarTakesItAlong)
{
    signIn(kViewer);
    VideoChatViewController* room = enter();
    room->header()->setShowing(true);
    settle(300);
    tap("videoButton");
    EXPECT_TRUE(room->header()->videoTypeMenu()->videoButton()->isSelected());
    settle(300);
    EXPECT_EQ(viewFrame(room->header()->videoTypeMenu()->downTableView()).top(), 0);
    EXPECT_FALSE(isViewHidden(room->header()->videoTypeMenu()->downView()));
    // The bar hiding closes the drop-down: the table slides up, then both go.
    room->header()->setShowing(false);
    EXPECT_FALSE(room->header()->videoTypeMenu()->videoButton()->isSelected());
    EXPECT_LT(viewFrame(room->header()->videoTypeMenu()->downTableView()).top(), 0);
    settle(300);
    EXPECT_TRUE(isViewHidden(room->header()->videoTypeMenu()->downView()));
}

TEST_F(HeaderTest, TheGiftStarButtonShowsOnceTheBarHasGone)
{
    signIn(kViewer);
    VideoChatViewController* room = enter();
    EXPECT_TRUE(isViewHidden(room->gifts()->giftStar()->button())); // no gift stars
    // The host's record names a gift star among its medals.
    const QVariantMap gift{{"giftId", 1}, {"giftName", "玫瑰"}};
    push(room, {{{"MsgTag", 10010204},
                 {"roomOwner",
                  QVariantMap{{"userInfo", QVariantMap{{"userId", kRoom}, {"nickname", "Star"}, {"actorLevel", 3}}}}},
                 {"medal", QVariantList{QVariantMap{{"type", 1}, {"content", QVariantMap{{"gift", gift}}}}}}}});
    room->header()->setShowing(true);
    room->header()->setShowing(false);
    settle(300);
    EXPECT_FALSE(isViewHidden(room->gifts()->giftStar()->button()));
    LuvoGiftStarView* star = room->gifts()->giftStar()->bubble();
    ASSERT_NE(star, nullptr);
    const bool before = isViewHidden(star);
    tap("giftStarBtn");
    EXPECT_NE(isViewHidden(star), before);
}

TEST_F(HeaderTest, InvisibleModeEntryOnlyForThoseWhoMayHideAndOnlyOnce)
{
    struct Row {
        const char* name;
        int user;
        int mysType;
        const char* title; // nullptr: no entry
    };
    const Row rows[] = {
        {"visible user", kViewer, 1, "隐身"},
        {"invisible user", kViewer, 2, "退出隐身"},
        {"user who may not hide", kViewer, 0, nullptr},
        {"own room", kRoom, 1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signIn(row.user);
        app.me->mysType = row.mysType;
        VideoChatViewController* room = enter(kRoom);
        room->actions()->addYinshenButton(); // a login in the room asks again
        int entries = 0;
        for (JyBadgeBtn* button : room->magicPannel()->btnArray())
            entries += viewTag(button) == RoomActions::kTagYinshenButton;
        EXPECT_EQ(entries, row.title ? 1 : 0);
        if (row.title) {
            EXPECT_EQ(room->magicPannel()->findButton(RoomActions::kTagYinshenButton)->titleForState(),
                      localizedString(row.title));
        }
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(HeaderTest, TheShareLinkOfTheChatOpensTheShareSheet)
{
    signIn(kViewer);
    VideoChatViewController* room = enter();
    room->onChatLinkClicked(5);
    settle(400);
    EXPECT_NE(window->findChild<QWidget*>("shareSheet"), nullptr);
}

} // namespace
