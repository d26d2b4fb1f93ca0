// The HD viewer's screen and frames, through the window on the virtual clock against the
// devserver's room: the landscape screen, the frame table (unknown frames, gifts, stream
// addresses, kicks, the own comment's echo), the mobile-data question, the paid show's ticket and
// the way back to the normal room.
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/Room/LuvoCountdownLabel.h"
#include "Luvo/Room/LuvoPreviewVideoView.h"
#include "Luvo/RoomGifts/GiftAnimView.h"
#include "platform/clock.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"
#include "platform/window.h"
#include "tests/hd/hd_fixture.h"

#include <QPointer>
#include <QUrl>

#include <atomic>

namespace {

// A gift player that only counts what it is asked to play.
class CountingPlayer : public GiftAnimView {
public:
    // The player keeps a reference to the test's counter, not a copy, so the counter must outlive
    // each player made with it.
    CountingPlayer(QWidget* parent, std::shared_ptr<GiftMsgInfo> gift, std::atomic<int>& played)
        : GiftAnimView(parent, std::move(gift)), played_(played)
    {}
    // Returns at once, so the gift queue's operation ends without waiting for an animation.
    void runAnimSync() override { ++played_; }

private:
    std::atomic<int>& played_;
};

class HDViewerTest : public HDViewerFixture {
protected:
    // Call this after the viewer is open and before the first gift frame, since a gift that came
    // earlier would get the viewer's usual player. The factory captures the test object, so it
    // must not be used after the test has ended.
    void countGiftPlays(HDVideoViewController* viewer)
    {
        viewer->setGiftPlayerFactory([this](QWidget* parent, std::shared_ptr<GiftMsgInfo> gift) {
            return std::make_shared<CountingPlayer>(parent, std::move(gift), played);
        });
    }
    // Counts direct children only, so that widgets nested inside a comment would not be counted as
    // comments of their own.
    int subtitleCount(HDVideoViewController* viewer) const
    {
        return viewer->subtitleBoard()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size();
    }
    // The default sender, 55, is not the viewer, so these gifts come from somebody else.
    static QVariantMap giftFrame(int count, int sender = 55)
    {
        return {{"MsgTag", 10010208}, {"sUserId", sender}, {"sNickname", "小明"}, {"giftId", 1001},
                {"giftCount", count}, {"unit", "个"},      {"giftName", "玫瑰"}};
    }
    // Atomic because a player may run on the gift queue's thread while the test reads the count on
    // its own.
    std::atomic<int> played{0};
};

TEST_F(HDViewerTest, TheViewerFillsTheLandscapeScreenAndItsBarsHideFiveSecondsAfterTheLoad)
{
    HDVideoViewController* viewer = openViewer();
    EXPECT_TRUE(window->isLandscape());
    EXPECT_EQ(viewFrame(viewer->view()), QRectF(0, 0, 568, 320));
    EXPECT_EQ(HDVideoViewController::getNormalScreen(), QRectF(0, 0, 568, 320));
    EXPECT_EQ(viewer->navBar()->roomNameLabel()->text(), QStringLiteral("阿杰"));
    // The request leaves while the viewer loads, so the case waits for it to arrive before
    // counting. The fatal size check then makes index 0 valid.
    waitFor([&] { return !sentFrames(10010206).isEmpty(); });
    ASSERT_EQ(sentFrames(10010206).size(), 1) << "the host's record asks for the first audience page";
    EXPECT_EQ(sentFrames(10010206)[0].value("startIndex").toInt(), 0);
    EXPECT_TRUE(sentFrames(10010276).isEmpty()) << "no red packets here, so no list of them";
    push(viewer, {{{"MsgTag", 10010206}, {"userCount", 4096}}});
    EXPECT_EQ(viewer->navBar()->roomNumLabel()->text(), QStringLiteral("4096"));
    EXPECT_FALSE(isViewHidden(viewer->navBar()->peopleImageView()));
    // The button keeps 68 points from the right edge of the 568-point screen, which puts it at x =
    // 500 while no buy button needs room.
    EXPECT_EQ(viewFrame(viewer->giftButton()).x(), 568 - 68);
    settle(300);
    screenshot("hd", "bars");

    EXPECT_TRUE(viewer->navBarVisiable());
    // Advancing the full delay is enough wherever the load fell before it; the settle that follows
    // lets the slide reach its end position before the frames are read.
    advance(HDVideoViewController::kBarsHideAfterMs);
    settle(300);
    EXPECT_FALSE(viewer->navBarVisiable());
    // Hidden bars are moved off the screen: the top one to 44 points above the upper edge, the
    // bottom one to y = 320, which is the screen's height.
    EXPECT_EQ(viewFrame(viewer->navBarView()).y(), -44);
    EXPECT_EQ(viewFrame(viewer->bottomBar()).y(), 320);

    // A different tag from the audience page above, but its userCount drives the same label and
    // icon.
    push(viewer, {{{"MsgTag", 20020112}, {"userCount", 0}}});
    EXPECT_TRUE(isViewHidden(viewer->navBar()->peopleImageView())) << "no count, no icon";

    // Leaving hands the window back to the portrait screens.
    viewer->onBackButtonTaped(nullptr);
    settle();
    EXPECT_FALSE(window->isLandscape());
}

// The bars' slide ends after the room that started it has gone with its views.
TEST_F(HDViewerTest, LeavingWhileTheBarsSlideAwayLeavesTheRoom)
{
    // A QPointer turns null when the viewer is destroyed, which may happen while the case settles.
    QPointer<HDVideoViewController> viewer = openViewer();
    ASSERT_TRUE(viewer->navBarVisiable());
    // Nothing settles between the hiding and the leaving, so the slide is still under way when the
    // room goes.
    viewer->setNavBarVisiable(false);
    viewer->onBackButtonTaped(nullptr);
    settle();
    EXPECT_FALSE(window->isLandscape());
    // Both outcomes are right: the viewer is already destroyed, or it is still there and marked as
    // leaving. The null test must come first.
    EXPECT_TRUE(!viewer || viewer->isExiting());
}

TEST_F(HDViewerTest, FramesWithoutAHandlerToastTheirDescOnly)
{
    HDVideoViewController* viewer = openViewer();
    // The second frame has no desc. Expecting exactly one toast shows that it does not raise an
    // empty one.
    push(viewer, {{{"MsgTag", 10010299}, {"desc", "房间即将关闭"}}, {{"MsgTag", 10010298}}});
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("房间即将关闭")});
}

TEST_F(HDViewerTest, GiftsAddACommentAndFromAHundredPiecesAnAnimation)
{
    const struct {
        const char* name;
        int count;
        bool animationsOff;
        int plays;
    } rows[] = {
        {"99 pieces", 99, false, 0},
        {"100 pieces", 100, false, 1},
        {"100 pieces, animations off", 100, true, 0},
    };
    // The first two rows sit on either side of the threshold of 100 pieces; the third repeats 100
    // with only the setting changed, so the setting alone explains the missing play.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UserDefaults::standardUserDefaults().setBoolForKey(row.animationsOff, QStringLiteral("giftAnimationDisabled"));
        // The rows share one test object, so the count of the row before must not carry over.
        played = 0;
        HDVideoViewController* viewer = openViewer();
        countGiftPlays(viewer);
        push(viewer, {giftFrame(row.count)});
        // The player is made on the main queue: the loop must run while the queue works.
        ASSERT_TRUE(runUntil([&] { return viewer->giftAnimQueue().operationCount() == 0; }));
        // The comment is expected in each of the rows, whether or not the gift is animated.
        EXPECT_EQ(subtitleCount(viewer), 1);
        // Read only once the queue is empty; before that, a count of 0 could just mean that the
        // player had not run yet.
        EXPECT_EQ(played.load(), row.plays);
        viewer->onBackButtonTaped(nullptr);
        settle();
    }
    // The last row leaves animations switched off in the shared defaults, so the setting is put
    // back for the cases that follow.
    UserDefaults::standardUserDefaults().setBoolForKey(false, QStringLiteral("giftAnimationDisabled"));
}

TEST_F(HDViewerTest, TheStreamAddressFramePlaysTheLastOfTheListOrReturnsToTheNormalRoom)
{
    const QString third = QStringLiteral("rtmp://127.0.0.1:9/live/third");
    // The prefix has 24 characters, so the whole address has 24 + 490 = 514, three over the limit
    // of 511.
    const QString tooLong = QStringLiteral("rtmp://127.0.0.1:9/live/") + QString(490, QChar(u'x'));
    // The first row also carries a mediaAddress, which shows that the list wins over it. The last
    // row shows that a refused address is not the same as none: nothing plays, yet the viewer
    // stays in the HD room.
    const struct {
        const char* name;
        QVariantMap frame;
        QString played;
        bool backToNormalRoom;
    } rows[] = {
        {"a list of three",
         {{"MsgTag", 10010210},
          {"addressList", QVariantList{"rtmp://127.0.0.1:9/live/first", "rtmp://127.0.0.1:9/live/second", third}},
          {"mediaAddress", "rtmp://127.0.0.1:9/live/media"}},
         third,
         false},
        {"an empty list and an empty address",
         {{"MsgTag", 10010210}, {"addressList", QVariantList{}}, {"mediaAddress", ""}},
         {},
         true},
        {"an address over 511 characters", streamFrame(tooLong), {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The answer must be in place before the viewer opens, because these frames are sent in
        // reply to its login.
        answerLoginWith({ownerFrame(), row.frame});
        // Drops the calls recorded for the row before, whose room entry would otherwise satisfy
        // this row's check.
        app.calls.clear();
        // A viewer that left may be gone by the time it is looked at.
        QPointer<HDVideoViewController> viewer = openViewer();
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->playingUrl(), row.played) << "a longer address is refused, not cut";
        // Stops one millisecond short of the delay, so a return that came too early would be
        // caught; the single millisecond below completes it.
        advance(HDVideoViewController::kReturnToNormalRoomMs - 1);
        EXPECT_FALSE(app.calls.contains("enterVideoChatRoom 100103"));
        advance(1);
        settle(0);
        // A second full delay gives the rows that must stay time to show a late return.
        advance(HDVideoViewController::kReturnToNormalRoomMs);
        EXPECT_EQ(app.calls.contains("enterVideoChatRoom 100103"), row.backToNormalRoom);
        if (row.backToNormalRoom) {
            EXPECT_TRUE(!viewer || viewer->isExiting());
            EXPECT_EQ(app.roomExtra.value("VideoType").toInt(), 0);
            EXPECT_EQ(app.roomExtra.value("roomMode").toInt(), 1);
        } else {
            // Only a viewer that stayed needs to be closed by hand. In the other branch it may
            // already be destroyed.
            viewer->onBackButtonTaped(nullptr);
        }
        settle();
    }
}

TEST_F(HDViewerTest, AKickStopsTheVideoOnlyForTheViewerOrItsMysteryId)
{
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer->isPlaying());
    push(viewer, {{{"MsgTag", 10010223}, {"dUserId", 321}, {"sNickname", "房管"}}});
    EXPECT_TRUE(viewer->isPlaying()) << "another user was kicked";

    // The viewer enters invisibly: the audience frame tells its mystery id.
    push(viewer, {{{"MsgTag", 20020123},
                   {"userCount", 12},
                   {"userInfo", QVariantMap{{"isMys", 1}, {"originalId", kViewer}, {"userId", 900777}}}}});
    // The id is taken from a frame whose originalId is the viewer's own and whose isMys is set. It
    // must be known before the kick below, which names only 900777.
    EXPECT_EQ(viewer->myMysId(), 900777);
    push(viewer, {{{"MsgTag", 10010223}, {"dUserId", 900777}, {"sNickname", "房管"}}});
    EXPECT_FALSE(viewer->isPlaying());
    ASSERT_NE(viewer->noticeView(), nullptr);
    EXPECT_EQ(viewer->noticeView()->noticeMode(), LuvoBaseVideoViewController::kNoticeModeKicked);
}

TEST_F(HDViewerTest, TheOwnCommentsEchoClosesTheBarsAndClearsTheField)
{
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer->navBarVisiable());
    viewer->showHideComposeBarClearText(true, false);
    // The text is put in the field without sending it, so the only echo is the frame pushed below.
    viewer->composeField()->setText(QStringLiteral("你好"));
    settle(300);
    push(viewer, {{{"MsgTag", 10010300}, {"sUserId", 55}, {"content", "别人的"}}});
    EXPECT_TRUE(viewer->isComposing()) << "another viewer's comment changes nothing";
    // The sender id is now the viewer's own, and this frame is what closes both bars and empties
    // the field.
    push(viewer, {{{"MsgTag", 10010300}, {"sUserId", kViewer}, {"content", "你好"}}});
    settle(300);
    EXPECT_FALSE(viewer->navBarVisiable());
    EXPECT_TRUE(viewer->isComposeBarHide());
    EXPECT_TRUE(viewer->composeField()->text().isEmpty());
    EXPECT_EQ(viewFrame(viewer->bottomBar()).y(), 320);
    // Both frames put a comment on the board, the other viewer's as well as the own one.
    EXPECT_EQ(subtitleCount(viewer), 2);
}

TEST_F(HDViewerTest, TheBroadcastsEndStopsTheVideoAndItsAlertLeadsToTheNormalRoom)
{
    QPointer<HDVideoViewController> viewer = openViewer();
    ASSERT_TRUE(viewer->isPlaying());
    // Cleared so that the room entry found at the end can only come from what happens after the
    // broadcast has ended.
    app.calls.clear();
    push(viewer, {{{"MsgTag", 10010211}}});
    EXPECT_FALSE(viewer->isPlaying());
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), localizedString(QStringLiteral("Broadcast ends")));
    EXPECT_TRUE(toasts().isEmpty()) << "the alert, not the room's toast";
    tapAlertButton(0);
    // The normal room opens only after the return delay, so the case has to let that much time
    // pass after the alert is dismissed.
    settle(HDVideoViewController::kReturnToNormalRoomMs);
    EXPECT_TRUE(!viewer || viewer->isExiting());
    EXPECT_TRUE(app.calls.contains("enterVideoChatRoom 100103"));
    EXPECT_EQ(app.roomExtra.value("VideoType").toInt(), 0);
}

TEST_F(HDViewerTest, OnMobileDataTheQuestionComesOncePerVisit)
{
    // The network must be set before the viewer opens, since the question is raised while it loads
    // and playing waits for the answer.
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    HDVideoViewController* viewer = openViewer();
    EXPECT_FALSE(viewer->isPlaying());
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), localizedString(QStringLiteral("您正在使用数据流量")));
    tapAlertButton(1); // "我要观看"
    EXPECT_TRUE(viewer->isPlaying());
    // Lets pending work run first, so that a toast still on its way would be seen by the check
    // below.
    settle(0);
    EXPECT_FALSE(toasts().contains(localizedString(QStringLiteral("Have a greater flow, using Wi-Fi"))))
        << "the viewer asks instead of advising";

    // A later address plays without asking.
    viewer->stopVideo();
    // The video was stopped just above, so isPlaying() can only be true again because of this new
    // address.
    push(viewer, {streamFrame(QStringLiteral("rtmp://127.0.0.1:9/live/later"))});
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_TRUE(viewer->isPlaying());
    viewer->onBackButtonTaped(nullptr);
    settle();

    // A new visit asks again; "暂不观看" leaves.
    app.calls.clear();
    QPointer<HDVideoViewController> again = openViewer();
    ASSERT_NE(topAlert(), nullptr);
    tapAlertButton(0);
    EXPECT_TRUE(!again || again->isExiting());
    // The viewer may be gone by now; a null pointer counts as not playing.
    EXPECT_FALSE(again && again->isPlaying());
    EXPECT_TRUE(app.calls.contains("roomWillLeave"));
}

TEST_F(HDViewerTest, TheTicketDecidesBetweenNormalRoomLiveShowPreviewCountdownAndBuyButton)
{
    // The clock counts in milliseconds, so an hour is 3600 * 1000 = 3600000, and the sale and show
    // times are offsets from this moment.
    const double now = double(Clock::now());
    const double hour = 3600 * 1000;
    // The seed's preview clip, read from the source tree.
    const QString clip = QUrl::fromLocalFile(qEnvironmentVariable("LUVO_SOURCE_DIR") +
                                             QStringLiteral("/devserver/seed/media/preview-100103.mp4"))
                             .toString();
    // Builds a ticket frame. In the rows below liveState 1 is a running show, ticketState 1 a
    // viewer with a ticket and 2 one without. The sale ends when the show starts, so one argument
    // fills both times.
    const auto ticket = [&](int liveState, int ticketState, const QString& videoUrl, double saleStart, double start) {
        return QVariantMap{{"MsgTag", 10010303},
                           {"liveState", liveState},
                           {"ticketState", ticketState},
                           {"mediaAddress", "rtmp://127.0.0.1:9/live/show"},
                           {"ticketInfo", QVariantMap{{"ticketId", 9001},
                                                      {"videoUrl", videoUrl},
                                                      {"startSaleTime", saleStart},
                                                      {"endSaleTime", start},
                                                      {"startTime", start},
                                                      {"previewTime", 60}}}};
    };
    // In a row with normalRoom set the fields after it are not checked, because the loop moves on
    // before reaching them. giftX is 500 without a buy button and 425 with one, as the gift button
    // moves 75 points left to make room.
    const struct {
        const char* name;
        QVariantMap frame;
        bool normalRoom;
        QString played;
        bool preview;
        bool countdown;
        bool buyButton;
        qreal giftX;
    } rows[] = {
        {"no clip before the show", ticket(0, 2, {}, now - hour, now + hour), true, {}, false, false, false, 0},
        {"live with a ticket", ticket(1, 1, clip, now - hour, now - 1000), false, "rtmp://127.0.0.1:9/live/show", false,
         false, true, 425},
        {"on sale, no ticket", ticket(0, 2, clip, now - hour, now + hour), false, {}, true, true, true, 425},
        {"ticket bought", ticket(0, 1, clip, now - hour, now + hour), false, {}, true, true, false, 500},
        {"sale not open", ticket(0, 2, clip, now + hour, now + 2 * hour), false, {}, true, false, false, 500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answerLoginWith({ownerFrame(), row.frame});
        app.calls.clear();
        QPointer<HDVideoViewController> viewer = openViewer();
        if (row.normalRoom) {
            // The viewer leaves at once and the normal room opens half a second later.
            EXPECT_TRUE(!viewer || viewer->isExiting());
            EXPECT_FALSE(app.calls.contains("enterVideoChatRoom 100103"));
            // Only now has the return delay passed; the check just above made sure that the room
            // was not entered earlier.
            settle(HDVideoViewController::kReturnToNormalRoomMs);
            EXPECT_TRUE(app.calls.contains("enterVideoChatRoom 100103"));
            // This return asks for VideoType 1, while the one after an empty stream address or a
            // broadcast's end asks for 0.
            EXPECT_EQ(app.roomExtra.value("VideoType").toInt(), 1);
            settle();
            // The viewer may already be destroyed, and the checks below would use it.
            continue;
        }
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(viewer->ticket().isBuyTicketRoom());
        // In the preview rows this is empty: the clip runs in the ticket's own preview view and
        // never becomes the viewer's stream address.
        EXPECT_EQ(viewer->playingUrl(), row.played);
        EXPECT_EQ(viewer->ticket().previewVideoView() != nullptr, row.preview);
        EXPECT_EQ(viewer->ticket().countdownLabel() != nullptr, row.countdown);
        EXPECT_EQ(viewer->ticket().buyTicketBtn() != nullptr, row.buyButton);
        EXPECT_EQ(viewFrame(viewer->giftButton()).x(), row.giftX);
        if (row.countdown) {
            EXPECT_EQ(superview(viewer->ticket().countdownLabel()), viewer->view());
            // One second lets the countdown tick, so the text checked is one it has written while
            // running.
            advance(1000);
            EXPECT_TRUE(
                viewer->ticket().countdownLabel()->text().startsWith(localizedString(QStringLiteral("直播倒计时: "))));
        }
        // Of the rows with a buy button only the live one also has a stream address, so this picks
        // out the live show.
        if (row.buyButton && !row.played.isEmpty()) {
            EXPECT_EQ(superview(viewer->ticket().buyTicketBtn()), viewer->bottomBar()) << "the live show's button";
        }
        // Waits out the return delay, so that an unwanted switch to the normal room would have
        // happened by now.
        settle(HDVideoViewController::kReturnToNormalRoomMs);
        EXPECT_FALSE(app.calls.contains("enterVideoChatRoom 100103"));
        viewer->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(HDViewerTest, TheDropDownsFirstRowOnlyTogglesTheBarsTheOthersOpenTheNormalRoom)
{
    QPointer<HDVideoViewController> viewer = openViewer();
    tap("hdVideoButton");
    settle(300);
    EXPECT_TRUE(viewer->navBar()->videoButton()->isSelected());
    EXPECT_FALSE(isViewHidden(viewer->navBar()->downView()));
    tap("hdVideoTypeRow0");
    settle(300);
    // Choosing the first row hides the bars along with the list, and the viewer itself stays.
    EXPECT_FALSE(viewer->navBarVisiable());
    EXPECT_TRUE(isViewHidden(viewer->navBar()->downView()));
    EXPECT_FALSE(viewer->isExiting());

    tap(QPointF(100, 160)); // the bars come back
    settle(300);
    // The first choice closed the list and hid the bars, so the bars must be back on screen before
    // the list can be opened again.
    tap("hdVideoButton");
    settle(300);
    tap("hdVideoTypeRow2");
    settle(HDVideoViewController::kReturnToNormalRoomMs);
    EXPECT_TRUE(!viewer || viewer->isExiting());
    EXPECT_TRUE(app.calls.contains("enterVideoChatRoom 100103"));
    // The third row, index 2, opens the normal room with VideoType 2.
    EXPECT_EQ(app.roomExtra.value("VideoType").toInt(), 2);
}

} // namespace
