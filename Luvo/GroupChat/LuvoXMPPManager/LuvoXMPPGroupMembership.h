// Group membership over the one request call: creating a group, applying to join one, the owner's
// answer to an application (approve, deny) and the owned groups' pending applications, quitting,
// removing a member, destroying a group; and the groups the user has belonged to, remembered per
// user in the user defaults with their status (0 member, 1 destroyed, 2 removed) and reconciled
// with the group list after each login. Answers and failures (the server's code, or 504 after
// 30 s, naming the group and applicant asked about) arrive as its events (events()).
//
// The manager makes it over its connection, its event list and its own group list and store, and
// hands it out as membership(). Main thread only.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPConnection.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPEvents.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"

#include <QList>
#include <QObject>

class LuvoXMPPCoreDataStorage;
class LuvoXMPPManager;

// What the membership service tells: each answer, or its failure naming the group (and applicant)
// asked about.
struct LuvoXMPPMembershipEvents {
    explicit LuvoXMPPMembershipEvents(LuvoXMPPEvents& list)
        : didCreateGroup(list),
          didNotCreateGroup(list),
          didApplyJoinGroupMsg(list),
          didNotApplyJoinGroupMsg(list),
          didApproveJoinGroupMsg(list),
          didNotApproveJoinGroupMsg(list),
          didDenyJoinGroupMsg(list),
          didNotDenyJoinGroupMsg(list),
          didQuitGroupMsg(list),
          didNotQuitGroupMsg(list),
          didKickGroupMsg(list),
          didNotKickGroupMsg(list),
          didDestroyGroupMsg(list),
          didNotDestroyGroupMsg(list)
    {}

    LuvoXMPPMsgEvent<LuvoXMPPCreatedGroupMsg> didCreateGroup;
    LuvoXMPPFailureEvent didNotCreateGroup;
    LuvoXMPPMsgEvent<LuvoXMPPAppliedJoinGroupMsg> didApplyJoinGroupMsg;
    LuvoXMPPFailureEvent didNotApplyJoinGroupMsg;
    // The owner's answers to an application.
    LuvoXMPPMsgEvent<LuvoXMPPApprovedJoinGroupMsg> didApproveJoinGroupMsg;
    LuvoXMPPFailureEvent didNotApproveJoinGroupMsg;
    LuvoXMPPMsgEvent<LuvoXMPPDeniedJoinGroupMsg> didDenyJoinGroupMsg;
    LuvoXMPPFailureEvent didNotDenyJoinGroupMsg;
    LuvoXMPPMsgEvent<LuvoXMPPQuittedGroupMsg> didQuitGroupMsg;
    LuvoXMPPFailureEvent didNotQuitGroupMsg;
    // A member removed by the owner.
    LuvoXMPPMsgEvent<LuvoXMPPKickedGroupMsg> didKickGroupMsg;
    LuvoXMPPFailureEvent didNotKickGroupMsg;
    LuvoXMPPMsgEvent<LuvoXMPPDestroiedGroupMsg> didDestroyGroupMsg;
    LuvoXMPPFailureEvent didNotDestroyGroupMsg;
};

class LuvoXMPPGroupMembership : public QObject {
    Q_OBJECT
public:
    // None is owned; all outlive this object. `groups` gives the group list, the store and the
    // messages service.
    LuvoXMPPGroupMembership(LuvoXMPPConnection& connection, LuvoXMPPEvents& list, LuvoXMPPManager& groups);

    LuvoXMPPMembershipEvents& events() { return events_; }

    // --- Requests (answers arrive as events) -----------------------------------------------------------
    // A null portrait sends an empty one.
    void createGroupAndGroupDescAndPortrait(const QString& name, const QString& desc, const QString& portrait);
    void applyJoinGroupAndNicknameAndReason(int groupId, const QString& nickname, const QString& reason);
    void approveJoinGroup(const LuvoXMPPApplyJoinGroupMsgPtr& apply);
    void denyJoinGroup(const LuvoXMPPApplyJoinGroupMsgPtr& apply);
    // The pending applications to an owned group, into the store (no event).
    void queryJoinGroup(int groupId);
    void quitGroup(int groupId);
    void kickMemberFromGroupAndMemberID(int groupId, int memberId);
    void destroyGroup(int groupId);

    // --- Remembered groups --------------------------------------------------------------------------------
    const QList<LuvoXMPPGroupObjectPtr>& groupRecordList() const { return arrGroupRecords_; }
    QList<LuvoXMPPGroupObjectPtr> groupListOffline() const; // the records of groups still belonged to
    void readGroupRecord();
    void saveGroupRecord();
    void addGroupRecord(const LuvoXMPPGroupObjectPtr& group); // replaces the group's record, saved
    void removeGroupRecord(const LuvoXMPPGroupObjectPtr& group);
    void changeGroupRecordAndStatus(int groupId, uint status);
    // After the group list: the listed groups recorded as belonged to, and every other record still
    // belonged to entered again to learn what became of it.
    void checkGroupStatues();
    // A refused enter of such a record: destroyed (400, 404) or removed (407) changes its status
    // once, with a system notice in its history; any other refusal changes nothing.
    void handleEnterGroupRefusedForRecord(const XmlElementPtr& reply);

private:
    LuvoXMPPCoreDataStorage& storage() const;
    int userId() const { return connection_.userId(); }

    // An iq of `type` to the group holding `query`.
    XmlElementPtr groupRequest(const QString& type, int groupId, const XmlElementPtr& query) const;
    void handleCreateGroupResponse(const XmlElementPtr& reply, const LuvoXMPPGroupObjectPtr& group);
    // The owner's answer to an application: approve ("ok") or deny.
    XmlElementPtr applicationAnswer(const LuvoXMPPApplyJoinGroupMsgPtr& apply, bool approve) const;
    // Sends it; the answer marks the stored application (1 approved, 2 denied) and is told.
    void answerApplication(const LuvoXMPPApplyJoinGroupMsgPtr& apply, bool approve);
    void handleQueryJoinGroupResponse(const XmlElementPtr& reply);
    void handleQuitGroup(const XmlElementPtr& reply, int groupId);
    void handleDestroyGroup(const XmlElementPtr& reply, int groupId);

    LuvoXMPPConnection& connection_;
    LuvoXMPPEvents& list_;
    LuvoXMPPMembershipEvents events_{list_};
    LuvoXMPPManager& groups_;
    QList<LuvoXMPPGroupObjectPtr> arrGroupRecords_;
};
