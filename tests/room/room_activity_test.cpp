// The normal room against a loopback nginx while the desktop moves around it: a window that loses
// the keyboard focus keeps its room (socket, player, chat lines) while a minimised one lets it go
// and comes back to it; a stream that ends under the room plays again or, when it stays away,
// the user is told (also where the server tells the room no more than a stream EOF, as `make run`'s
// does); a feeder started again on the same connection moves the picture again; the carrier
// button as the application becomes active; the session's screen saver held off while a room is in
// sight, asked once per change where nothing holds it.
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "native/src/engine/mengine.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/player/cplayer.h"
#include "platform/media/video_view.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/window_activity.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/idle_wait.h"
#include "tests/support/room_screen_fixture.h"
#include "tests/support/rtmp_server.h"
#include "tests/support/session_bus.h"

#include <QGuiApplication>
#include <QImage>

#include <csignal>
#include <map>

namespace {

// The application's part between the platform and the room: the two notices the room listens to.
class NoticeDelegate : public QObject, public ApplicationDelegate {
public:
    void applicationWillResignActive() override { NotificationCenter::defaultCenter().post(kApplicationResignActive); }
    void applicationDidBecomeActive() override { NotificationCenter::defaultCenter().post(kApplicationBecomeActive); }
};

class RoomActivityTest : public RoomRtmpFixture {
protected:
    void SetUp() override
    {
        RoomRtmpFixture::SetUp();
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi); // the room plays video
    }
    // The stream address the room's entry names (as the room server answers the login).
    void setEntryAddress(const std::string& url)
    {
        const QString frame = json({{"MsgTag", 10010210}, {"mediaAddress", QString::fromStdString(url)}});
        dev().handleFrame(10010201, [frame](const auto&, const auto&) { return QStringList{frame}; });
    }
    // Waits until the room's video has drawn `more` pictures beyond what it has drawn so far (a
    // stream played again meanwhile counts too).
    bool picturesGoOn(VideoChatViewController* room, int more = 10, int withinMs = 20'000)
    {
        VideoView* video = room->stage()->videoView();
        const int shown = video->picturesShown();
        return runUntil(
            [&] {
                drainMainQueue();
                if (room->stage()->isReplayPending())
                    settle(RoomStage::kStreamReplayDelayMs);
                return video->picturesShown() >= shown + more;
            },
            withinMs);
    }
    // Waits until the room plays its stream with a player other than `before`, letting the stage's
    // pause before it plays again pass on the clock.
    bool playsAgain(VideoChatViewController* room, MEngineHandle* before)
    {
        RoomStage* stage = room->stage();
        return runUntil(
            [&] {
                drainMainQueue();
                if (stage->isReplayPending())
                    settle(RoomStage::kStreamReplayDelayMs);
                return stage->videoHandle() && stage->videoHandle() != before;
            },
            20'000);
    }
    QStringList publicLines(VideoChatViewController* room) { return linesOf(webView(room->chat()->publicView())); }
};

TEST_F(RoomActivityTest, AWindowThatLosesTheFocusKeepsItsRoomAndAMinimisedOneComesBackToIt)
{
    NoticeDelegate delegate;
    WindowActivity activity(window, &delegate); // the window shows: the launch's activation is past
    const std::string url = rtmp->url("live", "focus");
    luvotest::StreamPublisher feeder;
    ASSERT_TRUE(feeder.start(luvotest::StreamPublisher::testPattern(60.0), url));
    setEntryAddress(url);
    VideoChatViewController* room = enterRoom();
    ASSERT_TRUE(runUntil([&] { return room->chat()->chatPagesReady(); }, kPageMs));
    waitForPage(webPage(room->chat()->publicPage()));
    push(room, {{{"MsgTag", 10010209},
                 {"chatType", 1},
                 {"sUserId", 12},
                 {"sNickname", "Ann"},
                 {"dUserId", -1},
                 {"content", "still here?"}}});
    ASSERT_TRUE(runUntil([&] { return publicLines(room).join('\n').contains("still here?"); }, kPageMs));
    ASSERT_TRUE(picturesGoOn(room));
    MEngineHandle* player = room->stage()->videoHandle();
    const QStringList lines = publicLines(room);
    const int entries = lookups();

    // Another window takes the keyboard for a while: the show goes on.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window, &deactivate);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    settle(30'000);
    EXPECT_TRUE(picturesGoOn(room));
    settle(30'000);
    EXPECT_TRUE(room->isConnected());
    EXPECT_EQ(room->stage()->videoHandle(), player);
    EXPECT_EQ(publicLines(room), lines);
    EXPECT_EQ(lookups(), entries);
    screenshot("room", "focus_elsewhere");

    // Minimised, the room lets its socket and player go as on a phone's background, and comes back
    // through the lookup once the window shows again.
    window->showMinimized();
    settle(0);
    EXPECT_FALSE(room->isConnected());
    EXPECT_EQ(room->stage()->videoHandle(), nullptr);
    window->showNormal();
    waitFor([&] { return room->isConnected() && room->stage()->videoHandle(); });
    EXPECT_EQ(lookups(), entries + 1);
    EXPECT_TRUE(picturesGoOn(room));
    room->onBackButtonTaped(nullptr);
    settle();
}

// Someone watching touches nothing: while the room is in sight the session's screen saver is held
// off (one Inhibit), given back with its cookie when the window goes to the background, taken again
// when it returns and given back when the room is left.
TEST_F(RoomActivityTest, AnOpenRoomInSightHoldsOffTheSessionsScreenSaver)
{
    luvotest::ScopedSessionBus bus;
    ASSERT_TRUE(bus.ok()) << bus.errorLog();
    luvotest::StandInScreenSaver saver(bus.address());
    ASSERT_TRUE(saver.ok());
    NoticeDelegate delegate;
    WindowActivity activity(window, &delegate);
    QStringList expected;
    const auto asked = [&](const QString& call) {
        expected << call;
        EXPECT_TRUE(runUntil([&] { return saver.calls() == expected; }, 10'000))
            << "asked: " << saver.calls().join(", ").toStdString();
    };

    VideoChatViewController* room = enterRoom();
    asked("Inhibit 1");
    EXPECT_EQ(saver.applications().join(", ").toStdString(), QCoreApplication::applicationName().toStdString());
    window->showMinimized();
    settle(0);
    asked("UnInhibit 1");
    window->showNormal();
    waitFor([&] { return room->isConnected(); });
    asked("Inhibit 2");
    room->onBackButtonTaped(nullptr);
    settle();
    asked("UnInhibit 2");
    runUntilIdle();
    EXPECT_EQ(saver.calls().join(", ").toStdString(), expected.join(", ").toStdString());
}

// Where nothing on the desktop holds the screen saver off (a session bus without the service, and
// no X server's extension: offscreen here), the room asks once and waits for the next change, the
// foreground regained, rather than asking again and again.
TEST_F(RoomActivityTest, AnOpenRoomWhereNothingHoldsTheScreenSaverAsksOncePerChange)
{
    luvotest::ScopedSessionBus bus;
    ASSERT_TRUE(bus.ok()) << bus.errorLog();
    luvotest::ScreenSaverCallWatch watch(bus.address());
    ASSERT_TRUE(watch.ok());
    NoticeDelegate delegate;
    WindowActivity activity(window, &delegate);
    const auto inhibitsOver2s = [&] {
        runUntil([] { return false; }, 2'000); // the bus's refusals come back within this
        return watch.calls("Inhibit");
    };

    VideoChatViewController* room = enterRoom();
    EXPECT_EQ(inhibitsOver2s(), 1);
    window->showMinimized();
    settle(0);
    window->showNormal();
    waitFor([&] { return room->isConnected(); });
    EXPECT_EQ(inhibitsOver2s(), 2);
    room->onBackButtonTaped(nullptr);
    settle();
    EXPECT_EQ(inhibitsOver2s(), 2);
}

TEST_F(RoomActivityTest, AStreamThatEndsUnderTheRoomPlaysAgain)
{
    const std::string url = rtmp->url("live", "ends");
    setEntryAddress(url);
    auto feeder = std::make_unique<luvotest::StreamPublisher>();
    ASSERT_TRUE(feeder->start(luvotest::StreamPublisher::testPattern(60.0), url));
    VideoChatViewController* room = enterRoom();
    ASSERT_TRUE(picturesGoOn(room));
    MEngineHandle* player = room->stage()->videoHandle();

    feeder.reset(); // the publisher goes (as a feeder that loses its connection): the players hear the end
    ASSERT_TRUE(playsAgain(room, player)) << "the room sits without its stream";
    EXPECT_TRUE(room->isConnected()); // the room itself stays in
    feeder = std::make_unique<luvotest::StreamPublisher>();
    ASSERT_TRUE(feeder->start(luvotest::StreamPublisher::testPattern(60.0), url));
    EXPECT_TRUE(picturesGoOn(room));
    EXPECT_EQ(room->errorAlertView(), nullptr);
    screenshot("room", "stream_back");
    room->onBackButtonTaped(nullptr);
    settle();
}

// The host's network blinks: the feeder is killed and started again on the same name while the
// server keeps the room's connection and tells it nothing, and the new stream's timestamps start
// again from zero. The room's player follows it: the picture moves again within a few seconds,
// and nobody is told anything.
TEST_F(RoomActivityTest, AFeederStartedAgainOnTheSameNameMovesThePictureAgain)
{
    const std::string url = rtmp->url("quiet", "again");
    setEntryAddress(url);
    luvotest::ChildProcess feeder;
    ASSERT_TRUE(feeder.start({LUVO_FEED_PATH, url, "--seconds", "120"}));
    VideoChatViewController* room = enterRoom();
    ASSERT_TRUE(picturesGoOn(room));
    MEngineHandle* player = room->stage()->videoHandle();
    // On air for a while: the old stream's timestamps are far past the new one's.
    CNetSource* source = static_cast<CPlayer*>(player->player)->Source();
    ASSERT_TRUE(runUntil([&] { return source->LastVideoTime() >= 12'000; }, 30'000));

    feeder.signal(SIGKILL);
    feeder.wait(std::chrono::seconds(5));
    luvotest::ChildProcess again;
    ASSERT_TRUE(again.start({LUVO_FEED_PATH, url, "--seconds", "120"}));
    ASSERT_TRUE(picturesGoOn(room, 20, 8'000)) << "the picture stays on the old stream's last frame";
    VideoView* video = room->stage()->videoView();
    const QImage first = video->image();
    screenshot("room", "feeder_again_1");
    ASSERT_TRUE(picturesGoOn(room));
    screenshot("room", "feeder_again_2");
    EXPECT_NE(video->image(), first) << "the picture stands still";
    EXPECT_EQ(room->stage()->videoHandle(), player) << "the same player follows the stream";
    EXPECT_EQ(room->errorAlertView(), nullptr);
    room->onBackButtonTaped(nullptr);
    settle();
}

// A host whose feeder ends, on a server that keeps the viewers' connections and tells them no more
// than a stream EOF (as `make run`'s): once the stream stays silent the room hears its end and
// tries it again, showing its loading frames instead of the last picture; a host back within the
// tries moves the picture again, and one gone for good is told over an empty stage.
class HostGoesAway : public RoomActivityTest {
protected:
    // The room plays the feeder on `stream`, then the feeder ends; true once the room tries the
    // stream again (its loading frames show again in place of the last picture).
    bool feederEndsUnder(const std::string& stream)
    {
        url = rtmp->url("quiet", stream);
        setEntryAddress(url);
        if (!feeder.start({LUVO_FEED_PATH, url, "--seconds", "120"}))
            return false;
        room = enterRoom();
        if (!room || !picturesGoOn(room) || room->stage()->videoView()->isLoading())
            return false;
        feeder.stop();
        RoomStage* stage = room->stage();
        return runUntil(
            [&] {
                drainMainQueue();
                if (stage->isReplayPending())
                    settle(RoomStage::kStreamReplayDelayMs);
                return stage->videoHandle() && stage->videoView()->isLoading();
            },
            20'000);
    }

    std::string url;
    luvotest::ChildProcess feeder;
    VideoChatViewController* room = nullptr;
};

TEST_F(HostGoesAway, AndComesBackWithinTheTriesMovesThePictureAgain)
{
    ASSERT_TRUE(feederEndsUnder("back")) << "the room sits on the stream's last picture";
    settle(0);
    screenshot("room", "host_away_tried_again");
    luvotest::ChildProcess again;
    ASSERT_TRUE(again.start({LUVO_FEED_PATH, url, "--seconds", "120"}));
    EXPECT_TRUE(picturesGoOn(room));
    EXPECT_EQ(room->errorAlertView(), nullptr);
    screenshot("room", "host_back");
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(HostGoesAway, ForGoodIsToldAfterTheTriesOverAnEmptyStage)
{
    ASSERT_TRUE(feederEndsUnder("gone")) << "the room sits on the stream's last picture";
    ASSERT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            if (room->stage()->isReplayPending())
                settle(RoomStage::kStreamReplayDelayMs);
            return room->errorAlertView() != nullptr;
        },
        120'000)) // each try waits for its first media
        << "the tries go on and the user is told nothing";
    EXPECT_EQ(room->errorAlertView()->title(), localizedString("NoNetwork"));
    EXPECT_EQ(room->stage()->videoHandle(), nullptr);
    VideoView* video = room->stage()->videoView();
    EXPECT_TRUE(video->image().isNull()) << "the last picture stays under the alert";
    EXPECT_FALSE(video->isLoading()) << "the loading frames run under the alert";
    settle(0);
    screenshot("room", "host_gone");
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(RoomActivityTest, AStreamThatStaysAwayIsToldWithTheRoomsRetry)
{
    // A server that refuses an unpublished stream: every try ends at once.
    setEntryAddress(rtmp->url("strict", "away"));
    VideoChatViewController* room = enterRoom();
    waitFor([&] {
        if (room->stage()->isReplayPending())
            settle(RoomStage::kStreamReplayDelayMs);
        return room->errorAlertView() != nullptr;
    });
    EXPECT_EQ(room->errorAlertView()->title(), localizedString("NoNetwork"));
    EXPECT_EQ(room->stage()->videoHandle(), nullptr);
    EXPECT_FALSE(room->stage()->videoView()->isLoading()) << "the loading frames run under the alert";
    settle(0);
    screenshot("room", "stream_lost");
    // Retry enters the room again, and its stream is tried afresh.
    const int entries = lookups();
    room->errorAlertView()->dismissWithClickedButtonIndex(1, false);
    waitFor([&] { return room->isConnected() && room->stage()->videoHandle(); });
    EXPECT_EQ(lookups(), entries + 1);
    room->onBackButtonTaped(nullptr);
    settle();
}

// The carrier's pictures, told apart by their width.
class CarrierPictures {
public:
    CarrierPictures()
    {
        int width = 1;
        for (const char* name : {"unicom_lijidinggou@2x.png", "unicom_baoyue@2x.png", "unicom_benyueyouxiao@2x.png",
                                 "unicom_danci@2x.png"})
            pictures_[name] = Image::create(QImage(width++, 1, QImage::Format_ARGB32));
        Image::setNamedLoader([this](const QString& name) {
            const auto it = pictures_.find(name);
            return it != pictures_.end() ? it->second : Image::platformImageNamed(name);
        });
    }
    ~CarrierPictures() { Image::setNamedLoader(nullptr); }
    ImagePtr operator[](const QString& name) const { return pictures_.at(name); }

private:
    std::map<QString, ImagePtr> pictures_;
};

TEST_F(RoomActivityTest, TheCarrierButtonFollowsThePlanAsTheApplicationBecomesActive)
{
    struct Row {
        const char* name;
        int state;
        bool is3G;
        const char* pictureBefore; // as the room appeared
        const char* pictureAfter;
        bool shownBefore; // the bar tapped back with the button the plan wants
        bool hiddenAfter;
    } rows[] = {
        {"a day package takes the order picture", 3, true, "unicom_danci@2x.png", "unicom_lijidinggou@2x.png", false,
         true},
        {"a monthly plan that is no 3G one hides it", 1, false, "unicom_baoyue@2x.png", "unicom_baoyue@2x.png", true,
         true},
    };
    CarrierPictures pictures;
    FakeWebEntryPoints carrier;
    const std::string url = rtmp->url("live", "carrier");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        carrier.unicom = std::make_shared<UnicomOrderInfo>();
        carrier.unicom->isUnicom = true;
        carrier.unicom->is3G = row.is3G;
        carrier.unicom->setUsermob("18600000000");
        carrier.unicom->setState(row.state);
        carrier.unicom->Deadline = double(Clock::now() + 3'600'000);
        Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
        setEntryAddress(url);
        VideoChatViewController* room = enterRoom();
        Button* button = room->header()->videoTypeMenu()->unicomBtn();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->imageForState(), pictures[row.pictureBefore]);
        if (row.shownBefore)
            setViewHidden(button, false); // as the bar shows it over a stream the plan serves

        NotificationCenter::defaultCenter().post(kApplicationBecomeActive);
        settle(0);
        EXPECT_EQ(button->imageForState(), pictures[row.pictureAfter]);
        EXPECT_EQ(button->isHidden(), row.hiddenAfter);
        waitFor([&] { return room->isConnected(); });
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

} // namespace
