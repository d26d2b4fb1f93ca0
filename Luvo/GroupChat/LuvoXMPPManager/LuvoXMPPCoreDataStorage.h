// The group chat store, kept in memory for now: stored messages, unread counts and join
// applications, with completions on the main queue. It asks its delegate (the manager) for the
// unread counts the server reported when a group was entered.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class LuvoXMPPCoreDataStorageDelegate {
public:
    virtual ~LuvoXMPPCoreDataStorageDelegate() = default;
    virtual int getNotFetchedMessageCount(int groupId) = 0;
    virtual void resetNotFetchedMessageCount(int groupId) = 0;
};

// A stored group message.
class LuvoXMPPMessageObject : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupId)
    LUVO_FIELD(int, userId)       // the sender
    LUVO_FIELD(double, timestamp) // ms since 1970
    LUVO_FIELD(uint, msgType)
    LUVO_FIELD(QString, msgId)
    LUVO_FIELD(QString, text)
    LUVO_FIELD(QString, reason)
    LUVO_FIELD(int, notfetchedCount)
};
using LuvoXMPPMessageObjectPtr = std::shared_ptr<LuvoXMPPMessageObject>;

// A stored join application to one of the user's groups.
class LuvoXMPPApplyMessageObject : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(int, groupId)
    LUVO_FIELD(QString, nickName)
    LUVO_FIELD(QString, groupName)
    LUVO_FIELD(QString, desc)
    LUVO_FIELD(int, state) // 0 open, 1 approved, 2 denied
    LUVO_FIELD(double, date)
};
using LuvoXMPPApplyMessageObjectPtr = std::shared_ptr<LuvoXMPPApplyMessageObject>;

class LuvoXMPPCoreDataStorage : public QObject {
    Q_OBJECT
public:
    explicit LuvoXMPPCoreDataStorage(const QString& databaseFileName);

    void setDelegate(LuvoXMPPCoreDataStorageDelegate* delegate) { delegate_ = delegate; }
    const QString& databaseFileName() const { return databaseFileName_; }

    // Messages. `message` is a groupchat stanza whose body is already parsed; `user` the own id.
    void handleIncomingMessageUserCompletion(const XmlElementPtr& message, int user,
                                             std::function<void(const LuvoXMPPMessageObjectPtr&)> completion);
    // The time of the newest stored message of the group for the user, ms since 1970; 0 when none.
    qint64 newestMessageTimestamp(int group, int user) const;
    QList<LuvoXMPPMessageObjectPtr> messages(int group, int user) const;
    void deleteAllMessages(int group);
    void deleteAllMessagesGroup(int user, int group);

    // Unread counts.
    void addUnreadMessageCountUserGroup(int count, int user, int group);
    void deleteUnreadMessageCountGroup(int user, int group);
    int unreadMessageCount(int user, int group) const;

    // Join applications.
    void handleApplyMessageCompletion(const LuvoXMPPApplyJoinGroupMsgPtr& apply, std::function<void()> completion);
    void handleOfflineApplyMessage(const QList<LuvoXMPPApplyJoinGroupMsgPtr>& applies);
    void updateApplyStateGroupState(int applicationId, int group, int state);
    void deleteGroupApplication(int group);
    QList<LuvoXMPPApplyMessageObjectPtr> applications() const { return applications_; }

private:
    QString databaseFileName_;
    LuvoXMPPCoreDataStorageDelegate* delegate_ = nullptr;
    QList<LuvoXMPPMessageObjectPtr> messages_;
    std::map<std::pair<int, int>, int> unread_;          // (user, group) -> count
    QHash<const LuvoXMPPMessageObject*, int> ownerUser_; // whose store each message belongs to
    QList<LuvoXMPPApplyMessageObjectPtr> applications_;
};
