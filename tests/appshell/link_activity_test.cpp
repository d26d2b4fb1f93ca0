// A room that a room link opened at launch, as the desktop's window goes away and comes back, on
// the application's own path: the delegate's launch with the link, the window's first showing as
// the launch's activation, the main launch that opens the room, and the window's activity told to
// the delegate. Minimised, the room lets its connection and player go; restored, it enters again
// and plays (against the devserver's room and a loopback nginx).
#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "native/src/player/mmediaplatform.h"
#include "platform/application.h"
#include "platform/media/media_platform.h"
#include "platform/media/video_view.h"
#include "platform/user_defaults.h"
#include "platform/window_activity.h"
#include "tests/appshell/shell_fixture.h"
#include "tests/support/rtmp_server.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kRoom = 100101;
constexpr int kPlayMs = 30'000; // the room's chat pages start Chromium first

class LinkActivityTest : public ShellTest {
protected:
    static void SetUpTestSuite() { rtmp = new luvotest::ScopedRtmpServer; }
    static void TearDownTestSuite()
    {
        delete rtmp;
        rtmp = nullptr;
    }
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(rtmp && rtmp->ok()) << (rtmp ? rtmp->errorLog() : std::string());
        static QtMediaPlatform platform([] { return new CPacedAudioDevice; }); // no sound hardware assumed
        installMediaEngine(&platform);
        UserDefaults& defaults = UserDefaults::standardUserDefaults(); // the room's guide was seen
        defaults.setIntegerForKey(1, "showRoomGuide");
        defaults.setIntegerForKey(1, "showRoomGuide2_41");
    }
    // The stream address the room names at every login.
    void setEntryAddress(const std::string& url)
    {
        const QJsonObject frame{{"MsgTag", 10010210}, {"mediaAddress", QString::fromStdString(url)}};
        const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        (*server)->handleFrame(10010201, [text](const auto&, const auto&) { return QStringList{text}; });
    }
    VideoChatViewController* room() const
    {
        return qobject_cast<VideoChatViewController*>(app->videoChatViewController());
    }
    bool inAndPlaying() const { return room() && room()->isConnected() && room()->stage()->videoHandle(); }
    int lookups() const { return int((*server)->requestsForPath("/").size()); }
    // The room's video draws `more` pictures beyond those drawn so far.
    bool picturesGoOn(int more = 10)
    {
        VideoView* video = room()->stage()->videoView();
        const int shown = video->picturesShown();
        return runUntil(
            [&] {
                drainMainQueue();
                return video->picturesShown() >= shown + more;
            },
            20'000);
    }

    static luvotest::ScopedRtmpServer* rtmp;
};

luvotest::ScopedRtmpServer* LinkActivityTest::rtmp = nullptr;

TEST_F(LinkActivityTest, ARoomALinkOpenedAtLaunchEntersAgainAndPlaysWhenTheWindowIsRestored)
{
    const std::string url = rtmp->url("live", "link");
    luvotest::StreamPublisher feeder;
    ASSERT_TRUE(feeder.start(luvotest::StreamPublisher::testPattern(120.0), url));
    setEntryAddress(url);

    // As the application object runs it: the delegate launches, the window shows (the launch's
    // activation), and the main launch opens the link's room.
    app = std::make_unique<LuvoAppDelegate>();
    app->applicationDidFinishLaunchingWithOptions(
        {{QLatin1String(kLaunchOptionsURLKey), QUrl(QStringLiteral("tarsin.luvo.room://%1").arg(kRoom))}});
    WindowActivity activity(window, app.get());
    ASSERT_EQ(activity.state(), ApplicationState::Active);
    settle(LuvoAppDelegate::kMainLaunchStepMs);
    ASSERT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return inAndPlaying();
        },
        kPlayMs))
        << "the link's room did not enter";
    ASSERT_EQ(room()->roomID(), kRoom);
    ASSERT_TRUE(picturesGoOn());
    const int entries = lookups();

    window->showMinimized();
    settle(0);
    EXPECT_EQ(activity.state(), ApplicationState::Background);
    EXPECT_FALSE(room()->isConnected());
    EXPECT_EQ(room()->stage()->videoHandle(), nullptr);

    window->showNormal();
    ASSERT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return inAndPlaying();
        },
        kPlayMs))
        << "the room stays black and silent after the restore";
    EXPECT_EQ(lookups(), entries + 1);
    settle(1000); // the launch's splash has faded, the room's bar hides by itself
    EXPECT_TRUE(picturesGoOn());
    EXPECT_EQ(room()->errorAlertView(), nullptr);
    screenshot("appshell", "link_room_restored");
    room()->onBackButtonTaped(nullptr);
    settle();
}

} // namespace
