#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"

#include "platform/dispatch.h"
#include "platform/xmpp/xmpp_jid.h"

LuvoXMPPCoreDataStorage::LuvoXMPPCoreDataStorage(const QString& databaseFileName) : databaseFileName_(databaseFileName)
{}

void LuvoXMPPCoreDataStorage::handleIncomingMessageUserCompletion(
    const XmlElementPtr& message, int user, std::function<void(const LuvoXMPPMessageObjectPtr&)> completion)
{
    auto stored = std::make_shared<LuvoXMPPMessageObject>();
    const XmppJID sender = XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("from")));
    stored->groupId = sender.user().toInt();
    stored->userId = sender.resource().toInt();
    stored->timestamp = double(message->attributeInt64Value(QStringLiteral("stamp")));
    if (const XmlElementPtr body = message->elementForName(QStringLiteral("body"))) {
        auto text = [&](const char* name) {
            const XmlElementPtr e = body->elementForName(QString::fromLatin1(name));
            return e ? e->stringValue() : QString();
        };
        stored->msgId = text("msgid");
        stored->msgType = text("msgtype").toUInt();
        stored->text = text("txt");
        stored->reason = text("reason");
    }
    if (delegate_)
        stored->notfetchedCount = delegate_->getNotFetchedMessageCount(stored->groupId);
    if (delegate_)
        delegate_->resetNotFetchedMessageCount(stored->groupId);
    messages_.append(stored);
    ownerUser_[stored.get()] = user;
    Dispatch::main(this, [stored, completion = std::move(completion)] {
        if (completion)
            completion(stored);
    });
}

qint64 LuvoXMPPCoreDataStorage::newestMessageTimestamp(int group, int user) const
{
    qint64 newest = 0;
    for (const auto& m : messages(group, user))
        newest = std::max(newest, qint64(m->timestamp));
    return newest;
}

QList<LuvoXMPPMessageObjectPtr> LuvoXMPPCoreDataStorage::messages(int group, int user) const
{
    QList<LuvoXMPPMessageObjectPtr> found;
    for (const auto& m : messages_) {
        if (m->groupId == group && ownerUser_.value(m.get()) == user)
            found.append(m);
    }
    return found;
}

void LuvoXMPPCoreDataStorage::deleteAllMessages(int group)
{
    messages_.removeIf([&](const LuvoXMPPMessageObjectPtr& m) { return m->groupId == group; });
    std::erase_if(unread_, [&](const auto& entry) { return entry.first.second == group; });
}

void LuvoXMPPCoreDataStorage::deleteAllMessagesGroup(int user, int group)
{
    messages_.removeIf(
        [&](const LuvoXMPPMessageObjectPtr& m) { return m->groupId == group && ownerUser_.value(m.get()) == user; });
}

void LuvoXMPPCoreDataStorage::addUnreadMessageCountUserGroup(int count, int user, int group)
{
    unread_[{user, group}] += count;
}

void LuvoXMPPCoreDataStorage::deleteUnreadMessageCountGroup(int user, int group)
{
    unread_.erase({user, group});
}

int LuvoXMPPCoreDataStorage::unreadMessageCount(int user, int group) const
{
    const auto it = unread_.find({user, group});
    return it == unread_.end() ? 0 : it->second;
}

void LuvoXMPPCoreDataStorage::handleApplyMessageCompletion(const LuvoXMPPApplyJoinGroupMsgPtr& apply,
                                                           std::function<void()> completion)
{
    handleOfflineApplyMessage({apply});
    Dispatch::main(this, [completion = std::move(completion)] {
        if (completion)
            completion();
    });
}

void LuvoXMPPCoreDataStorage::handleOfflineApplyMessage(const QList<LuvoXMPPApplyJoinGroupMsgPtr>& applies)
{
    for (const auto& a : applies) {
        auto stored = std::make_shared<LuvoXMPPApplyMessageObject>();
        stored->userId = a->applicationID;
        stored->groupId = a->groupID;
        stored->nickName = a->nickname;
        stored->groupName = a->groupName;
        stored->desc = a->desc;
        stored->date = a->date;
        applications_.removeIf([&](const LuvoXMPPApplyMessageObjectPtr& old) {
            return old->userId == stored->userId && old->groupId == stored->groupId;
        });
        applications_.prepend(stored);
    }
}

void LuvoXMPPCoreDataStorage::updateApplyStateGroupState(int applicationId, int group, int state)
{
    for (const auto& a : applications_) {
        if (a->userId == applicationId && a->groupId == group)
            a->state = state;
    }
}

void LuvoXMPPCoreDataStorage::deleteGroupApplication(int group)
{
    applications_.removeIf([&](const LuvoXMPPApplyMessageObjectPtr& a) { return a->groupId == group; });
}
