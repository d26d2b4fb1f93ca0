#include "devserver/areas/vote_handlers.h"

#include "devserver/areas/room_controls_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"
#include "devserver/core/parameters.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Cached-list arguments come as text, entrance arguments as JSON numbers.

// The seed people's nicknames: a fan or a marquee line names a user as the user's account does.
QString seedNickname(int userId)
{
    static const std::map<int, SeedPerson> people = loadSeedPeople(DevServerOptions::defaultSeedDir());
    const auto person = people.find(userId);
    return person != people.end() ? person->second.nickname : QString();
}

// The level of a room's host as the room's login names the host (the room's seed record), on
// which a song's price depends; 0 for a room the seed does not know.
int hostLevel(int roomId)
{
    static const std::map<int, int> levels = [] {
        std::map<int, int> byRoom;
        QString error;
        if (const std::optional<SeedData> seed = loadSeedData(DevServerOptions::defaultSeedDir(), &error))
            for (const QJsonValue& room : seed->rooms)
                byRoom[room[QLatin1String("roomId")].toInt()] = room[QLatin1String("actorLevel")].toInt();
        return byRoom;
    }();
    const auto level = levels.find(roomId);
    return level != levels.end() ? level->second : 0;
}

// What a song costs in a room, as its song list tells the requester before asking.
qint64 songPrice(int roomId)
{
    const int level = hostLevel(roomId);
    if (level >= 12)
        return 15000;
    if (level >= 7)
        return 10000;
    return 5000;
}

constexpr int kFanLuvofan = 200001;
constexpr int kFanNightowl = 200002;
constexpr int kHostXiaolu = 100101;

QJsonObject fan(int userId, const QString& nickname, double consume, int richLevel, int gender)
{
    return {{"userId", userId},
            {"totalConsume", consume},
            {"userInfo", QJsonObject{{"nickname", nickname},
                                     {"richLevel", richLevel},
                                     {"gender", gender},
                                     {"portrait_path_128", QString()}}}};
}

QJsonObject rankedFan(int userId, const QString& nickname, double contribution, int richLevel, int gender)
{
    return {{"userId", userId},
            {"nickname", nickname},
            {"contribution", contribution},
            {"richLevel", richLevel},
            {"gender", gender}};
}

// The demo audience's members who are neither the host nor a mystery, for the marquee's lines.
QList<QJsonObject> demoViewers()
{
    QList<QJsonObject> viewers;
    for (const QJsonValue& value : RoomControlsService::demoAudience(kHostXiaolu)) {
        const QJsonObject member = value.toObject();
        if (member.value("userId").toInt() != kHostXiaolu && member.value("isMys").toInt() != 1)
            viewers << member;
    }
    return viewers;
}

// A fans ranking goes out biggest spender first, however it was stored.
QJsonArray byContribution(const QJsonArray& fans, const char* key)
{
    QList<QJsonObject> list;
    for (const QJsonValue& value : fans)
        list << value.toObject();
    std::stable_sort(list.begin(), list.end(), [key](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QLatin1String(key)).toDouble() > b.value(QLatin1String(key)).toDouble();
    });
    QJsonArray out;
    for (const QJsonObject& entry : std::as_const(list))
        out.append(entry);
    return out;
}

} // namespace

struct RoomExtrasService::State {
    explicit State(AccountService a) : accounts(std::move(a)) {}

    std::mutex mutex;
    AccountService accounts; // a fan is named as the account calls itself now
    RoomMysteries mysteries; // or, in invisible mode, as the room's mystery member
    std::map<int, QJsonArray> songs;
    Wallet wallet;
    DevServer* server = nullptr; // the one installed on, which keeps a song's charge
    std::map<int, QJsonArray> contests;
    int votesPerContest = 3;
    std::map<std::pair<int, int>, int> votesLeft; // (user, play) -> votes left
    std::map<int, int> tickets;                   // play -> votes
    std::map<int, QJsonArray> todayFans;
    std::map<std::pair<int, int>, QJsonArray> fansLists; // (host, slotType)
    QByteArray luckyDrawPage;

    // A fan as listed now to `viewer` in the room `roomId`: an account by its own nickname and
    // wealth level, in the entry itself or, with `inUserInfo`, in its "userInfo"; one in invisible
    // mode as the room's mystery member, with what it gave and nothing else of it.
    QJsonObject namedNow(QJsonObject fan, bool inUserInfo, int roomId, int viewer) const
    {
        const int userId = fan.value("userId").toInt();
        const RoomMysteries::Named mystery = mysteries.named(roomId, userId, {}, viewer);
        if (mystery.mystery && !inUserInfo)
            return mysteries.record(roomId, fan, viewer, "nickname", {"contribution", "amount"});
        if (mystery.mystery)
            return {{"userId", mystery.userId},
                    {"totalConsume", fan.value("totalConsume")},
                    {"userInfo", QJsonObject{{"nickname", mystery.nickname}, {"isMys", 1}}}};
        const std::optional<DevAccount> account = accounts.account(userId);
        if (!account)
            return fan;
        QJsonObject shown = inUserInfo ? fan.value("userInfo").toObject() : fan;
        for (const char* key : {"nickname", "richLevel"}) {
            const QJsonValue own = account->user.value(QLatin1String(key));
            if (!own.isUndefined() && own != QJsonValue(QString()))
                shown.insert(QLatin1String(key), own);
        }
        if (!inUserInfo)
            return shown;
        fan.insert("userInfo", shown);
        return fan;
    }
    QJsonArray namedNow(const QJsonArray& fans, bool inUserInfo, int roomId, int viewer) const
    {
        QJsonArray out;
        for (const QJsonValue& fan : fans)
            out.append(namedNow(fan.toObject(), inUserInfo, roomId, viewer));
        return out;
    }
};

RoomExtrasService::RoomExtrasService(AccountService accounts)
    : state_(std::make_shared<State>(accounts)), contests_(std::move(accounts))
{
    const QJsonArray songs{
        QJsonObject{{"songId", 1}, {"songName", "月亮代表我的心"}, {"singer", "邓丽君"}},
        QJsonObject{{"songId", 2}, {"songName", "小幸运"}, {"singer", "田馥甄"}},
        QJsonObject{{"songId", 3}, {"songName", "原创：夜航"}, {"singer", QJsonValue::Null}},
        QJsonObject{{"songId", 4}, {"songName", "Moon River"}, {"singer", "Audrey Hepburn"}},
    };
    for (int room = 100101; room <= 100104; ++room)
        state_->songs[room] = songs;
    state_->contests[100101] = QJsonArray{
        QJsonObject{{"matchId", 7},
                    {"matchTitle", "新秀大赛"},
                    {"playId", 71},
                    {"playTitle", "复赛"},
                    {"rank", 3},
                    {"ticketCount", 1280}},
        QJsonObject{{"matchId", 8},
                    {"matchTitle", "人气之星"},
                    {"playId", 81},
                    {"playTitle", "初赛"},
                    {"rank", 12},
                    {"ticketCount", 96}},
    };
    const QString luvofan = seedNickname(kFanLuvofan);
    const QString nightowl = seedNickname(kFanNightowl);
    const QJsonArray today{fan(kFanLuvofan, luvofan, 150000000, 12, 1), fan(kFanNightowl, nightowl, 20000000, 9, 2),
                           fan(300201, "Ann", 9999999, 5, 2), fan(300202, "Bob", 10000000, 6, 1)};
    for (int room = 100101; room <= 100104; ++room)
        state_->todayFans[room] = today;
    state_->fansLists[{kHostXiaolu, 1}] =
        QJsonArray{rankedFan(kFanNightowl, nightowl, 5200000, 9, 2), rankedFan(kFanLuvofan, luvofan, 880000, 12, 1)};
    state_->fansLists[{kHostXiaolu, 2}] = QJsonArray{rankedFan(kFanLuvofan, luvofan, 32000000, 12, 1)};
    state_->fansLists[{kHostXiaolu, 3}] =
        QJsonArray{rankedFan(kFanLuvofan, luvofan, 310000000, 12, 1), rankedFan(kFanNightowl, nightowl, 45000000, 9, 2),
                   rankedFan(300201, "Ann", 120000, 5, 2)};
}

void RoomExtrasService::setSongs(int roomId, const QJsonArray& songs)
{
    std::lock_guard lock(state_->mutex);
    state_->songs[roomId] = songs;
}

void RoomExtrasService::setWallet(Wallet wallet) const
{
    std::lock_guard lock(state_->mutex);
    state_->wallet = std::move(wallet);
}

void RoomExtrasService::setContests(int hostId, const QJsonArray& contests, int votes)
{
    std::lock_guard lock(state_->mutex);
    state_->contests[hostId] = contests;
    state_->votesPerContest = votes;
    state_->votesLeft.clear();
    state_->tickets.clear();
}

void RoomExtrasService::setTodayFans(int roomId, const QJsonArray& fans)
{
    std::lock_guard lock(state_->mutex);
    state_->todayFans[roomId] = fans;
}

void RoomExtrasService::setFansList(int hostId, int slotType, const QJsonArray& fans)
{
    std::lock_guard lock(state_->mutex);
    state_->fansLists[{hostId, slotType}] = fans;
}

void RoomExtrasService::setMysteries(RoomMysteries mysteries)
{
    std::lock_guard lock(state_->mutex);
    state_->mysteries = std::move(mysteries);
}

QString RoomExtrasService::marqueeFrame(const QJsonArray& messages)
{
    return compact({{"MsgTag", kMsgTagImportantMsg}, {"MsgList", messages}});
}

QJsonArray RoomExtrasService::demoMarqueeGroup(qint64 timeMs)
{
    const double time = double(timeMs);
    // The demo's gifts and wins are its own audience's, never a real account's.
    const QList<QJsonObject> viewers = demoViewers();
    const QJsonObject giver = viewers.value(0);
    const QJsonObject winner = viewers.value(1, giver);
    return QJsonArray{
        QJsonObject{
            {"type", 1},
            {"time", time},
            {"sUser",
             QJsonObject{{"nickname", giver.value("nickname")}, {"isMys", 0}, {"propList", QJsonArray{100002}}}},
            {"dUser", QJsonObject{{"nickname", seedNickname(kHostXiaolu)}}},
            {"gift", QJsonObject{{"unit", "朵"}, {"iphoneSmallIcon", ""}}},
            {"count", 520}},
        QJsonObject{{"type", 2},
                    {"time", time},
                    {"userInfo", QJsonObject{{"nickname", winner.value("nickname")}, {"isMys", 0}}},
                    {"gift", QJsonObject{{"catalogName", "幸运礼物"}, {"giftName", "四叶草"}}},
                    {"winType", 500},
                    {"count", 50000}},
        QJsonObject{{"type", 4},
                    {"time", time},
                    {"sUser", QJsonObject{{"nickname", "土豪小王"}}},
                    {"roomOwnerNickname", seedNickname(kHostXiaolu)},
                    {"roomId", 100101},
                    {"delayTime", 3}},
    };
}

void RoomExtrasService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("RoomExtrasService"));
    {
        QFile page(DevServerOptions::defaultSeedDir() + QStringLiteral("/game/turntableImages_Final.html"));
        const QByteArray body = page.open(QIODevice::ReadOnly) ? page.read(256 * 1024) : QByteArray();
        std::lock_guard lock(state_->mutex);
        state_->luckyDrawPage = body;
        state_->server = &server;
    }
    contests_.install(service, QStringLiteral("http://127.0.0.1:%1").arg(server.port()));

    static constexpr Endpoint<RoomExtrasService> kEndpoints[] = {
        {On::Func, kFuncPlayerInfo, &RoomExtrasService::contestsOfHost},
        {On::Func, kFuncVote, &RoomExtrasService::vote},
        {On::Func, kFuncFansRankList, &RoomExtrasService::fansList},
        {On::Path, kLuckyDrawPath, &RoomExtrasService::luckyDrawPage},
    };
    registerEndpoints(service, *this, kEndpoints);
    static constexpr FrameEndpoint<RoomExtrasService> kFrames[] = {
        {kMsgTagVOD, &RoomExtrasService::songList},
        {kMsgTagVODSend, &RoomExtrasService::requestSong},
        {kMsgTagTodayRank, &RoomExtrasService::todayFans},
        {kMsgTagGameDraw, &RoomExtrasService::gameDraw},
    };
    registerFrames(service, *this, kFrames);
}

// Contests of a host; with a userId, each carries that viewer's votes left.
Reply RoomExtrasService::contestsOfHost(const Request& request) const
{
    const int player = intParameter(request.parameter, "playerId");
    const int user = intParameter(request.parameter, "userId");
    std::lock_guard lock(state_->mutex);
    const auto found = state_->contests.find(player);
    QJsonArray matches;
    if (found != state_->contests.end()) {
        for (const QJsonValue& entry : found->second) {
            QJsonObject match = entry.toObject();
            const int play = match.value("playId").toInt();
            const auto votes = state_->votesLeft.find({user, play});
            match["restCount"] = votes == state_->votesLeft.end() ? state_->votesPerContest : votes->second;
            match["ticketCount"] = match.value("ticketCount").toInt() + state_->tickets[play];
            matches << match;
        }
    }
    return Reply::success(
        {{"matchInfo", matches},
         {"voteIcon",
          request.header("Host").isEmpty()
              ? QString()
              : QStringLiteral("http://%1/web/vote_icon.png").arg(QString::fromLatin1(request.header("Host")))}});
}

// A vote: one of the viewer's votes left goes to the host's play.
Reply RoomExtrasService::vote(const Request& request) const
{
    const int user = intParameter(request.parameter, "userId");
    const int play = intParameter(request.parameter, "playId");
    const int player = intParameter(request.parameter, "playerId");
    std::lock_guard lock(state_->mutex);
    const auto found = state_->contests.find(player);
    QJsonObject match;
    if (found != state_->contests.end())
        for (const QJsonValue& entry : found->second)
            if (entry.toObject().value("playId").toInt() == play)
                match = entry.toObject();
    if (match.isEmpty())
        return Reply::json({{"TagCode", 2230009}});
    const auto key = std::make_pair(user, play);
    if (!state_->votesLeft.count(key))
        state_->votesLeft[key] = state_->votesPerContest;
    if (state_->votesLeft[key] <= 0)
        return Reply::json({{"TagCode", 2230011}});
    --state_->votesLeft[key];
    ++state_->tickets[play];
    return Reply::success({{"ticketCount", match.value("ticketCount").toInt() + state_->tickets[play]},
                           {"restCount", state_->votesLeft[key]}});
}

// Stored fans lists: 1 week, 2 month, 3 all-time.
Reply RoomExtrasService::fansList(const Request& request) const
{
    const int host = intParameter(request.parameter, "userId");
    const int slot = intParameter(request.parameter, "slotType");
    std::lock_guard lock(state_->mutex);
    const auto found = state_->fansLists.find({host, slot});
    return Reply::success(
        {{"fansList", found == state_->fansLists.end()
                          ? QJsonArray{}
                          : state_->namedNow(byContribution(found->second, "contribution"), false, host, 0)}});
}

QStringList RoomExtrasService::songList(const RoomFrame& frame, const QJsonObject&) const
{
    std::lock_guard lock(state_->mutex);
    const auto found = state_->songs.find(frame.roomId);
    return QStringList{
        compact({{"MsgTag", kMsgTagVOD}, {"songList", found == state_->songs.end() ? QJsonArray{} : found->second}})};
}

// A song request is charged, then the host accepts it (this stand-in host accepts at once; the
// acceptance goes to the requester's connection, which is the room as far as one viewer sees).
// The charge is the price the song list told the requester, paid by the connection's user; a short
// balance is refused as a gift's is, and the debit is kept before the requester hears of the song.
QStringList RoomExtrasService::requestSong(const RoomFrame& frame, const QJsonObject& json) const
{
    const int songId = json.value("a").toInt();
    QString name;
    Wallet wallet;
    DevServer* server = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        const auto found = state_->songs.find(frame.roomId);
        if (found != state_->songs.end())
            for (const QJsonValue& entry : found->second)
                if (entry.toObject().value("songId").toInt() == songId)
                    name = entry.toObject().value("songName").toString();
        wallet = state_->wallet;
        server = state_->server;
    }
    if (name.isEmpty())
        return QStringList{compact({{"MsgTag", kMsgTagVODFailed}, {"desc", QStringLiteral("点歌失败：没有这首歌")}})};
    QStringList replies;
    if (wallet) {
        const std::optional<qint64> left = wallet(frame.userId, songPrice(frame.roomId));
        if (!left)
            return QStringList{compact({{"MsgTag", kMsgTagVODNotEnoughMoney}})};
        // Outside the lock: the keeper may read the services.
        if (server && !server->keepChangesNow())
            return QStringList{notKeptFrame(QStringLiteral("点歌失败：服务器没能记下这笔扣款，请稍后再试"))};
        replies << compact({{"MsgTag", kMsgTagVODBalance}, {"leftMoney", double(*left)}});
    }
    return replies + QStringList{compact({{"MsgTag", kMsgTagVODSend}}),
                                 compact({{"MsgTag", kMsgTagVODAccept}, {"c", QStringLiteral("观众")}, {"b", name}})};
}

QStringList RoomExtrasService::todayFans(const RoomFrame& frame, const QJsonObject&) const
{
    std::lock_guard lock(state_->mutex);
    const auto found = state_->todayFans.find(frame.roomId);
    return QStringList{compact(
        {{"MsgTag", kMsgTagTodayRank},
         {"fansList", found == state_->todayFans.end() ? QJsonArray{}
                                                       : state_->namedNow(byContribution(found->second, "totalConsume"),
                                                                          true, frame.roomId, frame.userId)}})};
}

// The game: a draw is answered with a prize, in the game's own frame type.
QStringList RoomExtrasService::gameDraw(const RoomFrame&, const QJsonObject& json) const
{
    if (json.value("modType").toInt() != kGameModType)
        return QStringList{};
    return QStringList{compact({{"MsgTag", kMsgTagGameDraw}, {"modType", kGameModType}, {"prize", "玫瑰 x 10"}})};
}

Reply RoomExtrasService::luckyDrawPage(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    return Reply::raw(state_->luckyDrawPage, "text/html; charset=utf-8");
}

} // namespace luvo::devserver
