// Following the host: the follow prompt's timer in the room, the floating button on the clock and
// its subscribe dialog, and the notify button's notice.
#include "Luvo/Common/LuvoNavigationController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Room/RoomEntry.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/RoomActions/JyFollowPromptButton.h"
#include "Luvo/RoomActions/JyFollowPromptDialog.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "tests/room_actions/room_actions_fixture.h"

namespace {

// These cases run the prompt inside a whole room. settle(ms) moves the clock by a chosen time and
// waitFor polls for a server answer, so the timings below are counted from the last awaited
// answer.
class FollowPromptTimerTest : public RoomActionsFixture {
protected:
    // The follow and notice buttons ride on the strip under the navigation bar, which hides itself.
    // The bar coming back asks the room for its lucky stars: the room is connected first.
    void showBar(VideoChatViewController* room)
    {
        // An already visible bar costs no clock time, while bringing it back adds at least 300 ms.
        // Callers that count seconds need room for both.
        if (room->header()->isShowing())
            return;
        if (!room->isConnected()) {
            room->connectRoom();
            waitFor([&] { return room->isConnected(); });
        }
        room->header()->setShowing(true);
        settle(300); // the strip slides in with the bar
    }
};

// The prompt needs three things at once: fewer than six follows, rich level 0 and a viewer who is
// not broadcasting.
TEST_F(FollowPromptTimerTest, OnlyANewLowLevelViewerIsPromptedAfterAMinute)
{
    struct Row {
        const char* name;
        int followCount;
        int richLevel;
        bool host;
        bool prompted;
    };
    // The first row sits on the edge with 5 follows and is prompted. Each later row breaks exactly
    // one condition, so a failure names the condition at fault.
    const Row rows[] = {
        {"new viewer", 5, 0, false, true},
        {"follows six", 6, 0, false, false},
        {"rich level 1", 0, 1, false, false},
        {"broadcasting host", 0, 0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signInAs(row.host ? kRoom : kViewer, row.followCount, row.richLevel);
        // The requests of earlier rows may still be in the log, so the host row compares with this
        // count instead of zero.
        const int checksBefore = int(dev().requestsForFunc(luvo::devserver::kFuncCheckFollow).size());
        // The room is put together by hand so that liveChatMode is already set when the controller
        // enters the window.
        auto* room = new VideoChatViewController;
        room->setRoomID(kRoom);
        room->entry()->setGiftUpdate(gifts);
        room->roomState().liveChatMode = row.host;
        app.room = room;
        // The minute counts from the check's answer: the room is shown without moving the clock,
        // and the answer is awaited the same way.
        setRootViewController(window, new LuvoNavigationController(room));
        drainMainQueue();
        // The host sends no follow check, as the count at the end of the row confirms, so waiting
        // for its flag would never finish.
        if (!row.host)
            waitFor([&] { return room->bFollowChecked(); });
        settle(0);
        EXPECT_EQ(room->actions()->isFollowPromptPending(), row.prompted);
        // 59 s and then 1.5 s more bracket the minute: no button yet at 59 s, and at 60.5 s it is
        // there for the prompted row.
        settle(59'000);
        EXPECT_EQ(room->view()->findChild<JyFollowPromptButton*>(), nullptr);
        settle(1'500);
        EXPECT_EQ(room->view()->findChild<JyFollowPromptButton*>() != nullptr, row.prompted);
        // False in every row, for two reasons: the prompted row's timer has fired, and the others
        // never had one pending.
        EXPECT_FALSE(room->actions()->isFollowPromptPending());
        if (row.host) {
            EXPECT_EQ(int(dev().requestsForFunc(luvo::devserver::kFuncCheckFollow).size()), checksBefore);
        }
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(FollowPromptTimerTest, FollowingBeforeTheMinuteCancelsThePrompt)
{
    VideoChatViewController* room = openRoom();
    waitFor([&] { return room->bFollowChecked(); });
    settle(0);
    // Without a pending prompt here, the missing button at the end would prove nothing.
    ASSERT_TRUE(room->actions()->isFollowPromptPending());
    settle(10'000);
    showBar(room);
    tap("followBtn");
    waitFor([&] { return room->actions()->followBtn()->isSelected(); });
    EXPECT_FALSE(room->actions()->isFollowPromptPending());
    // The button shows what the room believes; this looks at what the server recorded.
    EXPECT_TRUE(actions->follows(kViewer, kRoom));
    EXPECT_EQ(room->actions()->followBtn()->currentTitle(), localizedString("取消关注"));
    // With the 10 s before the tap this reaches at least 70 s, well past the moment the prompt was
    // due.
    settle(60'000);
    EXPECT_EQ(room->view()->findChild<JyFollowPromptButton*>(), nullptr);
}

TEST_F(FollowPromptTimerTest, ThePromptsFollowAsksForTheNoticeOnlyWhenNotSubscribed)
{
    // The order matters: the false round's confirm records the subscription on the server, while
    // the true round taps no confirm and still expects to find one at the end.
    for (bool subscribed : {false, true}) {
        SCOPED_TRACE(subscribed);
        VideoChatViewController* room = openRoom();
        waitFor([&] { return room->bFollowChecked(); });
        // The flag is written by hand, so the change has to be announced by hand too with
        // markChanged.
        room->roomState().subscribed = subscribed;
        room->roomState().markChanged(RoomState::Area::Subscription);
        // Starts the prompt directly instead of waiting out the minute.
        room->actions()->followPrompt();
        // The button takes no taps while it fades in, so the tap has to wait for about a second.
        settle(1'000);
        tap("followPromptButton");
        waitFor([&] { return room->actions()->followBtn()->isSelected(); });
        settle(0);
        EXPECT_EQ(window->findChild<JyFollowPromptDialog*>() != nullptr, !subscribed);
        if (!subscribed)
            screenshot("room_actions", "follow_prompt_dialog");
        if (!subscribed) {
            tap("followPromptConfirm");
            waitFor([&] { return room->actions()->notifyBtn()->isSelected(); });
        }
        settle();
        EXPECT_EQ(window->findChild<JyFollowPromptDialog*>(), nullptr);
        EXPECT_TRUE(actions->subscribes(kViewer, kRoom));
        // Unfollow for the next round.
        room->unFollow();
        // Leaving before the unfollow is answered could let the next round's follow check find the
        // viewer still following.
        waitFor([&] { return !room->actions()->followBtn()->isSelected(); });
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(FollowPromptTimerTest, TheNotifyButtonAsksFirstThenSubscribesOrCancels)
{
    VideoChatViewController* room = openRoom();
    // Both answers must be in before the first tap, or a late one could change the button's state
    // in the middle of a round.
    waitFor([&] { return room->bFollowChecked() && room->bSubscriptionChecked(); });
    // The flag is the state expected at the start of a round, not one the test sets. The first
    // round's confirm subscribes, and the second round relies on that.
    for (bool subscribed : {false, true}) {
        SCOPED_TRACE(subscribed);
        // This moves the clock by 4 s, in which the bar may hide again, so showBar has to come
        // after it.
        clearToasts();
        showBar(room);
        tap("notifyBtn");
        ASSERT_NE(room->noticeView(), nullptr);
        // Subscribing and cancelling share one notice mode; they differ in the text checked below.
        EXPECT_EQ(room->noticeView()->noticeMode(), 5);
        auto* content = room->noticeView()->contentView()->findChild<Label*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->text(), localizedString(subscribed ? "Unsubscribe launch notice, you will not receive "
                                                                "notification, Are you sure?"
                                                              : "Subscribe to launch notification, you can free the "
                                                                "anchor for received notification"));
        tap("noticeConfirmButton");
        // Waits for the button to flip away from its starting state: with subscribed true, until
        // it is no longer selected.
        waitFor([&] { return room->actions()->notifyBtn()->isSelected() != subscribed; });
        EXPECT_EQ(actions->subscribes(kViewer, kRoom), !subscribed);
    }
}

// The button and the dialog on their own, in a plain screen.
class FollowPromptViewTest : public RoomActionsFixture {
protected:
    // There is no room here: the returned view is the parent for the button and the place where
    // the dialog is looked up.
    QWidget* openHost()
    {
        auto* screen = new ViewController;
        openScreen(screen);
        return screen->view();
    }
    // Plays the room's part by posting the follow result the button listens for. settle(0) then
    // runs queued work without using up any of the button's time.
    void notify(int userId, bool followed, bool needSubscribingPrompt)
    {
        NotificationCenter::defaultCenter().post(
            kFollowStatusChangedNotification,
            {{"userId", userId}, {"followed", followed}, {"needSubscribingPrompt", needSubscribingPrompt}});
        settle(0);
    }
};

// The life of an untouched button is 1 s of fading in, 6 s of waiting and 1 s of fading out. The
// checks fall on either side of those edges, at 0.5, 1.1, 6.9 and 8.1 s.
TEST_F(FollowPromptViewTest, FadesInWaitsSixSecondsAndFadesOut)
{
    QWidget* host = openHost();
    // QPointer turns null when the button is deleted, so the checks after the fade never touch a
    // dead object.
    QPointer<JyFollowPromptButton> button = JyFollowPromptButton::startFollowPrompt(host, kRoom, {}, {});
    // The button is 60 by 60, 13 from the right edge and 93 from the bottom; on a 320 wide view x
    // is 247.
    EXPECT_EQ(viewFrame(button), QRectF(320 - 13 - 60, viewFrame(host).height() - 93 - 60, 60, 60));
    settle(500);
    EXPECT_LT(animation_detail::presentedAlpha(button), 1.0);
    EXPECT_FALSE(isUserInteractionEnabled(button));
    settle(600);
    EXPECT_EQ(animation_detail::presentedAlpha(button), 1.0);
    EXPECT_TRUE(isUserInteractionEnabled(button));
    screenshot("room_actions", "follow_prompt");
    settle(5'800); // 6.9 s
    ASSERT_FALSE(button.isNull());
    EXPECT_EQ(animation_detail::presentedAlpha(button), 1.0);
    settle(1'200); // 8.1 s
    EXPECT_TRUE(button.isNull() || button->parentWidget() == nullptr);
}

TEST_F(FollowPromptViewTest, ATapFollowsAndWaitsUpToThirtyThreeSecondsForTheAnswer)
{
    QWidget* host = openHost();
    int follows = 0;
    // The follow callback just counts and nothing posts a result, so the button has to give up by
    // itself.
    QPointer<JyFollowPromptButton> button =
        JyFollowPromptButton::startFollowPrompt(host, kRoom, [&] { ++follows; }, {});
    settle(5'000);
    tap("followPromptButton");
    EXPECT_EQ(follows, 1);
    settle(32'500); // 37.5 s: long past the first six seconds
    ASSERT_FALSE(button.isNull());
    EXPECT_EQ(animation_detail::presentedAlpha(button), 1.0);
    // The tap at 5 s plus 33 s gives 38 s, and the fade ends at 39 s. The button is therefore
    // still full at 37.5 s and gone at 39.5 s.
    settle(2'000);
    EXPECT_TRUE(button.isNull() || button->parentWidget() == nullptr);
}

TEST_F(FollowPromptViewTest, OnlyThisHostsFollowEndsItAndOnlyAskingOpensTheDialog)
{
    QWidget* host = openHost();
    int subscribes = 0;
    struct Row {
        const char* name;
        int userId;
        bool followed;
        bool needSubscribingPrompt;
        bool ends;
        bool dialog;
    };
    // The second row shows that asking for the dialog has no effect without a follow, and the
    // first that another host's id is ignored even with both flags set.
    const Row rows[] = {
        {"another host", kRoom + 1, true, true, false, false},
        {"unfollowed", kRoom, false, true, false, false},
        {"followed, no prompt", kRoom, true, false, true, false},
        {"followed, prompt", kRoom, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QPointer<JyFollowPromptButton> button =
            JyFollowPromptButton::startFollowPrompt(host, kRoom, {}, [&] { ++subscribes; });
        settle(1'500);
        notify(row.userId, row.followed, row.needSubscribingPrompt);
        // Only 2.6 s have passed by now, long before the button's own end, so a button that is
        // gone was ended by the notification.
        settle(1'100);
        EXPECT_EQ(button.isNull() || button->parentWidget() == nullptr, row.ends);
        auto* dialog = host->findChild<JyFollowPromptDialog*>();
        EXPECT_EQ(dialog != nullptr, row.dialog);
        if (dialog) {
            EXPECT_EQ(dialog->lblTitle()->text(), localizedString("关注成功"));
            EXPECT_EQ(dialog->btnConfirm()->currentTitle(), localizedString("开播通知我"));
            EXPECT_EQ(viewFrame(dialog), QRectF(QPointF(0, 0), viewFrame(host).size()));
            // Cancel only closes it.
            tap("followPromptCancel");
            settle(0);
            EXPECT_EQ(subscribes, 0);
            EXPECT_EQ(host->findChild<JyFollowPromptDialog*>(), nullptr);
        }
        // Buttons that outlived the first two rows run out here. Left alive, they would also react
        // to the next row's notification.
        settle(10'000);
    }
    // The confirm button subscribes, then closes.
    JyFollowPromptButton::startFollowPrompt(host, kRoom, {}, [&] { ++subscribes; });
    settle(1'500);
    notify(kRoom, true, true);
    tap("followPromptConfirm");
    settle(0);
    // Cancelling left the count at 0, so 1 means the confirm button called back exactly once.
    EXPECT_EQ(subscribes, 1);
    EXPECT_EQ(host->findChild<JyFollowPromptDialog*>(), nullptr);
}

} // namespace
