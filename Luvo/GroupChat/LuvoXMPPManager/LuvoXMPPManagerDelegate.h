// The events of the group chat service. Every method is optional; each arrives on the main queue
// on a later turn than the call that caused it, in the order the events were raised.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"

#include <optional>

class LuvoXMPPManager;
class LuvoXMPPMessageObject;
class LuvoXMPPGroupMostRecentMessageObject;
class LuvoXMPPApplyMessageObject;

class LuvoXMPPManagerDelegate {
public:
    virtual ~LuvoXMPPManagerDelegate() = default;

    virtual void xmppManagerDidLogin(LuvoXMPPManager*) {}
    virtual void xmppManagerDidEnterGroup(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPEnteredGroupMsg>&) {}
    virtual void xmppManagerDidCreateGroup(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPCreatedGroupMsg>&) {}
    virtual void xmppManagerDidNotCreateGroup(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveApplyJoinGroupMsg(LuvoXMPPManager*, const LuvoXMPPApplyJoinGroupMsgPtr&) {}
    virtual void xmppManagerDidApplyJoinGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPAppliedJoinGroupMsg>&)
    {}
    virtual void xmppManagerDidNotApplyJoinGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveApproveJoinGroupMsg(LuvoXMPPManager*,
                                                          const std::shared_ptr<LuvoXMPPApproveJoinGroupMsg>&)
    {}
    virtual void xmppManagerDidApproveJoinGroupMsg(LuvoXMPPManager*,
                                                   const std::shared_ptr<LuvoXMPPApprovedJoinGroupMsg>&)
    {}
    virtual void xmppManagerDidNotApproveJoinGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveDenyJoinGroupMsg(LuvoXMPPManager*,
                                                       const std::shared_ptr<LuvoXMPPDenyJoinGroupMsg>&)
    {}
    virtual void xmppManagerDidDenyJoinGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPDeniedJoinGroupMsg>&) {}
    virtual void xmppManagerDidNotDenyJoinGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidFetchUserGroupList(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPGroupListMsg>&) {}
    virtual void xmppManagerDidNotFetchUserGroupList(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveConfigureGroupMsg(LuvoXMPPManager*,
                                                        const std::shared_ptr<LuvoXMPPConfigureGroupMsg>&)
    {}
    virtual void xmppManagerDidDestroyGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPDestroiedGroupMsg>&) {}
    virtual void xmppManagerDidNotDestroyGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveDestroyGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPDestroyGroupMsg>&)
    {}
    virtual void xmppManagerDidKickGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPKickedGroupMsg>&) {}
    virtual void xmppManagerDidNotKickGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveKickGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPKickGroupMsg>&) {}
    virtual void xmppManagerDidReceiveKickedGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>&)
    {}
    virtual void xmppManagerDidQuitGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPQuittedGroupMsg>&) {}
    virtual void xmppManagerDidNotQuitGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveQuitGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPQuitGroupMsg>&) {}
    virtual void
    xmppManagerDidReceiveChangeGroupMemberNicknameMsg(LuvoXMPPManager*,
                                                      const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>&)
    {}
    // Information requests and member profiles.
    virtual void xmppManagerDidReceiveFetchGroupDetailInfoMsg(LuvoXMPPManager*,
                                                              const std::shared_ptr<LuvoXMPPGroupDetailInfoMsg>&)
    {}
    virtual void xmppManagerDidNotReceiveFetchGroupDetailInfoMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveFetchMemberListMsg(LuvoXMPPManager*,
                                                         const std::shared_ptr<LuvoXMPPMemberListMsg>&)
    {}
    virtual void xmppManagerDidNotReceiveFetchMemberListMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveSearchGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPSearchGroupMsg>&)
    {}
    virtual void xmppManagerDidNotReceiveSearchGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidRecommendGroupMsg(LuvoXMPPManager*,
                                                 const std::shared_ptr<LuvoXMPPRecommendGroupListMsg>&)
    {}
    virtual void xmppManagerDidNotRecommendGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidConfigureGroupMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPConfiguredGroupMsg>&)
    {}
    virtual void xmppManagerDidNotConfigureGroupMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void
    xmppManagerDidChangeGroupMemberNicknameMsg(LuvoXMPPManager*,
                                               const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>&)
    {}
    virtual void xmppManagerDidNotChangeGroupMemberNicknameMsg(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidSetPushNotificationType(LuvoXMPPManager*,
                                                       const std::shared_ptr<LuvoXMPPSetPushNotificationTypeMsg>&)
    {}
    virtual void xmppManagerDidNotSetPushNotificationType(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidFetchMemberDetailInfo(LuvoXMPPManager*,
                                                     const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>&)
    {}
    virtual void xmppManagerDidNotFetchMemberDetailInfo(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerNetworkDisconnected(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&) {}
    virtual void xmppManagerDidReceiveIncomingChatMsg(LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPMessageObject>&)
    {}
    // The summary of the remembered groups.
    virtual void xmppManagerDidFetchMostRecentMsg(LuvoXMPPManager*,
                                                  const QList<std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>>&)
    {}
    // A page of applications to the owned groups; null when the store failed.
    virtual void xmppManagerDidFetchApplyMsg(LuvoXMPPManager*,
                                             const std::optional<QList<std::shared_ptr<LuvoXMPPApplyMessageObject>>>&)
    {}
    // A page of a group's messages, oldest first.
    virtual void xmppManagerDidFetchChatMsg(LuvoXMPPManager*, const QList<std::shared_ptr<LuvoXMPPMessageObject>>&) {}
    virtual void xmppManagerDidNotFetchChatMsg(LuvoXMPPManager*) {}
    virtual void xmppManagerDidReceiveErrorMsgCode(LuvoXMPPManager*, const QString& /*msgId*/, int /*code*/) {}
    virtual void xmppManagerDidSendMessage(LuvoXMPPManager*) {}
    virtual void xmppManagerDidNotSendMessage(LuvoXMPPManager*, const QString& /*msgId*/) {}
};
