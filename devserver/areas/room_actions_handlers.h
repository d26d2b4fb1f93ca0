// What the room's actions ask of the servers: following a host and the live-start notice (per
// user, kept while the server runs), the invisible-mode switch, and the ticket purchase page.
// The follow relation here is the only one: the profile card's check, the profiles' fans and
// follows counts and lists, the login's counts and the tasks all read it; a follow is also told as
// the account's deed (AccountService::tellDeed), which marks the follow task done.
//
//   RoomActionsService actions(accounts);
//   actions.install(devServer());
//
// Every function needs the user's id and token of a seed account (30001005 otherwise). The ticket
// page is served only to a POST whose form carries the token of the user named by the address's
// userId; a token in the address is never taken. It lists the tickets of the ticket office
// (setTicketOffice; none without one), the one the address names first, each on sale with a button
// that posts the purchase (/extra/ticket/buy, the same pair again); a purchase's page hands the
// balance left to the application through its ticket-purchased link. A cheap handle on shared
// state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/hd_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QList>

#include <memory>
#include <utility>

namespace luvo::devserver {

inline constexpr char kFuncFollowUser[] = "10003001";
inline constexpr char kFuncUnFollowUser[] = "10003002";
inline constexpr char kFuncCheckFollow[] = "10003014";
inline constexpr char kFuncSubscribeNotification[] = "10003017";
inline constexpr char kFuncCancelNotification[] = "10003018";
inline constexpr char kFuncCheckNotification[] = "10003019";
inline constexpr char kFuncSetYinshen[] = "10005057";
inline constexpr char kTicketPagePath[] = "/extra/ticket";
inline constexpr char kTicketBuyPath[] = "/extra/ticket/buy";
inline constexpr int kTagCodeAlreadySubscribed = 3170104;
inline constexpr int kTagCodeNotSubscribed = 3180102;

class RoomActionsService {
public:
    explicit RoomActionsService(AccountService accounts);
    void install(DevServer& server) const;

    // The seed's follows, (user, host) pairs (the profiles' lists): they stand until unfollowed.
    void seedFollows(const QList<std::pair<int, int>>& pairs) const;
    bool follows(int userId, int hostId) const;
    // How many users follow `hostId`, and how many hosts `userId` follows.
    int followerCount(int hostId) const;
    int followingCount(int userId) const;
    // The hosts `userId` follows and the users following `hostId`, in ascending id order.
    QList<int> followedHosts(int userId) const;
    QList<int> followersOf(int hostId) const;
    // Whether the user follows any host.
    bool followsAnyone(int userId) const;
    bool subscribes(int userId, int hostId) const;
    // The shows whose tickets the ticket page sells.
    void setTicketOffice(HDShowService office) const;
    // The account's invisible mode (1 visible, 2 invisible; 1 when never set).
    int mysType(int userId) const;

    // The follows, unfollows and live-start subscriptions, kept across runs.
    KeptArea kept() const;

private:
    // The endpoints, in the order install() registers them.
    Reply follow(const Request& request) const;
    Reply unfollow(const Request& request) const;
    Reply checkFollow(const Request& request) const;
    Reply subscribe(const Request& request) const;
    Reply cancelSubscription(const Request& request) const;
    Reply subscription(const Request& request, bool subscribe) const;
    Reply checkSubscription(const Request& request) const;
    Reply switchInvisible(const Request& request) const;
    Reply ticketPage(const Request& request) const;
    Reply buyTicket(const Request& request) const;

    struct State;
    AccountService accounts_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
