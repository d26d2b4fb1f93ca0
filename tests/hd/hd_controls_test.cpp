// The HD viewer's controls, driven by a finger through the window on the virtual clock: swipes
// (left: the gift panel, right: the short gift bar, down: the compose bar) and when they do
// nothing, the short gift bar's gift and its hiding, the gift panel's buttons on the landscape
// screen and its send for a guest, the first-use guide and the follow and notice toggles.
#include "Luvo/Common/ToastView.h"
#include "Luvo/RoomGifts/LuvoGiftSelectPanel.h"
#include "devserver/areas/gift_handlers.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"
#include "tests/hd/hd_fixture.h"

namespace {

class HDControlsTest : public HDViewerFixture {
protected:
    // The devserver's gift list, with its pictures, answers the viewer's request.
    HDVideoViewController* openWithGifts()
    {
        // The handlers have to be installed before the viewer opens, because the viewer asks for
        // the gift list itself and the panel that the wait below looks for depends on the answer.
        QString error;
        EXPECT_TRUE(gifts.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
        gifts.install(dev());
        HDVideoViewController* viewer = openViewer();
        waitFor([&] { return viewer->giftSelectPanel() != nullptr; });
        settle(300);
        return viewer;
    }
    void swipeLeft() { drag({450, 160}, {250, 160}); }
    void swipeRight() { drag({60, 160}, {260, 160}); }
    void swipeDown() { drag({200, 80}, {200, 260}); }
    // A panel that does not exist yet counts as not shown, so this can be asked at any time after
    // the viewer opens.
    static bool panelShown(HDVideoViewController* viewer)
    {
        return viewer->giftSelectPanel() && !isViewHidden(viewer->giftSelectPanel());
    }
    // Counts the buttons at every depth below the bar. The bar must exist: callers check
    // shortSendGiftView() for null first.
    static int shortBarGifts(HDVideoViewController* viewer)
    {
        return viewer->shortSendGiftView()->findChildren<Button*>().size();
    }

    // A member of the test object, so it outlives the server its handlers are installed on:
    // TearDown() resets the server before the test object is destroyed.
    luvo::devserver::GiftService gifts;
};

TEST_F(HDControlsTest, LeftOpensThePanelRightClosesItFirstThenShowsTheShortBar)
{
    HDVideoViewController* viewer = openWithGifts();
    swipeLeft();
    settle(300);
    EXPECT_TRUE(panelShown(viewer));
    EXPECT_FALSE(viewer->navBarVisiable());
    screenshot("hd", "gift_panel");

    // The same swipe means two things. With the panel open it is used up by closing it and no bar
    // is created; the next one, with the panel gone, brings the bar.
    swipeRight();
    settle(300);
    EXPECT_FALSE(panelShown(viewer));
    EXPECT_EQ(viewer->shortSendGiftView(), nullptr) << "a right swipe over the open panel only closes it";

    swipeRight();
    settle(300);
    ASSERT_NE(viewer->shortSendGiftView(), nullptr);
    EXPECT_TRUE(viewer->isShortGiftBarShowing());
    EXPECT_EQ(shortBarGifts(viewer), 3);
    EXPECT_EQ(viewFrame(viewer->shortSendGiftView()), QRectF(184, 121, 200, 78));
    screenshot("hd", "short_bar");
    // The 300 ms settled after the swipe count towards the showing time, so this brings the total
    // to kShowsMs. The bar must still be there at that point and be gone within the next 500 ms.
    advance(HDShortGiftBar::kShowsMs - 300);
    EXPECT_TRUE(viewer->isShortGiftBarShowing());
    settle(500);
    EXPECT_FALSE(viewer->isShortGiftBarShowing()) << "it hides 3 s after showing";

    // A gift of the bar goes once to the host, and the bar goes.
    swipeRight();
    settle(300);
    // The button's view tag carries the gift id. It is read before the tap, because the tap also
    // sends the bar away.
    const int giftId = viewTag(viewer->shortSendGiftView()->findChild<Button*>("shortGift0"));
    tap("shortGift0");
    waitFor([&] { return sentFrames(10010208).size() == 1; });
    const QVariantMap sent = sentFrames(10010208).first();
    EXPECT_EQ(sent.value("dUserId").toInt(), kRoom);
    EXPECT_EQ(sent.value("giftId").toInt(), giftId);
    EXPECT_EQ(sent.value("giftCount").toInt(), 1);
    settle(300);
    EXPECT_FALSE(viewer->isShortGiftBarShowing());
}

TEST_F(HDControlsTest, ThePanelsGiftCountAndSendButtonsSendToTheHost)
{
    HDVideoViewController* viewer = openWithGifts();
    swipeLeft();
    settle(300);
    ASSERT_TRUE(panelShown(viewer));
    const QList<LuvoGiftSelectPanelCell*> cells = viewer->giftSelectPanel()->cells();
    // The test taps the cell at index 1, so the server's list must hold at least two gifts. That
    // cell's view tag is the id expected in the sent frame.
    ASSERT_GE(cells.size(), 2);
    const int giftId = viewTag(cells.at(1));
    // Every control a finger needs lies on the landscape screen and takes the touch.
    tapWhenReachable(cells.at(1)->objectName(), 2'000);
    // The count button opens the list of counts, and tapping an entry there puts its number in the
    // button's title. The 50 shown is the giftCount that the send button then puts in the frame.
    tapWhenReachable("sendGiftCount", 2'000);
    tapWhenReachable("countCell50", 2'000);
    EXPECT_EQ(viewer->giftSelectPanel()->sendGiftCount()->titleForState(), "50");
    screenshot("hd", "gift_panel_send");
    tapWhenReachable("sendGiftButton", 2'000);
    // Waits for exactly one gift frame: a count of 50 travels as a number inside a single frame,
    // not as 50 frames.
    waitFor([&] { return sentFrames(10010208).size() == 1; });
    const QVariantMap sent = sentFrames(10010208).first();
    EXPECT_EQ(sent.value("dUserId").toInt(), kRoom);
    EXPECT_EQ(sent.value("giftId").toInt(), giftId);
    EXPECT_EQ(sent.value("giftCount").toInt(), 50);
    EXPECT_TRUE(panelShown(viewer)) << "the panel stays for the next gift";
}

TEST_F(HDControlsTest, TheShortBarShowsTheStoredGiftsThereAreFewerThanThreeIncluded)
{
    HDVideoViewController* viewer = openViewer();
    // The gift service is not installed here, since the viewer was opened without openWithGifts().
    // The bar therefore has the two gifts stored by this call to show, and must come up with two
    // buttons instead of the usual three.
    storeGifts(2);
    push(viewer, {{{"MsgTag", 10010207}, {"giftVersion", 0}}}); // the panel, nothing new in it
    // No wait is needed: push() returns once the viewer has handled the frame, and handling it
    // creates the panel even when it brings no gifts.
    ASSERT_NE(viewer->giftSelectPanel(), nullptr);
    swipeRight();
    settle(300);
    ASSERT_NE(viewer->shortSendGiftView(), nullptr);
    EXPECT_EQ(shortBarGifts(viewer), 2);
}

TEST_F(HDControlsTest, SwipesDoNothingWhileTheComposeBarIsOpen)
{
    HDVideoViewController* viewer = openWithGifts();
    swipeDown();
    settle(300);
    ASSERT_TRUE(viewer->isComposing());
    EXPECT_TRUE(viewer->composeField()->isFirstResponder());
    // The mask over the screen takes the finger first; the swipes reach the viewer directly.
    viewer->handleLeftSwipGesture();
    viewer->handleRightSwipGesture();
    settle(300);
    // Neither swipe may leave a trace: the left one opens no panel, the right one creates no short
    // bar, and the compose bar stays as it was.
    EXPECT_FALSE(panelShown(viewer));
    EXPECT_EQ(viewer->shortSendGiftView(), nullptr);
    EXPECT_TRUE(viewer->isComposing());
}

TEST_F(HDControlsTest, AGuestOpensThePanelButSendingAsksForLoginAndOtherSwipesToast)
{
    // Replaces the user signed in by SetUp(). It has to come before the viewer opens, so that the
    // room is joined as a guest.
    signIn(0);
    HDVideoViewController* viewer = openWithGifts();
    swipeRight();
    settle(300);
    EXPECT_EQ(viewer->shortSendGiftView(), nullptr);
    EXPECT_TRUE(toasts().contains(localizedString(QStringLiteral("Not Login"))));
    // Both refused swipes show the same text, so time has to pass between them. Otherwise the
    // toast of the first swipe could satisfy the check made for the second.
    settle(3500);
    swipeDown();
    settle(300);
    EXPECT_TRUE(viewer->isComposeBarHide());
    EXPECT_TRUE(toasts().contains(localizedString(QStringLiteral("Not Login"))));
    settle(ToastView::kDurationMs + 500); // a toast on screen takes the finger until it goes

    swipeLeft();
    settle(300);
    ASSERT_TRUE(panelShown(viewer));
    tapWhenReachable("sendGiftButton", 2'000);
    settle(300);
    // Sending is refused with an alert, unlike the swipes above, which answer with a toast. The
    // frame check below makes sure that no gift left for the server before the question.
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), localizedString(QStringLiteral("Not Login")));
    EXPECT_TRUE(sentFrames(10010208).isEmpty());
}

TEST_F(HDControlsTest, TheFirstVisitsGuideShowsTheModeThenTheSwipesThenGoes)
{
    // SetUp() marks the guide as seen so that it does not cover the screen in the other tests. The
    // mark has to be cleared before the viewer opens.
    UserDefaults::standardUserDefaults().setBoolForKey(false, QStringLiteral("V40HDRoomGuide"));
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer->isGuideShowing());
    // The mark is set as soon as the guide shows, not when it is finished, so leaving the room
    // halfway through does not bring it back.
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("V40HDRoomGuide")));
    QWidget* mode = window->findChild<QWidget*>("modeGuideImageView");
    QWidget* swipes = window->findChild<QWidget*>("swipeGuideImageView");
    // Both pictures exist from the start, and the first tap merely swaps which one is visible.
    ASSERT_TRUE(mode && swipes);
    EXPECT_TRUE(mode->isVisible());
    EXPECT_FALSE(swipes->isVisible());
    // Half a second more than the bars normally stay. They must still be there, because their
    // countdown does not run while the first picture shows.
    advance(HDVideoViewController::kBarsHideAfterMs + 500);
    EXPECT_TRUE(viewer->navBarVisiable()) << "the bars wait for the guide";
    screenshot("hd", "guide");

    tap("composeMask");
    EXPECT_FALSE(mode->isVisible());
    EXPECT_TRUE(swipes->isVisible());
    // The countdown starts with the tap that brings up the swipe picture, so the full time passes
    // again from here, although the guide itself is still open.
    advance(HDVideoViewController::kBarsHideAfterMs);
    settle(300);
    EXPECT_FALSE(viewer->navBarVisiable()) << "5 s after the swipe picture";

    tap("composeMask");
    EXPECT_FALSE(viewer->isGuideShowing());
    // The picture has to be gone from the window altogether, not just hidden as the first one was
    // after its tap.
    EXPECT_EQ(window->findChild<QWidget*>("swipeGuideImageView"), nullptr);
}

TEST_F(HDControlsTest, TheTogglesFollowWhatTheChecksReport)
{
    HDVideoViewController* viewer = openViewer();
    EXPECT_EQ(viewer->navBar()->followToggle()->titleForState(ControlStateNormal), QStringLiteral("关注"));
    // What the checks and the changes report, as the room state's areas.
    RoomState& state = viewer->roomState();
    // Sets the value first and then marks the area as changed, since the mark is what makes the
    // bar read the state again. Any area other than Follow writes `subscribed`, so pass only
    // Follow or Subscription.
    const auto report = [&](RoomState::Area area, bool value) {
        (area == RoomState::Area::Follow ? state.followed : state.subscribed) = value;
        state.markChanged(area);
    };
    report(RoomState::Area::Follow, false);
    EXPECT_FALSE(viewer->navBar()->followToggle()->isSelected());
    report(RoomState::Area::Follow, true);
    EXPECT_TRUE(viewer->navBar()->followToggle()->isSelected());
    EXPECT_EQ(viewer->navBar()->followToggle()->titleForState(ControlStateNormal), QStringLiteral("已关注"));
    report(RoomState::Area::Follow, false);
    // Asked for the selected state this time: after unfollowing, the title kept for that state
    // must have gone back too, not just the one for the normal state.
    EXPECT_EQ(viewer->navBar()->followToggle()->titleForState(ControlStateSelected), QStringLiteral("关注"));
    report(RoomState::Area::Subscription, true);
    EXPECT_TRUE(viewer->navBar()->subscribeToggle()->isSelected());
    EXPECT_EQ(viewer->navBar()->subscribeToggle()->titleForState(ControlStateNormal), QStringLiteral("已订阅"));
}

} // namespace
