// Group information over the one request call: a group's detail and members, another user's
// groups, the search, the recommendations, the owner's settings (name, description, portrait), a
// member's group nickname, the push type; and the member profiles with their cache (fresh for the
// host's vCard interval), from the store or the server. Answers and failures (the server's code,
// or 504 after 30 s, naming the group asked about) arrive as its events (events()).
//
// The manager makes it over its connection, its event list and its own group list and store, and
// hands it out as information(). Main thread only.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPConnection.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPEvents.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include <QHash>
#include <QObject>

class LuvoXMPPManager;

// What the information service tells: each answer, or its failure naming the group asked about.
struct LuvoXMPPInformationEvents {
    explicit LuvoXMPPInformationEvents(LuvoXMPPEvents& list)
        : didReceiveFetchGroupDetailInfoMsg(list),
          didNotReceiveFetchGroupDetailInfoMsg(list),
          didReceiveFetchMemberListMsg(list),
          didNotReceiveFetchMemberListMsg(list),
          didFetchUserGroupList(list),
          didNotFetchUserGroupList(list),
          didReceiveSearchGroupMsg(list),
          didNotReceiveSearchGroupMsg(list),
          didRecommendGroupMsg(list),
          didNotRecommendGroupMsg(list),
          didConfigureGroupMsg(list),
          didNotConfigureGroupMsg(list),
          didChangeGroupMemberNicknameMsg(list),
          didNotChangeGroupMemberNicknameMsg(list),
          didSetPushNotificationType(list),
          didNotSetPushNotificationType(list),
          didFetchMemberDetailInfo(list),
          didNotFetchMemberDetailInfo(list),
          didReceiveChangeGroupMemberNicknameMsg(list)
    {}

    LuvoXMPPMsgEvent<LuvoXMPPGroupDetailInfoMsg> didReceiveFetchGroupDetailInfoMsg;
    LuvoXMPPFailureEvent didNotReceiveFetchGroupDetailInfoMsg;
    LuvoXMPPMsgEvent<LuvoXMPPMemberListMsg> didReceiveFetchMemberListMsg;
    LuvoXMPPFailureEvent didNotReceiveFetchMemberListMsg;
    // Another user's groups.
    LuvoXMPPMsgEvent<LuvoXMPPGroupListMsg> didFetchUserGroupList;
    LuvoXMPPFailureEvent didNotFetchUserGroupList;
    LuvoXMPPMsgEvent<LuvoXMPPSearchGroupMsg> didReceiveSearchGroupMsg;
    LuvoXMPPFailureEvent didNotReceiveSearchGroupMsg;
    LuvoXMPPMsgEvent<LuvoXMPPRecommendGroupListMsg> didRecommendGroupMsg;
    LuvoXMPPFailureEvent didNotRecommendGroupMsg;
    // The owner's settings.
    LuvoXMPPMsgEvent<LuvoXMPPConfiguredGroupMsg> didConfigureGroupMsg;
    LuvoXMPPFailureEvent didNotConfigureGroupMsg;
    // The user's own group nickname.
    LuvoXMPPMsgEvent<LuvoXMPPChangeGroupMemberNicknameMsg> didChangeGroupMemberNicknameMsg;
    LuvoXMPPFailureEvent didNotChangeGroupMemberNicknameMsg;
    LuvoXMPPMsgEvent<LuvoXMPPSetPushNotificationTypeMsg> didSetPushNotificationType;
    LuvoXMPPFailureEvent didNotSetPushNotificationType;
    // A member's profile, from the cache, the store or the server.
    LuvoXMPPMsgEvent<LuvoXMPPFetchMemberDetailInfoMsg> didFetchMemberDetailInfo;
    LuvoXMPPFailureEvent didNotFetchMemberDetailInfo;
    // The group service's notice of a member's new group nickname.
    LuvoXMPPMsgEvent<LuvoXMPPChangeGroupMemberNicknameMsg> didReceiveChangeGroupMemberNicknameMsg;
};

class LuvoXMPPGroupInformation : public QObject {
    Q_OBJECT
public:
    // None is owned; all outlive this object. `groups` gives the group records and the store.
    LuvoXMPPGroupInformation(LuvoXMPPConnection& connection, LuvoXMPPEvents& list, LuvoXMPPManager& groups);

    LuvoXMPPInformationEvents& events() { return events_; }

    void fetchGroupDetailInfo(int groupId);
    void fetchGroupMemberList(int groupId);
    void fetchUserGroupList(int userId);
    void searchGroup(int number); // a group number or an owner's user id; ignored when 0 or less
    void recommendGroup();        // the next page of recommended groups
    int recommendGroupPage() const { return recommendGroupPage_; }
    // Empty texts leave that setting alone. A refused change leaves the group's record as it was.
    void configureGroupAndNameAndDescriptionAndPortrait(int groupId, const QString& name, const QString& desc,
                                                        const QString& portrait);
    void changeNicknameForUserInGroup(const QString& nickname, int userId, int groupId);
    void setPushNotificationTypeForGroup(uint type, int groupId);
    // A member's profile: the cached one while fresh, else the stored one with its nicknames while
    // fresh, else the server's.
    void fetchMemberDetailInfo(int userId);
    // Writes a profile loaded elsewhere into the store and the cache (no request, no event).
    void updateMemberDetailInfo(const UserInfo& user);
    LuvoXMPPMemberObjPtr cachedMember(int userId) const { return dicUserInfo_.value(userId); }
    // The group service's notice of a member's new group nickname: stored, cached, told.
    void handleReceiveChangeGroupNickname(const XmlElementPtr& presence);

private:
    LuvoXMPPCoreDataStorage& storage() const;

    void handleFetchGroupDetailInfo(const XmlElementPtr& reply);
    void handleFetchGroupMemberList(const XmlElementPtr& reply);
    void handleFetchUserGroupList(const XmlElementPtr& reply, int userId);
    void handleSearchGroup(const XmlElementPtr& reply);
    void handleRecommendGroup(const XmlElementPtr& reply);
    void fetchMemberDetailInfoFromServer(int userId);
    void handleFetchMemberDetailInfoFromServer(const XmlElementPtr& reply);
    void onFetchMember(const LuvoXMPPMemberObjPtr& member);
    LuvoXMPPMemberObjPtr memberObjConverter(const LuvoXMPPMemberObjectPtr& stored);
    bool isFresh(const LuvoXMPPMemberObjPtr& member) const;

    LuvoXMPPConnection& connection_;
    LuvoXMPPEvents& list_;
    LuvoXMPPInformationEvents events_{list_};
    LuvoXMPPManager& groups_;
    QHash<int, LuvoXMPPMemberObjPtr> dicUserInfo_; // the profile cache, by user id
    int recommendGroupPage_ = 0;
};
