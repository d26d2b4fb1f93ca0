// The host's groups in the feature box: the groups the host created, asked of the group chat
// service once it has logged in, as one entry ("TA的群组") that opens the group or the list of them.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomActions/RoomActions.h"

#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/user_defaults.h"

namespace {

const char kMagicPanelGroup[] = "LuvoVideoChatMagicPanelGroup";

} // namespace

// Starts the host's entry afresh: the old button and list are dropped before the request goes out,
// and xmppManagerDidFetchUserGroupList() builds them again from the reply. Until then
// isThisIDCreatedbyHer() answers false.
void RoomActions::queryGroups()
{
    const std::shared_ptr<MeInfo> me = context() ? context()->currentUser() : nullptr;
    const int roomId = context() ? context()->roomId() : 0;
    // The room id doubles as the host's user id, so a host in their own room gets no entry. A user
    // id of 0 means nobody is logged in.
    if ((context() && context()->myUserId() == roomId) || !me || me->userId == 0)
        return;
    if (JyMagicPannel* box = featureBox(); btnGroups_ && box)
        box->removeButton(btnGroups_);
    btnGroups_ = nullptr;
    herGroups_.clear();
    ++groupQueries_;
    LuvoXMPPManager::sharedInstance()->fetchUserGroupList(roomId);
}

void RoomActions::xmppManagerDidLogin(LuvoXMPPManager*)
{
    // The work is queued for the main thread, and the room's actions may be destroyed before it
    // runs; the QPointer then reads null and the query is dropped.
    QPointer<RoomActions> self(this);
    Dispatch::main([self] {
        if (self)
            self->queryGroups();
    });
}

void RoomActions::xmppManagerDidFetchUserGroupList(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPGroupListMsg>& msg)
{
    JyMagicPannel* box = featureBox();
    if (!msg || msg->groupList.isEmpty() || !box)
        return;
    const int roomId = context()->roomId();
    QList<std::shared_ptr<LuvoXMPPGroupObject>> created;
    for (const auto& group : msg->groupList) {
        // Groups with another creator are dropped, as are null entries, so later loops over
        // herGroups_ can use its elements unchecked.
        if (group && group->createuserid == roomId)
            created << group;
    }
    if (created.isEmpty())
        return;
    // A second reply to the same query keeps the button and just replaces the list behind it.
    if (!btnGroups_) {
        // The entry goes in front of the last two buttons: with 6 in the box it is inserted at
        // index 4, with 1 it is appended at index 1.
        const int count = box->getButtonCount();
        QPointer<RoomActions> self(this);
        JyBadgeBtn* button = box->insertButtonWithTitleAndIconAndTargetAndActionAtIndex(
            localizedString(QStringLiteral("TA的群组")), QStringLiteral("group_icon.png"), this,
            [self](Button* sender) {
                if (self)
                    self->visitHerGroups(qobject_cast<JyBadgeBtn*>(sender));
            },
            count >= 2 ? count - 2 : count);
        button->setObjectName(QStringLiteral("herGroupsBtn"));
        // The "new" mark shows until the entry is first opened; visitHerGroups() stores that in
        // the user defaults, so it holds for other rooms too.
        if (!UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kMagicPanelGroup)))
            button->setNewTag(true);
        if (context() && box->getNewTagButtonCount() != 0)
            context()->showFeatureBoxNewTag();
        btnGroups_ = button;
    }
    herGroups_ = created;
}

bool RoomActions::isThisIDCreatedbyHer(int groupId) const
{
    if (!btnGroups_)
        return false;
    for (const auto& group : herGroups_) {
        if (group->groupID == groupId)
            return true;
    }
    return false;
}

void RoomActions::xmppManagerDidReceiveDestroyGroupMsg(LuvoXMPPManager*,
                                                       const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg)
{
    // The message's sender is the destroyed group's id as text. A group of the host's triggers a
    // new query, which also takes the entry away if no group is left.
    if (msg && isThisIDCreatedbyHer(msg->from.toInt()))
        queryGroups();
}

void RoomActions::visitHerGroups(JyBadgeBtn* button)
{
    UserDefaults::standardUserDefaults().setBoolForKey(true, QString::fromLatin1(kMagicPanelGroup));
    if (button)
        button->setNewTag(false);
    if (context() && !herGroups_.isEmpty())
        context()->events().actions.groupsAsked.post(herGroups_);
}
