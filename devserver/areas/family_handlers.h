// The families: the list (10008001), one family's record with leader, deputies, honours and
// medal prices (10008002), its rankings (10008003) and hosts (10008004), applications
// (10008005), the asking user's membership (10008006), quitting (10008007) and family medals
// bought from the one wallet (10008021). The medals a user wears reach the profile card through
// ProfileService's medal source (see medalsOf).
//
// seed/families.json: {"pathPrefix", "families": [{"familyId", "familyName", "familyNotice",
// "createTime", "memberCount", "familyPoster" {"path_222"}, "leader" and "deputies" (userId,
// nickname, portrait_path_128, actorLevel), "honor", "medal"? {"medalId", "medalTitle",
// "medalType", "medalPrice"}, "hosts" (room entries)}], "richUsers", "members" [{"userId",
// "familyId", "memberState" (1 applied, 3 member), "memberGrade"}], "medals" [{"userId",
// "familyId", "leftTime"}]}. Pictures under /families/ are generated.
//
//   10008001  0 {familyTotal, pathPrefix, familyList}
//   10008002  0 {family fields, familyLeader, familyDeputy, familyHonor, medalInfo?, pathPrefix};
//             8050001 no such family
//   10008003  0 {pathPrefix, roomList}: star (rankType 0) the hosts, rich (1) the spenders; the
//             super period of the rich ranking is empty
//   10008004  0 {roomTotal, pathPrefix, roomList}
//   10008005  0 applied (an application elsewhere is withdrawn); 8050005 a member of a family;
//             8050006 applied here already; 8050001 no such family
//   10008006  0 {familyId, familyName, memberState, memberGrade} (zeros without a family)
//   10008007  0 left (the family medal goes too); 8050007 not a member who may leave
//   10008021  0 {showMoney}: the balance left; 8210011 short; 8050008 not a member of the
//             family, or no such medal or period
//   The user's own token for 10008005-10008021 (30001005 else); the server alone decides who
//   may buy and what the wallet holds afterwards.
//
// A cheap handle on shared state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QJsonArray>

#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr char kFuncFamilyList[] = "10008001";
inline constexpr char kFuncFamilyInfo[] = "10008002";
inline constexpr char kFuncFamilyRankList[] = "10008003";
inline constexpr char kFuncFamilyActorList[] = "10008004";
inline constexpr char kFuncJoinFamily[] = "10008005";
inline constexpr char kFuncMyFamilyInfo[] = "10008006";
inline constexpr char kFuncQuitFamily[] = "10008007";
inline constexpr char kFuncBuyFamilyMedal[] = "10008021";
inline constexpr char kFamilyPicturesPrefix[] = "/families/";
inline constexpr int kTagCodeNoFamily = 8050001;
inline constexpr int kTagCodeInAFamily = 8050005;
inline constexpr int kTagCodeAppliedAlready = 8050006;
inline constexpr int kTagCodeCannotQuit = 8050007;
inline constexpr int kTagCodeNotFamilyMember = 8050008;
inline constexpr int kTagCodeMedalMoneyShort = 8210011;
inline constexpr int kMemberStateApplied = 1;
inline constexpr int kMemberStateMember = 3;
inline constexpr qint64 kMedalMonthMs = 30LL * 86400000;

class FamilyService {
public:
    FamilyService(AccountService accounts, PurchaseService wallet);
    // Reads `seedDir`/families.json (default: the source tree's seed folder).
    bool load(const QString& seedDir, QString* error);
    void install(DevServer& server) const;

    // A user's relation: memberState 0 removes it.
    void setMembership(int userId, int familyId, int memberState, int memberGrade) const;
    int memberState(int userId) const;
    int familyOf(int userId) const;
    // The family medal a user wears: leftTime 0 takes it off.
    void setMedal(int userId, int familyId, qint64 leftTime) const;
    // The family medals the user wears as the profile's "userMedal" carries them; nullopt for a
    // user the families know nothing of (the profile's own medals stand).
    std::optional<QJsonArray> medalsOf(int userId) const;
    // Replaces a family's hosts (room entries).
    void setHosts(int familyId, const QJsonArray& hosts) const;
    int familyCount() const;

    // The memberships and the medals worn, kept across runs.
    KeptArea kept() const;

private:
    // The endpoints, in the order install() registers them.
    Reply familyList(const Request& request) const;
    Reply familyInfo(const Request& request) const;
    Reply rankList(const Request& request) const;
    Reply hostList(const Request& request) const;
    Reply myFamily(const Request& request) const;
    Reply join(const Request& request) const;
    Reply quit(const Request& request) const;
    Reply buyMedal(const Request& request) const;
    Reply picture(const Request& request) const;

    struct State;
    AccountService accounts_;
    PurchaseService wallet_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
