// The global entry points: the screens' doors to rooms, group chat, login and recharge, the
// delegate's alert dispatch and the push registration.
#include "Luvo/LuvoAppDelegate.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoCoreDataManager.h"

#include "platform/diagnostics.h"

// Records the visit; the room screens are not part of the application yet.
void LuvoAppDelegate::enterVideoChatRoomWithExtraInfo(int roomId, const QVariantMap& extraInfo)
{
    LuvoCoreDataManager().addViewedRoomLog(roomId);
    LUVO_LOG(QStringLiteral("enter room %1").arg(roomId));
}

int LuvoAppDelegate::getLiveVideoChatRoomId() const
{
    return 0;
}

void LuvoAppDelegate::enterGroupChatView(const std::shared_ptr<LuvoXMPPGroupObject>& group)
{
    if (group)
        LUVO_LOG(QStringLiteral("enter group %1").arg(group->groupID));
}

void LuvoAppDelegate::gotoHome()
{}
ViewController* LuvoAppDelegate::getTabViewControllerByIndex(int index) const
{
    return nullptr;
}
void LuvoAppDelegate::showLoginView()
{}
bool LuvoAppDelegate::isLoginViewShowing() const
{
    return false;
}
void LuvoAppDelegate::showRegisterView()
{}
void LuvoAppDelegate::showRechargeView()
{}
bool LuvoAppDelegate::isHDVideoShowing() const
{
    return false;
}
void LuvoAppDelegate::showApplyView()
{}
void LuvoAppDelegate::onDepositCompleted(const QString& toast)
{}
void LuvoAppDelegate::onIAPDepositCompleted(const QString& toast)
{}
void LuvoAppDelegate::updateUserView()
{}
void LuvoAppDelegate::updateMsgCount()
{}
void LuvoAppDelegate::updateDiscoverCount()
{}

void LuvoAppDelegate::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    const int tag = alertView->tag();
    if (tag == kCriticalUpdateAlertTag || tag == kUpdateAlertTag)
        onUpdateAlertButton(tag, buttonIndex);
}

void LuvoAppDelegate::registerRemoteNotification()
{
    // There is no push service here; the registration is only counted.
    ++remoteNotificationRegistrations_;
}
