// The host's camera stage in the own room: its buttons, the camera switch and torch, the network
// alert on the engine's sound-backlog event, stopping (once), the refused push address, and a
// broadcast read back from a loopback nginx by ffprobe. Pictures racing the stop: the camera stage's
// publisher's own suite (tests/camerastage).
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomStage.h"
#include "native/src/engine/mengine.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/user_defaults.h"
#include "tests/support/room_screen_fixture.h"
#include "tests/support/rtmp_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class LiveShowTest : public RoomRtmpFixture {
protected:
    void SetUp() override
    {
        RoomRtmpFixture::SetUp();
        if (HasFatalFailure())
            return;
        signIn(kRoom);
    }
    // The own room broadcasting to `stream` on the loopback server.
    LiveShowView* broadcast(VideoChatViewController*& room, const char* stream)
    {
        // The host's one-time usage notice was read on an earlier visit.
        UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowChatWarningLive"));
        room = enterRoom();
        push(room, {{{"MsgTag", 10010210}, {"mediaAddress", QString::fromStdString(rtmp->url("live", stream))}}});
        LiveShowView* live = room->stage()->liveShowView();
        EXPECT_NE(live, nullptr);
        return live;
    }
    int networkAlerts() const
    {
        int count = 0;
        for (AlertView* alert : window->findChildren<AlertView*>())
            count += alert->isVisible() && alert->tag() == LiveShowView::kTagNetworkAlert;
        return count;
    }
};

TEST_F(LiveShowTest, CameraStageButtonsSwitchAndTorch)
{
    VideoChatViewController* room = nullptr;
    LiveShowView* live = broadcast(room, "buttons");
    ASSERT_NE(live, nullptr);
    settle(1000); // ten pictures of the generated camera
    EXPECT_GE(live->captureSession()->picturesCaptured(), 5);
    EXPECT_FALSE(live->captureSession()->previewImage().isNull());
    screenshot("room", "camera_stage");

    // The front camera has no torch; the back one has.
    EXPECT_TRUE(isViewHidden(live->btnTorchOn()));
    EXPECT_TRUE(isViewHidden(live->btnTorchOff()));
    EXPECT_FALSE(isViewHidden(live->btnCameraSwitch()));
    EXPECT_TRUE(live->captureSession()->isVideoMirrored());
    tap("btnCameraSwitch");
    EXPECT_EQ(live->cameraSwitchTag(), 1);
    EXPECT_EQ(live->captureSession()->input()->position(), CameraDevice::Position::Back);
    EXPECT_FALSE(live->captureSession()->isVideoMirrored());
    EXPECT_FALSE(isViewHidden(live->btnTorchOn()));
    tap("btnTorchOn");
    EXPECT_EQ(live->cameraDeviceBack()->torchMode(), CameraDevice::TorchMode::On);
    EXPECT_FALSE(isViewHidden(live->btnTorchOff()));
    // Back to the front camera: mirrored again, and the torch goes off.
    tap("btnCameraSwitch");
    EXPECT_EQ(live->cameraSwitchTag(), 0);
    EXPECT_TRUE(live->captureSession()->isVideoMirrored());
    EXPECT_EQ(live->cameraDeviceBack()->torchMode(), CameraDevice::TorchMode::Off);
    EXPECT_TRUE(isViewHidden(live->btnTorchOn()));
    EXPECT_TRUE(isViewHidden(live->btnTorchOff()));
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(LiveShowTest, CameraSwitchHiddenWithOneCamera)
{
    CameraDevice::setAvailableCameras(true, false);
    VideoChatViewController* room = nullptr;
    LiveShowView* live = broadcast(room, "one-camera");
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(isViewHidden(live->btnCameraSwitch()));
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(LiveShowTest, SoundBacklogAsksOnceAndRetryKeepsTheHandle)
{
    VideoChatViewController* room = nullptr;
    LiveShowView* live = broadcast(room, "backlog");
    ASSERT_NE(live, nullptr);
    MEngineHandle* handle = live->publisherHandle();
    ASSERT_NE(handle, nullptr);
    // The report (told once until the retry: tests/camerastage) asks with one alert.
    MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
    settle(0);
    EXPECT_EQ(networkAlerts(), 1);
    EXPECT_EQ(live->wAlertView(), topAlert());
    EXPECT_FALSE(live->captureSession()->isRunning());
    // While it shows, the room's own connection alert stays away.
    EXPECT_FALSE(room->willShowAlertView());
    tapAlertButton(0); // Retry
    settle(0);
    EXPECT_EQ(networkAlerts(), 0);
    EXPECT_EQ(live->publisherHandle(), handle);
    EXPECT_EQ(live->pushUrl(), QString::fromStdString(rtmp->url("live", "backlog")));
    EXPECT_TRUE(live->captureSession()->isRunning());

    // Another report after the retry asks again; ending the broadcast from it sends one live end.
    MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
    settle(0);
    EXPECT_EQ(networkAlerts(), 1);
    tapAlertButton(1);
    settle(0);
    EXPECT_EQ(live->publisherHandle(), nullptr);
    waitFor([&] { return sentFrames(10010211).size() == 1; });
    EXPECT_EQ(sentFrames(10010211).first().value("liveType").toInt(), 2);
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(LiveShowTest, StopTwiceSendsOneLiveEnd)
{
    VideoChatViewController* room = nullptr;
    LiveShowView* live = broadcast(room, "stop-twice");
    ASSERT_NE(live, nullptr);
    tap("btnStopLiveShow");
    EXPECT_FALSE(live->btnStopLiveShow()->isEnabled());
    live->stopLiveShow(); // the room's leave or the background may stop it again
    settle(0);
    EXPECT_EQ(live->publisherHandle(), nullptr);
    EXPECT_FALSE(live->captureSession()->isRunning());
    EXPECT_EQ(room->stage()->stageType(), 0);
    room->onBackButtonTaped(nullptr);
    // The server reads the frame on its own thread: wait for it there, not only for our side to close.
    waitFor([&] { return !room->isConnected() && !sentFrames(10010211).isEmpty(); });
    settle(0);
    EXPECT_EQ(sentFrames(10010211).size(), 1);
}

TEST_F(LiveShowTest, PushAddressLongerThanTheHandleHoldsIsRefused)
{
    VideoChatViewController* room = enterRoom();
    const QString base = QString::fromStdString(rtmp->url("live", "long")) + "?k=";
    push(room, {{{"MsgTag", 10010210}, {"mediaAddress", base + QString(256 - base.size(), QLatin1Char('x'))}}});
    ASSERT_NE(room->stage()->liveShowView(), nullptr);
    EXPECT_EQ(room->stage()->liveShowView()->publisherHandle(), nullptr);
    room->stage()->liveShowView()->setPushUrl(base + QString(255 - base.size(), QLatin1Char('x')));
    EXPECT_NE(room->stage()->liveShowView()->publisherHandle(), nullptr);
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(LiveShowTest, FfprobeReadsTheOwnRoomsBroadcast)
{
    Clock::useRealTime(); // the camera and the network on the wall clock
    VideoChatViewController* room = nullptr;
    LiveShowView* live = broadcast(room, "own");
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(runUntil([&] { return live->picturesHandedIn() >= 10; }, 10'000));
    const std::string out = rtmp->dir() + "/probe.json";
    luvotest::ChildProcess probe;
    ASSERT_TRUE(probe.start({"ffprobe", "-v", "error", "-analyzeduration", "2000000", "-show_streams", "-of", "json",
                             rtmp->url("live", "own")},
                            out));
    ASSERT_TRUE(runUntil([&] { return !probe.running(); }, 20'000));
    QFile file(QString::fromStdString(out));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray streams = QJsonDocument::fromJson(file.readAll()).object().value("streams").toArray();
    QStringList codecs;
    for (const QJsonValue& stream : streams)
        codecs << stream.toObject().value("codec_name").toString();
    codecs.sort();
    EXPECT_EQ(codecs, QStringList({"aac", "h264"}));
    for (const QJsonValue& stream : streams) {
        if (stream.toObject().value("codec_name") == "h264") {
            EXPECT_EQ(stream.toObject().value("width").toInt(), 320);
            EXPECT_EQ(stream.toObject().value("height").toInt(), 240);
        }
    }
    room->onBackButtonTaped(nullptr);
    Clock::useVirtualTime();
}

} // namespace
