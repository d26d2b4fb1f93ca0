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
#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr int kMsgAudienceList = 10010206;
inline constexpr int kMsgChat = 10010209;
inline constexpr int kMsgPublicChatHistory = 10010264;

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
    using Accounts = std::function<std::optional<QJsonObject>(int userId)>;
    void setAccounts(Accounts accounts) const;
    // Whether an account's record (as Accounts gives it) has it in invisible mode; such an account
    // is the room's mystery member to everyone else, in its audience and in its lines: no name,
    // no face ({userId, nickname "神秘人", isMys 1}).
    static bool isInvisible(const std::optional<QJsonObject>& user);
    static QJsonObject mysteryMember(int userId);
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
    // The demo's lines at the start of `roomId`'s history, once (under the state's lock).
    void addDemoTalk(int roomId) const;
    // Who `userId` is in `roomId`'s lines: at least "userId" and "nickname" (under the state's lock).
    QJsonObject personOf(int roomId, int userId) const;
    // The accounts among `userIds` as the audience lists them, in that order (under the state's lock).
    QJsonArray accountMembers(const QList<int>& userIds) const;
    // A history line with its people named as they are called now (under the state's lock).
    QJsonObject namedNow(QJsonObject line) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
