// This user's co-host camera view and queue list in the room: the camera controls with one and
// two cameras, the camera off and on, the network alert on the engine's sound-backlog event, the
// list's geometry and rows, and a whole turn on air against the devserver and a loopback nginx, read
// back by our own player. Pictures racing the stop: the camera stage's publisher's own suite.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LianMai/LuvoLianMaiListCell.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomStage.h"
#include "native/src/engine/mengine.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/publisher/cpublisherfactory.h"
#include "platform/media/audio_session.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "tests/cohost/cohost_fixture.h"
#include "tests/player/player_test_support.h"

#include <QFontMetricsF>

#include <cstdio>
#include <vector>

namespace {

class CohostViewTest : public CohostTest {
protected:
    // This user accepted into the queue (entry 1) and made ready with a push address on nginx.
    LuvoLianMaiLiveView* goReady(VideoChatViewController*& room, const char* stream)
    {
        room = enterCohostRoom();
        tapConnect(room);
        push(room, {entry(kViewer, "me", 0, 1), entry(900, "a", 0, 2),
                    frame(10010259,
                          {{"sortIndex", 1}, {"mediaAddress", QString::fromStdString(rtmp->url("live", stream))}})});
        return room->lianMai()->coHostLiveView();
    }
};

TEST_F(CohostViewTest, ReadyShowsTheWaitingLayoutAndPublishes)
{
    VideoChatViewController* room = nullptr;
    LuvoLianMaiLiveView* live = goReady(room, "waiting");
    ASSERT_NE(live, nullptr);
    settle(1000); // ten pictures of the generated camera
    const qreal stageHeight = viewFrame(room->stageView()).height();
    EXPECT_EQ(viewFrame(live), QRectF(0, stageHeight - 104, 175, 104));
    EXPECT_EQ(superview(live), room->stageView());
    EXPECT_NE(live->publisherHandle(), nullptr);
    EXPECT_EQ(live->strPushUrl(), QString::fromStdString(rtmp->url("live", "waiting")));
    EXPECT_GE(live->captureSession()->picturesCaptured(), 5);
    EXPECT_EQ(live->titleLabel()->text(), localizedString("Wait onlive"));
    EXPECT_EQ(viewFrame(live->cameraBgView()), QRectF(138, 0, 37, 104));
    EXPECT_TRUE(room->stage()->isOwnCameraShowing());
    EXPECT_TRUE(toasts().contains(localizedString("Ready onlive")));
    EXPECT_EQ(AudioPlayer::playedFiles().size(), 1);
    EXPECT_TRUE(AudioPlayer::playedFiles().value(0).endsWith("notification.aac"));
    EXPECT_EQ(AudioSession::overrideCategoryDefaultToSpeaker(), 1);
    EXPECT_EQ(queueNames(room), QStringList({"me:1", "a:0"}));
    screenshot("cohost", "waiting_with_list");

    // On air over the whole stage and back: frames and pictures change, the buttons shown do not.
    const bool switchHidden = isViewHidden(live->btnCameraSwitch());
    const bool torchHidden = isViewHidden(live->btnTorchOn());
    push(room, {frame(10010260, {{"sortIndex", 1}})});
    EXPECT_TRUE(live->isOnLive());
    EXPECT_EQ(viewFrame(live), QRectF(QPointF(0, 0), viewFrame(room->stageView()).size()));
    EXPECT_EQ(live->titleLabel()->text(), localizedString("Onlive"));
    EXPECT_EQ(viewFrame(live->btnCamera()), QRectF(272, 0, 48, 38));
    EXPECT_EQ(LuvoLianMaiLiveView::imageName(live->btnCameraSwitch()), "room_lianmai_exchange_big");
    EXPECT_EQ(isViewHidden(live->btnCameraSwitch()), switchHidden);
    EXPECT_EQ(isViewHidden(live->btnTorchOn()), torchHidden);
    settle(1000);
    screenshot("cohost", "on_air");
    push(room, {frame(10010262, {{"sortIndex", 1}})});
    EXPECT_FALSE(live->isOnLive());
    EXPECT_EQ(viewFrame(live), QRectF(0, stageHeight - 104, 175, 104));
    EXPECT_EQ(LuvoLianMaiLiveView::imageName(live->btnCameraSwitch()), "room_lianmai_exchange_small");
    leave(room);
}

TEST_F(CohostViewTest, CameraControlsWithOneAndTwoCameras)
{
    struct Row {
        bool front;
        bool back;
        bool switchShown;
        bool torchShown; // at start
    };
    const Row rows[] = {{true, true, true, false}, {true, false, false, false}, {false, true, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("front %1 back %2").arg(row.front).arg(row.back).toStdString());
        CameraDevice::setAvailableCameras(row.front, row.back);
        VideoChatViewController* room = nullptr;
        LuvoLianMaiLiveView* live = goReady(room, "controls");
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(!isViewHidden(live->btnCameraSwitch()), row.switchShown);
        EXPECT_EQ(!isViewHidden(live->btnTorchOn()), row.torchShown);
        EXPECT_TRUE(isViewHidden(live->btnTorchOff()));
        leave(room);
    }

    CameraDevice::setAvailableCameras(true, true);
    VideoChatViewController* room = nullptr;
    LuvoLianMaiLiveView* live = goReady(room, "switch");
    ASSERT_NE(live, nullptr);
    // The "Ready onlive" toast covers the screen and takes the first touch while it shows.
    settle(ToastView::kDurationMs + ProgressHUD::kAnimationDurationMs + 100);
    EXPECT_TRUE(live->captureSession()->isVideoMirrored());
    tap("lianMaiSwitchBtn");
    EXPECT_TRUE(live->isBackCamera());
    EXPECT_EQ(live->captureSession()->input()->position(), CameraDevice::Position::Back);
    EXPECT_FALSE(live->captureSession()->isVideoMirrored());
    tap("lianMaiTorchOnBtn");
    EXPECT_EQ(live->cameraDeviceBack()->torchMode(), CameraDevice::TorchMode::On);
    EXPECT_FALSE(isViewHidden(live->btnTorchOff()));
    // Back to the front camera: the torch goes off first.
    tap("lianMaiSwitchBtn");
    EXPECT_FALSE(live->isBackCamera());
    EXPECT_EQ(live->cameraDeviceBack()->torchMode(), CameraDevice::TorchMode::Off);
    EXPECT_TRUE(isViewHidden(live->btnTorchOn()));
    EXPECT_TRUE(isViewHidden(live->btnTorchOff()));

    // The camera off and on: the publisher stays, the placeholder shows while off.
    MEngineHandle* handle = live->publisherHandle();
    tap("lianMaiCameraBtn");
    EXPECT_FALSE(live->captureSession()->isRunning());
    EXPECT_FALSE(isViewHidden(live->bgImageView()));
    EXPECT_TRUE(isViewHidden(live->btnCameraSwitch()));
    EXPECT_EQ(LuvoLianMaiLiveView::imageName(live->btnCamera()), "room_lianmai_closeshexiangtou_small");
    EXPECT_EQ(live->publisherHandle(), handle);
    settle(200); // a picture already on its way may still arrive
    const qint64 handed = live->picturesHandedIn();
    settle(1000);
    EXPECT_EQ(live->picturesHandedIn(), handed);
    tap("lianMaiCameraBtn");
    EXPECT_TRUE(live->captureSession()->isRunning());
    EXPECT_TRUE(isViewHidden(live->bgImageView()));
    EXPECT_FALSE(isViewHidden(live->btnCameraSwitch()));
    EXPECT_EQ(live->publisherHandle(), handle);
    leave(room);
}

TEST_F(CohostViewTest, SoundBacklogAsksOnceRetryKeepsTheHandleEndLeaves)
{
    VideoChatViewController* room = nullptr;
    LuvoLianMaiLiveView* live = goReady(room, "backlog");
    ASSERT_NE(live, nullptr);
    MEngineHandle* handle = live->publisherHandle();
    ASSERT_NE(handle, nullptr);
    // The report (told once until the retry: tests/camerastage) asks with one alert.
    MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
    settle(0);
    EXPECT_EQ(alertsWithTag(LuvoLianMaiLiveView::kTagNetworkAlert), 1);
    ASSERT_EQ(live->wAlertView(), topAlert());
    EXPECT_EQ(topAlert()->message(), localizedString("连麦网络状态不佳"));
    EXPECT_FALSE(live->captureSession()->isRunning());
    screenshot("cohost", "network_alert");
    tapAlertButton(0); // Retry
    settle(0);
    EXPECT_EQ(alertsWithTag(LuvoLianMaiLiveView::kTagNetworkAlert), 0);
    EXPECT_EQ(live->publisherHandle(), handle);
    EXPECT_TRUE(live->captureSession()->isRunning());

    // A stop while the alert shows closes it without acting on it.
    MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
    settle(0);
    ASSERT_EQ(alertsWithTag(LuvoLianMaiLiveView::kTagNetworkAlert), 1);
    const int endsBefore = sentFrames(10010258).size();
    live->stopLiveShow();
    settle(0);
    EXPECT_EQ(alertsWithTag(LuvoLianMaiLiveView::kTagNetworkAlert), 0);
    EXPECT_EQ(live->publisherHandle(), nullptr);
    EXPECT_EQ(sentFrames(10010258).size(), endsBefore);
    leave(room);

    // "End lianMai" from the alert stops the view and sends the end frame.
    room = nullptr;
    live = goReady(room, "backlog-end");
    ASSERT_NE(live, nullptr);
    MEngineNotify(live->publisherHandle(), kMEngineEventSoundDropped, nullptr, 0);
    settle(0);
    tapAlertButton(1);
    settle(0);
    EXPECT_EQ(live->publisherHandle(), nullptr);
    EXPECT_FALSE(live->captureSession()->isRunning());
    waitFor([&] { return sentFrames(10010258).size() == 1; });
    leave(room);
}

TEST_F(CohostViewTest, ListGeometryAndRows)
{
    VideoChatViewController* room = enterCohostRoom();
    room->lianMai()->onMaiXuBtnClicked();
    LuvoLianMaiListView* list = room->lianMai()->lianMaiListView();
    ASSERT_NE(list, nullptr);
    const QRectF open = viewFrame(room->magicPannel());
    EXPECT_EQ(list->listViewFrame(), open);
    EXPECT_EQ(viewFrame(list->lianMaiBtn()), QRectF(228, 7, 82, 38));
    EXPECT_EQ(viewFrame(list->listTableView()), QRectF(0, 52, 320, open.height() - 52));

    // An empty queue collapses it to its header and ignores header taps.
    room->lianMai()->setIsLianMaiRequest(true);
    list->reSetListViewFrame({});
    EXPECT_EQ(viewFrame(list), QRectF(open.x(), open.y(), open.width(), 52));
    EXPECT_TRUE(isViewHidden(list->listTableView()));
    EXPECT_FALSE(list->isListOpen());
    EXPECT_EQ(list->arrowImageName(), "room_arrow_icon_2");
    EXPECT_FALSE(room->lianMai()->isLianMaiRequest());
    list->onLianMaiTitleBtnClicked();
    EXPECT_FALSE(list->isListOpen());

    // A refresh opens a collapsed list only while the feature box is chosen.
    tap("publicChatBtn");
    push(room, {entry(900, "a", 0, 1)});
    EXPECT_FALSE(list->isListOpen());
    tap("magicBoxButton");
    push(room, {entry(kViewer, "me", 2, 2), entry(902, "b", 1, 3)});
    EXPECT_TRUE(list->isListOpen());
    EXPECT_EQ(viewFrame(list), open);

    // Rows: numbered names, the state icons, the own row blue.
    struct Row {
        QString text;
        QString icon;
        QColor colour;
    };
    const Row rows[] = {{"1.a", "room_wait_icon.png", QColor(71, 71, 71)},
                        {"2.me", "room_live_icon.png", QColor(96, 184, 234)},
                        {"3.b", "room_ready_icon.png", QColor(71, 71, 71)}};
    TableView* table = list->listTableView();
    ASSERT_EQ(list->tableViewNumberOfRowsInSection(table, 0), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* cell = qobject_cast<LuvoLianMaiListCell*>(list->tableViewCellForRowAtIndexPath(table, {0, i}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->nameLabel()->text(), rows[i].text);
        EXPECT_EQ(cell->headImageName(), rows[i].icon);
        EXPECT_EQ(cell->nameLabel()->textColor(), rows[i].colour);
        EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(table, {0, i}), 30);
    }
    // A row past the queue's end is an empty row.
    auto* past = qobject_cast<LuvoLianMaiListCell*>(list->tableViewCellForRowAtIndexPath(table, {0, 3}));
    ASSERT_NE(past, nullptr);
    EXPECT_TRUE(past->nameLabel()->text().isEmpty());

    // The title widens for a long count and never narrows again; the arrow follows it.
    const QRectF before = viewFrame(list->titleLabel());
    list->settingLianMaiTitleCount(123456789);
    const QRectF wide = viewFrame(list->titleLabel());
    EXPECT_GT(wide.width(), before.width());
    EXPECT_NEAR(wide.width(), QFontMetricsF(systemFontOfSize(16)).horizontalAdvance(list->titleLabel()->text()), 0.01);
    EXPECT_EQ(viewFrame(list->arrowImageView()).x(), wide.right() + 5);
    list->settingLianMaiTitleCount(1);
    EXPECT_EQ(viewFrame(list->titleLabel()), wide);

    // Header taps open and collapse; the chat tab's bottom panel follows.
    list->onLianMaiTitleBtnClicked();
    EXPECT_FALSE(list->isListOpen());
    list->onLianMaiTitleBtnClicked();
    EXPECT_TRUE(list->isListOpen());
    leave(room);
}

// Where the room is crowded on the 320 x 568 screen, nothing that shows meets another: the own
// camera's title on air and the bar's back arrow, the mic-order list's header and the feature box's
// first row, the floating co-host button and the stage's lines and the seat strip's tabs, whichever
// of its tabs is open.
TEST_F(CohostViewTest, NothingInTheCrowdedRoomMeets)
{
    const auto inWindow = [this](const QWidget* view) {
        return QRectF(QPointF(view->mapTo(window, QPoint(0, 0))), QSizeF(view->size()));
    };
    // `view` meets none of `others` that show.
    const auto apart = [&](const char* what, const QWidget* view, const QList<const QWidget*>& others) {
        ASSERT_NE(view, nullptr) << what;
        ASSERT_TRUE(isShowing(view)) << what;
        for (const QWidget* other : others) {
            if (!other || other == view || !isShowing(other) || view->isAncestorOf(other) || other->isAncestorOf(view))
                continue;
            const QRectF a = inWindow(view);
            const QRectF b = inWindow(other);
            EXPECT_FALSE(a.intersects(b))
                << what << " meets " << other->objectName().toStdString() << " " << other->metaObject()->className()
                << ": (" << a.x() << "," << a.y() << " " << a.width() << "x" << a.height() << ") and (" << b.x() << ","
                << b.y() << " " << b.width() << "x" << b.height() << ")";
        }
    };
    const auto labelsOver = [&](QWidget* area) {
        QList<const QWidget*> labels;
        for (const Label* label : area->findChildren<Label*>())
            if (!label->text().isEmpty())
                labels << label;
        return labels;
    };

    // The floating co-host button beside the stage's lines and the strip, with the bar and without,
    // on each of the strip's tabs; lucky stars make their lines on the stage.
    VideoChatViewController* room = enterCohostRoom(1);
    const auto star = [](int id, int current) {
        return QVariantMap{{"id", id},    {"position", id}, {"current", current},
                           {"goal", 100}, {"unit", "个"},   {"icon", ""}};
    };
    push(room, {{{"MsgTag", 10010270}, {"modType", 211}, {"list", QVariantList{star(1, 90), star(2, 30)}}}});
    QWidget* button = room->lianMai()->lianMaiConnectBtn();
    for (const char* tab : {"chooseInfoButton", "chooseSofaButton", "chooseParkButton"}) {
        for (bool bar : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, bar %2").arg(QLatin1String(tab)).arg(bar).toStdString());
            room->header()->setShowing(true);
            settle(300);
            tap(QLatin1String(tab));
            settle(300);
            room->header()->setShowing(bar);
            settle(300);
            QList<const QWidget*> others = labelsOver(room->stageView());
            for (const char* name :
                 {"chooseInfoButton", "chooseSofaButton", "chooseParkButton", "sofaAndParkView", "roomNavBar"})
                others << window->findChild<QWidget*>(QLatin1String(name));
            // With the seats open under the bar there is no place left beside both: it steps away.
            const bool seatsOpen = bar && QLatin1String(tab) != QLatin1String("chooseInfoButton");
            EXPECT_EQ(isShowing(button), !seatsOpen);
            if (!seatsOpen)
                apart("the co-host button", button, others);
            if (bar)
                screenshot("cohost", QStringLiteral("connect_button_%1").arg(QLatin1String(tab)));
        }
    }

    // The mic-order list's header over the feature box, its queue empty.
    room->header()->setShowing(true);
    settle(300);
    tap("magicBoxButton");
    settle(300);
    room->lianMai()->onMaiXuBtnClicked();
    LuvoLianMaiListView* list = room->lianMai()->lianMaiListView();
    ASSERT_NE(list, nullptr);
    list->reSetListViewFrame({});
    settle(300);
    ASSERT_FALSE(list->isListOpen());
    QList<const QWidget*> grid;
    for (QWidget* entry : room->magicPannel()->btnArray())
        grid << entry;
    apart("the mic-order header", list, grid);
    screenshot("cohost", "mic_order_header_over_the_feature_box");
    leave(room);

    // On air: the own camera's title beside the bar's back arrow.
    VideoChatViewController* onAir = nullptr;
    LuvoLianMaiLiveView* live = goReady(onAir, "crowded");
    ASSERT_NE(live, nullptr);
    push(onAir, {frame(10010260, {{"sortIndex", 1}})});
    onAir->header()->setShowing(true);
    settle(300);
    apart("the on-air title", live->titleLabel(),
          {onAir->header()->backButton(), window->findChild<QWidget*>(QStringLiteral("hostNameLabel"))});
    screenshot("cohost", "on_air_under_the_bar");
    leave(onAir);
}

TEST_F(CohostViewTest, RoomModeWhileOnAirPlaysTheVideoAgain)
{
    const QString video = QString::fromStdString(rtmp->url("live", "room-video"));
    const QString login = json({{"MsgTag", 10010210}, {"mediaAddress", video}});
    dev().handleFrame(10010201, [login](const auto&, const auto&) { return QStringList{login}; });
    VideoChatViewController* room = nullptr;
    LuvoLianMaiLiveView* live = goReady(room, "mode-on-air");
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(room->stage()->playingUrl(), video);
    const QString audio = QString::fromStdString(rtmp->url("live", "cohost-audio"));
    push(room, {frame(10010293, {{"audioAddress", audio}}), frame(10010260, {{"sortIndex", 1}})});
    EXPECT_EQ(room->stage()->playingUrl(), audio);
    push(room, {frame(10010251, {{"modeNumber", 1}})});
    EXPECT_EQ(room->lianMai()->coHostLiveView(), nullptr);
    EXPECT_FALSE(room->lianMai()->isLianMaiRequest());
    EXPECT_FALSE(room->stage()->isOwnCameraShowing());
    EXPECT_EQ(room->stage()->playingUrl(), video);
    leave(room);
}

// The RGB means of a picture's area.
struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean meanOf(const playertest::Picture& picture, const QRect& area)
{
    Mean mean;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const uint8_t* pixel = &picture.bgra[size_t(y * picture.width + x) * 4];
            mean.b += pixel[0];
            mean.g += pixel[1];
            mean.r += pixel[2];
            ++count;
        }
    }
    mean.r /= count;
    mean.g /= count;
    mean.b /= count;
    return mean;
}

// What our own player heard of a stream.
struct ReadBack {
    std::vector<int16_t> sound;
    int rate = 0;
    int channels = 0;
};

// Our own player reads `url` until it has shown 20 more pictures and heard two seconds of sound.
void readBack(playertest::TestPlatform& platform, const std::string& url, ReadBack& heard)
{
    playertest::EventLog events;
    playertest::EventLog::current = &events;
    MEngineHandle* reader = MPlayerCreate(playertest::EventLog::callback);
    ASSERT_NE(reader, nullptr);
    int view = 0;
    MPlayerOpenParams params{};
    params.view = &view;
    params.right = 320;
    params.bottom = 240;
    std::snprintf(params.url, sizeof params.url, "%s", url.c_str());
    ASSERT_EQ(MPlayerOpen(reader, &params), 0);
    ASSERT_EQ(MPlayerStart(reader), 0);
    const size_t picturesBefore = platform.pictureCount();
    EXPECT_TRUE(events.waitFor(kMEngineEventPlaybackStarted, 1, 20'000));
    EXPECT_TRUE(runUntil([&] { return platform.pictureCount() >= picturesBefore + 20; }, 30'000));
    EXPECT_TRUE(
        runUntil([&] { return platform.lastSink() && platform.lastSink()->byteCount() > 44100 * 4 * 2; }, 30'000));
    heard.sound = platform.lastSink() ? platform.lastSink()->samples() : std::vector<int16_t>();
    heard.rate = platform.lastSink() ? platform.lastSink()->sampleRate() : 0;
    heard.channels = platform.lastSink() ? platform.lastSink()->channels() : 0;
    MPlayerStop(reader);
    MPlayerDestroy(reader);
    playertest::EventLog::current = nullptr;
}

// The generated camera's pattern: blue grows to the right, red falls downwards (the middle band
// holds the grey frame number).
void expectCameraPattern(const playertest::Picture& picture)
{
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    const Mean left = meanOf(picture, QRect(8, 10, 70, 80));
    const Mean right = meanOf(picture, QRect(242, 10, 70, 80));
    const Mean top = meanOf(picture, QRect(40, 4, 240, 40));
    const Mean bottom = meanOf(picture, QRect(40, 196, 240, 40));
    EXPECT_GT(right.b - left.b, 60) << left.b << " " << right.b;
    EXPECT_GT(top.r - bottom.r, 40) << top.r << " " << bottom.r;
}

TEST_F(CohostViewTest, OnAirTurnIsPublishedAndReadBack)
{
    Clock::useRealTime(); // the camera, the tone and the network on the wall clock
    // Players draw into the test's surface and keep their sound; publishers hear the tone.
    playertest::TestPlatform platform;
    CMediaFactory factory(&platform);
    IEngineFactory* previous = MEngineSetFactory(&factory);

    const QString video = QString::fromStdString(rtmp->url("live", "turn-video"));
    const QString login = json({{"MsgTag", 10010210}, {"mediaAddress", video}});
    dev().handleFrame(10010201, [login](const auto&, const auto&) { return QStringList{login}; });
    installCohost();
    VideoChatViewController* room = enterRoom();
    waitFor([&] { return room->lianMai()->lianMaiMode() == 2; });
    tapConnect(room);
    waitFor([&] { return room->lianMai()->isLianMaiRequest() && room->lianMai()->lianMaiArray().size() == 1; });
    const int sortIndex = room->lianMai()->lianMaiArray().first()->sortIndex;
    const std::string pushUrl = rtmp->url("live", "turn-cohost");
    push(room, {frame(10010259, {{"sortIndex", sortIndex}, {"mediaAddress", QString::fromStdString(pushUrl)}})});
    LuvoLianMaiLiveView* live = room->lianMai()->coHostLiveView();
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(runUntil([&] { return live->picturesHandedIn() >= 10; }, 10'000));

    // Our own player reads the co-host's stream back.
    ReadBack heard;
    ASSERT_NO_FATAL_FAILURE(readBack(platform, pushUrl, heard));
    ASSERT_NO_FATAL_FAILURE(expectCameraPattern(platform.pictures().back()));
    // The tone.
    ASSERT_GT(heard.rate, 0);
    const playertest::ToneMeasure tone =
        playertest::measureTone(heard.sound, heard.channels, heard.rate, 300, 3000, 1.0);
    EXPECT_TRUE(tone.found);
    EXPECT_NEAR(tone.frequency, 1000, 15);

    // On air: the room plays the audio address; off air: its video again; the end stops the publish.
    const QString audio = QString::fromStdString(rtmp->url("live", "turn-audio"));
    push(room, {frame(10010293, {{"audioAddress", audio}}), frame(10010260, {{"sortIndex", sortIndex}})});
    EXPECT_EQ(room->stage()->playingUrl(), audio);
    EXPECT_TRUE(live->isOnLive());
    push(room, {frame(10010262, {{"sortIndex", sortIndex}})});
    EXPECT_EQ(room->stage()->playingUrl(), video);
    EXPECT_FALSE(live->isOnLive());
    QPointer<LuvoLianMaiLiveView> gone(live);
    push(room, {frame(10010258, {{"sortIndex", sortIndex}})});
    EXPECT_EQ(room->lianMai()->coHostLiveView(), nullptr);
    EXPECT_FALSE(room->lianMai()->isLianMaiRequest());
    ASSERT_TRUE(runUntil([&] { return gone.isNull(); }, 2000)); // its handle destroyed with it
    leave(room);
    MEngineSetFactory(previous);
    Clock::useVirtualTime();
}

} // namespace
