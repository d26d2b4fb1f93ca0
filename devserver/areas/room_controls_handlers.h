// What the room's audience tab and chat input ask of the room socket: the audience list in pages
// (10010206: members from startIndex up to endIndex, with the room's member and guest counts: the
// accounts whose connections are in the room, as they are now, then the room's scripted or demo
// audience; a connection without a login counts among the guests), the chat line (10010209: the
// server's chat frame from the user the connection logged in as, an account in invisible mode
// named as the audience lists it, stamped with the time it was said, to everyone in the room for
// a public line, to its sender's connection and its target's for a private one; the room shows
// its own lines only as they come back) and the public chat's history (10010264: the room's public lines, the users' among them, "c" at a time before the time
// "i", newest first).
//
//   RoomControlsService controls;
//   controls.setAudience(members, 12);   // JSON member objects, guests
//   controls.setAccounts(lookup);        // who a logged-in connection is
//   controls.install(server);
#pragma once

#include "devserver/devserver.h"

#include <QJsonArray>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr int kMsgAudienceList = 10010206;
inline constexpr int kMsgChat = 10010209;
inline constexpr int kMsgPublicChatHistory = 10010264;
inline constexpr int kMsgUserIn = 20020123;

// Who an account in invisible mode is to a room: the room's mystery member ("神秘人", flagged, no
// face) under an id the room gives it, never its name nor its account id, to everyone but its own
// connections, which still know it by its own id (their Me, a kick of it). One for all the room's
// services, so that the audience, the lines, gifts, packets, seats and lists give it the same id.
// A cheap handle on shared state; any thread.
class RoomMysteries {
public:
    // An account's own record now (the login's "user", with "mysType"); nullopt for no account.
    using Accounts = std::function<std::optional<QJsonObject>(int userId)>;
    RoomMysteries();
    void setAccounts(Accounts accounts) const;
    // Whether `userId` is an account in invisible mode now.
    bool isInvisible(int userId) const;
    // The id `roomId` gives the account `userId` as its mystery member: the same each time, and
    // none of any account or guest.
    int mysteryId(int roomId, int userId) const;
    // The account a mystery id stands for; any other id as it is: a line, gift or kick meant for the
    // mystery member reaches the account.
    int accountOf(int userId) const;
    // A person a frame names, as `viewer` is told of them in `roomId`. A mystery (an account in
    // invisible mode now, or one the record says was, `wasMystery`) is "神秘人", flagged, under the
    // room's mystery id (its own id to itself; a mystery that is no account, as the demo's, keeps
    // its id); anyone else is `nickname`.
    struct Named {
        int userId = 0;
        QString nickname;
        bool mystery = false;
    };
    Named named(int roomId, int userId, const QString& nickname, int viewer, bool wasMystery = false) const;
    // A frame's two people ("sUserId", "sNickname", "sIsMys" and the same with "d") as `viewer` is
    // told of them.
    QJsonObject sides(int roomId, QJsonObject frame, int viewer) const;
    // The mystery member as the audience lists it: {userId, nickname "神秘人", isMys 1}.
    static QJsonObject member(int userId);
    // A record that names one person ("userId" and `nameKey`, as a seat's holder, a parking spot or
    // a fan), as `viewer` is told of it: a mystery keeps only `kept` of its other fields.
    QJsonObject record(int roomId, QJsonObject person, int viewer, const char* nameKey = "nickname",
                       std::initializer_list<const char*> kept = {}) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class RoomControlsService {
public:
    RoomControlsService();
    void install(DevServer& server) const;

    // The members every room lists after the accounts in it (userId, nickname, richLevel, ... as the
    // room frames carry them) and its guests besides the guests' connections, in place of the demo
    // audience. Any thread.
    void setAudience(const QJsonArray& members, int guestCount) const;
    // An account's own record now (the login's "user": nickname, levels, gender, portrait,
    // mysType); nullopt for no account. The audience lists the accounts in a room by it, and the
    // room's lines name an invisible one as the audience does; none set: no account is listed.
    // Any thread.
    using Accounts = RoomMysteries::Accounts;
    void setAccounts(Accounts accounts) const;
    // Whether an account's record (as Accounts gives it) has it in invisible mode; such an account
    // is the room's mystery member to everyone else (RoomMysteries), in its audience and in its
    // lines. Its own connection is told, after its login, that it came in as that member (20020123
    // with "originalId"), and so knows its mystery id.
    static bool isInvisible(const std::optional<QJsonObject>& user);
    // The room's mysteries, which the other room services name people through.
    RoomMysteries mysteries() const;
    // The nickname a chat line gives a user (else an audience member's, else "user<id>"). Any thread.
    void setNickname(int userId, const QString& nickname) const;
    // An account's own nickname now (empty for none), over the seed's and setNickname's: a rename
    // shows in the room's lines at once.
    using Nicknames = std::function<QString(int userId)>;
    void setNicknames(Nicknames nicknames) const;
    // A small scripted audience: the host, a few members with badges, and guests. None of them is
    // an account: the demo's gifts and lines come from them.
    static QJsonArray demoAudience(int roomId);
    // The demo audience's guests.
    static constexpr int kDemoGuests = 12;
    // The earlier public lines of `roomId` (chat frames, each with its time "i" in ms since 1970),
    // in place of what it had. Any thread.
    void setHistory(int roomId, const QList<QJsonObject>& lines) const;
    // With `demo` (`make run`), each room's history starts with a day and a half of the demo
    // audience's lines, older than any line said in the room since (those follow them). Any
    // thread.
    void setDemoHistory(bool demo) const;

private:
    // The frames, in the order install() registers them.
    QStringList audienceList(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList chatLine(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList chatHistory(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList comment(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList entryAfterLogin(const RoomFrame& frame) const;
    // The demo's lines at the start of `roomId`'s history, once (under the state's lock).
    void addDemoTalk(int roomId) const;
    // Who `userId` is in `roomId`'s lines: at least "userId" and "nickname", and "isMys" 1 for a
    // mystery (under the state's lock).
    QJsonObject personOf(int roomId, int userId) const;
    // The accounts among `userIds` as the audience lists them to `viewer`, in that order (under the
    // state's lock).
    QJsonArray accountMembers(int roomId, const QList<int>& userIds, int viewer) const;
    // A line as `viewer` hears it: its people named as they are called now, a mystery as
    // RoomMysteries names it (under the state's lock).
    QJsonObject namedNow(int roomId, QJsonObject line, int viewer) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
