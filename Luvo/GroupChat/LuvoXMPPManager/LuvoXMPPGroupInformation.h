// Group information over the one request call: a group's detail and members, another user's
// groups, the search, the recommendations, the owner's settings (name, description, portrait), a
// member's group nickname, the push type; and the member profiles with their cache (fresh for the
// host's vCard interval), from the store or the server. Answers and failures (the server's code,
// or 504 after 30 s, naming the group asked about) arrive as the manager's events.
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

class LuvoXMPPGroupInformation : public QObject {
    Q_OBJECT
public:
    // None is owned; all outlive this object. `groups` gives the group records and the store.
    LuvoXMPPGroupInformation(LuvoXMPPConnection& connection, LuvoXMPPEvents& events, LuvoXMPPManager& groups);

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
    LuvoXMPPManager* manager() const { return events_.manager(); }
    LuvoXMPPCoreDataStorage& storage() const;
    template <class F>
    void raise(F&& event)
    {
        events_.raise(std::forward<F>(event));
    }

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
    LuvoXMPPEvents& events_;
    LuvoXMPPManager& groups_;
    QHash<int, LuvoXMPPMemberObjPtr> dicUserInfo_; // the profile cache, by user id
    int recommendGroupPage_ = 0;
};
