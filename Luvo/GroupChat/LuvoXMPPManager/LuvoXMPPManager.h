// The group chat client over the stream it is handed (LuvoXMPPConnection: the login, the
// connection, the one request call): after each login it learns the user's groups and enters each,
// turns the server's answers and notices into its events (events()); its services (information,
// messages, membership with the groups the user has belonged to) answer the rest, each with its
// own events. Every event reaches its subscribers on the main queue, on a later turn than its cause
// (LuvoXMPPEvents). Main thread only, except the count map, which the store also reads from its own
// queue.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPConnection.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPEvents.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupInformation.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupMembership.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupMessages.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPRequest.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/dispatch.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <mutex>
#include <optional>

// The user's group quotas and the host's text limits: from the group list and the host's
// configuration after each login, kept in the user defaults for the next start.
struct LuvoXMPPGroupLimits {
    int canJoinCount = 0;
    int joinedCount = 0;
    int canCreateCount = 0;
    int createdCount = 0;
    int lengthOfGroupNickMin = 0;
    int lengthOfGroupNickMax = 0;
    int lengthOfGroupNameMin = 0;
    int lengthOfGroupNameMax = 0;
    int lengthOfGroupDescMin = 0;
    int lengthOfGroupDescMax = 0;
    float intervalVCardUpdate = 0; // s, how long a member profile stays fresh
};

// What the manager tells of the stream and of the group service's notices.
struct LuvoXMPPManagerEvents {
    explicit LuvoXMPPManagerEvents(LuvoXMPPEvents& list)
        : didLogin(list),
          didEnterGroup(list),
          networkDisconnected(list),
          didReceiveApplyJoinGroupMsg(list),
          didReceiveApproveJoinGroupMsg(list),
          didReceiveDenyJoinGroupMsg(list),
          didReceiveConfigureGroupMsg(list),
          didReceiveDestroyGroupMsg(list),
          didReceiveKickGroupMsg(list),
          didReceiveQuitGroupMsg(list),
          didReceiveKickedGroupMsg(list),
          didReceiveErrorMsgCode(list),
          didNotSendMessage(list)
    {}

    // Logged in and the groups entered (or none to enter).
    LuvoXMPPEvent<> didLogin;
    LuvoXMPPMsgEvent<LuvoXMPPEnteredGroupMsg> didEnterGroup;
    // The host stays unreachable.
    LuvoXMPPFailureEvent networkDisconnected;
    // An application to an owned group, stored.
    LuvoXMPPEvent<const LuvoXMPPApplyJoinGroupMsgPtr&> didReceiveApplyJoinGroupMsg;
    // The user's application was approved, or denied.
    LuvoXMPPMsgEvent<LuvoXMPPApproveJoinGroupMsg> didReceiveApproveJoinGroupMsg;
    LuvoXMPPMsgEvent<LuvoXMPPDenyJoinGroupMsg> didReceiveDenyJoinGroupMsg;
    // A group's settings changed.
    LuvoXMPPMsgEvent<LuvoXMPPConfigureGroupMsg> didReceiveConfigureGroupMsg;
    // A group the user is in was dissolved.
    LuvoXMPPMsgEvent<LuvoXMPPDestroyGroupMsg> didReceiveDestroyGroupMsg;
    // Another member was removed from a group, or left it.
    LuvoXMPPMsgEvent<LuvoXMPPKickGroupMsg> didReceiveKickGroupMsg;
    LuvoXMPPMsgEvent<LuvoXMPPQuitGroupMsg> didReceiveQuitGroupMsg;
    // The user was removed from a group.
    LuvoXMPPMsgEvent<LuvoXMPPBeKickedGroupMsg> didReceiveKickedGroupMsg;
    // The host refused a message (its id, the error code).
    LuvoXMPPEvent<const QString&, int> didReceiveErrorMsgCode;
    // A message could not go out (its id).
    LuvoXMPPEvent<const QString&> didNotSendMessage;
};

class LuvoXMPPManager : public QObject, private LuvoXMPPConnectionListener, public LuvoXMPPCoreDataStorageDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kRequestTimeoutMs = LuvoXMPPConnection::kRequestTimeoutMs;
    // A refused login-time enter is sent again at most this many times per group and login,
    // after a delay that doubles from kEnterRetryDelayMs.
    static constexpr int kMaxEnterRetries = 3;
    static constexpr qint64 kEnterRetryDelayMs = 2'000;
    static constexpr int kFaultsBeforeReport = LuvoXMPPConnection::kFaultsBeforeReport;

    // `connection` is not owned and outlives the manager.
    explicit LuvoXMPPManager(LuvoXMPPConnection& connection);
    ~LuvoXMPPManager() override;
    // The door for the screens and services that do not yet get the manager handed to them: the
    // application's manager (install), or else one of its own with its own stream.
    static LuvoXMPPManager* sharedInstance();
    // Makes `manager` (not owned; null: none) what sharedInstance() returns.
    static void install(LuvoXMPPManager* manager);
    static void releaseInstance() {}
    LuvoXMPPConnection& connection() { return connection_; }

    // --- Connection, login, sign-out -------------------------------------------------------------
    void loginWithUserIDAndToken(int userId, const QString& token);
    void reconnect();
    void signOut();
    void disconnect() { signOut(); }
    // The stream's and the notices' events; each service has its own (messages().events(), ...).
    LuvoXMPPManagerEvents& events() { return events_; }
    // Ends every subscription of `owner` to the events of the manager and its services.
    void unsubscribe(const QObject* owner) { list_.unsubscribe(owner); }
    bool isLogin() const { return isLogin_; }
    const QList<LuvoXMPPGroupObjectPtr>& groupList() const { return groupList_; }
    bool isMemberOfGroup(int groupId) const;
    // The stream's state (LuvoXMPPConnection).
    bool isConnected() const { return connection_.isConnected(); }
    bool isDisconnected() const { return connection_.isDisconnected(); }
    int connectCount() const { return connection_.connectCount(); }
    int userId() const { return connection_.userId(); }
    XmppStream* xmppStream() { return connection_.xmppStream(); }

    bool sendElement(const XmlElementPtr& element) { return connection_.sendElement(element); }
    bool sendElement(const QString& rawXml) { return connection_.sendElement(rawXml); }
    void enterGroupWithMsgType(int groupId, uint purpose);
    LuvoXMPPGroupObjectPtr getGroup(int groupId) const;
    bool isAllGroupEntered() const;
    int getNotFetchedMessageCount(int groupId) override;
    void resetNotFetchedMessageCount(int groupId) override;
    void setNotFetchedMessageCountForGroup(int count, int groupId);
    LuvoXMPPCoreDataStorage* xmppStorage() { return &xmppStorage_; }

    // --- Messages and history (LuvoXMPPGroupMessages) ------------------------------------------------
    LuvoXMPPGroupMessages& messages() { return messages_; }
    // Doors for the callers outside the group chat folder.
    void setViewingGroup(int groupId) { messages_.setViewingGroup(groupId); }
    void fetchMostRecentMessages() { messages_.fetchMostRecentMessages(); }
    void resetUnreadMessageCount(int groupId) { messages_.resetUnreadMessageCount(groupId); }
    void deleteAllMessages(int groupId) { messages_.deleteAllMessages(groupId); }
    void fetchJoinGroupApplications(int page) { messages_.fetchJoinGroupApplications(page); }
    void resetUnreadApplictionCount() { messages_.resetUnreadApplictionCount(); }
    void deleteAllApplications() { messages_.deleteAllApplications(); }
    void deleteApplication(const LuvoXMPPApplyMessageObjectPtr& application)
    {
        messages_.deleteApplication(application);
    }

    // --- Membership and the remembered groups (LuvoXMPPGroupMembership) -------------------------------
    LuvoXMPPGroupMembership& membership() { return membership_; }

    // --- Information requests and member profiles (LuvoXMPPGroupInformation) ----------------------
    LuvoXMPPGroupInformation& information() { return information_; }
    // Doors for the callers outside the group chat folder.
    void fetchUserGroupList(int userId) { information_.fetchUserGroupList(userId); }
    void fetchMemberDetailInfo(int userId) { information_.fetchMemberDetailInfo(userId); }
    void updateMemberDetailInfo(const UserInfo& user) { information_.updateMemberDetailInfo(user); }

    // --- The group list's changes by the membership service and the notices -----------------------------
    // `group` joins the list (first, replacing its old entry) and the joined count, a created one
    // also the created count.
    void addToGroupList(const LuvoXMPPGroupObjectPtr& group, bool created);
    // The group leaves the list and the joined count, an owned one also the created count.
    void dropFromGroupList(int groupId, bool owned);

    // --- Limits ----------------------------------------------------------------------------------------
    void fetchLuvoXMPPConfiguration();
    const LuvoXMPPGroupLimits& limits() const { return limits_; }

    // Pending requests of the stream (for the screens' "busy" checks and tests).
    int pendingRequestCount() const { return connection_.pendingRequestCount(); }

private:
    // What the stream tells.
    void connectionWillStartOver() override { resetGroupState(); }
    void connectionDidLogin() override;
    void connectionIsUnreachable() override;
    void connectionDidReceiveMessage(const XmlElementPtr& message) override;
    void connectionDidReceivePresence(const XmlElementPtr& presence) override;
    void connectionDidFailToSendMessage(const XmlElementPtr& message) override;

    void resetGroupState();
    XmppJID myJID() const { return connection_.myJID(); }
    QString ownSeat(int groupId) const;
    QString fullAddress() const { return myJID().full(); }

    // Answers, each given to its request's call.
    void fetchGroupList();
    void handleFetchGroupList(const XmlElementPtr& reply);
    void handleEnterGroup(const XmlElementPtr& reply, int groupId, uint purpose);
    void handleFetchLuvoXMPPConfiguration(const XmlElementPtr& reply);
    void storeInfoFromGroupList(const XmlElementPtr& info);

    // Incoming notices.
    void handleApplyNotice(const XmlElementPtr& message, const XmlElementPtr& x);
    void handleApproveNotice(const XmlElementPtr& message);
    void handleConfigureNotice(const XmlElementPtr& message, const XmlElementPtr& x);
    void handleDestroyGroupPresence(const XmlElementPtr& presence);
    void handleKickedMemberFromGroupPresence(const XmlElementPtr& presence);
    bool fromGroupService(const XmppJID& sender) const;

    LuvoXMPPConnection& connection_;
    LuvoXMPPEvents list_{this};
    LuvoXMPPManagerEvents events_{list_};
    LuvoXMPPGroupInformation information_{connection_, list_, *this};
    LuvoXMPPGroupMessages messages_{connection_, list_, *this};
    LuvoXMPPGroupMembership membership_{connection_, list_, *this};
    LuvoXMPPCoreDataStorage xmppStorage_;

    bool isLogin_ = false;
    QList<LuvoXMPPGroupObjectPtr> groupList_;
    std::mutex countMutex_;
    QHash<int, int> dicNotFetchedMessageCount_;
    QHash<int, int> enterRetries_; // group -> refused login-time enters answered so far
    quint64 loginGeneration_ = 0;  // retries scheduled for an older login are dropped

    LuvoXMPPGroupLimits limits_;
};
