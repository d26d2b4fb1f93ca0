// The host's groups in the feature box: the groups the host created, asked of the group chat
// service once it has logged in, as one entry ("TA的群组") that opens the group or the list of them.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoGroupSelectViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"

namespace {

const char kMagicPanelGroup[] = "LuvoVideoChatMagicPanelGroup";

} // namespace

void VideoChatViewController::queryGroups()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
    if (myUserId() == roomID() || !me || me->userId == 0)
        return;
    if (btnGroups_ && magicPannel_)
        magicPannel_->removeButton(btnGroups_);
    btnGroups_ = nullptr;
    herGroups_.clear();
    ++groupQueries_;
    LuvoXMPPManager::sharedInstance()->fetchUserGroupList(roomID());
}

void VideoChatViewController::xmppManagerDidLogin(LuvoXMPPManager*)
{
    QPointer<VideoChatViewController> self(this);
    Dispatch::main([self] {
        if (self)
            self->queryGroups();
    });
}

void VideoChatViewController::xmppManagerDidFetchUserGroupList(LuvoXMPPManager*,
                                                               const std::shared_ptr<LuvoXMPPGroupListMsg>& msg)
{
    if (!msg || msg->groupList.isEmpty() || !magicPannel_)
        return;
    QList<std::shared_ptr<LuvoXMPPGroupObject>> created;
    for (const auto& group : msg->groupList) {
        if (group && group->createuserid == roomID())
            created << group;
    }
    if (created.isEmpty())
        return;
    if (!btnGroups_) {
        const int count = magicPannel_->getButtonCount();
        QPointer<VideoChatViewController> self(this);
        JyBadgeBtn* button = magicPannel_->insertButtonWithTitleAndIconAndTargetAndActionAtIndex(
            localizedString(QStringLiteral("TA的群组")), QStringLiteral("group_icon.png"), this,
            [self](Button* sender) {
                if (self)
                    self->visitHerGroups(qobject_cast<JyBadgeBtn*>(sender));
            },
            count >= 2 ? count - 2 : count);
        button->setObjectName(QStringLiteral("herGroupsBtn"));
        if (!UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kMagicPanelGroup)))
            button->setNewTag(true);
        if (imgNewTag_ && magicPannel_->getNewTagButtonCount() != 0)
            setViewHidden(imgNewTag_, false);
        btnGroups_ = button;
    }
    herGroups_ = created;
}

bool VideoChatViewController::isThisIDCreatedbyHer(int groupId) const
{
    if (!btnGroups_)
        return false;
    for (const auto& group : herGroups_) {
        if (group->groupID == groupId)
            return true;
    }
    return false;
}

void VideoChatViewController::xmppManagerDidReceiveDestroyGroupMsg(LuvoXMPPManager*,
                                                                   const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg)
{
    if (msg && isThisIDCreatedbyHer(msg->from.toInt()))
        queryGroups();
}

void VideoChatViewController::visitHerGroups(JyBadgeBtn* button)
{
    UserDefaults::standardUserDefaults().setBoolForKey(true, QString::fromLatin1(kMagicPanelGroup));
    if (button)
        button->setNewTag(false);
    LuvoEntryPoints* app = appDelegate();
    NavigationController* nav = app ? app->navController() : nullptr;
    if (!nav || herGroups_.isEmpty())
        return;
    if (herGroups_.size() == 1)
        nav->pushViewController(new LuvoGroupDetailViewController(herGroups_.first()->groupID), true);
    else
        nav->pushViewController(new LuvoGroupSelectViewController(herGroups_), true);
}
