// The contests on the stand-in servers, a part of the room's extras: the contest list (FuncTag
// 10002025, paged), a contest's periods (10002026), a period's ranking (10002027, paged), whether
// the user signed up (10002028), the leading contest (10002029) and the sign-up (10002022: 2220013
// no such contest, 2220014 already signed up, 2220015 sign-up over). Seven contests; contest 7 is
// in progress with three periods, the first ranking 25 contestants of whom 3 advance. Portraits
// are relative to the replies' pathPrefix (the hall's picture folder).
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/devserver.h"

#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncCompetitionList[] = "10002025";
inline constexpr char kFuncPlayList[] = "10002026";
inline constexpr char kFuncPeriodMatchPlayResult[] = "10002027";
inline constexpr char kFuncUserEnter[] = "10002028";
inline constexpr char kFuncTopMatch[] = "10002029";
inline constexpr char kFuncSignUp[] = "10002022";
inline constexpr int kTagCodeNoSuchMatch = 2220013;
inline constexpr int kTagCodeSignedUp = 2220014;
inline constexpr int kTagCodeSignUpOver = 2220015;

class ContestBoard {
public:
    // A sign-up needs the token of the account it is made for (30001005 else).
    explicit ContestBoard(AccountService accounts = AccountService());
    // Registers the functions and the pictures under `service` (the room's extras); `pictureBase`
    // is the server's own address.
    void install(const DevServer::Service& service, const QString& pictureBase) const;

    // The sign-ups taken, as (userId, matchId); the numbers themselves are kept but never logged.
    QList<std::pair<int, int>> signUps() const;

private:
    // The endpoints, in the order install() registers them.
    Reply contestList(const Request& request) const;
    Reply playList(const Request& request) const;
    Reply playResult(const Request& request) const;
    Reply signedUp(const Request& request) const;
    Reply topContest(const Request& request) const;
    Reply signUp(const Request& request) const;
    Reply picture(const Request& request) const;

    struct State;
    std::shared_ptr<State> state_;
    AccountService accounts_;
};

} // namespace luvo::devserver
