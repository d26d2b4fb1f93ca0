// The HD viewer's stream against a loopback nginx, as it ends under the viewer: it plays again
// when the publisher comes back, and when it stays away the viewer's error alert offers Retry,
// which enters the room again and tries the stream afresh (screenshots in build/screenshots/hd).
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "tests/hd/hd_fixture.h"

#include <functional>
#include <memory>

namespace {

class HDStreamEndTest : public HDViewerFixture {
protected:
    static VideoView* video(HDVideoViewController* viewer) { return qobject_cast<VideoView*>(viewer->videoView()); }
    // Waits until `condition` holds, letting the pause before each replay pass on the clock.
    bool untilReplayed(HDVideoViewController* viewer, const std::function<bool()>& condition)
    {
        return runUntil(
            [&] {
                drainMainQueue();
                if (viewer->isReplayPending())
                    settle(ListenedPlayer::kReplayDelayMs);
                return condition();
            },
            20'000);
    }
    // Waits until the viewer's video has drawn `more` pictures beyond those drawn so far.
    bool picturesGoOn(HDVideoViewController* viewer, int more = 10)
    {
        const int shown = video(viewer)->picturesShown();
        return untilReplayed(viewer, [&] { return video(viewer)->picturesShown() >= shown + more; });
    }
    int lookups() const { return int(server->server().requestsForPath("/").size()); }
};

TEST_F(HDStreamEndTest, AStreamThatEndsUnderTheViewerPlaysAgain)
{
    const std::string url = rtmp->url("live", "100103");
    auto feeder = std::make_unique<luvotest::StreamPublisher>();
    ASSERT_TRUE(feeder->start(luvotest::StreamPublisher::testPattern(60.0), url));
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer && viewer->isPlaying());
    ASSERT_TRUE(picturesGoOn(viewer));

    feeder.reset(); // the publisher goes: the player hears the end
    ASSERT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return viewer->isReplayPending();
        },
        20'000))
        << "the viewer sits black and silent";
    settle(ListenedPlayer::kReplayDelayMs);
    EXPECT_FALSE(viewer->isReplayPending());
    EXPECT_TRUE(viewer->isPlaying()) << "a new player waits for the stream";
    EXPECT_TRUE(viewer->isConnected()); // the room itself stays in
    feeder = std::make_unique<luvotest::StreamPublisher>();
    ASSERT_TRUE(feeder->start(luvotest::StreamPublisher::testPattern(60.0), url));
    EXPECT_TRUE(picturesGoOn(viewer));
    EXPECT_EQ(viewer->errorAlertView(), nullptr);
    screenshot("hd", "stream_back");
    viewer->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(HDStreamEndTest, AStreamThatStaysAwayIsToldWithTheViewersRetry)
{
    // A server that refuses an unpublished stream: every try ends at once.
    answerLoginWith({ownerFrame(), streamFrame(QString::fromStdString(rtmp->url("strict", "away")))});
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(untilReplayed(viewer, [&] { return viewer->errorAlertView() != nullptr; }))
        << "the stream stays away and the viewer says nothing";
    EXPECT_EQ(viewer->errorAlertView()->title(), localizedString("NoNetwork"));
    EXPECT_FALSE(viewer->isPlaying());
    settle(0);
    screenshot("hd", "stream_lost");
    // Retry enters the room again, and its stream is tried afresh.
    const int entries = lookups();
    viewer->errorAlertView()->dismissWithClickedButtonIndex(1, false);
    waitFor([&] { return viewer->isConnected() && viewer->isPlaying(); });
    EXPECT_EQ(lookups(), entries + 1);
    viewer->onBackButtonTaped(nullptr);
    settle();
}

} // namespace
