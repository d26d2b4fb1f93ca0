// The profiles behind the profile card: a user's record with photos, latest post, medals and worn
// lucky number (10005001, taken over from the default answer over seed/users.json), the user's
// props, cars and show tickets (10005019), lucky numbers (10005052), and the owner's changes:
// deleting a photo (10004002), choosing the default car (10005033) and the lucky number worn
// (10005046); the user lists: a user's follows (10003003) and fans (10003004) page by page, and
// the rooms the logged-in user manages (10003012).
//
// seed/profiles.json: {"pathPrefix", "mediaPathPrefix", "profiles": [{"userId", "record" (fields
// over the users.json record; an account's own fields over both), "photos", "latestNews", "props", "luckyIds",
// "tickets", "defaultCar", "follows", "fans", "managed" (user ids)}]}. Cars are SeatService's. The
// "follows" and "fans" lists seed RoomActionsService's follow relation (load() hands them over);
// every count and list of follows and fans is read from that relation, so a count is always its
// list's length and a follow or unfollow shows in all of them. Pictures under /profiles/ are generated.
//
//   10005001  0 {record..., getPhotoListResult {photoList}, latestNews?, pathPrefix, mediaPathPrefix},
//             90000405 no such user
//   10005019  0 {props {userPropList}, cars {ucId|null, CarList}, tickets {ticketList}}
//   10005052  0 {idList}
//   10004002, 10005033, 10005046: the user's own token (30001005 else); 90000405 not the user's
//   10003003  0 {pageTotal, roomList} the user's follows, ascending ids, by pageIndex
//             (from 1, kUserListPageSize a page; past the last page an empty roomList)
//   10003004  0 {pageTotal, roomList} the same for the fans
//   10003012  0 {roomList} with the user's own token (30001005 else)
//   room login 10010201 to a person's own room that no seed room answers: 10010204 with the
//             person's record, then 10010210 without "mediaAddress" (off air: the room shows the
//             host's news)
//
// A cheap handle on shared state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QJsonArray>

#include <functional>
#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr char kFuncMyProps[] = "10005019";
inline constexpr char kFuncLuckyIdList[] = "10005052";
inline constexpr char kFuncDeletePhoto[] = "10004002";
inline constexpr char kFuncSetDefaultCar[] = "10005033";
inline constexpr char kFuncSetLuckyId[] = "10005046";
inline constexpr char kProfilePicturesPrefix[] = "/profiles/";
inline constexpr char kFuncFollows[] = "10003003";
inline constexpr char kFuncFans[] = "10003004";
inline constexpr char kFuncMyManaged[] = "10003012";
inline constexpr int kUserListPageSize = 15;

class ProfileService {
public:
    ProfileService(AccountService accounts, RoomActionsService follows, SeatService seats);
    // Reads `seedDir`/profiles.json and users.json (default: the source tree's seed folder);
    // false, with the reason, when either cannot be read.
    bool load(const QString& seedDir, QString* error);
    void install(DevServer& server) const;
    // Where the family medals a user wears come from: a value replaces the record's family medals
    // (medalType 1); nullopt keeps them. None by default.
    using MedalSource = std::function<std::optional<QJsonArray>(int userId)>;
    void setMedalSource(MedalSource source) const;

    // The user's photo ids, in order.
    QList<int> photoIds(int userId) const;
    int defaultCar(int userId) const;
    // The lucky number the user wears (0: none).
    int wornLuckyId(int userId) const;
    // Gives the user a prop ({"propId", "propName", "leftTime", "propFileName"}); one already held
    // runs that much longer.
    void addProp(int userId, const QJsonObject& prop) const;
    // The props the user holds (not those run out), as a login's reply carries them ("{base}"
    // expanded).
    QJsonArray propsOf(int userId) const;

    // The profiles as their owners changed them, kept across runs.
    KeptArea kept() const;

private:
    // The endpoints, in the order install() registers them.
    Reply userInfo(const Request& request) const;
    Reply props(const Request& request) const;
    Reply luckyIds(const Request& request) const;
    Reply deletePhoto(const Request& request) const;
    Reply setDefaultCar(const Request& request) const;
    Reply setLuckyId(const Request& request) const;
    Reply follows(const Request& request) const;
    Reply fans(const Request& request) const;
    Reply page(const Request& request, bool fans) const;
    Reply managedRooms(const Request& request) const;
    Reply picture(const Request& request) const;
    // A login to the room of someone the seed knows but no seed room holds, which nothing else
    // answered: the host's record and a stream frame without an address (the host is off air).
    QStringList offAirRoom(const RoomFrame& frame, const QStringList& answered) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
