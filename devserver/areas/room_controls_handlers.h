// What the room's audience tab and chat input ask of the room socket: the audience list in pages
// (10010206: members from startIndex up to endIndex, with the room's member and guest counts), the
// chat line (10010209: the server's chat frame from the user the connection logged in as, to
// everyone in the room for a public line, to its sender's connection and its target's for a
// private one; the room shows its own lines only as they come back) and the public chat's history
// (10010264: the room's public lines, the users' among them, "c" at a time before the time "i",
// newest first).
//
//   RoomControlsService controls;
//   controls.setAudience(members, 12);   // JSON member objects, guests
//   controls.install(server);
#pragma once

#include "devserver/devserver.h"

#include <QJsonArray>

#include <functional>
#include <memory>

namespace luvo::devserver {

inline constexpr int kMsgAudienceList = 10010206;
inline constexpr int kMsgChat = 10010209;
inline constexpr int kMsgPublicChatHistory = 10010264;

class RoomControlsService {
public:
    RoomControlsService();
    void install(DevServer& server) const;

    // The members every room lists (userId, nickname, richLevel, ... as the room frames carry them)
    // and its guests. Any thread.
    void setAudience(const QJsonArray& members, int guestCount) const;
    // The nickname a chat line gives a user (else an audience member's, else "user<id>"). Any thread.
    void setNickname(int userId, const QString& nickname) const;
    // An account's own nickname now (empty for none), over the seed's and setNickname's: a rename
    // shows in the room's lines at once.
    using Nicknames = std::function<QString(int userId)>;
    void setNicknames(Nicknames nicknames) const;
    // A small scripted audience: the host, a few members with badges, and guests.
    static QJsonArray demoAudience(int roomId);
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

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
