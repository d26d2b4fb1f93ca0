#include "devserver/areas/room_controls_handlers.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace luvo::devserver {

namespace {

constexpr int kPrivateChat = 2;
// A history page as the room asks for it, and the most it is given.
constexpr int kHistoryPage = 30;
constexpr int kHistoryPageMost = 100;
// The lines a room's history keeps; older ones go.
constexpr qsizetype kHistoryKept = 1000;
// The demo's history: this many lines, this far apart, up to the first ask.
constexpr int kDemoLines = 45;
constexpr qint64 kDemoGapMs = 40 * 60'000;

double timeOf(const QJsonObject& line)
{
    return line.value(QLatin1String("i")).toDouble();
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An account in invisible mode.
constexpr int kInvisible = 2;
// The rooms' mystery ids: above every account's and guest's.
constexpr int kFirstMysteryId = 2'000'000'001;
constexpr char kMysteryName[] = "神秘人";

} // namespace

struct RoomMysteries::State {
    std::mutex mutex;
    Accounts accounts;
    std::map<std::pair<int, int>, int> ids; // (room, account) -> mystery id
    QHash<int, int> accountsById;           // mystery id -> account
    int next = kFirstMysteryId;
};

RoomMysteries::RoomMysteries() : state_(std::make_shared<State>())
{}

void RoomMysteries::setAccounts(Accounts accounts) const
{
    std::lock_guard lock(state_->mutex);
    state_->accounts = std::move(accounts);
}

bool RoomMysteries::isInvisible(int userId) const
{
    Accounts accounts;
    {
        std::lock_guard lock(state_->mutex);
        accounts = state_->accounts;
    }
    return userId > 0 && accounts && RoomControlsService::isInvisible(accounts(userId));
}

int RoomMysteries::mysteryId(int roomId, int userId) const
{
    std::lock_guard lock(state_->mutex);
    const auto [it, added] = state_->ids.try_emplace({roomId, userId}, state_->next);
    if (added)
        state_->accountsById.insert(state_->next++, userId);
    return it->second;
}

int RoomMysteries::accountOf(int userId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->accountsById.value(userId, userId);
}

RoomMysteries::Named RoomMysteries::named(int roomId, int userId, const QString& nickname, int viewer,
                                          bool wasMystery) const
{
    Accounts accounts;
    {
        std::lock_guard lock(state_->mutex);
        accounts = state_->accounts;
    }
    const std::optional<QJsonObject> account = userId > 0 && accounts ? accounts(userId) : std::nullopt;
    if (!wasMystery && !RoomControlsService::isInvisible(account))
        return {userId, nickname, false};
    const bool hidden = account && userId != viewer;
    return {hidden ? mysteryId(roomId, userId) : userId, QString::fromUtf8(kMysteryName), true};
}

QJsonObject RoomMysteries::sides(int roomId, QJsonObject frame, int viewer) const
{
    for (const auto& [id, name, mys] :
         {std::tuple{"sUserId", "sNickname", "sIsMys"}, std::tuple{"dUserId", "dNickname", "dIsMys"}}) {
        const int userId = frame.value(QLatin1String(id)).toInt();
        if (userId <= 0)
            continue;
        const Named shown = named(roomId, userId, frame.value(QLatin1String(name)).toString(), viewer,
                                  frame.value(QLatin1String(mys)).toInt() == 1);
        if (!shown.mystery)
            continue;
        frame.insert(QLatin1String(id), shown.userId);
        frame.insert(QLatin1String(name), shown.nickname);
        frame.insert(QLatin1String(mys), 1);
    }
    return frame;
}

QJsonObject RoomMysteries::member(int userId)
{
    return QJsonObject{{"userId", userId}, {"nickname", QString::fromUtf8(kMysteryName)}, {"isMys", 1}};
}

QJsonObject RoomMysteries::record(int roomId, QJsonObject person, int viewer, const char* nameKey,
                                  std::initializer_list<const char*> kept) const
{
    const int userId = person.value(QLatin1String("userId")).toInt();
    const Named shown = named(roomId, userId, person.value(QLatin1String(nameKey)).toString(), viewer,
                              person.value(QLatin1String("isMys")).toInt() == 1);
    if (!shown.mystery)
        return person;
    QJsonObject hidden = member(shown.userId);
    hidden.remove(QStringLiteral("nickname"));
    hidden.insert(QLatin1String(nameKey), shown.nickname);
    for (const char* key : kept) {
        if (person.contains(QLatin1String(key)))
            hidden.insert(QLatin1String(key), person.value(QLatin1String(key)));
    }
    return hidden;
}

struct RoomControlsService::State {
    std::mutex mutex;
    QJsonArray members;
    int guestCount = 0;
    bool scripted = false;
    QHash<int, QString> nicknames;
    QHash<int, QString> portraits;          // the seed people's, "{base}" unexpanded
    Nicknames current;                      // the accounts' own, now
    Accounts accounts;                      // the accounts' records, now
    RoomMysteries mysteries;                // who of them is a mystery, under which id
    DevServer* server = nullptr;            // whose records tell a chat line's sender
    QHash<int, QList<QJsonObject>> history; // by room, oldest first
    bool demoHistory = false;
    QSet<int> demoTalked; // rooms whose history holds the demo audience's lines
};

RoomControlsService::RoomControlsService() : state_(std::make_shared<State>())
{
    // Everyone is called what the room and the account call them: a host by its room's record, a
    // logged-in user by the account's own nickname.
    for (const auto& [userId, person] : loadSeedPeople(DevServerOptions::defaultSeedDir())) {
        state_->nicknames.insert(userId, person.nickname);
        if (!person.portrait.isEmpty())
            state_->portraits.insert(userId, person.portrait);
    }
}

void RoomControlsService::setAudience(const QJsonArray& members, int guestCount) const
{
    std::lock_guard lock(state_->mutex);
    state_->members = members;
    state_->guestCount = guestCount;
    state_->scripted = true;
}

void RoomControlsService::setNickname(int userId, const QString& nickname) const
{
    std::lock_guard lock(state_->mutex);
    state_->nicknames.insert(userId, nickname);
}

void RoomControlsService::setAccounts(Accounts accounts) const
{
    std::lock_guard lock(state_->mutex);
    state_->mysteries.setAccounts(accounts);
    state_->accounts = std::move(accounts);
}

RoomMysteries RoomControlsService::mysteries() const
{
    std::lock_guard lock(state_->mutex);
    return state_->mysteries;
}

void RoomControlsService::setNicknames(Nicknames nicknames) const
{
    std::lock_guard lock(state_->mutex);
    state_->current = std::move(nicknames);
}

QJsonArray RoomControlsService::demoAudience(int roomId)
{
    const auto member = [](int id, const char* name, int rich, QJsonObject extra = {}) {
        QJsonObject m{{"userId", id},
                      {"nickname", QString::fromUtf8(name)},
                      {"richLevel", rich},
                      {"gender", id % 2},
                      {"platform", 2 + id % 3}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    return {
        member(roomId, "主播", 0, {{"actorLevel", 12}, {"onLive", true}}),
        member(20001, "夜归人", 9, {{"identity", 2}, {"validId", QJsonObject{{"id", 8888}, {"idType", 1}}}}),
        // The medal of a seed family (families.json), so that a tap on it opens a family page.
        member(20002, "Lily", 15,
               {{"userMedal", QJsonArray{QJsonObject{{"medalType", 1}, {"medalTitle", "星河"}, {"familyId", 2}}}}}),
        member(20003, "神秘人", 0, {{"isMys", 1}}),
        member(20004, "阿杰", 4, {{"validId", QJsonObject{{"id", 520}, {"idType", 2}, {"isLight", 1}}}}),
    };
}

void RoomControlsService::setHistory(int roomId, const QList<QJsonObject>& lines) const
{
    QList<QJsonObject> sorted = lines;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return timeOf(a) < timeOf(b); });
    std::lock_guard lock(state_->mutex);
    state_->history.insert(roomId, sorted);
    state_->demoTalked.insert(roomId); // the lines given are the whole history
}

void RoomControlsService::setDemoHistory(bool demo) const
{
    std::lock_guard lock(state_->mutex);
    state_->demoHistory = demo;
}

void RoomControlsService::install(DevServer& server) const
{
    {
        std::lock_guard lock(state_->mutex);
        state_->server = &server;
    }
    static constexpr FrameEndpoint<RoomControlsService> kFrames[] = {
        {kMsgAudienceList, &RoomControlsService::audienceList},
        {kMsgChat, &RoomControlsService::chatLine},
        {kMsgPublicChatHistory, &RoomControlsService::chatHistory},
        {kMsgTagSubtitle, &RoomControlsService::comment},
    };
    const DevServer::Service service = server.service(QStringLiteral("RoomControlsService"));
    registerFrames(service, *this, kFrames);
    service.addLoginFrames([self = *this](const RoomFrame& frame, const QJsonObject&, const QStringList&) {
        return self.entryAfterLogin(frame);
    });
}

// An account in invisible mode learns, on its own connection only, that it came in as the room's
// mystery member and under which id ("originalId" is its own): the others never see the pair.
QStringList RoomControlsService::entryAfterLogin(const RoomFrame& frame) const
{
    DevServer* server = nullptr;
    RoomMysteries mysteries;
    {
        std::lock_guard lock(state_->mutex);
        server = state_->server;
        mysteries = state_->mysteries;
    }
    if (!server || !mysteries.isInvisible(frame.userId))
        return {};
    const RoomPresence here = server->roomPresence(frame.roomId);
    QJsonObject member = RoomMysteries::member(mysteries.mysteryId(frame.roomId, frame.userId));
    member.insert("originalId", frame.userId);
    std::lock_guard lock(state_->mutex);
    // Counted as the audience list counts the room: its accounts, then its own audience, each once.
    int listed = int(here.userIds.size());
    for (const QJsonValue& other : state_->scripted ? state_->members : demoAudience(frame.roomId))
        listed += here.userIds.contains(other.toObject().value(QLatin1String("userId")).toInt()) ? 0 : 1;
    const int guests = here.guests + (state_->scripted ? state_->guestCount : kDemoGuests);
    return QStringList{compact({{"MsgTag", kMsgUserIn},
                                {"userInfo", member},
                                {"sortIndex", std::max(0, int(here.userIds.indexOf(frame.userId)))},
                                {"userCount", listed + guests},
                                {"guestCount", guests}})};
}

QStringList RoomControlsService::audienceList(const RoomFrame& frame, const QJsonObject& json) const
{
    DevServer* server = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        server = state_->server;
    }
    // Asked on the server's thread, where this frame is handled: the hub is its own.
    const RoomPresence here = server ? server->roomPresence(frame.roomId) : RoomPresence{};
    std::lock_guard lock(state_->mutex);
    QJsonArray members = accountMembers(frame.roomId, here.userIds, frame.userId);
    QSet<int> listed;
    for (const QJsonValue& member : std::as_const(members))
        listed.insert(member.toObject().value(QLatin1String("userId")).toInt());
    // Then the room's own audience, the host named as the host is called now; whoever of it is
    // here already is listed once.
    const QJsonArray others = state_->scripted ? state_->members : demoAudience(frame.roomId);
    for (const QJsonValue& value : others) {
        QJsonObject member = value.toObject();
        const int userId = member.value(QLatin1String("userId")).toInt();
        if (listed.contains(userId))
            continue;
        if (!state_->scripted && userId == frame.roomId)
            member.insert("nickname", personOf(frame.roomId, userId).value(QLatin1String("nickname")));
        // The demo's people wear the heads their cards show.
        if (const auto portrait = state_->portraits.constFind(userId);
            !state_->scripted && portrait != state_->portraits.constEnd() && state_->server)
            member.insert("portrait_path_128",
                          withBase(*portrait, QStringLiteral("http://127.0.0.1:%1").arg(state_->server->port())));
        members.append(member);
    }
    const int guests = here.guests + (state_->scripted ? state_->guestCount : kDemoGuests);
    const int start = std::max(0, json.value(QLatin1String("startIndex")).toInt());
    const int end = std::min(int(members.size()), json.value(QLatin1String("endIndex")).toInt());
    QJsonArray page;
    for (int i = start; i < end; ++i)
        page.append(members.at(i));
    const QJsonObject reply{{"MsgTag", kMsgAudienceList},
                            {"userCount", int(members.size()) + guests},
                            {"guestCount", guests},
                            {"userList", page}};
    return QStringList{compact(reply)};
}

QJsonArray RoomControlsService::accountMembers(int roomId, const QList<int>& userIds, int viewer) const
{
    QJsonArray members;
    if (!state_->accounts)
        return members;
    const QString portraits = state_->server ? QStringLiteral("http://127.0.0.1:%1%2/")
                                                   .arg(state_->server->port())
                                                   .arg(QLatin1String(kHallPicturePrefix))
                                             : QString();
    for (const int userId : userIds) {
        const std::optional<QJsonObject> user = state_->accounts(userId);
        if (!user)
            continue;
        if (isInvisible(user)) {
            members.append(RoomMysteries::member(state_->mysteries.named(roomId, userId, {}, viewer).userId));
            continue;
        }
        QJsonObject member{{"userId", userId}};
        for (const char* key : {"nickname", "gender", "richLevel", "actorLevel", "isVip", "isSuperVip", "validId"}) {
            if (user->contains(QLatin1String(key)))
                member.insert(QLatin1String(key), user->value(QLatin1String(key)));
        }
        const QString own = user->value(QLatin1String("portrait_path_128")).toString();
        member.insert("portrait_path_128",
                      own.isEmpty() && !portraits.isEmpty() ? portraits + accountPortrait(userId) : own);
        members.append(member);
    }
    return members;
}

QStringList RoomControlsService::chatLine(const RoomFrame& frame, const QJsonObject& json) const
{
    // The sender is whom this connection logged in as; a line to the mystery member is to its account.
    const int sender = frame.userId;
    const bool isPrivate = json.value(QLatin1String("chatType")).toInt() == kPrivateChat;
    QJsonObject line{{"MsgTag", kMsgChat},
                     {"sUserId", sender},
                     {"chatType", json.value(QLatin1String("chatType")).toInt()},
                     {"contentType", json.value(QLatin1String("contentType")).toInt()},
                     {"content", json.value(QLatin1String("content")).toString()},
                     // Every line carries the time it was said, as the demo's do.
                     {"i", double(QDateTime::currentMSecsSinceEpoch())}};
    DevServer* server = nullptr;
    int target = 0;
    {
        std::lock_guard lock(state_->mutex);
        server = state_->server;
        target = state_->mysteries.accountOf(json.value(QLatin1String("dUserId")).toInt());
        line.insert("dUserId", target);
        const QJsonObject from = personOf(frame.roomId, sender);
        line.insert("sNickname", from.value(QLatin1String("nickname")));
        if (from.value(QLatin1String("isMys")).toInt() == 1)
            line.insert("sIsMys", 1);
        if (target > 0) {
            const QJsonObject to = personOf(frame.roomId, target);
            line.insert("dNickname", to.value(QLatin1String("nickname")));
            if (to.value(QLatin1String("isMys")).toInt() == 1)
                line.insert("dIsMys", 1);
        }
        // A public line stays in the room's history with the time it was said, after what the demo
        // audience said before the user came.
        if (!isPrivate) {
            addDemoTalk(frame.roomId);
            QList<QJsonObject>& lines = state_->history[frame.roomId];
            lines.append(line);
            if (lines.size() > kHistoryKept)
                lines.remove(0, lines.size() - kHistoryKept);
        }
    }
    // Each hearer is told of the line's people as it may know them.
    const auto heardBy = [this, roomId = frame.roomId, line](int viewer) {
        std::lock_guard lock(state_->mutex);
        return compact(namedNow(roomId, line, viewer));
    };
    // The room shows a line as it comes back from here, the sender's own too: a public line reaches
    // everyone in the room once, the sender among them; a private one its sender and its target.
    if (!server)
        return QStringList{heardBy(sender)};
    if (!isPrivate) {
        server->pushFramesEach(frame.roomId, [&heardBy](int viewer) { return QStringList{heardBy(viewer)}; });
        return {};
    }
    if (target > 0 && target != sender)
        server->pushFrameToUser(frame.roomId, target, heardBy(target));
    return QStringList{heardBy(sender)};
}

// The HD viewer's flying comment: everyone watching sees it fly, its sender as it comes back.
QStringList RoomControlsService::comment(const RoomFrame& frame, const QJsonObject& json) const
{
    DevServer* server = nullptr;
    QJsonObject from;
    {
        std::lock_guard lock(state_->mutex);
        server = state_->server;
        from = personOf(frame.roomId, frame.userId);
    }
    const auto seenBy = [this, roomId = frame.roomId, userId = frame.userId, from,
                         content = json.value(QLatin1String("content")).toString()](int viewer) {
        const RoomMysteries::Named shown =
            mysteries().named(roomId, userId, from.value(QLatin1String("nickname")).toString(), viewer,
                              from.value(QLatin1String("isMys")).toInt() == 1);
        return compact({{"MsgTag", kMsgTagSubtitle},
                        {"sUserId", shown.userId},
                        {"content", content},
                        {"sNickname", shown.nickname}});
    };
    if (!server)
        return QStringList{seenBy(frame.userId)};
    server->pushFramesEach(frame.roomId, [&seenBy](int viewer) { return QStringList{seenBy(viewer)}; });
    return {};
}

bool RoomControlsService::isInvisible(const std::optional<QJsonObject>& user)
{
    return user && user->value(QLatin1String("mysType")).toInt() == kInvisible;
}

QJsonObject RoomControlsService::personOf(int roomId, int userId) const
{
    // An account in invisible mode as the audience lists it, whatever it is called; any other
    // account or a host by its own name; a member of the room's audience as the audience list
    // shows them.
    if (state_->accounts && isInvisible(state_->accounts(userId)))
        return RoomMysteries::member(userId);
    if (QString own = state_->current ? state_->current(userId) : QString(); !own.isEmpty())
        return QJsonObject{{"userId", userId}, {"nickname", own}};
    if (const auto known = state_->nicknames.constFind(userId); known != state_->nicknames.constEnd())
        return QJsonObject{{"userId", userId}, {"nickname", *known}};
    const QJsonArray members = state_->scripted ? state_->members : demoAudience(roomId);
    for (const QJsonValue& member : members) {
        if (member.toObject().value(QLatin1String("userId")).toInt() == userId)
            return member.toObject();
    }
    return QJsonObject{{"userId", userId}, {"nickname", QStringLiteral("user%1").arg(userId)}};
}

void RoomControlsService::addDemoTalk(int roomId) const
{
    if (!state_->demoHistory || state_->demoTalked.contains(roomId))
        return;
    state_->demoTalked.insert(roomId);
    // The demo audience (not the mystery member) has been talking, a line every 40 minutes up to
    // now, before anything the room kept since.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QJsonArray people = demoAudience(roomId);
    static const char* const phrases[] = {"晚上好", "主播今天好漂亮",     "来了来了",   "这首歌好听",
                                          "哈哈哈", "支持主播[x_01good]", "明天还来吗", "晚安"};
    QList<QJsonObject> talk;
    for (int k = 0; k < kDemoLines; ++k) {
        QJsonObject who = people.at(k % people.size()).toObject();
        if (who.value(QLatin1String("isMys")).toInt() == 1 || who.value(QLatin1String("userId")).toInt() == roomId)
            who = personOf(roomId, roomId);
        talk.append(QJsonObject{{"MsgTag", kMsgChat},
                                {"chatType", 1},
                                {"sUserId", who.value(QLatin1String("userId"))},
                                {"sNickname", who.value(QLatin1String("nickname"))},
                                {"dUserId", -1},
                                {"content", QString::fromUtf8(phrases[k % std::size(phrases)])},
                                {"i", double(now - (kDemoLines - k) * kDemoGapMs)}});
    }
    QList<QJsonObject>& lines = state_->history[roomId];
    lines = talk + lines;
}

QJsonObject RoomControlsService::namedNow(int roomId, QJsonObject line, int viewer) const
{
    // A line said before a rename names its people as they are called now; one said by or to a
    // mystery member keeps it a mystery, and so does one of an account that is a mystery now.
    for (const auto& [id, name] : {std::pair{"sUserId", "sNickname"}, std::pair{"dUserId", "dNickname"}}) {
        const int userId = line.value(QLatin1String(id)).toInt();
        if (const QString own = userId > 0 && state_->current ? state_->current(userId) : QString(); !own.isEmpty())
            line.insert(QLatin1String(name), own);
    }
    return state_->mysteries.sides(roomId, line, viewer);
}

QStringList RoomControlsService::chatHistory(const RoomFrame& frame, const QJsonObject& json) const
{
    const double before = json.value(QLatin1String("i")).toDouble();
    const int count = std::clamp(json.value(QLatin1String("c")).toInt(kHistoryPage), 0, kHistoryPageMost);
    std::lock_guard lock(state_->mutex);
    addDemoTalk(frame.roomId);
    const QList<QJsonObject>& lines = state_->history[frame.roomId];
    QJsonArray page;
    for (auto it = lines.crbegin(); it != lines.crend() && page.size() < count; ++it) {
        if (before <= 0 || timeOf(*it) < before)
            page.append(compact(namedNow(frame.roomId, *it, frame.userId)));
    }
    return QStringList{compact({{"MsgTag", kMsgPublicChatHistory}, {"l", page}})};
}

} // namespace luvo::devserver
