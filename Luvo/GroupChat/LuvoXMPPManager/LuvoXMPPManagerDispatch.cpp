// What the server sends besides answers and pings: the group service's notices change the group
// list and become events, an enter's answer goes to its request, and group messages go to the store.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

namespace {

const QString kGroupJoinNotice = QStringLiteral("jabber:x:muc#groupjoin");
const QString kMucUser = QStringLiteral("http://jabber.org/protocol/muc#user");

// The group record's attributes an approval notice may set; the rest are the client's own.
const QStringList kApprovalAttributes = {
    QStringLiteral("name"),     QStringLiteral("createuserid"), QStringLiteral("max"),   QStringLiteral("desc"),
    QStringLiteral("portrait"), QStringLiteral("date"),         QStringLiteral("count"), QStringLiteral("pushType")};

} // namespace

void LuvoXMPPManager::connectionDidReceivePresence(const XmlElementPtr& presence)
{
    if (XmppJID::jidWithString(presence->attributeStringValue(QStringLiteral("to"))) != myJID())
        return;
    const XmlElementPtr x = presence->elementForName(QStringLiteral("x"));
    const int functag = x ? x->attributeIntValue(QStringLiteral("functag")) : 0;
    const XmppJID sender = XmppJID::jidWithString(presence->attributeStringValue(QStringLiteral("from")));
    // Group notices count only when the group service sends them.
    const bool notice = functag >= 1005 && functag <= 1009;
    if (notice && !fromGroupService(sender))
        return;
    switch (functag) {
    case 1005: information_.handleReceiveChangeGroupNickname(presence); break;
    case 1006: handleDestroyGroupPresence(presence); break;
    case 1007: {
        auto msg = makeXMPPMsg<LuvoXMPPKickGroupMsg>(presence);
        msg->groupID = sender.user().toInt();
        events_.didReceiveKickGroupMsg.post(msg);
        break;
    }
    case 1008: handleKickedMemberFromGroupPresence(presence); break;
    case 1009: {
        auto msg = makeXMPPMsg<LuvoXMPPQuitGroupMsg>(presence);
        msg->groupID = sender.user().toInt();
        events_.didReceiveQuitGroupMsg.post(msg);
        break;
    }
    default: connection_.deliverReply(presence);
    }
}

void LuvoXMPPManager::connectionDidReceiveMessage(const XmlElementPtr& message)
{
    if (XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("to"))).user() != myJID().user())
        return;
    const XmppJID sender = XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("from")));
    const XmlElementPtr x = message->elementForName(QStringLiteral("x"));
    const QString type = message->attributeStringValue(QStringLiteral("type"));
    // A notice about a group must come from that group's own address.
    const bool fromAGroup = fromGroupService(sender) && sender.user().toInt() > 0;
    if (x && x->xmlns() == kGroupJoinNotice) {
        if (!fromAGroup)
            return;
        const QString result = x->attributeStringValue(QStringLiteral("result"));
        if (result == u"ok") {
            handleApproveNotice(message);
        } else if (result == u"deny") {
            auto msg = makeXMPPMsg<LuvoXMPPDenyJoinGroupMsg>();
            msg->groupID = sender.user().toInt();
            events_.didReceiveDenyJoinGroupMsg.post(msg);
        } else {
            handleApplyNotice(message, x);
        }
        return;
    }
    if (x && x->xmlns() == kMucUser) {
        if (fromAGroup)
            handleConfigureNotice(message, x);
        return;
    }
    const XmlElementPtr body = message->elementForName(QStringLiteral("body"));
    if (type == u"groupchat" && body && !body->stringValue().isEmpty()) {
        if (fromAGroup)
            messages_.handleGroupChatMessage(message);
        return;
    }
    if (type == u"error") {
        const XmlElementPtr error = message->elementForName(QStringLiteral("error"));
        const QString msgId = message->attributeStringValue(QStringLiteral("id"));
        const int code = error ? error->attributeIntValue(QStringLiteral("code")) : 0;
        events_.didReceiveErrorMsgCode.post(msgId, code);
    }
}

void LuvoXMPPManager::handleApplyNotice(const XmlElementPtr& message, const XmlElementPtr& x)
{
    auto apply = makeXMPPMsg<LuvoXMPPApplyJoinGroupMsg>(message);
    apply->groupID = XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("from"))).user().toInt();
    for (const auto& group : groupList_) {
        if (group->groupID == apply->groupID)
            apply->groupName = group->name;
    }
    apply->applicationID =
        XmppJID::jidWithString(x->attributeStringValue(QStringLiteral("application"))).user().toInt();
    apply->nickname = x->attributeStringValue(QStringLiteral("nick"));
    apply->desc = x->attributeStringValue(QStringLiteral("desc"));
    apply->date = x->attributeDoubleValue(QStringLiteral("date"));
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.handleApplyMessageCompletion(apply, [guard, apply] {
        if (guard)
            guard->events_.didReceiveApplyJoinGroupMsg.post(apply);
    });
}

void LuvoXMPPManager::handleApproveNotice(const XmlElementPtr& message)
{
    const int groupId = XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("from"))).user().toInt();
    const LuvoXMPPGroupObjectPtr group = getGroup(groupId);
    if (const XmlElementPtr item = message->elementForName(QStringLiteral("item"))) {
        QVariantMap listed;
        const QVariantMap all = item->attributesAsDictionary();
        for (const QString& key : kApprovalAttributes) {
            if (all.contains(key))
                listed.insert(key, all.value(key));
        }
        setJSONObjectValue(listed, *group);
    }
    group->groupID = groupId;
    group->isOwner = group->createuserid == userId();
    group->status = 0;
    addToGroupList(group, false);
    membership_.addGroupRecord(group);
    auto msg = makeXMPPMsg<LuvoXMPPApproveJoinGroupMsg>(nullptr, 3);
    msg->group = group;
    msg->groupID = groupId;
    events_.didReceiveApproveJoinGroupMsg.post(msg);
    enterGroupWithMsgType(groupId, 3);
}

void LuvoXMPPManager::handleConfigureNotice(const XmlElementPtr& message, const XmlElementPtr& x)
{
    auto msg = makeXMPPMsg<LuvoXMPPConfigureGroupMsg>(message, 21);
    const XmlElementPtr status = x->elementForName(QStringLiteral("status"));
    msg->code = status ? status->attributeIntValue(QStringLiteral("code")) : 0;
    msg->groupID = msg->from.toInt();
    membership_.addGroupRecord(getGroup(msg->from.toInt()));
    events_.didReceiveConfigureGroupMsg.post(msg);
}

void LuvoXMPPManager::handleDestroyGroupPresence(const XmlElementPtr& presence)
{
    const int groupId = XmppJID::jidWithString(presence->attributeStringValue(QStringLiteral("from"))).user().toInt();
    if (getGroup(groupId)->createuserid == userId())
        return; // the owner's own destroy is handled by its reply
    membership_.changeGroupRecordAndStatus(groupId, 1);
    dropFromGroupList(groupId, false);
    auto msg = makeXMPPMsg<LuvoXMPPDestroyGroupMsg>(presence, 17);
    msg->groupID = groupId;
    events_.didReceiveDestroyGroupMsg.post(msg);
}

void LuvoXMPPManager::handleKickedMemberFromGroupPresence(const XmlElementPtr& presence)
{
    const int groupId = XmppJID::jidWithString(presence->attributeStringValue(QStringLiteral("from"))).user().toInt();
    dropFromGroupList(groupId, false);
    membership_.changeGroupRecordAndStatus(groupId, 2);
    auto msg = makeXMPPMsg<LuvoXMPPBeKickedGroupMsg>(presence);
    msg->groupID = groupId;
    events_.didReceiveKickedGroupMsg.post(msg);
}

void LuvoXMPPManager::connectionDidFailToSendMessage(const XmlElementPtr& message)
{
    const QString msgId = message->attributeStringValue(QStringLiteral("id"));
    events_.didNotSendMessage.post(msgId);
}
