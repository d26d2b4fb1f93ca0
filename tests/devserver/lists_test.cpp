// What the local servers' lists say of people: every list names an account as it calls itself now,
// however long ago it got there; the room's audience is the accounts whose connections are in the
// room, then the demo's, with the guests' connections among the guests; an invisible account is the
// room's mystery member in its lines and gifts too; the demo's gifts and wins are its own
// audience's, never an account's; a room line carries the time it was said; every person's card
// names a portrait as uploaded that the servers serve and reads a need for each next level.
#include "tests/devserver/http_client.h"

#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/areas/cohost_handlers.h"
#include "devserver/areas/gift_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/ranking_handlers.h"
#include "devserver/areas/redpacket_handlers.h"
#include "devserver/areas/registration_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/room_controls_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/areas/vote_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/install_all.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace luvo::devserver;

namespace {

constexpr int kRoom = 100101;
constexpr int kFan = 200001;  // "luvofan", "Luvo Fan"
constexpr int kOwl = 200002;  // "nightowl", "夜猫子", in invisible mode
constexpr int kHost = 100105; // "luvohost", "晚风", a host with posts of the seed

QJsonObject callFunc(DevServer& server, const QJsonObject& parameter)
{
    return httpRequest(server.httpUrl(QLatin1String(kMainEntrancePath)), parameterForm(parameter)).json;
}

QString token(int userId)
{
    return QStringLiteral("dev-token-%1").arg(userId);
}

// A connection to the room, logged in as `userId` (0: a guest), its login answered whole.
std::unique_ptr<RoomClient> enter(DevServer& server, int userId, int roomId = kRoom)
{
    auto client = std::make_unique<RoomClient>(server.roomSocketUrl(roomId));
    QJsonObject login{{"MsgTag", kMsgTagRoomLogin}, {"roomId", roomId}};
    if (userId) {
        login.insert("userId", userId);
        login.insert("token", token(userId));
    }
    client->send(login);
    EXPECT_FALSE(client->waitFor({kMsgParkList}).isEmpty()) << userId;
    return client;
}

QJsonObject audience(RoomClient& client)
{
    client.send({{"MsgTag", kMsgAudienceList}, {"startIndex", 0}, {"endIndex", 30}});
    return client.waitFor({kMsgAudienceList});
}

QList<int> userIdsOf(const QJsonObject& page)
{
    QList<int> ids;
    for (const QJsonValue& member : page.value("userList").toArray())
        ids << member.toObject().value("userId").toInt();
    return ids;
}

// The owl leaves invisible mode, so that its lists name it.
void showOwl(DevServer& server)
{
    EXPECT_EQ(signedCallAt(server.httpUrl(QLatin1String(kMainEntrancePath)),
                           {{"FuncTag", kFuncSetYinshen}, {"userId", kOwl}, {"token", token(kOwl)}})
                  .value("mysType")
                  .toInt(),
              1);
}

// The id the room gives the invisible owl, as its own connection is told it when it comes in.
int mysteryIdOf(const RoomClient& owl)
{
    return owl.received(kMsgUserIn).value(0).value("userInfo").toObject().value("userId").toInt();
}

// A list or a record as JSON text; the lines of a chat history are texts already.
QString text(const QJsonValue& value)
{
    if (value.isArray()) {
        QString out;
        for (const QJsonValue& item : value.toArray())
            out += text(item) + u'\n';
        return out;
    }
    return value.isString() ? value.toString()
                            : QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// Seed accounts by id, with the nickname each starts with.
QMap<int, QString> seedAccounts()
{
    QFile file(DevServerOptions::defaultSeedDir() + "/accounts.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<int, QString> accounts;
    for (const QJsonValue& account : QJsonDocument::fromJson(file.readAll())["accounts"].toArray())
        accounts.insert(account["userId"].toInt(), account["user"]["nickname"].toString());
    return accounts;
}

// The ids of a seed file's records: `list` is the array they are in.
QSet<int> seedIds(const QString& file, const QString& list)
{
    QFile seed(DevServerOptions::defaultSeedDir() + u'/' + file);
    EXPECT_TRUE(seed.open(QIODevice::ReadOnly)) << qPrintable(file);
    QSet<int> ids;
    for (const QJsonValue& record : QJsonDocument::fromJson(seed.readAll())[list].toArray())
        ids.insert(record["userId"].toInt());
    return ids;
}

// Everyone the seed names: its users, profiles and accounts.
QSet<int> seedPeople()
{
    return seedIds("users.json", "users") + seedIds("profiles.json", "profiles") + seedIds("accounts.json", "accounts");
}

} // namespace

// Every person of the seed has a card whose portrait opens as uploaded: the original the card names
// is a picture the server serves, larger than the one the lists show and as large as an upload.
TEST(DevServerLists, EveryPersonsCardNamesAnOriginalPortraitTheServerServes)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const QSet<int> people = seedPeople();
    ASSERT_GT(people.size(), 100);
    const auto picture = [](const QJsonValue& address) {
        return QImage::fromData(httpRequest(QUrl(address.toString())).body);
    };
    for (int userId : people) {
        SCOPED_TRACE(userId);
        const QJsonObject card = callFunc(server.server(), {{"FuncTag", kFuncUserInfo}, {"userId", userId}});
        ASSERT_EQ(card.value("TagCode").toInt(-1), 0);
        const QImage small = picture(card["portrait_path_128"]);
        const QImage original = picture(card["portrait_path_original"]);
        EXPECT_FALSE(small.isNull()) << qPrintable(card["portrait_path_128"].toString());
        ASSERT_FALSE(original.isNull()) << "original: \"" << qPrintable(card["portrait_path_original"].toString())
                                        << '"';
        EXPECT_GT(original.width(), small.width());
        EXPECT_GE(original.width(), 480) << "original: " << original.width() << 'x' << original.height();
    }
}

// Every person of the seed has a card whose level rows read what the next level still needs: for
// both kinds the total lies in its level's span, short of where the next level begins.
TEST(DevServerLists, EveryPersonsCardNeedsSomethingForEachNextLevel)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const QSet<int> people = seedPeople();
    ASSERT_GT(people.size(), 100);
    const struct {
        const char* total;
        const char* min;
        const char* max;
    } kinds[] = {{"earnTotal", "actorMin", "actorMax"}, {"consumeTotal", "richMin", "richMax"}};
    for (int userId : people) {
        const QJsonObject card = callFunc(server.server(), {{"FuncTag", kFuncUserInfo}, {"userId", userId}});
        ASSERT_EQ(card.value("TagCode").toInt(-1), 0) << userId;
        for (const auto& kind : kinds) {
            SCOPED_TRACE(testing::Message() << userId << ' ' << kind.total);
            const qint64 total = card.value(kind.total).toInteger(-1);
            EXPECT_GE(total, card.value(kind.min).toInteger(-1));
            EXPECT_GT(card.value(kind.max).toInteger(-1) - total, 0);
        }
    }
}

// After a rename, each list that named the account names it by the new name and never the old,
// whether it was seeded with the account or the account got there before the rename.
TEST(DevServerLists, ARenamedAccountIsCalledByItsNewNameInEveryList)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    showOwl(server.server());
    // Before the rename: the fan says something in the room and comments on a post.
    const std::unique_ptr<RoomClient> fan = enter(server.server(), kFan);
    fan->send({{"MsgTag", kMsgChat}, {"dUserId", -1}, {"chatType", 0}, {"contentType", 1}, {"content", "早"}});
    ASSERT_FALSE(fan->waitFor({kMsgChat}).isEmpty());
    ASSERT_EQ(callFunc(server.server(), {{"FuncTag", kFuncAddComment},
                                         {"userId", kFan},
                                         {"token", token(kFan)},
                                         {"newsId", 7026},
                                         {"content", "一条老评论"}})
                  .value("TagCode")
                  .toInt(-1),
              0);

    const QMap<int, QString> renamed{{kFan, "粉丝新名"}, {kOwl, "夜猫新名"}, {kHost, "暮色"}};
    const QMap<int, QString> before = seedAccounts();
    const QUrl entrance = server->httpUrl(QLatin1String(kMainEntrancePath));
    for (auto it = renamed.begin(); it != renamed.end(); ++it) {
        ASSERT_EQ(signedCallAt(entrance, {{"FuncTag", kFuncUpdateMyInfo},
                                          {"userId", it.key()},
                                          {"token", token(it.key())},
                                          {"nickname", it.value()}})
                      .value("TagCode")
                      .toInt(-1),
                  0)
            << it.key();
    }

    const auto func = [&](QJsonObject parameter, const char* list) {
        return [&server, parameter, list] { return text(callFunc(server.server(), parameter).value(list)); };
    };
    const auto frame = [&](const QJsonObject& ask, int tag, const char* list) {
        return [&fan, ask, tag, list] {
            fan->send(ask);
            return text(fan->waitFor({tag}).value(list));
        };
    };
    const struct {
        const char* list;
        std::function<QString()> fetch; // the list as JSON text
        QList<int> named;               // the renamed accounts it lists
    } lists[] = {
        {"富豪 ranking",
         func({{"FuncTag", kFuncRankList}, {"rankType", 1}, {"slotType", 0}, {"count", 20}}, "roomList"),
         {kFan, kOwl}},
        {"popularity ranking",
         func({{"FuncTag", kFuncRankList}, {"rankType", 5}, {"slotType", 1}}, "roomList"),
         {kFan, kOwl}},
        {"gift stars of this week",
         func({{"FuncTag", kFuncThisWeekGiftList}, {"userType", 1}}, "giftStarList"),
         {kOwl}},
        {"gift stars of last week",
         func({{"FuncTag", kFuncLastWeekGiftList}, {"userType", 1}}, "giftStarList"),
         {kFan}},
        {"the room's fans of all time",
         func({{"FuncTag", kFuncFansRankList}, {"userId", kRoom}, {"slotType", 3}}, "fansList"),
         {kFan, kOwl}},
        {"the room's fans of today", frame({{"MsgTag", kMsgTagTodayRank}}, kMsgTagTodayRank, "fansList"), {kFan, kOwl}},
        {"a post's comments, old and seeded",
         func({{"FuncTag", kFuncComments}, {"newsId", 7026}, {"start", 0}, {"offset", 20}}, "commentList"),
         {kFan, kOwl}},
        {"a seed host's posts",
         func({{"FuncTag", kFuncUserNews}, {"userId", kHost}, {"pageIndex", 1}, {"countPerPage", 5}}, "newsList"),
         {kHost}},
        {"the room's chat history",
         frame({{"MsgTag", kMsgPublicChatHistory}, {"i", 0}, {"c", 30}}, kMsgPublicChatHistory, "l"),
         {kFan}},
        {"the room's audience",
         frame({{"MsgTag", kMsgAudienceList}, {"startIndex", 0}, {"endIndex", 30}}, kMsgAudienceList, "userList"),
         {kFan}},
    };
    for (const auto& row : lists) {
        SCOPED_TRACE(row.list);
        const QString list = row.fetch();
        ASSERT_FALSE(list.isEmpty());
        for (const int userId : row.named) {
            EXPECT_TRUE(list.contains(renamed.value(userId))) << userId << " " << list.toStdString();
            EXPECT_FALSE(list.contains(before.value(userId))) << userId << " " << list.toStdString();
        }
    }
}

// A fans list shows an account at the wealth level its own card gives it, whatever the list was
// stored with.
TEST(DevServerLists, TheFansListsShowAnAccountAtItsOwnWealthLevel)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    showOwl(server.server());
    const std::unique_ptr<RoomClient> fan = enter(server.server(), kFan);
    fan->send({{"MsgTag", kMsgTagTodayRank}});
    const struct {
        const char* list;
        QJsonArray entries;
        bool inUserInfo; // the level stands in the entry's "userInfo"
    } lists[] = {
        {"the room's fans of all time",
         callFunc(server.server(), {{"FuncTag", kFuncFansRankList}, {"userId", kRoom}, {"slotType", 3}})
             .value("fansList")
             .toArray(),
         false},
        {"the room's fans of today", fan->waitFor({kMsgTagTodayRank}).value("fansList").toArray(), true},
    };
    for (const auto& row : lists) {
        SCOPED_TRACE(row.list);
        QSet<int> seen;
        for (const QJsonValue& value : row.entries) {
            const int userId = value["userId"].toInt();
            if (userId != kFan && userId != kOwl)
                continue;
            seen << userId;
            const QJsonObject card = callFunc(server.server(), {{"FuncTag", kFuncUserInfo}, {"userId", userId}});
            const QJsonObject shown = row.inUserInfo ? value["userInfo"].toObject() : value.toObject();
            EXPECT_EQ(shown.value("richLevel").toInt(-1), card.value("richLevel").toInt(-2)) << userId;
        }
        EXPECT_EQ(seen, (QSet<int>{kFan, kOwl}));
    }
}

// Two accounts and a guest in a room: each of them is told the same list, the accounts first as
// they are now, then the demo's audience; the guest counts among the guests. An account in
// invisible mode is listed as the room's mystery member, and one that leaves is no longer listed.
TEST(DevServerLists, TheAudienceIsTheAccountsInTheRoomThenTheDemosWithItsGuests)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const std::unique_ptr<RoomClient> fan = enter(server.server(), kFan);
    std::unique_ptr<RoomClient> host = enter(server.server(), kHost);
    const std::unique_ptr<RoomClient> guest = enter(server.server(), 0);
    const std::unique_ptr<RoomClient> elsewhere = enter(server.server(), kOwl, 100102);

    QList<int> demo;
    for (const QJsonValue& member : RoomControlsService::demoAudience(kRoom))
        demo << member.toObject().value("userId").toInt();
    const int guests = RoomControlsService::kDemoGuests + 1;
    for (RoomClient* viewer : {fan.get(), host.get(), guest.get()}) {
        const QJsonObject page = audience(*viewer);
        EXPECT_EQ(userIdsOf(page), QList<int>({kFan, kHost}) + demo);
        const QJsonArray members = page.value("userList").toArray();
        EXPECT_EQ(members[0]["nickname"].toString(), "Luvo Fan");
        EXPECT_EQ(members[1]["nickname"].toString(), "晚风");
        EXPECT_EQ(members[1]["actorLevel"].toInt(), 6);
        EXPECT_TRUE(members[0]["portrait_path_128"].toString().startsWith(server->httpUrl("/").toString()));
        EXPECT_EQ(page.value("guestCount").toInt(), guests);
        EXPECT_EQ(page.value("userCount").toInt(), 2 + demo.size() + guests);
    }

    // The invisible owl comes in; the host leaves.
    const std::unique_ptr<RoomClient> owl = enter(server.server(), kOwl);
    host.reset();
    ASSERT_TRUE(runUntil([&] { return server->roomPresence(kRoom).userIds == QList<int>({kFan, kOwl}); }));
    const QJsonObject page = audience(*guest);
    EXPECT_EQ(userIdsOf(page), QList<int>({kFan, mysteryIdOf(*owl)}) + demo);
    const QJsonObject mystery = page.value("userList").toArray()[1].toObject();
    EXPECT_EQ(mystery.value("isMys").toInt(), 1);
    EXPECT_EQ(mystery.value("nickname").toString(), "神秘人");
    EXPECT_FALSE(text(mystery).contains("夜猫子"));
}

// Each person of the demo's audience, the host and the viewers, has a card with the name the room
// calls them by, and the audience shows them with the head their card shows, a picture the server
// serves; a viewer's card reads the wealth level the audience shows. The mystery member has none.
TEST(DevServerLists, TheDemosAudienceWearsTheNamesAndHeadsOfTheirCards)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const std::unique_ptr<RoomClient> guest = enter(server.server(), 0);
    int people = 0;
    for (const QJsonValue& value : audience(*guest).value("userList").toArray()) {
        const QJsonObject member = value.toObject();
        const int userId = member["userId"].toInt();
        SCOPED_TRACE(text(member).toStdString());
        const QJsonObject card = callFunc(server.server(), {{"FuncTag", kFuncUserInfo}, {"userId", userId}});
        if (member["isMys"].toInt() == 1) {
            EXPECT_NE(card.value("TagCode").toInt(-1), 0) << "the mystery member has a card";
            continue;
        }
        ++people;
        ASSERT_EQ(card.value("TagCode").toInt(-1), 0);
        EXPECT_EQ(card["nickname"].toString(), member["nickname"].toString());
        if (userId != kRoom)
            EXPECT_EQ(card["richLevel"].toInt(), member["richLevel"].toInt());
        EXPECT_EQ(member["portrait_path_128"].toString(), card["portrait_path_128"].toString());
        EXPECT_FALSE(QImage::fromData(httpRequest(QUrl(member["portrait_path_128"].toString())).body).isNull());
    }
    EXPECT_EQ(people, 4) << "the host and three viewers";
}

// An account in invisible mode is the room's mystery member in the room's lines too, as the
// audience lists it: the lines it says, public or private, and the lines said to it, as those who
// hear them get them and as the history keeps them, never under its own name.
TEST(DevServerLists, AnInvisibleAccountsLinesNameItAsTheAudienceDoes)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const std::unique_ptr<RoomClient> fan = enter(server.server(), kFan);
    const std::unique_ptr<RoomClient> owl = enter(server.server(), kOwl);
    const auto chat = [](int chatType, int target, const char* content) {
        return QJsonObject{{"MsgTag", kMsgChat},
                           {"dUserId", target},
                           {"chatType", chatType},
                           {"contentType", 1},
                           {"content", content}};
    };
    // A gift's line is told from the others by its count.
    const auto gift = [](int target, int count) {
        return QJsonObject{{"MsgTag", kMsgGift}, {"dUserId", target}, {"giftId", 1001}, {"giftCount", count}};
    };
    const struct {
        const char* what;
        RoomClient* from;
        QJsonObject frame;
        RoomClient* hearer;
        const char* mystery; // "s" or "d": the side the owl is on
    } lines[] = {
        {"owl to everyone", owl.get(), chat(0, -1, "owl to everyone"), fan.get(), "s"},
        {"owl to the fan, in private", owl.get(), chat(2, kFan, "owl to the fan, in private"), fan.get(), "s"},
        {"fan to the owl, in private", fan.get(), chat(2, kOwl, "fan to the owl, in private"), owl.get(), "d"},
        {"fan to the owl, in public", fan.get(), chat(1, kOwl, "fan to the owl, in public"), owl.get(), "d"},
        {"owl's gift to the host", owl.get(), gift(kRoom, 3), fan.get(), "s"},
        {"fan's gift to the owl", fan.get(), gift(kOwl, 4), fan.get(), "d"},
    };
    for (const auto& row : lines) {
        SCOPED_TRACE(row.what);
        const int tag = row.frame.value("MsgTag").toInt();
        const QString key = tag == kMsgChat ? QStringLiteral("content") : QStringLiteral("giftCount");
        row.from->send(row.frame);
        // The hearer's copy of this line (its own earlier lines may still be coming back to it).
        QJsonObject line;
        ASSERT_TRUE(runUntil([&] {
            for (const QJsonObject& heard : row.hearer->received(tag)) {
                if (heard.value(key) == row.frame.value(key))
                    line = heard;
            }
            return !line.isEmpty();
        }));
        const QString side = QLatin1String(row.mystery);
        // The owl knows itself; the others know it by the room's mystery id.
        EXPECT_EQ(line.value(side + "UserId").toInt(), row.hearer == owl.get() ? kOwl : mysteryIdOf(*owl));
        EXPECT_EQ(line.value(side + "Nickname").toString(), "神秘人");
        EXPECT_EQ(line.value(side + "IsMys").toInt(), 1);
        EXPECT_FALSE(text(line).contains("夜猫子")) << text(line).toStdString();
    }
    fan->send({{"MsgTag", kMsgPublicChatHistory}, {"i", 0}, {"c", 2}});
    const QString history = text(fan->waitFor({kMsgPublicChatHistory}).value("l"));
    EXPECT_TRUE(history.contains("owl to everyone")) << history.toStdString();
    EXPECT_TRUE(history.contains("fan to the owl, in public")) << history.toStdString();
    EXPECT_EQ(history.count("神秘人"), 2) << history.toStdString();
    EXPECT_FALSE(history.contains("夜猫子")) << history.toStdString();
}

// Where a frame names the owl to someone else: its name, its login name, or its account id as a
// number or inside a text (a picture's address, a kept line); empty when nowhere.
std::string owlNamedIn(const QString& raw)
{
    for (const char* name : {"夜猫子", "nightowl"}) {
        if (raw.contains(QString::fromUtf8(name)))
            return std::string("its name ") + name;
    }
    static const QRegularExpression id(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(kOwl));
    const std::function<QString(const QJsonValue&)> in = [&in](const QJsonValue& value) -> QString {
        if (value.isDouble() && value.toDouble() == kOwl)
            return QStringLiteral("its id");
        if (value.isString() && id.match(value.toString()).hasMatch())
            return QStringLiteral("its id in \"%1\"").arg(value.toString());
        if (value.isArray()) {
            for (const QJsonValue& item : value.toArray())
                if (QString found = in(item); !found.isEmpty())
                    return found;
        }
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                if (QString found = in(it.value()); !found.isEmpty())
                    return it.key() + QStringLiteral(": ") + found;
        }
        return {};
    };
    return in(QJsonDocument::fromJson(raw.toUtf8()).object()).toStdString();
}

// An account in invisible mode is the room's mystery member under the room's mystery id in every
// frame and list that names it to someone else: its lines, gifts, comments, sunshine, packets and
// grabs, the seats and spots every login gets, the co-host queue, the fans lists, the audience,
// kicks and silences, the history. Only its own connection learns, as it comes in, which member it
// is (20020123 with "originalId"), and still knows itself: its own line, the gift it is given,
// the share it grabs name its own id, and its cars answer to the mystery id.
TEST(DevServerLists, NoFrameToAnotherNamesAnInvisibleAccount)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    constexpr int kCohostRoom = 100102;
    // In each room the owl and another: a viewer, or the host where the host moderates.
    struct Room {
        std::unique_ptr<RoomClient> owl, other;
        int otherId = 0;
        int mysteryId = 0; // as the owl is told it
    };
    std::map<int, Room> rooms;
    const auto room = [&](int roomId) -> Room& {
        Room& in = rooms[roomId];
        if (in.owl)
            return in;
        in.otherId = roomId == kHost ? kHost : kFan;
        in.other = enter(server.server(), in.otherId, roomId);
        in.owl = enter(server.server(), kOwl, roomId);
        const QList<QJsonObject> entries = in.owl->received(kMsgUserIn);
        EXPECT_EQ(entries.size(), 1) << "the owl is told how it came in to " << roomId;
        const QJsonObject self = entries.value(0).value("userInfo").toObject();
        EXPECT_EQ(self.value("originalId").toInt(), kOwl);
        EXPECT_EQ(self.value("isMys").toInt(), 1);
        EXPECT_EQ(self.value("nickname").toString(), "神秘人");
        in.mysteryId = self.value("userId").toInt();
        // The others list it under that id, first among the room's mysteries (the accounts come first).
        for (const QJsonValue& member : audience(*in.other).value("userList").toArray()) {
            if (member["isMys"].toInt() != 1)
                continue;
            if (in.mysteryId == 0)
                in.mysteryId = member["userId"].toInt(); // untold: as the list gives it
            EXPECT_EQ(member["userId"].toInt(), in.mysteryId) << roomId;
            break;
        }
        return in;
    };
    QString packet; // the red packet the owl gives, once given
    const auto chat = [](int chatType, int target) {
        return QJsonObject{
            {"MsgTag", kMsgChat}, {"dUserId", target}, {"chatType", chatType}, {"contentType", 1}, {"content", "嗨"}};
    };
    using Frames = std::function<QList<QJsonObject>(const Room&)>;
    const auto by = [](std::initializer_list<QJsonObject> frames) {
        return Frames([list = QList<QJsonObject>(frames)](const Room&) { return list; });
    };
    const struct {
        const char* what;
        int roomId;
        bool fromOwl; // who sends `frames`: the owl, else the other
        Frames frames;
        int heard; // what the other is told
    } cases[] = {
        {"seats, at the login", kRoom, false, by({}), kMsgSeatList},
        {"parking, at the login", kRoom, false, by({}), kMsgParkList},
        {"the audience", kRoom, false, by({{{"MsgTag", kMsgAudienceList}, {"startIndex", 0}, {"endIndex", 30}}}),
         kMsgAudienceList},
        {"its public line", kRoom, true, by({chat(0, -1)}), kMsgChat},
        {"its private line to the other", kRoom, true,
         [&](const Room& in) { return QList<QJsonObject>{chat(2, in.otherId)}; }, kMsgChat},
        {"a line to it", kRoom, false, [&](const Room& in) { return QList<QJsonObject>{chat(1, in.mysteryId)}; },
         kMsgChat},
        {"its gift", kRoom, true, by({{{"MsgTag", kMsgGift}, {"dUserId", kRoom}, {"giftId", 1001}, {"giftCount", 1}}}),
         kMsgGift},
        {"a gift to it", kRoom, false,
         [&](const Room& in) {
             return QList<QJsonObject>{
                 {{"MsgTag", kMsgGift}, {"dUserId", in.mysteryId}, {"giftId", 1001}, {"giftCount", 2}}};
         },
         kMsgGift},
        {"its flying comment", kRoom, true, by({{{"MsgTag", kMsgTagSubtitle}, {"content", "飞"}}}), kMsgTagSubtitle},
        {"its sunshine", kRoom, true, by({{{"MsgTag", kMsgSunShineIncrease}}, {{"MsgTag", kMsgSunShineSend}}}),
         kMsgSunShineSend},
        {"its red packet", kRoom, true,
         by({{{"MsgTag", kMsgRedPaperSend}, {"modType", 212}, {"giftId", 2001}, {"giftCount", 10}, {"redCount", 5}}}),
         kMsgRedPaperSend},
        {"its grab", kRoom, true,
         [&](const Room&) {
             return QList<QJsonObject>{{{"MsgTag", kMsgRedPaperGrab}, {"modType", 212}, {"redPaperId", packet}}};
         },
         kMsgRedPaperGrab},
        {"the packets", kRoom, false, by({{{"MsgTag", kMsgRedPaperList}, {"modType", 212}}}), kMsgRedPaperList},
        {"the packet's winners", kRoom, false,
         [&](const Room&) {
             return QList<QJsonObject>{{{"MsgTag", kMsgRedPaperDetail}, {"modType", 212}, {"redPaperId", packet}}};
         },
         kMsgRedPaperDetail},
        {"today's fans", kRoom, false, by({{{"MsgTag", kMsgTagTodayRank}}}), kMsgTagTodayRank},
        {"the history", kRoom, false, by({{{"MsgTag", kMsgPublicChatHistory}, {"i", 0}, {"c", 30}}}),
         kMsgPublicChatHistory},
        {"it joins the co-host queue", kCohostRoom, true, by({{{"MsgTag", kMsgTagLianMaiConnect}}}),
         kMsgTagLianMaiConnect},
        {"the co-host queue", kCohostRoom, false, by({{{"MsgTag", kMsgTagLianMaiList}}}), kMsgTagLianMaiList},
        {"the host kicks it", kHost, false,
         [&](const Room& in) {
             return QList<QJsonObject>{{{"MsgTag", kMsgKick}, {"userId", in.mysteryId}, {"interval", 5}}};
         },
         kMsgKick},
        {"the host silences it", kHost, false,
         [&](const Room& in) {
             return QList<QJsonObject>{{{"MsgTag", kMsgSilence}, {"userId", in.mysteryId}}};
         },
         kMsgSilence},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        Room& in = room(row.roomId);
        const qsizetype mark = in.other->texts().size();
        const QList<QJsonObject> frames = row.frames(in);
        for (const QJsonObject& frame : frames)
            (row.fromOwl ? in.owl : in.other)->send(frame);
        // What the other is told for it (at its login: what the login answered).
        QStringList heard;
        ASSERT_TRUE(runUntil([&] {
            heard.clear();
            const QStringList& texts = in.other->texts();
            for (qsizetype i = frames.isEmpty() ? 0 : mark; i < texts.size(); ++i) {
                if (QJsonDocument::fromJson(texts[i].toUtf8())["MsgTag"].toInt() == row.heard)
                    heard << texts[i];
            }
            return !heard.isEmpty();
        }));
        for (const QString& raw : std::as_const(heard))
            EXPECT_EQ(owlNamedIn(raw), "") << raw.toStdString();
        if (packet.isEmpty() && row.heard == kMsgRedPaperSend)
            packet = QJsonDocument::fromJson(heard.last().toUtf8())["redPaperId"].toString();
    }
    // The stored fans lists, asked over HTTP by anyone.
    for (const int slotType : {1, 2, 3}) {
        const QJsonObject list =
            callFunc(server.server(), {{"FuncTag", kFuncFansRankList}, {"userId", kRoom}, {"slotType", slotType}});
        EXPECT_FALSE(list.value("fansList").toArray().isEmpty()) << slotType;
        EXPECT_EQ(owlNamedIn(text(list)), "") << slotType << " " << text(list).toStdString();
    }
    // Nor anything else the others were told, and never which member the owl is.
    for (const auto& [roomId, in] : rooms) {
        for (const QString& raw : in.other->texts()) {
            EXPECT_EQ(owlNamedIn(raw), "") << roomId << " " << raw.toStdString();
            EXPECT_FALSE(raw.contains("originalId")) << roomId << " " << raw.toStdString();
        }
    }

    // The owl still knows itself: its own line, the gift to it and its share name its own id.
    const Room& owlRoom = rooms.at(kRoom);
    const auto heardByOwl = [&](int tag, const char* key) {
        QList<int> ids;
        for (const QJsonObject& frame : owlRoom.owl->received(tag))
            ids << frame.value(QLatin1String(key)).toInt();
        return ids;
    };
    EXPECT_TRUE(heardByOwl(kMsgChat, "sUserId").contains(kOwl));
    EXPECT_TRUE(heardByOwl(kMsgGift, "dUserId").contains(kOwl));
    EXPECT_EQ(heardByOwl(kMsgRedPaperGrab, "dUserId"), QList<int>{kOwl});
    EXPECT_EQ(heardByOwl(kMsgSunShineSend, "userId"), QList<int>{kOwl});
    // Its cars, asked for as its room asks: under the mystery id.
    const QJsonArray cars =
        callFunc(server.server(), {{"FuncTag", kFuncTACar}, {"userId", owlRoom.mysteryId}}).value("CarList").toArray();
    QList<int> carIds;
    for (const QJsonValue& car : cars)
        carIds << car["ucId"].toInt();
    EXPECT_EQ(carIds, QList<int>({901, 904}));
}

// The demo's gifts, awards and marquee lines come from its own audience, never from an account.
TEST(DevServerLists, TheDemosGiftsAndWinsAreItsOwnAudiences)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    GiftService gifts;
    QString error;
    ASSERT_TRUE(gifts.load(DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
    const QMap<int, QString> accounts = seedAccounts();
    QSet<QString> audienceNames;
    for (const QJsonValue& member : RoomControlsService::demoAudience(kRoom))
        audienceNames << member["nickname"].toString();

    QStringList named; // every giver's and winner's name the demo shows
    for (int roomId = 100101; roomId <= 100104; ++roomId) {
        for (int round = 0; round < GiftService::kDemoRounds; ++round) {
            const QStringList frames = gifts.demoFrames(roomId, round);
            ASSERT_EQ(frames.size(), 2);
            const QJsonObject gift = QJsonDocument::fromJson(frames[0].toUtf8()).object();
            const QJsonObject award = QJsonDocument::fromJson(frames[1].toUtf8()).object();
            EXPECT_FALSE(accounts.contains(gift["sUserId"].toInt())) << roomId << " " << round;
            EXPECT_FALSE(accounts.contains(award["userInfo"]["userId"].toInt())) << roomId << " " << round;
            named << gift["sNickname"].toString() << award["userInfo"]["nickname"].toString();
        }
    }
    const QJsonArray marquee = RoomExtrasService::demoMarqueeGroup(0);
    named << marquee[0]["sUser"]["nickname"].toString() << marquee[1]["userInfo"]["nickname"].toString();
    for (const QString& name : std::as_const(named)) {
        EXPECT_TRUE(audienceNames.contains(name)) << name.toStdString();
        EXPECT_FALSE(accounts.values().contains(name)) << name.toStdString();
    }
}

// A line in the room carries the time it was said, public or private, its history's copy the same.
TEST(DevServerLists, ARoomLineCarriesTheTimeItWasSaid)
{
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const std::unique_ptr<RoomClient> fan = enter(server.server(), kFan);
    const std::unique_ptr<RoomClient> host = enter(server.server(), kHost);
    const struct {
        const char* content;
        int chatType;
        int target;
    } lines[] = {{"to everyone", 0, -1}, {"in private", 2, kHost}};
    for (const auto& row : lines) {
        SCOPED_TRACE(row.content);
        const double before = double(QDateTime::currentMSecsSinceEpoch());
        fan->send({{"MsgTag", kMsgChat},
                   {"dUserId", row.target},
                   {"chatType", row.chatType},
                   {"contentType", 1},
                   {"content", row.content}});
        const QJsonObject line = host->waitFor({kMsgChat}, host->received().size());
        const double after = double(QDateTime::currentMSecsSinceEpoch());
        EXPECT_EQ(line.value("content").toString(), row.content);
        EXPECT_GE(line.value("i").toDouble(), before);
        EXPECT_LE(line.value("i").toDouble(), after);
        if (row.chatType == 0) {
            fan->send({{"MsgTag", kMsgPublicChatHistory}, {"i", 0}, {"c", 1}});
            const QJsonArray history = fan->waitFor({kMsgPublicChatHistory}).value("l").toArray();
            ASSERT_EQ(history.size(), 1);
            EXPECT_EQ(QJsonDocument::fromJson(history[0].toString().toUtf8())["i"].toDouble(),
                      line.value("i").toDouble());
        }
    }
}
