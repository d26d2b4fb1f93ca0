/*
 * Prepares each co-host test's shared state, drives the room by pushing server frames into it, and
 * reads back what its views show. A test that wants the devserver's queue to answer calls
 * installCohost before it enters the room, since the login is then answered with the mode frame;
 * other tests push each frame by hand. The readers search the live widget tree, so they report the
 * moment of the call.
 */
#include "tests/cohost/cohost_fixture.h"

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "platform/media/audio_session.h"
#include "platform/media/capture_authorization.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "platform/user_defaults.h"

void CohostTest::SetUp()
{
    RoomRtmpFixture::SetUp();
    // With 1 the badge counts queue entries from the start; a test of the state before the first
    // tap sets 0 after this.
    UserDefaults::standardUserDefaults().setIntegerForKey(1, "maiXu");
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Authorized);
    AudioSession::reset();
}

void CohostTest::TearDown()
{
    // These settings are static and outlive the test, so a denied permission or missing camera
    // would leak into the next one. SetUp does not restore the cameras.
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Authorized);
    CameraDevice::setAvailableCameras(true, true);
    RoomRtmpFixture::TearDown();
}

void CohostTest::installCohost()
{
    cohost.setCohostRoom(kRoom, true);
    cohost.install(dev());
}

VideoChatViewController* CohostTest::enterCohostRoom(int count)
{
    VideoChatViewController* room = enterRoom();
    push(room, {frame(10010251, {{"modeNumber", 2}, {"count", count}})});
    return room;
}

void CohostTest::tapConnect(VideoChatViewController* room)
{
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_NE(room->lianMai()->lianMaiConnectBtn(), nullptr);
    ASSERT_FALSE(isViewHidden(room->lianMai()->lianMaiConnectBtn()));
    tap("lianMaiConnectBtn");
}

void CohostTest::leave(VideoChatViewController* room)
{
    room->onBackButtonTaped(nullptr);
    settle();
}

QVariantMap CohostTest::entry(int userId, const QString& nickname, int state, int sortIndex, int msgTag)
{
    return {{"MsgTag", msgTag}, {"userId", userId}, {"nickname", nickname}, {"state", state}, {"sortIndex", sortIndex}};
}

QVariantMap CohostTest::frame(int msgTag, const QVariantMap& fields)
{
    QVariantMap map = fields;
    // Inserted last, so msgTag replaces a "MsgTag" already in fields.
    map.insert("MsgTag", msgTag);
    return map;
}

QStringList CohostTest::queueNames(VideoChatViewController* room)
{
    QStringList names;
    for (const auto& entry : room->lianMai()->lianMaiArray())
        names << QStringLiteral("%1:%2").arg(entry->nickname).arg(entry->state);
    return names;
}

QString CohostTest::noticeText(VideoChatViewController* room)
{
    LuvoNoticeView* notice = room->noticeView();
    if (!notice)
        return {};
    for (Label* label : notice->findChildren<Label*>()) {
        if (viewTag(label) == LuvoNoticeView::kPlainTextTag)
            return label->text();
    }
    return {};
}

int CohostTest::alertsWithTag(int tag) const
{
    int count = 0;
    // Each match adds 1; hidden alerts still in the tree add 0.
    for (AlertView* alert : window->findChildren<AlertView*>())
        count += alert->isVisible() && alert->tag() == tag;
    return count;
}

QStringList CohostTest::toasts() const
{
    QStringList texts;
    for (ProgressHUD* hud : window->findChildren<ProgressHUD*>()) {
        if (hud->tag() == ToastView::kTag)
            texts << hud->detailsLabelText();
    }
    return texts;
}
