// What the devserver answers before a test or later work registers anything: the room list,
// gift list and user profile from the seed files, the room-entry lookup, and the room's answer
// to a login frame (the host's record and the stream address).
#pragma once

#include "devserver/devserver.h"

#include <QJsonArray>

#include <map>
#include <optional>

namespace luvo::devserver {

// Seed records as read from <dir>/rooms.json {"rooms": [...]}, users.json {"users": [...]} and
// gifts.json {"gifts": [...]}. Texts may hold "{base}", replaced in replies by the server's
// own "http://127.0.0.1:<port>". Room objects may carry "catalogId" (the catalogue they are
// listed in), "alsoIn" (further catalogues that list them, such as 17, the hot anchors), "permit" (the room-entry answer, 1 when absent) and "mediaAddress" (the stream a
// login is answered with, none when absent); none of them is sent in lists.
struct SeedData {
    QJsonArray rooms;
    QJsonArray users;
    QJsonArray gifts;
};

// A missing file gives an empty list; a missing folder or a file that is not the expected
// JSON is an error.
std::optional<SeedData> loadSeedData(const QString& dir, QString* error);

// Who each seed person is to the others in a room: the host of a rooms.json room, users.json's
// record over that, and an account's own profile nickname (the name its owner sees as theirs) over
// both. Lists, rankings and frames name people by this nickname, never by a login name. `portrait` is portrait_path_128
// with "{base}" unexpanded (empty when none); the levels are the record's, layered the same way
// (none when no record gives one). Missing files give fewer people.
struct SeedPerson {
    QString nickname;
    QString portrait;
    std::optional<int> actorLevel;
    std::optional<int> richLevel;
};
std::map<int, SeedPerson> loadSeedPeople(const QString& dir);
// `people` (records by user id, as text) with the levels of each one's own seed record above, where
// one gives them, over any copy kept beside them: a person's stars read alike wherever they show.
QJsonObject withOwnLevels(QJsonObject people, const QString& dir);

// Function numbers served from seed data.
inline constexpr char kFuncRoomList[] = "10002002";
inline constexpr char kFuncGiftList[] = "10009002";
inline constexpr char kFuncUserInfo[] = "10005001";

// Room frames the defaults answer.
inline constexpr int kMsgTagRoomLogin = 10010201;
inline constexpr int kMsgTagRoomOwnerInfo = 10010204;
inline constexpr int kMsgTagRtmpUrl = 10010210;
inline constexpr int kMsgTagSubtitle = 10010300;
inline constexpr int kMsgTagTokenInvalid = 20020107; // a login whose token is not its user's

struct DefaultHandlers {
    std::map<QString, Handler> funcs;
    std::map<QString, Handler> paths;
    std::map<int, FrameHandler> frames;
};

// `port` answers the port the server listens on, read when a reply is built. `mediaBase`, when
// not empty, gives rooms without a seed "mediaAddress" the stream "<mediaBase>/<roomId>". A room
// with a "ticket" (a paid show) answers a login with the host's record alone: its ticket frame,
// the paid show's own, is what names the stream to those who may watch.
// Every "{base}" in the texts of `value`, at any depth, becomes `base` (the server's own address).
QJsonValue withBase(const QJsonValue& value, const QString& base);

DefaultHandlers makeDefaultHandlers(SeedData seed, std::function<quint16()> port, const QString& mediaBase = {});

} // namespace luvo::devserver
