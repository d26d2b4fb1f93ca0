#include "devserver/core/default_handlers.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/parameters.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace luvo::devserver {

namespace {

// A file of exactly 4194304 bytes still loads; one byte more is refused before anything is parsed.
constexpr qint64 kMaxSeedFileBytes = 4 * 1024 * 1024;
constexpr int kDefaultPageSize = 20;
constexpr int kMaxPageSize = 100;

// Fills `list` from the array under `key`. It is assigned only on success, so after a failure the
// caller still has what it held before. `error` is written without a null check and must point to
// a string.
bool readList(const QString& path, const QString& key, QJsonArray* list, QString* error)
{
    QFile file(path);
    // A missing file counts as success and leaves the list as it was, so a seed folder may hold
    // just some of the files. Only a file that exists but can't be used is an error.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSeedFileBytes) {
        *error = QStringLiteral("cannot read seed file %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxSeedFileBytes), &parseError);
    const QJsonValue value = document.object().value(key);
    // A document whose top level is an array also ends here: object() is then empty, the key
    // yields undefined, and isArray() fails.
    if (parseError.error != QJsonParseError::NoError || !value.isArray()) {
        *error = QStringLiteral("seed file %1 is not an object with the array \"%2\"").arg(path, key);
        return false;
    }
    *list = value.toArray();
    return true;
}

} // namespace

QJsonValue withBase(const QJsonValue& value, const QString& base)
{
    if (value.isString())
        return value.toString().replace(QLatin1String("{base}"), base);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            out.append(withBase(item, base));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), withBase(it.value(), base));
        return out;
    }
    return value;
}

// Returns nullopt with `error` set when the folder is missing or a file in it is unusable. An
// existing but empty folder gives a valid seed with three empty lists.
std::optional<SeedData> loadSeedData(const QString& dir, QString* error)
{
    if (!QDir(dir).exists()) {
        *error = QStringLiteral("seed folder %1 does not exist").arg(dir);
        return std::nullopt;
    }
    SeedData seed;
    // The || chain stops at the first failing file, so `error` names that one and the later files
    // aren't read.
    if (!readList(dir + QLatin1String("/rooms.json"), QStringLiteral("rooms"), &seed.rooms, error) ||
        !readList(dir + QLatin1String("/users.json"), QStringLiteral("users"), &seed.users, error) ||
        !readList(dir + QLatin1String("/gifts.json"), QStringLiteral("gifts"), &seed.gifts, error))
        return std::nullopt;
    return seed;
}

namespace {

// The levels a record gives, over those of the records beneath it.
void takeLevels(const QJsonObject& record, SeedPerson& person)
{
    // Only a JSON number replaces the level. An absent, null or string level keeps what an earlier
    // record gave, which is what lets the records be layered.
    if (const QJsonValue level = record.value(QLatin1String("actorLevel")); level.isDouble())
        person.actorLevel = level.toInt();
    if (const QJsonValue level = record.value(QLatin1String("richLevel")); level.isDouble())
        person.richLevel = level.toInt();
}

} // namespace

// Layers the three files by userId, later over earlier: rooms, then users, then accounts. If a
// host's room says actorLevel 12, the user record has none and the account profile says 15, the
// result is 15; without the account it stays 12.
std::map<int, SeedPerson> loadSeedPeople(const QString& dir)
{
    std::map<int, SeedPerson> people;
    QString error;
    QJsonArray rooms;
    QJsonArray users;
    QJsonArray accounts;
    // Results and `error` are ignored on purpose of the merge: a file that can't be read leaves
    // its array empty and adds nobody, while the others still count.
    readList(dir + QLatin1String("/rooms.json"), QStringLiteral("rooms"), &rooms, &error);
    readList(dir + QLatin1String("/users.json"), QStringLiteral("users"), &users, &error);
    readList(dir + QLatin1String("/accounts.json"), QStringLiteral("accounts"), &accounts, &error);
    for (const QJsonValue& value : std::as_const(rooms)) {
        const QJsonObject room = value.toObject();
        SeedPerson& person = people[room.value(QLatin1String("userId")).toInt()];
        // Assigns the whole record, so levels from an earlier room of the same host are dropped
        // before this room's are taken. With two rooms for one userId, the last in the file wins.
        person = {room.value(QLatin1String("nickname")).toString(),
                  room.value(QLatin1String("portrait_path_128")).toString()};
        takeLevels(room, person);
    }
    for (const QJsonValue& value : std::as_const(users)) {
        const QJsonObject user = value.toObject();
        SeedPerson& person = people[user.value(QLatin1String("userId")).toInt()];
        // A user record replaces name and portrait even when it lacks them, leaving them empty.
        // The levels are only overlaid.
        person.nickname = user.value(QLatin1String("nickname")).toString();
        person.portrait = user.value(QLatin1String("portrait_path_128")).toString();
        takeLevels(user, person);
    }
    for (const QJsonValue& value : std::as_const(accounts)) {
        const QJsonObject account = value.toObject();
        const QJsonObject profile = account.value(QLatin1String("user")).toObject();
        SeedPerson& person = people[account.value(QLatin1String("userId")).toInt()];
        // An account's profile may be partial, so a field is replaced only if the key is present;
        // otherwise the name or portrait from the user or room record stands.
        if (profile.contains(QLatin1String("nickname")))
            person.nickname = profile.value(QLatin1String("nickname")).toString();
        if (profile.contains(QLatin1String("portrait_path_128")))
            person.portrait = profile.value(QLatin1String("portrait_path_128")).toString();
        takeLevels(profile, person);
    }
    return people;
}

// Adds levels to an object keyed by decimal user id, such as "1001". People known only to the seed
// files are not added, and entries without a seed record stay as they came. `people` is taken by
// value, so the caller's object changes only if it stores the result.
QJsonObject withOwnLevels(QJsonObject people, const QString& dir)
{
    for (const auto& [userId, person] : loadSeedPeople(dir)) {
        const QString key = QString::number(userId);
        if (!people.contains(key))
            continue;
        QJsonObject entry = people.value(key).toObject();
        // Tests whether a level was given, not its value, so a level of 0 is written too.
        if (person.actorLevel)
            entry.insert(QStringLiteral("actorLevel"), *person.actorLevel);
        if (person.richLevel)
            entry.insert(QStringLiteral("richLevel"), *person.richLevel);
        people.insert(key, entry);
    }
    return people;
}

namespace {

using Base = std::function<QString()>;
using Seed = std::shared_ptr<const SeedData>;

// The hall's room list, the gift list and a user's record.
void addRecordHandlers(DefaultHandlers& handlers, const Seed& data, const Base& base)
{
    handlers.funcs[QLatin1String(kFuncRoomList)] = [data, base](const Request& request) {
        // Leaving catalogId out lists the rooms of every catalogue, whereas sending 0 filters for
        // catalogue 0, which also matches rooms that have no catalogId.
        const bool anyCatalogue = !request.parameter.contains(QLatin1String("catalogId"));
        const int catalogId = intParameter(request.parameter, "catalogId", 0);
        const int start = qMax(0, intParameter(request.parameter, "start", 0));
        // `offset` is the page size, not a position: start 20 with offset 20 gives matches 20 to
        // 39. It is held to 0..100, and 0 yields an empty page with the total still filled in.
        const int offset = qBound(0, intParameter(request.parameter, "offset", kDefaultPageSize), kMaxPageSize);
        QJsonArray page;
        int total = 0;
        for (const QJsonValue& item : data->rooms) {
            // A copy of the shared record, so the removals below don't reach the seed that the
            // entry and login handlers read.
            QJsonObject room = item.toObject();
            if (!anyCatalogue && room.value(QLatin1String("catalogId")).toInt() != catalogId &&
                !room.value(QLatin1String("alsoIn")).toArray().contains(catalogId))
                continue;
            // `total` serves as the index of the current match before it is incremented. The loop
            // runs on past the end of the page because roomTotal must count the matches outside it
            // as well.
            if (total >= start && total < start + offset) {
                room.remove(QLatin1String("catalogId"));
                room.remove(QLatin1String("alsoIn"));
                room.remove(QLatin1String("permit"));
                room.remove(QLatin1String("mediaAddress"));
                room.remove(QLatin1String("ticket"));
                room.remove(QLatin1String("offAir"));
                page.append(room);
            }
            ++total;
        }
        return Reply::success(
            {{QStringLiteral("roomTotal"), total}, {QStringLiteral("roomList"), withBase(page, base())}});
    };

    handlers.funcs[QLatin1String(kFuncGiftList)] = [data, base](const Request&) {
        return Reply::success({{QStringLiteral("giftList"), withBase(data->gifts, base())}});
    };

    handlers.funcs[QLatin1String(kFuncUserInfo)] = [data, base](const Request& request) {
        const int userId = intParameter(request.parameter, "userId", 0);
        const QJsonObject user = findById(data->users, QStringLiteral("userId"), userId);
        // An unknown id shows up as an empty object. The error travels with HTTP status 200 and
        // its own tag code, so a client has to look at the body.
        if (user.isEmpty())
            return Reply::error(200, kTagCodeNotFound, QStringLiteral("no such user"));
        return Reply::success(withBase(user, base()).toObject());
    };
}

void addPortraits(DefaultHandlers& handlers, const Seed& data)
{
    // The seed users' head pictures, generated: red packet winners, seat holders and profiles show
    // them. The sizes a user names are the one picture in the same colours: the lists' small one,
    // and the uploaded original (and its 1280 copy) large, as the photo browser opens it.
    for (const QJsonValue& value : std::as_const(data->users)) {
        const QJsonObject user = value.toObject();
        const QString small = user.value(QLatin1String("portrait_path_128")).toString();
        // The small picture's path seeds the drawing, so a user whose small path isn't under
        // "{base}/" gets no generated picture in the larger sizes either.
        if (!small.startsWith(QLatin1String("{base}/")))
            continue;
        // Drawn as the hall draws its CDN portraits (from the path under its folder), so a host's
        // head is the same picture in a room tile and on a profile.
        QString seed = small.mid(int(qstrlen("{base}")));
        const QString cdn = QLatin1String(kHallPicturePrefix) + QLatin1Char('/');
        // Without the folder prefix the seed is just the name below it; a path outside that folder
        // keeps its leading slash. Changing this changes the seed, and with it the match with the
        // room tile.
        if (seed.startsWith(cdn))
            seed.remove(0, cdn.size());
        const PictureRecipe head{seed, 64, 64};
        const PictureRecipe original{seed, kOriginalPortraitWidth, kOriginalPortraitHeight};
        // Order matters when two sizes name the same path: the later registration replaces the
        // earlier, so a path shared by the 128 and original sizes is served large.
        for (const std::pair<const char*, PictureRecipe>& size :
             {std::pair{"portrait_path_128", head}, std::pair{"portrait_path_256", head},
              std::pair{"portrait_path_1280", original}, std::pair{"portrait_path_original", original}}) {
            QString path = user.value(QLatin1String(size.first)).toString();
            if (!path.startsWith(QLatin1String("{base}/")))
                continue;
            path.remove(0, int(qstrlen("{base}")));
            // The recipe is captured by copy, since the loop variable is gone by the time a
            // request arrives. The image is made anew per request.
            handlers.paths[path] = [picture = size.second](const Request&) {
                return Reply::raw(picture.make(), "image/bmp");
            };
        }
    }
}

void addRoomEntry(DefaultHandlers& handlers, const Seed& data, const std::function<quint16()>& port)
{
    // The room-entry lookup: GET /?roomId=..&userId=..&platform=3&softVersion=..
    handlers.paths[QLatin1String(kRoomEntryPath)] = [data, port](const Request& request) {
        // `ok` gathers three failures: a malformed query, a missing roomId and one that isn't an
        // integer. The && and ?: keep a query error from being overwritten by a later successful
        // toInt.
        bool ok = request.queryError.isEmpty();
        const int roomId = ok ? request.queryValue(u"roomId").toInt(&ok) : 0;
        if (request.method != "GET" || !ok)
            return Reply::error(400, kTagCodeBadRequest, QStringLiteral("expected GET /?roomId=<id>&..."));
        const QJsonObject room = findById(data->rooms, QStringLiteral("roomId"), roomId);
        // A room that isn't in the seed, or has no permit field, gets permit 1 and a socket
        // address. For an unknown room it is the login that then goes unanswered.
        return Reply::json(
            {{QStringLiteral("permit"), room.value(QLatin1String("permit")).toInt(1)},
             {QStringLiteral("ws"),
              QStringLiteral("ws://127.0.0.1:%1%2%3").arg(port()).arg(QLatin1String(kRoomSocketPrefix)).arg(roomId)}});
    };
}

// The room server's answers to a login and a comment.
void addRoomFrames(DefaultHandlers& handlers, const Seed& data, const Base& base, const QString& mediaBase)
{
    // A login frame is answered with the host's record and the stream address, in that order,
    // as the room server does when the entry is allowed. A paid show's room names its stream only
    // in its ticket frame, which tells each login whether it may watch.
    // Who logged in on each room connection, for the frames that name their sender.
    struct Speakers {
        std::mutex mutex;
        std::map<int, int> userByConnection;
    };
    // Held by both frame lambdas, so the map lives as long as either of them. Its mutex must be
    // held for each access.
    auto speakers = std::make_shared<Speakers>();
    handlers.frames[kMsgTagRoomLogin] = [data, base, mediaBase, speakers](const RoomFrame& frame,
                                                                          const QJsonObject& login) {
        {
            std::lock_guard lock(speakers->mutex);
            // Recorded before the room is looked up, so the sender is known even if the login gets
            // no answer. Another login on the same connection replaces the user.
            speakers->userByConnection[frame.connectionId] = login.value(QLatin1String("userId")).toInt();
        }
        const QJsonObject room = findById(data->rooms, QStringLiteral("roomId"), frame.roomId);
        if (room.isEmpty())
            return QStringList{};
        QJsonObject host = withBase(room, base()).toObject();
        for (const char* key : {"catalogId", "permit", "mediaAddress", "ticket", "lianMaiMode", "offAir"})
            host.remove(QLatin1String(key));
        const QJsonObject owner{{QStringLiteral("MsgTag"), kMsgTagRoomOwnerInfo},
                                {QStringLiteral("roomOwner"), QJsonObject{{QStringLiteral("userInfo"), host}}}};
        QString address = room.value(QLatin1String("mediaAddress")).toString();
        if (address.isEmpty() && !mediaBase.isEmpty())
            address = mediaBase + QLatin1Char('/') + QString::number(frame.roomId);
        QStringList answer{QString::fromUtf8(QJsonDocument(owner).toJson(QJsonDocument::Compact))};
        if (room.contains(QLatin1String("ticket")))
            return answer;
        // A room whose host is off air has no stream: the room shows the host's news.
        QJsonObject stream{{QStringLiteral("MsgTag"), kMsgTagRtmpUrl}};
        // An off-air room still gets the stream frame, but without the mediaAddress key, even if
        // the seed names an address.
        if (!room.value(QLatin1String("offAir")).toBool())
            stream.insert(QStringLiteral("mediaAddress"), address);
        return answer << QString::fromUtf8(QJsonDocument(stream).toJson(QJsonDocument::Compact));
    };
    // A comment comes back to its sender with the sender's id, as the room server echoes it.
    handlers.frames[kMsgTagSubtitle] = [speakers](const RoomFrame& frame, const QJsonObject& comment) {
        int userId = 0;
        {
            std::lock_guard lock(speakers->mutex);
            // find() rather than operator[], so a comment from a connection that hasn't logged in
            // adds no entry; it is echoed with sUserId 0.
            const auto it = speakers->userByConnection.find(frame.connectionId);
            userId = it == speakers->userByConnection.end() ? 0 : it->second;
        }
        const QJsonObject echo{{QStringLiteral("MsgTag"), kMsgTagSubtitle},
                               {QStringLiteral("sUserId"), userId},
                               {QStringLiteral("content"), comment.value(QLatin1String("content")).toString()}};
        return QStringList{QString::fromUtf8(QJsonDocument(echo).toJson(QJsonDocument::Compact))};
    };
}

} // namespace

// `port` isn't called here, only when a request or frame is answered, so the handlers can be built
// before the port is known. `mediaBase` may be empty; rooms then rely on their own mediaAddress.
DefaultHandlers makeDefaultHandlers(SeedData seed, std::function<quint16()> port, const QString& mediaBase)
{
    // One const copy shared by the lambdas: it outlives this call, and reading it needs no lock
    // because nothing can change it.
    auto data = std::make_shared<const SeedData>(std::move(seed));
    const Base base = [port] { return QStringLiteral("http://127.0.0.1:%1").arg(port()); };
    DefaultHandlers handlers;
    addRecordHandlers(handlers, data, base);
    addPortraits(handlers, data);
    addRoomEntry(handlers, data, port);
    addRoomFrames(handlers, data, base, mediaBase);
    return handlers;
}

} // namespace luvo::devserver
