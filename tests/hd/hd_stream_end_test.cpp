// The HD viewer's stream against a loopback nginx, as it ends under the viewer: it plays again
// when the publisher comes back, a feeder started again on the same connection moves the picture
// again, and when it stays away the viewer's error alert, over an empty stage, offers Retry, which
// enters the room again and tries the stream afresh; the same where the server tells the viewer no
// more than a stream EOF, as `make run`'s does (screenshots in build/screenshots/hd).
#include "native/src/engine/mengineobjects.h"
#include "native/src/player/cplayer.h"
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "tests/hd/hd_fixture.h"

#include <QImage>

#include <csignal>
#include <functional>
#include <memory>

namespace {

class HDStreamEndTest : public HDViewerFixture {
protected:
    static VideoView* video(HDVideoViewController* viewer) { return qobject_cast<VideoView*>(viewer->videoView()); }
    // Waits until `condition` holds, letting the pause before each replay pass on the clock.
    bool untilReplayed(HDVideoViewController* viewer, const std::function<bool()>& condition, int withinMs = 20'000)
    {
        return runUntil(
            [&] {
                drainMainQueue();
                if (viewer->isReplayPending())
                    settle(ListenedPlayer::kReplayDelayMs);
                return condition();
            },
            withinMs);
    }
    // Waits until the viewer's video has drawn `more` pictures beyond those drawn so far.
    bool picturesGoOn(HDVideoViewController* viewer, int more = 10, int withinMs = 20'000)
    {
        const int shown = video(viewer)->picturesShown();
        return untilReplayed(
            viewer, [&] { return video(viewer)->picturesShown() >= shown + more; }, withinMs);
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

// The host's network blinks: the feeder is killed and started again on the same name while the
// server keeps the viewer's connection and tells it nothing, and the new stream's timestamps start
// again from zero. The viewer's player follows it: the picture moves again within a few seconds,
// and nobody is told anything.
TEST_F(HDStreamEndTest, AFeederStartedAgainOnTheSameNameMovesThePictureAgain)
{
    const std::string url = rtmp->url("quiet", "100103");
    answerLoginWith({ownerFrame(), streamFrame(QString::fromStdString(url))});
    luvotest::ChildProcess feeder;
    ASSERT_TRUE(feeder.start({LUVO_FEED_PATH, url, "--seconds", "120"}));
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer && viewer->isPlaying());
    ASSERT_TRUE(picturesGoOn(viewer));
    // On air for a while: the old stream's timestamps are far past the new one's.
    CNetSource* source = static_cast<CPlayer*>(viewer->videoHandle()->player)->Source();
    ASSERT_TRUE(runUntil([&] { return source->LastVideoTime() >= 12'000; }, 30'000));

    feeder.signal(SIGKILL);
    feeder.wait(std::chrono::seconds(5));
    luvotest::ChildProcess again;
    ASSERT_TRUE(again.start({LUVO_FEED_PATH, url, "--seconds", "120"}));
    ASSERT_TRUE(picturesGoOn(viewer, 20, 8'000)) << "the picture stays on the old stream's last frame";
    const QImage first = video(viewer)->image();
    screenshot("hd", "feeder_again_1");
    ASSERT_TRUE(picturesGoOn(viewer));
    screenshot("hd", "feeder_again_2");
    EXPECT_NE(video(viewer)->image(), first) << "the picture stands still";
    EXPECT_FALSE(viewer->isReplayPending());
    EXPECT_EQ(viewer->errorAlertView(), nullptr);
    viewer->onBackButtonTaped(nullptr);
    settle();
}

// A stream that played and then stays away: the error alert shows over an empty stage, not over the
// stream's last picture.
TEST_F(HDStreamEndTest, AStreamThatPlayedAndStaysAwayLeavesNoPictureUnderTheAlert)
{
    // A server that drops the viewers of a stream whose publisher goes, and refuses them before
    // and after: the viewer comes once the server has the stream.
    const std::string url = rtmp->url("strict", "lost");
    answerLoginWith({ownerFrame(), streamFrame(QString::fromStdString(url))});
    auto feeder = std::make_unique<luvotest::StreamPublisher>();
    ASSERT_TRUE(feeder->start(luvotest::StreamPublisher::testPattern(60.0), url));
    ASSERT_TRUE(runUntil([&] { return rtmp->errorLog().find("publish: name='lost'") != std::string::npos; }, 10'000));
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer && viewer->isPlaying());
    ASSERT_TRUE(picturesGoOn(viewer));

    feeder.reset();
    ASSERT_TRUE(untilReplayed(viewer, [&] { return viewer->errorAlertView() != nullptr; }))
        << "the stream stays away and the viewer says nothing";
    EXPECT_TRUE(video(viewer)->image().isNull()) << "the last picture stays under the alert";
    EXPECT_FALSE(video(viewer)->isLoading()) << "the last try's loading frames run under the alert";
    settle(0);
    screenshot("hd", "stream_lost_after_pictures");
    viewer->onBackButtonTaped(nullptr);
    settle();
}

// A host whose feeder ends, on a server that keeps the viewers' connections and tells them no more
// than a stream EOF (as `make run`'s): once the stream stays silent the viewer hears its end and
// tries it again, showing its loading frames instead of the last picture; a host back within the
// tries moves the picture again, and one gone for good is told over an empty stage.
class HDHostGoesAway : public HDStreamEndTest {
protected:
    // The viewer plays the feeder on `stream`, then the feeder ends; true once the viewer tries the
    // stream again (its loading frames show again in place of the last picture).
    bool feederEndsUnder(const std::string& stream)
    {
        url = rtmp->url("quiet", stream);
        answerLoginWith({ownerFrame(), streamFrame(QString::fromStdString(url))});
        if (!feeder.start({LUVO_FEED_PATH, url, "--seconds", "120"}))
            return false;
        viewer = openViewer();
        if (!viewer || !viewer->isPlaying() || !picturesGoOn(viewer) || video(viewer)->isLoading())
            return false;
        feeder.stop();
        return untilReplayed(viewer, [&] { return viewer->isPlaying() && video(viewer)->isLoading(); });
    }

    std::string url;
    luvotest::ChildProcess feeder;
    HDVideoViewController* viewer = nullptr;
};

TEST_F(HDHostGoesAway, AndComesBackWithinTheTriesMovesThePictureAgain)
{
    ASSERT_TRUE(feederEndsUnder("back")) << "the viewer sits on the stream's last picture";
    settle(0);
    screenshot("hd", "host_away_tried_again");
    luvotest::ChildProcess again;
    ASSERT_TRUE(again.start({LUVO_FEED_PATH, url, "--seconds", "120"}));
    EXPECT_TRUE(picturesGoOn(viewer));
    EXPECT_EQ(viewer->errorAlertView(), nullptr);
    screenshot("hd", "host_back");
    viewer->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(HDHostGoesAway, ForGoodIsToldAfterTheTriesOverAnEmptyStage)
{
    ASSERT_TRUE(feederEndsUnder("gone")) << "the viewer sits on the stream's last picture";
    ASSERT_TRUE(untilReplayed(
        viewer, [&] { return viewer->errorAlertView() != nullptr; }, 120'000)) // each try waits for its first media
        << "the tries go on and the user is told nothing";
    EXPECT_EQ(viewer->errorAlertView()->title(), localizedString("NoNetwork"));
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_TRUE(video(viewer)->image().isNull()) << "the last picture stays under the alert";
    EXPECT_FALSE(video(viewer)->isLoading()) << "the loading frames run under the alert";
    settle(0);
    screenshot("hd", "host_gone");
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
    EXPECT_FALSE(video(viewer)->isLoading()) << "the last try's loading frames run under the alert";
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
