// The viewer's own frame table where it parts from the normal room's: the host's own room plays
// full screen, the normal room's offers, dialogs and lines show at most their "desc", a stream frame
// with an empty list keeps the address, and the loading view waits for the entry.
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "tests/hd/hd_fixture.h"

#include <QPointer>

namespace {

// Drives the HD viewer with scripted room frames and checks what reaches the screen: playback,
// toasts, alerts, the notice view and the loading view. Most tests open a viewer through the
// shared fixture, push one frame into it and then read the viewer's state back. Each test that
// pushes into an entered room leaves it with the back button and lets things settle, so the next
// table row starts from a newly opened viewer. The last test scripts the login answer instead, to
// hold the viewer halfway through its entry.
class HDFramesTest : public HDViewerFixture {};

TEST_F(HDFramesTest, TheHostsOwnRoomPlaysLikeAnyOther)
{
    luvotest::StreamPublisher feeder;
    ASSERT_TRUE(feeder.start(luvotest::StreamPublisher::testPattern(20.0), rtmp->url("live", "100103")));
    // Signing in under the room's own number is what makes this viewer the host.
    signIn(kRoom);
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer->isConnected());
    ASSERT_TRUE(viewer->isPlaying()) << "no camera stage here: the stream plays";
    EXPECT_EQ(viewer->playingUrl(), feedAddress());
    auto* video = qobject_cast<VideoView*>(viewer->videoView());
    ASSERT_NE(video, nullptr);
    // isPlaying() can hold before anything is drawn, so ten drawn pictures prove that the stream
    // really arrives.
    ASSERT_TRUE(runUntil([&] { return video->picturesShown() >= 10; }, 20'000)) << video->picturesShown();
    screenshot("hd", "own_room");
    viewer->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(HDFramesTest, FramesOfTheNormalRoomShowTheirDescAtMost)
{
    const QVariantMap stock{{"MsgTag", 10010268}, {"giftName", "玫瑰"}, {"quantity", 3}, {"unit", "朵"}};
    // A copy with one key added, so the two stock rows differ in "desc" alone.
    QVariantMap stockWithDesc = stock;
    stockWithDesc.insert("desc", "库存不足");
    const struct {
        const char* name;
        QVariantMap frame;
        QStringList toasts;
    } rows[] = {
        {"the VIP offer", {{"MsgTag", 40000002}, {"content", "开通VIP，畅享特权"}}, {}},
        {"the VIP offer with a desc",
         {{"MsgTag", 40000002}, {"content", "开通VIP，畅享特权"}, {"desc", "VIP专享"}},
         {"VIP专享"}},
        {"the stock shortfall", stock, {}},
        {"the stock shortfall with a desc", stockWithDesc, {"库存不足"}},
        {"an award with a desc",
         {{"MsgTag", 20020132}, {"playFlash", 1}, {"desc", "恭喜中奖"}, {"gift", QVariantMap{{"giftId", 1001}}}},
         {"恭喜中奖"}},
        {"a silence", {{"MsgTag", 10010224}, {"sUserId", 321}, {"dUserId", kViewer}, {"dNickname", "me"}}, {}},
        {"the broadcast's state", {{"MsgTag", 10010250}, {"a", 0}}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HDVideoViewController* viewer = openViewer();
        ASSERT_TRUE(viewer->isPlaying());
        push(viewer, {row.frame});
        EXPECT_EQ(topAlert(), nullptr);
        EXPECT_EQ(viewer->noticeView(), nullptr);
        // The whole list is compared, so an empty row also fails on a toast left from the row
        // before: the third row expects none after the second showed one.
        EXPECT_EQ(toasts(), row.toasts);
        EXPECT_TRUE(viewer->isPlaying());
        // Going through QString compares the text; two const char pointers would compare
        // addresses.
        if (QString(row.name) == "the VIP offer with a desc") {
            settle(300);
            screenshot("hd", "after_vip_frame");
        }
        viewer->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(HDFramesTest, AStreamFrameWithAnEmptyListKeepsTheAddressAnEarlierOneGave)
{
    const struct {
        const char* name;
        QVariantMap frame;
    } rows[] = {
        {"another media address",
         {{"MsgTag", 10010210}, {"addressList", QVariantList{}}, {"mediaAddress", "rtmp://127.0.0.1:9/live/other"}}},
        {"no media address", {{"MsgTag", 10010210}, {"addressList", QVariantList{}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Calls pile up across rows, and the check below must see this row's alone.
        app.calls.clear();
        // The viewer may be destroyed while time passes below; the QPointer then turns null
        // instead of dangling.
        QPointer<HDVideoViewController> viewer = openViewer();
        ASSERT_EQ(viewer->playingUrl(), feedAddress());
        viewer->stopVideo(); // a handle makes a later frame play nothing
        push(viewer, {row.frame});
        EXPECT_TRUE(viewer->isPlaying());
        EXPECT_EQ(viewer->playingUrl(), feedAddress());
        // Twice the return delay, so a return set off by the frame would have happened by now.
        settle(2 * HDVideoViewController::kReturnToNormalRoomMs);
        ASSERT_TRUE(viewer && !viewer->isExiting());
        EXPECT_FALSE(app.calls.contains("enterVideoChatRoom 100103"));
        viewer->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(HDFramesTest, TheLoadingViewStaysUntilTheStreamFrameNotTheAudienceReply)
{
    answerLoginWith({ownerFrame(), {{"MsgTag", 10010206}, {"userCount", 5}}});
    HDVideoViewController* viewer = presentViewer();
    // The count of 5 on the label proves the audience reply was handled; checking earlier would
    // pass without testing it.
    waitFor([&] { return viewer->navBar()->roomNumLabel()->text() == QStringLiteral("5"); });
    settle(0);
    EXPECT_NE(viewer->loadingView(), nullptr) << "the audience count came, the entry did not";
    EXPECT_FALSE(viewer->isConnected());

    push(viewer, {streamFrame(feedAddress())});
    EXPECT_EQ(viewer->loadingView(), nullptr);
    EXPECT_TRUE(viewer->isConnected());
    EXPECT_TRUE(viewer->isPlaying());
}

} // namespace
