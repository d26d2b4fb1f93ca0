// The normal room's life cycle through the window: the entry sequence (chat pages, the guide of a
// first visit, the gift resource refresh, the own room's bound phone), the entry extras, the login
// prompt, leaving with its confirmations and teardown, backgrounding and returning.
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoNavigationController.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/RoomNewsManager.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomEntry.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/GiftAnimView.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/roomMore/RoomMarquee.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"
#include "tests/support/room_screen_fixture.h"

#include <atomic>

namespace {

enum class LeaveStage { Viewer, Broadcasting, CoHost };
struct LeaveRow {
    const char* name;
    LeaveStage stage;
    bool tapped;
    int button; // of the confirmation; -1: none shows
    bool leaves;
};
const LeaveRow kLeaveRows[] = {
    {"nil sender: no question", LeaveStage::Broadcasting, false, -1, true},
    {"viewer taps back", LeaveStage::Viewer, true, -1, true},
    {"host taps back, continue", LeaveStage::Broadcasting, true, 1, true},
    {"host taps back, cancel", LeaveStage::Broadcasting, true, 0, false},
    {"co-host taps back, continue", LeaveStage::CoHost, true, 1, true},
    {"co-host taps back, cancel", LeaveStage::CoHost, true, 0, false},
};

class RoomLifeTest : public RoomScreenFixture {
protected:
    // Opens a room that runs its own entry, and waits until the pages that may load have loaded.
    VideoChatViewController* openJoining(int roomId = kRoom)
    {
        VideoChatViewController* room = openRoom(roomId, true);
        const int pages = room->bShowGuideView() ? 1 : 2;
        EXPECT_TRUE(runUntil([&] { return pagesLoaded(room) >= pages; }, kPageMs));
        settle(0);
        return room;
    }
    static int pagesLoaded(VideoChatViewController* room)
    {
        int loaded = 0;
        for (ChatWebViewManager* page : {webPage(room->chat()->privatePage()), webPage(room->chat()->publicPage())})
            loaded += page && page->isLoaded() ? 1 : 0;
        return loaded;
    }
    // The question a leaving host or co-host is asked, answered with `row.button`.
    void answerLeaveQuestion(VideoChatViewController* room, const QPointer<VideoChatViewController>& alive,
                             const LeaveRow& row)
    {
        ASSERT_FALSE(alive.isNull());
        EXPECT_FALSE(room->isExiting());
        if (row.stage == LeaveStage::Broadcasting) {
            ASSERT_NE(topAlert(), nullptr);
            EXPECT_EQ(topAlert()->tag(), VideoChatViewController::kTagEndBroadcastAlert);
            tapAlertButton(row.button);
        } else {
            ASSERT_NE(room->noticeView(), nullptr);
            EXPECT_EQ(room->noticeView()->noticeMode(), VideoChatViewController::kNoticeModeLeaveLianMai);
            if (row.button == 1)
                room->clickedConfirmButton();
            else
                room->clickedCancelButton();
        }
        settle(0);
    }
};

TEST_F(RoomLifeTest, EntryConnectsOnceAfterPagesGuideAndGiftRefresh)
{
    enum class Refresh { No, Yes, Later };
    struct Row {
        const char* name;
        bool guideSeen;
        Refresh refresh;
    };
    const Row rows[] = {
        {"second visit, nothing to refresh", true, Refresh::No},
        {"first visit: the guide first", false, Refresh::No},
        {"refresh running: waits for its end", true, Refresh::Yes},
        {"refresh put off later, reported twice", true, Refresh::Later},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setGuideSeen(row.guideSeen);
        gifts = std::make_shared<FakeGiftUpdate>();
        gifts->answer = row.refresh != Refresh::No;
        const int before = lookups();
        VideoChatViewController* room = openJoining();
        EXPECT_EQ(room->bShowGuideView(), !row.guideSeen);
        if (!row.guideSeen) {
            // One page only: the public page waits for the guide's tap.
            settle(5000);
            EXPECT_EQ(pagesLoaded(room), 1);
            EXPECT_FALSE(room->chat()->chatPagesReady());
            EXPECT_EQ(lookups(), before);
            auto* picture = window->findChild<ImageView*>(QStringLiteral("roomGuideImage"));
            ASSERT_NE(picture, nullptr);
            EXPECT_NE(picture->image(), nullptr);
            screenshot("room", "guide");
            tap("roomGuideView");
            EXPECT_FALSE(room->bShowGuideView());
            EXPECT_EQ(room->entry()->guideIndex(), 2);
            ASSERT_TRUE(runUntil([&] { return room->chat()->chatPagesReady(); }, kPageMs));
        }
        if (row.refresh != Refresh::No) {
            settle(0);
            EXPECT_EQ(gifts->delegate, room->entry());
            EXPECT_FALSE(room->entry()->entryConnected());
            EXPECT_EQ(lookups(), before);
            if (row.refresh == Refresh::Later)
                settle(30'000);
            room->entry()->updateDidFinished();
            room->entry()->updateDidFinished();
        }
        waitFor([&] { return room->isConnected(); });
        settle(1000);
        EXPECT_EQ(lookups(), before + 1);
        EXPECT_EQ(gifts->calls.count("update"), 1);
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

// The application presents the room sliding in over the screen below; the room asks for its
// address as soon as its pages are in, while it still slides in (the clock stands still here, so
// the slide never ends).
TEST_F(RoomLifeTest, TheRoomJoinsWhileItSlidesIn)
{
    auto* room = new VideoChatViewController;
    room->setRoomID(kRoom);
    room->entry()->setGiftUpdate(gifts);
    room->entry()->setJoinsWhenReady(true);
    app.room = room;
    auto* below = new ViewController;
    openRoot(below);
    const int before = lookups();
    below->presentViewController(new LuvoNavigationController(room), true);
    waitFor([&] { return room->chat()->chatPagesReady() && lookups() > before; });
    EXPECT_EQ(room->appearance(), ViewController::Appearance::Appearing);
    EXPECT_EQ(lookups(), before + 1);
    EXPECT_EQ(gifts->calls.count("update"), 1);
    settle(1000);
    EXPECT_EQ(room->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(lookups(), before + 1);
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(RoomLifeTest, AConnectionWhileTheGuideShowsDropsPublicLines)
{
    // A reconnect (a login, the error alert's Retry) can join before the guide is tapped away:
    // the public page does not exist yet, and its lines are dropped.
    setGuideSeen(false);
    VideoChatViewController* room = enterRoom();
    ASSERT_TRUE(room->bShowGuideView());
    EXPECT_EQ(webPage(room->chat()->publicPage()), nullptr);
    push(room, {{{"MsgTag", 10010209}, {"chatType", 0}, {"sUserId", 12}, {"sNickname", "Ann"}, {"content", "hi"}},
                {{"MsgTag", 30000001}, {"content", "notice"}}});
    EXPECT_TRUE(room->isConnected());
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(RoomLifeTest, OwnRoomWithoutBoundPhoneAsksAndLeaves)
{
    signIn(kRoom);
    app.me->actorTag = 0; // not a host, no phone
    const int before = lookups();
    VideoChatViewController* room = openJoining();
    QPointer<VideoChatViewController> alive(room);
    EXPECT_FALSE(room->bShowGuideView()); // never in the own room
    settle(0);
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), localizedString("Bing phone number to enter self room"));
    EXPECT_EQ(lookups(), before);
    tapAlertButton(0);
    settle();
    EXPECT_TRUE(alive.isNull() || alive->isExiting());
    EXPECT_EQ(lookups(), before);
}

TEST_F(RoomLifeTest, ExtrasChooseTheVideoTypeOrOpenThePrivateChatLater)
{
    VideoChatViewController* room = enterRoom();
    room->updateUIWithExtraInfo({{"VideoType", 2}, {"PrivateChat", true}, {"ChatUserId", 12}, {"ChatNickName", "Ann"}});
    settle();
    EXPECT_EQ(room->stage()->selectedVideoType(), 2);
    EXPECT_FALSE(room->chat()->isPrivateChatShowing()); // the video type wins over the chat keys

    UserDefaults::standardUserDefaults().setIntegerForKey(1, "ShowChatWarning"); // the chat notice was read
    room->updateUIWithExtraInfo({{"PrivateChat", true},
                                 {"ChatUserId", 12},
                                 {"ChatNickName", "Ann"},
                                 {"ShowPrivateChatAfterViewWillAppear", 2.5}});
    settle(2000);
    EXPECT_FALSE(room->chat()->isPrivateChatShowing());
    EXPECT_FALSE(room->bottomBar()->chatTextField()->isFirstResponder());
    settle(1000);
    EXPECT_TRUE(room->chat()->isPrivateChatShowing());
    EXPECT_EQ(room->bottomBar()->recipientLabel()->text(), "Ann");
    EXPECT_TRUE(room->bottomBar()->chatTextField()->isFirstResponder()); // the cursor waits for the words
    screenshot("room", "private_chat_from_entry");

    // A chat user id of 0 opens no target but still selects the private tab, at once.
    room->tabs()->openPublicChat();
    room->updateUIWithExtraInfo({{"PrivateChat", true}, {"ChatUserId", 0}, {"ChatNickName", "Bob"}});
    settle(0);
    EXPECT_TRUE(room->chat()->isPrivateChatShowing());
    EXPECT_EQ(room->bottomBar()->recipientLabel()->text(), "Ann");
}

TEST_F(RoomLifeTest, LeavingDropsTheDelayedPrivateChat)
{
    VideoChatViewController* room = enterRoom();
    room->updateUIWithExtraInfo({{"PrivateChat", true},
                                 {"ChatUserId", 12},
                                 {"ChatNickName", "Ann"},
                                 {"ShowPrivateChatAfterViewWillAppear", 3.0}});
    QPointer<VideoChatViewController> alive(room);
    room->onBackButtonTaped(nullptr);
    ASSERT_FALSE(alive.isNull()); // the dismissal is on its way
    const QString target = room->bottomBar()->recipientLabel()->text();
    Clock::advance(4000);
    if (alive) {
        EXPECT_FALSE(alive->chat()->isPrivateChatShowing());
        EXPECT_EQ(alive->bottomBar()->recipientLabel()->text(), target);
    }
}

TEST_F(RoomLifeTest, LoginPromptOnceAfterAMinuteForAGuest)
{
    signIn(0);
    VideoChatViewController* room = enterRoom();
    EXPECT_TRUE(room->loginPrompt()->isPending());
    settle(57'000); // the room was made a moment before it appeared
    EXPECT_EQ(room->loginPrompt()->panel(), nullptr);
    settle(3'000);
    EXPECT_NE(room->loginPrompt()->panel(), nullptr);
    room->showHideLoginPanel(false);
    settle(120'000);
    EXPECT_EQ(room->loginPrompt()->panel(), nullptr);
}

// A playing gift that records its stop.
class RecordingGift : public GiftAnimView {
public:
    RecordingGift() : GiftAnimView(nullptr, nullptr) {}
    void runAnimSync() override {}
    bool stopped() const { return bStop_; }
};

TEST_F(RoomLifeTest, LeaveConfirmationsAndTeardown)
{
    for (const LeaveRow& row : kLeaveRows) {
        SCOPED_TRACE(row.name);
        app.calls.clear();
        signIn(row.stage == LeaveStage::Broadcasting ? kRoom : kViewer);
        dev().clearRecords();
        gifts = std::make_shared<FakeGiftUpdate>();
        VideoChatViewController* room = enterRoom();
        QPointer<VideoChatViewController> alive(room);
        if (row.stage == LeaveStage::Broadcasting)
            push(room, {{{"MsgTag", 10010250}, {"a", 2}}});
        room->lianMai()->setIsLianMaiRequest(row.stage == LeaveStage::CoHost);
        // A gift plays and another waits.
        auto gift = std::make_shared<RecordingGift>();
        room->gifts()->player().setPlaying(gift);
        std::atomic<bool> waitingRan{false};
        room->gifts()->player().giftQueue().setSuspended(true);
        room->gifts()->player().giftQueue().addOperationWithBlock([&] { waitingRan = true; });

        if (row.tapped)
            tap("roomBackButton");
        else
            room->onBackButtonTaped(nullptr);
        settle(0);
        if (row.button >= 0) {
            ASSERT_NO_FATAL_FAILURE(answerLeaveQuestion(room, alive, row));
        }
        EXPECT_EQ(alive.isNull() || alive->isExiting(), row.leaves);
        // The features leave with the room only, not when the user stays on (the marquee's strip
        // goes as it leaves).
        if (alive) {
            EXPECT_EQ(alive->marquee()->marquee().bgView() == nullptr, row.leaves);
        }
        if (row.leaves) {
            // Teardown: the refresh halted, the gift stopped and the waiting one dropped, the
            // live end (a broadcast only) sent before the socket closed, the delegate told.
            EXPECT_EQ(gifts->calls.count("pause"), 1);
            EXPECT_TRUE(gift->stopped());
            // The live end carries the stage the room announced: the camera, or the host's news
            // (the scripted entry names no stream).
            waitFor([&] { return sentFrames(10010211).size() == 1; });
            EXPECT_EQ(sentFrames(10010211).value(0).value("liveType").toInt(),
                      row.stage == LeaveStage::Broadcasting ? 2 : 3);
            EXPECT_TRUE(app.calls.contains("roomWillLeave"));
        } else {
            EXPECT_FALSE(gift->stopped());
            EXPECT_TRUE(app.calls.isEmpty());
        }
        if (alive) {
            alive->gifts()->player().giftQueue().setSuspended(false);
            alive->gifts()->player().giftQueue().waitUntilAllOperationsAreFinished();
            EXPECT_EQ(waitingRan.load(), !row.leaves);
            if (!row.leaves)
                alive->onBackButtonTaped(nullptr);
        }
        settle();
    }
}

TEST_F(RoomLifeTest, BackgroundEndsTheBroadcastAndReturningReconnectsOnce)
{
    signIn(kRoom);
    VideoChatViewController* room = enterRoom();
    push(room, {{{"MsgTag", 10010250}, {"a", 2}}});
    ASSERT_NE(room->stage()->liveShowView(), nullptr);
    NotificationCenter::defaultCenter().post(kApplicationResignActive);
    settle(0);
    EXPECT_EQ(room->stage()->liveShowView(), nullptr);
    EXPECT_EQ(room->stage()->stageType(), 0);
    EXPECT_FALSE(room->isConnected());
    waitFor([&] { return sentFrames(10010211).size() == 1; });

    // The error alert opens while away; returning answers it with Retry: one reconnect.
    Reachability::setStatus(NetworkStatus::NotReachable);
    room->showErrorAlertView("NoNetwork");
    settle(0);
    ASSERT_NE(room->errorAlertView(), nullptr);
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    const int before = lookups();
    NotificationCenter::defaultCenter().post(kApplicationBecomeActive);
    waitFor([&] { return room->isConnected(); });
    settle(1000);
    EXPECT_EQ(room->errorAlertView(), nullptr);
    EXPECT_EQ(lookups(), before + 1);
}

TEST_F(RoomLifeTest, ResetBringsTheChatBackToEveryone)
{
    VideoChatViewController* room = enterRoom();
    room->chatWith(12, "Ann", true);
    room->tabs()->openPrivateChat();
    EXPECT_EQ(room->bottomBar()->recipientLabel()->text(), "Ann");
    auto gift = std::make_shared<RecordingGift>();
    room->gifts()->player().setPlaying(gift);
    room->reopenWS();
    EXPECT_FALSE(room->chat()->isPrivateChatShowing());
    EXPECT_EQ(room->bottomBar()->recipientLabel()->text(), localizedString("Everyone"));
    EXPECT_TRUE(gift->stopped());
    waitFor([&] { return room->isConnected(); });
}

TEST_F(RoomLifeTest, FeatureBoxByRoomKind)
{
    struct Row {
        int user;
        int roomMode;
        QStringList titles;
    };
    const Row rows[] = {
        {kViewer, 0, {"麦序", "粉丝榜", "周星排名", "点歌", "比赛投票", "红包", "幸运抽奖"}},
        {kRoom, 0, {"粉丝榜", "周星排名", "点歌", "比赛投票", "红包", "幸运抽奖"}},
        {kViewer, 1, {"粉丝榜"}},
    };
    for (const Row& row : rows) {
        signIn(row.user);
        setGuideSeen(false);
        auto* room = new VideoChatViewController;
        room->setRoomID(kRoom);
        room->setRoomMode(row.roomMode);
        openScreen(room);
        QStringList titles;
        for (JyBadgeBtn* button : room->magicPannel()->btnArray())
            titles << button->titleForState();
        QStringList expected;
        for (const QString& key : row.titles)
            expected << localizedString(key);
        EXPECT_EQ(titles, expected) << row.user << " " << row.roomMode;
        // The guide shows only to a viewer of a normal room.
        EXPECT_EQ(room->bShowGuideView(), row.user == kViewer && row.roomMode == 0);
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

// A changed account (a prize, a purchase) makes the room log in again; the features that ask the
// room for things now and then may send while it does.
TEST_F(RoomLifeTest, AFrameSentWhileTheRoomLogsInAgainRaisesNoAlert)
{
    VideoChatViewController* room = enterRoom();
    const int before = lookups();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kMyInfoChangedNotification));
    EXPECT_FALSE(room->isConnected());
    EXPECT_FALSE(room->sendMsg(QStringLiteral("{\"MsgTag\":10010270,\"modType\":211}")));
    settle(0);
    EXPECT_EQ(room->errorAlertView(), nullptr);
    waitFor([&] { return room->isConnected() && lookups() > before; });
    EXPECT_EQ(room->errorAlertView(), nullptr);
    EXPECT_TRUE(room->sendMsg(QStringLiteral("{\"MsgTag\":10010270,\"modType\":211}")));
}

TEST_F(RoomLifeTest, CollectingTheFirstRechargePrizeKeepsTheRoomConnected)
{
    luvo::devserver::AccountService accounts;
    luvo::devserver::DevAccount me;
    me.userId = kViewer;
    me.username = QStringLiteral("viewer");
    me.token = QStringLiteral("tk-7");
    accounts.addAccount(me);
    const luvo::devserver::PurchaseService purchases(accounts);
    purchases.install(dev());
    VideoChatViewController* room = enterRoom();

    // Paid on the recharge screen over the room: the prize is offered there; the user claims it
    // and goes back.
    auto* recharge = new ViewController;
    room->navigationController()->pushViewController(recharge, false);
    settle(300);
    FirstRechargeManager* manager = FirstRechargeManager::sharedInstance();
    manager->showFirstRechargeRewardView(recharge->view());
    settle(300);
    manager->clickedConfirmButton();
    waitFor([&] { return !dev().requestsForFunc(luvo::devserver::kFuncCollectPrize).isEmpty(); });
    waitFor([&] { return manager->noticeView() == nullptr; });
    settle(1000);
    room->navigationController()->popViewController(false);
    settle(300);
    waitFor([&] { return room->isConnected(); });
    // Some seconds on: the features that ask the room for things now and then have asked.
    for (int i = 0; i < 12; ++i) {
        settle(1000);
        waitFor([&] { return room->isConnected(); });
    }
    EXPECT_EQ(room->errorAlertView(), nullptr);
    EXPECT_TRUE(room->isConnected());
    FirstRechargeManager::releaseInstance();
}

// A new account's first recharge seen from the room: after the deposit the room shows 60; the
// prize its reward dialog collects over the room (100) shows in the gift panel's balance at once,
// the figure the account holds, not at the next gift.
TEST_F(RoomLifeTest, TheGiftPanelShowsTheFirstRechargePrizeAtOnce)
{
    app.me->money = 60; // the first recharge, credited
    VideoChatViewController* room = enterRoom();
    room->showHideGiftPanel(true);
    settle(500);
    LuvoRoomGiftPanel* panel = room->gifts()->existingPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->moneyLabel()->text().toStdString(), "60");

    dev().queueFuncReply(luvo::devserver::kFuncCollectPrize,
                         luvo::devserver::Reply::success({{"getMoney", 100}, {"getVip", 0}}));
    FirstRechargeManager* manager = FirstRechargeManager::sharedInstance();
    manager->showFirstRechargeRewardView(room->view());
    settle(300);
    manager->clickedConfirmButton();
    waitFor([&] { return app.me->money == 160 && manager->noticeView() == nullptr; });
    settle(300);
    EXPECT_EQ(panel->moneyLabel()->text().toStdString(), "160");
    // Logged in again, the room still shows it.
    waitFor([&] { return room->isConnected(); });
    settle(300);
    EXPECT_EQ(panel->moneyLabel()->text().toStdString(), "160");
    screenshot("room", "gift_panel_after_first_recharge_prize");
    FirstRechargeManager::releaseInstance();
}

// A post of the off-air room's host opened over the room, a comment written and sent (the keyboard
// goes down with the send), and back: each time the room's bar sits where the room's own layout puts
// it, at the foot of the room, whatever the keyboard of the screen over it did.
TEST_F(RoomLifeTest, TheBarStaysAtTheRoomsFootAfterACommentOnAPostOverTheRoom)
{
    luvo::devserver::AccountService accounts;
    luvo::devserver::DevAccount me;
    me.userId = kViewer;
    me.username = QStringLiteral("viewer");
    me.token = QStringLiteral("tk-7");
    accounts.addAccount(me);
    luvo::devserver::NewsStore store(accounts);
    QString error;
    ASSERT_TRUE(store.load({}, &error)) << qPrintable(error);
    store.install(dev());
    // Off air: the login is answered without a stream, so the stage shows the host's posts.
    const QString offAir = json({{"MsgTag", 10010210}, {"mediaAddress", QVariant()}});
    dev().handleFrame(10010201, [offAir](const auto&, const auto&) { return QStringList{offAir}; });
    VideoChatViewController* room = enterRoom();
    app.nav = room->navigationController();
    RoomNewsView* news = room->stage()->newsView();
    ASSERT_NE(news, nullptr);
    waitFor([&] { return news->manager() && news->manager()->pageIndex() == 1; });
    settle();
    QWidget* bar = superview(room->bottomBar()->chatTextField());
    ASSERT_NE(bar, nullptr);
    const qreal roomHeight = viewFrame(room->view()).height();
    const QRectF laidOut = viewFrame(bar);
    ASSERT_EQ(laidOut.bottom(), viewFrame(superview(bar)).height());

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // A post's tap opens its detail through the room's post actions and the application's door.
        auto* post = news->findChild<LuvoNewsView*>();
        ASSERT_NE(post, nullptr);
        ASSERT_NE(post->info(), nullptr);
        const int newsId = post->info()->newsId;
        auto* actions = room->findChild<LuvoNewsPostActions*>();
        ASSERT_NE(actions, nullptr);
        app.calls.clear();
        actions->openDetail(newsId);
        ASSERT_TRUE(app.calls.contains(QStringLiteral("makeNewsDetailViewController %1 0").arg(newsId)))
            << app.calls.join('|').toStdString();
        // What the door answers, the application's own detail screen, pushed over the room.
        auto* detail = new LuvoNewsDetailViewController(newsId, false);
        app.nav->pushViewController(detail, true);
        settle();
        waitFor([&] { return detail->userIdBelong() != 0; });
        settle();

        tap(QStringLiteral("textEdit"));
        settle(Keyboard::kAnimationDurationMs + 100);
        ASSERT_TRUE(Keyboard::isVisible());
        const qsizetype sent = dev().requestsForFunc(luvo::devserver::kFuncAddComment).size();
        type(QStringLiteral("好听"));
        tap(QStringLiteral("btnPublish")); // the keyboard goes down with the send
        waitFor([&] { return dev().requestsForFunc(luvo::devserver::kFuncAddComment).size() == sent + 1; });
        settle(Keyboard::kAnimationDurationMs + 100);
        ASSERT_FALSE(Keyboard::isVisible());

        app.nav->popViewController(true);
        settle();
        ASSERT_EQ(app.nav->topViewController(), room);
        EXPECT_EQ(viewFrame(room->view()).height(), roomHeight);
        EXPECT_EQ(viewFrame(bar), laidOut)
            << "the bar at " << viewFrame(bar).top() << ", laid out at " << laidOut.top();
    }
    screenshot("room", "bar_after_a_comment_on_a_post");
}

} // namespace
