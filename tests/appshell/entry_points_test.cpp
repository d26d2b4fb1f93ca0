// Entering rooms and group chats, the delegate's alert dispatch, push routing and room links.
#include "Luvo/App/LuvoRNProcesser.h"
#include "Luvo/Common/FakeRootViewController.h"
#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/HDRoom/HDVideoViewController.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LoginRegistration/LuvoIAPViewController.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "tests/appshell/shell_fixture.h"

namespace {

class EntryPointsTest : public ShellTest {
protected:
    LuvoBaseVideoViewController* room() const
    {
        return qobject_cast<LuvoBaseVideoViewController*>(app->videoChatViewController());
    }
    bool roomShows() const { return room() && room()->appearance() == ViewController::Appearance::Appeared; }
    void leaveRoom()
    {
        if (room())
            room()->onBackButtonTaped(nullptr);
        settle();
    }
};

TEST_F(EntryPointsTest, RoomModeChoosesTheScreenAndTheVisitIsLogged)
{
    launch();
    struct Case {
        QVariantMap extra;
        bool hd;
    };
    const Case cases[] = {{{}, false}, {{{"roomMode", 0}}, false}, {{{"roomMode", 1}}, true}};
    int roomId = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(roomId);
        app->enterVideoChatRoomWithExtraInfo(roomId, c.extra);
        settle();
        ASSERT_TRUE(roomShows());
        EXPECT_EQ(room()->roomID(), roomId);
        EXPECT_EQ(qobject_cast<HDVideoViewController*>(room()) != nullptr, c.hd);
        EXPECT_EQ(LuvoCoreDataManager().selectAllRoomLogWithRoomID(roomId).size(), 1);
        leaveRoom();
        EXPECT_EQ(room(), nullptr);
        ++roomId;
    }
}

TEST_F(EntryPointsTest, TheOpenRoomComesToTheFrontWithTheNewOptions)
{
    launch();
    app->enterVideoChatRoomWithExtraInfo(7, {});
    settle();
    LuvoBaseVideoViewController* open = room();
    open->showViewControllerAnimated(new LuvoBaseViewController, false); // e.g. the chat history
    settle();
    const QVariantMap extra{{"PrivateChat", true}, {"ChatUserId", 42}};
    app->enterVideoChatRoomWithExtraInfo(7, extra);
    settle();
    EXPECT_EQ(room(), open);
    EXPECT_EQ(open->navigationController()->topViewController(), open);
    // The room applies the new options: the private chat opens (no nickname: no chat target).
    auto* normal = qobject_cast<VideoChatViewController*>(open);
    ASSERT_NE(normal, nullptr);
    EXPECT_TRUE(normal->chat()->isPrivateChatShowing());
}

TEST_F(EntryPointsTest, AnotherRoomAsksThenOpensHalfASecondAfterLeaving)
{
    launch();
    app->enterVideoChatRoomWithExtraInfo(7, {});
    settle();
    QPointer<LuvoBaseVideoViewController> seven = room();
    seven->setNickName(QStringLiteral("Mia"));

    app->enterVideoChatRoomWithExtraInfo(8, {});
    settle();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_TRUE(topAlert()->title().contains("Mia"));
    screenshot("appshell", "room_switch_alert");
    tapAlertButton(0);
    EXPECT_EQ(room(), seven) << "Cancel keeps room 7";

    app->enterVideoChatRoomWithExtraInfo(8, {{"roomMode", 1}});
    settle(0);
    Touch::tap(topAlert()->buttonAtIndex(1));
    drainMainQueue();
    advance(400);
    drainMainQueue();
    ASSERT_NE(room(), nullptr);
    EXPECT_EQ(room()->roomID(), 8);
    EXPECT_EQ(room()->presentingViewController(), nullptr) << "not yet";
    settle();
    EXPECT_TRUE(roomShows());
    EXPECT_NE(qobject_cast<HDVideoViewController*>(room()), nullptr);
    settle();
    EXPECT_TRUE(seven.isNull()) << "room 7 was left";
}

TEST_F(EntryPointsTest, GroupChatOpensOnTheMessagesTabOnce)
{
    launch();
    auto group = std::make_shared<LuvoXMPPGroupObject>();
    group->groupID = 12;
    group->name = QStringLiteral("Night owls");
    app->enterGroupChatView(group);
    settle();
    EXPECT_EQ(root()->selectedIndex(), LuvoViewController::kTabMessages);
    NavigationController* messages = app->getTabViewControllerByIndex(2)->navigationController();
    ASSERT_EQ(messages->viewControllers().size(), 2u);
    app->enterGroupChatView(group);
    settle();
    EXPECT_EQ(messages->viewControllers().size(), 2u) << "the same group stays";
    auto other = std::make_shared<LuvoXMPPGroupObject>();
    other->groupID = 13;
    app->enterGroupChatView(other);
    settle();
    ASSERT_EQ(messages->viewControllers().size(), 2u);
    EXPECT_EQ(static_cast<LuvoGroupChatViewController*>(messages->topViewController())->getGroupObject()->groupID, 13);

    app->gotoHome();
    settle();
    EXPECT_EQ(root()->selectedIndex(), 0);
    EXPECT_EQ(messages->viewControllers().size(), 1u) << "the left tab went back to its root";
}

TEST_F(EntryPointsTest, TheGroupChatsSignInConflictIsAskedAboutByTheScreenOnTop)
{
    launch();
    ASSERT_EQ(topAlert(), nullptr);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kXMPPSignInConflictNotification));
    settle();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), localizedString("LoginAtOtherPlace"));
    EXPECT_EQ(topAlert()->tag(), LuvoBaseViewController::kTagTokenInvalidAlert);
}

TEST_F(EntryPointsTest, PushPayloadsRouteByType)
{
    launch();
    struct Case {
        const char* what;
        QVariantMap payload;
        bool isLaunch;
        bool storedLogin;
        int room;        // the room that opened, or 0
        int waitingRoom; // openRoomID afterwards
        qint64 group;    // the group that opened or waits, or 0
        QString opened;  // the link handed to the system
    };
    const Case cases[] = {
        {"a room, any type name", {{"type", "show"}, {"id", 5}, {"mode", 1}}, false, false, 5, 0, 0, {}},
        {"a room id below 1", {{"type", "show"}, {"id", 0}}, false, false, 0, 0, 0, {}},
        {"a launch room waits for the login", {{"type", "show"}, {"id", 5}}, true, true, 0, 5, 0, {}},
        {"a launch room of a guest opens", {{"type", "show"}, {"id", 6}}, true, false, 6, 0, 0, {}},
        {"IMMSG in capitals", {{"type", "IMMSG"}, {"roomId", 12}, {"roomName", "g"}}, false, false, 0, 0, 12, {}},
        {"immsg at launch waits", {{"type", "immsg"}, {"roomId", 14}}, true, true, 0, 0, 14, {}},
        {"activity over https",
         {{"type", "activity"}, {"url", "https://example.org/a"}},
         false,
         false,
         0,
         0,
         0,
         "https://example.org/a"},
        {"activity with another scheme",
         {{"type", "activity"}, {"url", "tarsin.luvo.room://5"}},
         false,
         false,
         0,
         0,
         0,
         {}},
        {"launch", {{"type", "launch"}, {"id", 5}}, false, false, 0, 0, 0, {}},
        {"no type", {{"id", 5}}, false, false, 0, 0, 0, {}},
    };
    LuvoRNProcesser processor(app.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        app->openRoomID = 0;
        app->openGroup.reset();
        UserDefaults::standardUserDefaults().setIntegerForKey(c.storedLogin ? 1 : 0, QLatin1String(kOtherLoginType));
        processor.processRemoteNotificationIsLaunch(c.payload, c.isLaunch);
        settle();
        EXPECT_EQ(room() ? room()->roomID() : 0, c.room);
        EXPECT_EQ(app->openRoomID, c.waitingRoom);
        qint64 group = app->openGroup ? app->openGroup->groupID : 0;
        if (auto* chat = qobject_cast<LuvoGroupChatViewController*>(
                app->getTabViewControllerByIndex(2)->navigationController()->topViewController()))
            group = chat->getGroupObject()->groupID;
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(opened.isEmpty() ? QString() : opened.first().toString(), c.opened);
        leaveRoom();
        app->gotoHome();
        settle();
    }
}

TEST_F(EntryPointsTest, APrivatePushLeavesTheOpenRoom)
{
    launch();
    LuvoRNProcesser processor(app.get());
    processor.processRemoteNotificationIsLaunch({{"type", "private"}}, false);
    settle();
    EXPECT_EQ(room(), nullptr);
    app->enterVideoChatRoomWithExtraInfo(3, {});
    settle();
    processor.processRemoteNotificationIsLaunch({{"type", "private"}}, false);
    settle();
    EXPECT_EQ(room(), nullptr);
}

TEST_F(EntryPointsTest, APushWhileRunningAsksFirst)
{
    launch();
    PushNotifications::setReceiver(app.get());
    PushNotifications::deliver(
        {{"type", "room"}, {"id", 5}, {"mode", 1}, {"aps", QVariantMap{{"alert", "Mia is live"}}}});
    settle();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), QStringLiteral("Mia is live"));
    screenshot("appshell", "push_alert");
    tapAlertButton(1);
    settle();
    ASSERT_NE(room(), nullptr);
    EXPECT_EQ(room()->roomID(), 5);
    EXPECT_NE(qobject_cast<HDVideoViewController*>(room()), nullptr);
}

TEST_F(EntryPointsTest, TheDeviceTokenIsBoundOnlyWhenItOrTheUserChanged)
{
    PushNotifications::setDeviceToken({}); // the application's own registration binds nothing
    launch();
    UserDefaults::standardUserDefaults().setIntegerForKey(77, QLatin1String(kGuestUserId));
    LuvoRNProcesser processor(app.get());
    const QByteArray token = QByteArray::fromHex("0a1b2c3d");
    processor.receiveDeviceToken(token);
    waitFor([&] { return UserDefaults::standardUserDefaults().integerForKey("RNUserID") == 77; });
    const auto sent = (*server)->requestsForFunc("10005035");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].parameter["userId"].toInt(), 77);
    EXPECT_EQ(sent[0].parameter["gtClientId"].toString(), QStringLiteral("0a1b2c3d"));

    processor.receiveDeviceToken(token);
    Dispatch::waitForGlobal(5000);
    EXPECT_EQ((*server)->requestsForFunc("10005035").size(), 1) << "nothing changed";

    logIn(9);
    processor.receiveDeviceToken(token);
    waitFor([&] { return (*server)->requestsForFunc("10005035").size() == 2; });

    (*server)->queueFuncReply("10005035", luvo::devserver::Reply::error(200, 1, "no"));
    processor.receiveDeviceToken(QByteArray::fromHex("ff"));
    waitFor([&] { return (*server)->requestsForFunc("10005035").size() == 3; });
    Dispatch::waitForGlobal(5000);
    drainMainQueue();
    EXPECT_EQ(UserDefaults::standardUserDefaults().dataForKey("RNDeviceToken"), token)
        << "a refused binding is not kept";
}

TEST_F(EntryPointsTest, RoomLinksOpenOnceAndKeepOnlyTrustedReturnLinks)
{
    ScopedSetting trusted("room_link_callback_schemes", "partnerapp");
    launch();
    struct Case {
        const char* link;
        bool handled;
        int room;
        QString callback;
    };
    const Case cases[] = {
        {"tarsin.luvo.room://5?callback=partnerapp%3A%2F%2Fback", true, 5, "partnerapp://back"},
        {"tarsin.luvo.room://6?callback=javascript%3Aalert(1)", true, 6, {}},
        {"tarsin.luvo.room://7?callback=partnerapp", true, 7, "partnerapp"},
        {"tarsin.luvo.room://abc", false, 0, {}},
        {"tarsin.luvo.room://0", false, 0, {}},
        {"alixpay://result", true, 0, {}},
        {"mailto:someone", false, 0, {}},
    };
    QStringList opened;
    UrlOpener::setHandler([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        app->openRoomCBKUrl.clear();
        app->applicationDidBecomeActive(); // a new activation takes a new link
        EXPECT_EQ(app->applicationHandleOpenURL(QUrl(QString::fromLatin1(c.link))), c.handled);
        settle();
        EXPECT_EQ(room() ? room()->roomID() : 0, c.room);
        EXPECT_EQ(app->openRoomCBKUrl, c.callback);
        // Leaving the room goes back through the return link, once.
        opened.clear();
        leaveRoom();
        EXPECT_EQ(opened, c.callback.isEmpty() ? QStringList() : QStringList{QUrl(c.callback + "://").toString()});
        EXPECT_TRUE(app->openRoomCBKUrl.isEmpty());
    }
    UrlOpener::setHandler({});

    app->applicationDidBecomeActive();
    EXPECT_TRUE(app->applicationHandleOpenURL(QUrl("tarsin.luvo.room://8")));
    EXPECT_FALSE(app->applicationHandleOpenURL(QUrl("tarsin.luvo.room://9"))) << "a second link before activation";
    settle();
    EXPECT_EQ(room()->roomID(), 8);
}

TEST_F(EntryPointsTest, TheCarrierAlertGoesHome)
{
    launch();
    root()->setSelectedIndex(1);
    AlertView alert("plan ordered", {}, app.get(), "OK");
    alert.setTag(-3);
    app->alertViewClickedButtonAtIndex(&alert, 0);
    settle();
    EXPECT_EQ(root()->selectedIndex(), 0);
}

// The toasts showing in `view`.
QStringList toastsIn(QWidget* view)
{
    QStringList texts;
    for (ProgressHUD* hud : view->findChildren<ProgressHUD*>()) {
        if (hud->tag() == ToastView::kTag)
            texts << hud->detailsLabelText();
    }
    return texts;
}

// Recharging from the HD viewer: the recharge screen comes modally over the viewer with a
// stand-in first screen, which closes the modal stack once the deposit's end pops back to it; the
// deposit's message is told on the viewer.
TEST_F(EntryPointsTest, RechargeFromTheHDViewerIsModalAndTheDepositIsToldOnTheViewer)
{
    launch();
    logIn(7);
    FirstRechargeManager::sharedInstance()->updateFirstRechargeStatus(false);
    app->enterVideoChatRoomWithExtraInfo(31, {{"roomMode", 1}});
    settle();
    ASSERT_TRUE(roomShows());
    auto* hd = qobject_cast<HDVideoViewController*>(room());
    ASSERT_NE(hd, nullptr);
    NavigationController* roomStack = hd->navigationController();
    ASSERT_NE(roomStack, nullptr);

    app->showRechargeView();
    settle();
    auto* modal = qobject_cast<NavigationController*>(roomStack->presentedViewController());
    ASSERT_NE(modal, nullptr);
    ASSERT_EQ(modal->viewControllers().size(), 2u);
    EXPECT_NE(qobject_cast<FakeRootViewController*>(modal->viewControllers().at(0)), nullptr);
    EXPECT_NE(qobject_cast<LuvoIAPViewController*>(modal->viewControllers().at(1)), nullptr);
    EXPECT_EQ(app->viewControllerBefore(), modal->viewControllers().at(0));
    EXPECT_EQ(roomStack->topViewController(), hd) << "the viewer stays under the modal stack";

    app->purchaseDoor()->onDepositCompleted(QStringLiteral("充值成功，获得600金币"));
    settle();
    EXPECT_EQ(roomStack->presentedViewController(), nullptr);
    EXPECT_TRUE(roomShows());
    EXPECT_EQ(toastsIn(hd->view()), QStringList{"充值成功，获得600金币"});
    screenshot("room", "hd_recharge_deposit_toast");
}

// The deposit's message: its text, or the plain success text; the first recharge instead shows
// the reward dialog, and the text too when there is one. The offer is then used up.
TEST_F(EntryPointsTest, TheDepositMessageWithAndWithoutTheFirstRechargeOffer)
{
    launch();
    logIn(7);
    const QString success = localizedString(QStringLiteral("DepositSuccess"));
    const struct {
        const char* name;
        bool first;
        const char* text;
        bool reward;
        QStringList toasts;
    } rows[] = {
        {"no offer, no text", false, "", false, {success}},
        {"no offer, a text", false, "Paid 6", false, {"Paid 6"}},
        {"the offer, no text", true, "", true, {}},
        {"the offer, a text", true, "Paid 6", true, {"Paid 6"}},
    };
    FirstRechargeManager* manager = FirstRechargeManager::sharedInstance();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UserDefaults::standardUserDefaults().setBoolForKey(!row.first, QStringLiteral("isCharged"));
        ASSERT_EQ(manager->isFirstRecharge(), row.first);
        app->showRechargeView();
        settle();
        ViewController* before = app->viewControllerBefore();
        ASSERT_NE(before, nullptr);
        ASSERT_NE(qobject_cast<LuvoIAPViewController*>(app->navController()->topViewController()), nullptr);

        app->purchaseDoor()->onDepositCompleted(QString::fromUtf8(row.text));
        settle();
        EXPECT_EQ(app->navController()->topViewController(), before);
        LuvoNoticeView* notice = manager->noticeView();
        EXPECT_EQ(notice != nullptr && notice->noticeMode() == FirstRechargeManager::kNoticeModeReward, row.reward);
        EXPECT_EQ(toastsIn(before->view()), row.toasts);
        EXPECT_FALSE(manager->isFirstRecharge());
        if (row.reward && !row.toasts.isEmpty())
            screenshot("room", "deposit_first_recharge_reward");
        manager->hideNoticeView();
        settle(ToastView::kDurationMs + 1000);
    }
}

} // namespace
