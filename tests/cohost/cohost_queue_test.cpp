// The room's co-host queue in the whole room: the mode frames with the room's button and badge, the
// refusals and their notices, the camera and microphone check, the frames that name this user's
// own entry without a request, and a whole turn against the devserver's queue. What each queue
// frame does and the connect wait run on the feature alone (cohost_feature_test.cpp).
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "platform/media/capture_authorization.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/user_defaults.h"
#include "tests/cohost/cohost_fixture.h"

namespace {

using QueueTest = CohostTest;

TEST_F(QueueTest, ModeFrames)
{
    // The own room keeps the mode only; a viewer gets the button; the badge waits for "maiXu".
    signIn(kRoom);
    VideoChatViewController* own = enterCohostRoom(3);
    EXPECT_EQ(own->lianMai()->lianMaiMode(), 2);
    EXPECT_EQ(own->lianMai()->lianMaiConnectBtn(), nullptr);
    EXPECT_FALSE(own->lianMai()->hasLianMaiArray());
    leave(own);

    signIn(kViewer);
    UserDefaults::standardUserDefaults().setIntegerForKey(0, "maiXu");
    VideoChatViewController* room = enterCohostRoom(3);
    ASSERT_NE(room->lianMai()->lianMaiConnectBtn(), nullptr);
    // At the stage's lower left; while the seats strip stands there with the bar, just above the
    // strip, clear of its follow button.
    for (bool bar : {false, true}) {
        SCOPED_TRACE(bar);
        room->header()->setShowing(bar);
        settle();
        const QRectF button = viewFrame(room->lianMai()->lianMaiConnectBtn());
        if (!bar) {
            EXPECT_EQ(button, QRectF(8, viewFrame(room->stageView()).height() - 47, 39, 39));
            continue;
        }
        auto* follow = window->findChild<QWidget*>(QStringLiteral("followBtn"));
        ASSERT_NE(follow, nullptr);
        ASSERT_TRUE(follow->isVisibleTo(room->view()));
        EXPECT_FALSE(QRectF(follow->mapTo(room->view(), QPoint(0, 0)), follow->size()).intersects(button));
        EXPECT_EQ(button.x(), 8);
        screenshot("cohost", "connect_button_over_the_strip");
    }
    EXPECT_EQ(room->maiXuBtn()->badge(), 0);
    push(room, {entry(900, "a", 0, 1)});
    EXPECT_EQ(room->maiXuBtn()->badge(), 0); // never counted before the first tap
    room->lianMai()->onMaiXuBtnClicked();
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("maiXu"), 1);
    EXPECT_FALSE(room->maiXuBtn()->newTag());
    push(room, {entry(901, "b", 0, 2)});
    EXPECT_EQ(room->maiXuBtn()->badge(), 2);

    // Room mode: the list goes, the button hides, nothing is sent; the mic-order tap only toasts.
    push(room, {frame(10010251, {{"modeNumber", 1}})});
    EXPECT_EQ(room->lianMai()->lianMaiMode(), 1);
    EXPECT_EQ(room->lianMai()->lianMaiListView(), nullptr);
    EXPECT_TRUE(isViewHidden(room->lianMai()->lianMaiConnectBtn()));
    EXPECT_EQ(room->maiXuBtn()->badge(), 0);
    room->lianMai()->onMaiXuBtnClicked();
    EXPECT_EQ(room->lianMai()->lianMaiListView(), nullptr);
    EXPECT_TRUE(toasts().contains(localizedString("Is room mode,unable to the MaiXu")));
    leave(room);
}

TEST_F(QueueTest, RefusalsShowTheirNoticesAndEndTheWait)
{
    installCohost();
    struct Row {
        int tag;
        const char* content;
        const char* cancel; // nullptr: none
        const char* confirm;
        int mode;
    };
    const Row rows[] = {
        {13, "Not vip,become VIP", "I Got It", "Become VIP", 12},
        {16, "Is room mode,unable to the MaiXu", nullptr, "I Got It", 11},
        {18, "Existing，unable to the MaiXu", nullptr, "I Got It", 11},
        {19, "LianMai has reached the upper limit", nullptr, "I Got It", 11},
        {20, "You have been lianMai in the other room", nullptr, "I Got It", 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        cohost.refuseNext(kRoom, row.tag);
        VideoChatViewController* room = enterCohostRoom();
        tapConnect(room);
        EXPECT_NE(room->loadingView(), nullptr);
        waitFor([&] { return room->noticeView() != nullptr; });
        EXPECT_EQ(room->loadingView(), nullptr);
        EXPECT_FALSE(room->lianMai()->isLianMaiConnectPending());
        EXPECT_EQ(noticeText(room), localizedString(row.content));
        EXPECT_EQ(room->noticeView()->noticeMode(), row.mode);
        EXPECT_EQ(room->noticeView()->confirmButton()->titleForState(), localizedString(row.confirm));
        const bool hasCancel = room->noticeView()->cancelButton() && !isViewHidden(room->noticeView()->cancelButton());
        EXPECT_EQ(hasCancel, row.cancel != nullptr);
        EXPECT_FALSE(room->lianMai()->isLianMaiRequest());
        EXPECT_TRUE(room->lianMai()->lianMaiArray().isEmpty());
        leave(room);
    }
    // A removal this user has no right to.
    VideoChatViewController* room = enterCohostRoom();
    push(room, {entry(900, "a", 0, 1), frame(17)});
    EXPECT_EQ(noticeText(room), localizedString("No power to remove in the table users"));
    EXPECT_EQ(room->noticeView()->noticeMode(), 16);
    EXPECT_EQ(room->lianMai()->lianMaiArray().size(), 1);
    leave(room);
}

TEST_F(QueueTest, PermissionsAndLoginGateTheConnect)
{
    using S = CaptureAuthorizationStatus;
    struct Row {
        const char* name;
        S video;
        S audio;
        bool front;
        bool back;
        const char* alert; // nullptr: the request goes out
    };
    const Row rows[] = {
        {"all allowed", S::Authorized, S::Authorized, true, true, nullptr},
        {"back camera only", S::NotDetermined, S::Authorized, false, true, nullptr},
        {"camera denied", S::Denied, S::Authorized, true, true, "请求摄像机权限"},
        {"no camera", S::Authorized, S::Authorized, false, false, "请求摄像机权限"},
        {"microphone denied", S::Authorized, S::Denied, true, true, "请求麦克风权限"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, row.video);
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, row.audio);
        CameraDevice::setAvailableCameras(row.front, row.back);
        VideoChatViewController* room = enterCohostRoom();
        tapConnect(room);
        if (row.alert) {
            ASSERT_NE(topAlert(), nullptr);
            EXPECT_EQ(topAlert()->message(), localizedString(row.alert));
            EXPECT_EQ(room->loadingView(), nullptr);
            tapAlertButton(0);
        }
        // The list's connect button asks the same way.
        room->lianMai()->onMaiXuBtnClicked();
        ASSERT_NE(room->lianMai()->lianMaiListView(), nullptr);
        room->lianMai()->lianMaiListView()->onMyLianMaiBtnClicked();
        if (row.alert)
            tapAlertButton(0);
        waitFor([&] { return row.alert || sentFrames(10010252).size() == 2; });
        EXPECT_EQ(sentFrames(10010252).size(), row.alert ? 0 : 2);
        room->hideLoadingView();
        leave(room);
    }
    // A guest is asked to log in by the floating button, and nothing goes out.
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, S::Authorized);
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, S::Authorized);
    CameraDevice::setAvailableCameras(true, true);
    signIn(0);
    VideoChatViewController* room = enterCohostRoom();
    tapConnect(room);
    EXPECT_NE(room->loginPrompt()->panel(), nullptr);
    EXPECT_EQ(room->loadingView(), nullptr);
    EXPECT_TRUE(sentFrames(10010252).isEmpty());
    leave(room);
}

TEST_F(QueueTest, OwnEntryFramesActOnlyWhileThisUserAsks)
{
    const QString push1 = QString::fromStdString(rtmp->url("live", "unasked"));
    VideoChatViewController* room = enterCohostRoom();
    // Nobody asked: an acceptance naming this user is not taken, and a ready frame for this
    // user's entry (as a queue frame listed it) publishes nothing.
    push(room, {entry(kViewer, "me", 0, 1)});
    EXPECT_FALSE(room->lianMai()->isLianMaiRequest());
    EXPECT_TRUE(room->lianMai()->lianMaiArray().isEmpty());
    EXPECT_EQ(room->lianMai()->lianMaiListView(), nullptr);
    push(room, {frame(10010253, {{"list", QVariantList{entry(kViewer, "me", 0, 1)}}}),
                frame(10010259, {{"sortIndex", 1}, {"mediaAddress", push1}})});
    EXPECT_EQ(room->lianMai()->coHostLiveView(), nullptr);
    EXPECT_FALSE(room->lianMai()->isLianMaiRequest());
    EXPECT_EQ(queueNames(room), QStringList({"me:1"}));

    // Asked and accepted: push addresses that are not rtmp:// or too long start nothing.
    tapConnect(room);
    push(room, {entry(kViewer, "me", 0, 1)});
    ASSERT_TRUE(room->lianMai()->isLianMaiRequest());
    const QString base = QString::fromStdString(rtmp->url("live", "long")) + "?k=";
    const QString rows[] = {"http://127.0.0.1/live/x", "file:///etc/passwd", "rtmp://",
                            base + QString(256 - base.size(), QLatin1Char('x')), QString()};
    for (const QString& address : rows) {
        SCOPED_TRACE(address.left(40).toStdString());
        push(room, {frame(10010259, {{"sortIndex", 1}, {"mediaAddress", address}})});
        EXPECT_EQ(room->lianMai()->coHostLiveView(), nullptr);
    }
    // The longest address the engine holds is taken.
    push(room, {frame(10010259, {{"sortIndex", 1}, {"mediaAddress", base + QString(255 - base.size(), 'x')}})});
    ASSERT_NE(room->lianMai()->coHostLiveView(), nullptr);
    EXPECT_NE(room->lianMai()->coHostLiveView()->publisherHandle(), nullptr);
    // A second ready frame makes no second view or publisher.
    LuvoLianMaiLiveView* live = room->lianMai()->coHostLiveView();
    MEngineHandle* handle = live->publisherHandle();
    push(room, {frame(10010259, {{"sortIndex", 1}, {"mediaAddress", push1}})});
    EXPECT_EQ(room->lianMai()->coHostLiveView(), live);
    EXPECT_EQ(live->publisherHandle(), handle);
    leave(room);
}

TEST_F(QueueTest, JoinAndEndAgainstTheServersQueue)
{
    installCohost();
    VideoChatViewController* room = enterRoom(); // the login is answered with the mode frame
    waitFor([&] { return room->lianMai()->lianMaiMode() == 2; });
    tapConnect(room);
    waitFor([&] { return room->lianMai()->isLianMaiRequest(); });
    EXPECT_EQ(room->loadingView(), nullptr);
    ASSERT_NE(room->lianMai()->lianMaiListView(), nullptr);
    EXPECT_TRUE(room->tabs()->magicBoxButton()->isSelected());
    EXPECT_TRUE(isViewHidden(room->lianMai()->lianMaiConnectBtn()));
    EXPECT_TRUE(room->lianMai()->lianMaiListView()->isLianMai());
    EXPECT_EQ(room->lianMai()->lianMaiListView()->lianMaiBtn()->titleForState(), localizedString("End lianMai"));
    waitFor([&] { return room->lianMai()->lianMaiArray().size() == 1; });
    EXPECT_EQ(cohost.queue(kRoom).size(), 1);

    // "End lianMai" asks, the confirm sends the end, the server's end frame resets this user.
    tap("lianMaiBtn");
    ASSERT_NE(room->noticeView(), nullptr);
    EXPECT_EQ(room->noticeView()->noticeMode(), 13);
    EXPECT_EQ(noticeText(room), localizedString("Are you sure you want to end LianMai"));
    room->clickedConfirmButton();
    waitFor([&] { return !room->lianMai()->isLianMaiRequest() && room->lianMai()->lianMaiArray().isEmpty(); });
    EXPECT_EQ(sentFrames(10010258).size(), 1);
    EXPECT_TRUE(cohost.queue(kRoom).isEmpty());
    EXPECT_FALSE(isViewHidden(room->lianMai()->lianMaiConnectBtn()));
    // closeLianMai out of the queue sends nothing more.
    room->lianMai()->closeLianMai();
    settle(0);
    EXPECT_EQ(sentFrames(10010258).size(), 1);
    leave(room);
}

} // namespace
