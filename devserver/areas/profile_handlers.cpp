/*
 * Answers the profile card, props, user lists and pictures from maps that load() fills out of two
 * seed files. A person's record is put together on each request from three layers, so a change to
 * one layer shows at the next read. Owners' changes take a copy of the profile, edit it and store
 * it back through one function that also marks the user's id for kept(). The state's own functions
 * take no lock: the service's methods hold its mutex around them. load() belongs before requests
 * are served, and install() fixes the server's address that replies put into links.
 */
#include "devserver/areas/profile_handlers.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"
#include "devserver/core/parameters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <span>

namespace luvo::devserver {

namespace {

// Gives the file's top-level JSON object. A file that cannot be opened, does not parse, or holds
// something other than an object at the top gives nullopt, with a message naming the path when
// `error` is not null.
std::optional<QJsonObject> readObject(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    QJsonParseError parseError;
    // At most 4 MiB are read. A longer file is cut there, so it fails as broken JSON instead of
    // being loaded in part.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(4 * 1024 * 1024), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    return doc.object();
}

// The refusal shared by the owners' changes. The status stays 200 and the tag code carries the
// reason, so a caller has to look at the code to tell it from success.
Reply notTheUsers()
{
    return Reply::error(200, kTagCodeNotFound, QStringLiteral("not the user's"));
}

// Where each level begins, in currency earned (host) or spent (wealth), from level 1 up, as the
// seed's records that give figures have them. Level 0, before any, reads as the first level's span,
// as those records at it do. Past the end of the last listed level each level is as wide as that one.
constexpr qint64 kHostLevelStarts[] = {0,        1000,     5000,     10000,    20000,    35000,    55000,   80000,
                                       120000,   180000,   280000,   400000,   600000,   800000,   1000000, 1250000,
                                       1500000,  1750000,  2100000,  2500000,  4000000,  5500000,  7000000, 8500000,
                                       10000000, 12500000, 15000000, 18000000, 21000000, 25000000, 30000000};
constexpr qint64 kWealthLevelStarts[] = {0,        1000,     5000,     10000,    20000,    50000,    100000,   200000,
                                         350000,   500000,   750000,   1000000,  1500000,  2000000,  3000000,  4000000,
                                         5000000,  6500000,  8000000,  10000000, 12500000, 15000000, 20000000, 25000000,
                                         30000000, 40000000, 50000000, 65000000, 80000000, 100000000};

// `level` 1 or above.
qint64 levelStart(std::span<const qint64> starts, qint64 level)
{
    // The tables start at level 1, so level n sits at index n - 1: host level 5 is index 4 and
    // begins at 20000. Level 0 would index before the table, which is why the caller raises it to
    // 1 first.
    const qint64 index = level - 1;
    const qint64 last = qint64(starts.size()) - 1;
    if (index <= last)
        return starts[index];
    // Host level 33 is index 32, two past the last listed index 30, so it begins at 30000000 + 2 *
    // (30000000 - 25000000) = 40000000.
    return starts[last] + (index - last) * (starts[last] - starts[last - 1]);
}

// A record naming a level but none of its figures (a new account's, most seed people's) is given
// that level's bounds with its total at the level's start, so that the card's row reads what the
// next level needs rather than 0. Figures a record gives are its own and stay.
void fillLevelFigures(QJsonObject& record)
{
    // Each row ties a level's field to the three figures derived from it and to its table, so host
    // and wealth levels go through the same steps.
    static constexpr struct {
        const char* level;
        const char* total;
        const char* min;
        const char* max;
        std::span<const qint64> starts;
    } kKinds[] = {{"actorLevel", "earnTotal", "actorMin", "actorMax", kHostLevelStarts},
                  {"richLevel", "consumeTotal", "richMin", "richMax", kWealthLevelStarts}};
    for (const auto& kind : kKinds) {
        // One figure present is enough to leave the whole kind alone. Filling only the gaps would
        // mix a record's own numbers with the table's, and a total could fall outside its bounds.
        if (record.contains(QLatin1String(kind.total)) || record.contains(QLatin1String(kind.min)) ||
            record.contains(QLatin1String(kind.max)))
            continue;
        // A missing level reads as 0 and is treated as level 1, for the figures only: the level
        // field itself is not changed. Host level 0 thus gets total 0, minimum 0 and maximum 1000.
        const qint64 level = std::max(record.value(QLatin1String(kind.level)).toInt(), 1);
        const qint64 start = levelStart(kind.starts, level);
        record.insert(QLatin1String(kind.total), start);
        record.insert(QLatin1String(kind.min), start);
        // The upper bound is where the next level begins. Host level 3 gets total 5000, minimum
        // 5000 and maximum 10000, so the row reads 5000 still to go.
        record.insert(QLatin1String(kind.max), levelStart(kind.starts, level + 1));
    }
}

} // namespace

// Shared by the copies of a ProfileService, which is why its const methods can still change what
// is in here. The functions below expect the caller to hold `mutex`. It is not recursive, so they
// must not lock it themselves.
struct ProfileService::State {
    std::mutex mutex;
    AccountService accounts;
    RoomActionsService follows;
    SeatService seats;
    QString pathPrefix;
    QString mediaPathPrefix;
    QString base;                        // the server's address, for the seed's "{base}"
    // Read from the seed and not written afterwards. What an owner changes goes into `profiles`,
    // whose "record" is laid over these.
    std::map<int, QJsonObject> users;    // users.json records
    std::map<int, QJsonObject> profiles; // profiles.json entries, changed by the owners
    MedalSource medals;
    KeptTouches touched; // "<userId>"

    // A profile to change.
    QJsonObject& profileFor(int userId)
    {
        // Marked before the caller has written anything, which is sound because the caller keeps
        // the mutex until the write is done and kept()'s functions need that mutex. A user without
        // a profile gets an empty one here, so this is for writing only.
        touched.touch(QString::number(userId));
        return profiles[userId];
    }

    State(AccountService a, RoomActionsService f, SeatService s)
        : accounts(std::move(a)), follows(std::move(f)), seats(std::move(s))
    {}

    QJsonObject profileOf(int userId) const
    {
        // Looks up without inserting, so reading an unknown user leaves no empty profile behind to
        // be kept. The result is a copy: a change to it counts only once it is stored through
        // profileFor().
        auto it = profiles.find(userId);
        return it != profiles.end() ? it->second : QJsonObject{};
    }

    // users.json's record; the profile's "record" over it; the account's own fields over both, so
    // that what the user set (a rename) is what the card shows. Empty when nobody has that id.
    QJsonObject recordOf(int userId) const
    {
        QJsonObject record;
        if (auto it = users.find(userId); it != users.end())
            record = it->second;
        const QJsonObject profile = profileOf(userId);
        const QJsonObject card = profile.value(QLatin1String("record")).toObject();
        // Laid over field by field, so a seed field the profile does not name stays as it was. A
        // nested object is replaced whole, not merged.
        for (auto field = card.begin(); field != card.end(); ++field)
            record.insert(field.key(), field.value());
        const std::optional<DevAccount> account = accounts.account(userId);
        if (account) {
            for (auto field = account->user.begin(); field != account->user.end(); ++field) {
                // The card is answered for whatever user id a request names, not just for the
                // person asking, so these two account fields are not copied onto it.
                if (field.key() != QLatin1String("money") && field.key() != QLatin1String("defPwd"))
                    record.insert(field.key(), field.value());
            }
        }
        // Has to come before the id is inserted, since after that the record is never empty and an
        // unknown id would look like a person. Somebody known only by a profile without a "record"
        // still counts as existing.
        if (record.isEmpty() && profile.isEmpty())
            return {};
        record.insert(QStringLiteral("userId"), userId);
        // Runs last so that it sees the figures of all three layers. Run earlier, it would compute
        // figures from a level that a later layer then replaces.
        fillLevelFigures(record);
        return record;
    }

    // Both lists come from the one follow relation, so each count is its list's length.
    QList<int> followsOf(int userId) const { return follows.followedHosts(userId); }
    QList<int> fansOf(int userId) const { return follows.followersOf(userId); }

    QJsonArray recordsOf(const QList<int>& ids) const
    {
        QJsonArray records;
        for (int id : ids) {
            // An id nobody has is left out of the list, so the result can be shorter than `ids`.
            // Order and repeats are otherwise those of `ids`.
            const QJsonObject record = recordOf(id);
            if (!record.isEmpty())
                records << record;
        }
        return records;
    }
};

ProfileService::ProfileService(AccountService accounts, RoomActionsService follows, SeatService seats)
    : state_(std::make_shared<State>(std::move(accounts), std::move(follows), std::move(seats)))
{}

bool ProfileService::load(const QString& seedDir, QString* error)
{
    const QDir dir(seedDir.isEmpty() ? DevServerOptions::defaultSeedDir() : seedDir);
    const std::optional<QJsonObject> profiles = readObject(dir.filePath(QStringLiteral("profiles.json")), error);
    // The second file is read only when the first one was good, so `error` keeps the message of
    // the first failure.
    const std::optional<QJsonObject> users =
        profiles ? readObject(dir.filePath(QStringLiteral("users.json")), error) : std::nullopt;
    if (!profiles || !users)
        return false;
    // Both files are parsed before the lock is taken and before anything is stored, so a failed
    // load leaves the state as it was.
    std::lock_guard lock(state_->mutex);
    state_->pathPrefix = profiles->value(QLatin1String("pathPrefix")).toString();
    state_->mediaPathPrefix = profiles->value(QLatin1String("mediaPathPrefix")).toString();
    // Entries are stored by id, so of two records with the same userId the later one in the file
    // stands.
    for (const QJsonValue& value : users->value(QLatin1String("users")).toArray())
        state_->users[value[QLatin1String("userId")].toInt()] = value.toObject();
    // The profiles' lists are where the follow relation starts from.
    QList<std::pair<int, int>> seeded;
    for (const QJsonValue& value : profiles->value(QLatin1String("profiles")).toArray()) {
        const int userId = value[QLatin1String("userId")].toInt();
        state_->profiles[userId] = value.toObject();
        // A pair is {follower, followed}. User 7 listing 9 under "follows" gives {7, 9}.
        for (const QJsonValue& host : value[QLatin1String("follows")].toArray())
            seeded.append({userId, host.toInt()});
        // Turned round, because the fan is the one who follows: user 7 listing 9 under "fans"
        // gives {9, 7}. When 9 also lists 7 under "follows", the same pair is handed over twice.
        for (const QJsonValue& fan : value[QLatin1String("fans")].toArray())
            seeded.append({fan.toInt(), userId});
    }
    state_->follows.seedFollows(seeded);
    return true;
}

QList<int> ProfileService::photoIds(int userId) const
{
    std::lock_guard lock(state_->mutex);
    QList<int> ids;
    // Read from the profile alone: photos are not part of the layered record. A user without a
    // profile gives an empty list.
    for (const QJsonValue& photo : state_->profileOf(userId).value(QLatin1String("photos")).toArray())
        ids << photo[QLatin1String("photoId")].toInt();
    return ids;
}

int ProfileService::defaultCar(int userId) const
{
    // The ucId as it was chosen, 0 when there is none. Whether the car has time left is looked at
    // when it is chosen, in setDefaultCar(), not here.
    std::lock_guard lock(state_->mutex);
    return state_->profileOf(userId).value(QLatin1String("defaultCar")).toInt();
}

void ProfileService::setMedalSource(MedalSource source) const
{
    // userInfo() calls the source while it holds this mutex, so a source must not call back into
    // this service: it would wait for a lock its own thread holds.
    std::lock_guard lock(state_->mutex);
    state_->medals = std::move(source);
}

int ProfileService::wornLuckyId(int userId) const
{
    std::lock_guard lock(state_->mutex);
    // Goes through the layered record, not just the profile, so a number the seed or the account
    // gives counts as well as one chosen with setLuckyId(). A missing "validId" reads as an empty
    // object and so as 0.
    return state_->recordOf(userId).value(QLatin1String("validId")).toObject().value(QLatin1String("id")).toInt();
}

void ProfileService::install(DevServer& server) const
{
    server.service(QStringLiteral("ProfileService")).keep(kept());
    {
        std::lock_guard lock(state_->mutex);
        // The port is copied into the string here, so the server must already know it. Replies
        // built before this point would expand "{base}" to nothing.
        state_->base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    }
    static constexpr Endpoint<ProfileService> kEndpoints[] = {
        {On::Func, kFuncUserInfo, &ProfileService::userInfo},
        {On::Func, kFuncMyProps, &ProfileService::props},
        {On::Func, kFuncLuckyIdList, &ProfileService::luckyIds},
        {On::Func, kFuncDeletePhoto, &ProfileService::deletePhoto},
        {On::Func, kFuncSetDefaultCar, &ProfileService::setDefaultCar},
        {On::Func, kFuncSetLuckyId, &ProfileService::setLuckyId},
        {On::Func, kFuncFollows, &ProfileService::follows},
        {On::Func, kFuncFans, &ProfileService::fans},
        {On::Func, kFuncMyManaged, &ProfileService::managedRooms},
        {On::PathPrefix, kProfilePicturesPrefix, &ProfileService::picture},
    };
    const DevServer::Service service = server.service(QStringLiteral("ProfileService"));
    registerEndpoints(service, *this, kEndpoints);
    // The handler holds a copy of the service, and with it the shared state, so it stays usable
    // after the object install() was called on is gone.
    service.addLoginFrames([self = *this](const RoomFrame& frame, const QJsonObject&, const QStringList& answered) {
        return self.offAirRoom(frame, answered);
    });
}

QStringList ProfileService::offAirRoom(const RoomFrame& frame, const QStringList& answered) const
{
    // Speaks only when nobody else has. If another handler already sent frames for this login, a
    // second owner frame would put this record over theirs.
    if (!answered.isEmpty())
        return {};
    QJsonObject host;
    {
        std::lock_guard lock(state_->mutex);
        // A person's own room has the person's user id as its number, so the room id is looked up
        // as a user. The record is finished under the lock, and the frames are then built from the
        // copy.
        host = withBase(state_->recordOf(frame.roomId), state_->base).toObject();
    }
    // The room of an id nobody has gets no frames from here.
    if (host.isEmpty())
        return {};
    const QJsonObject owner{{QStringLiteral("MsgTag"), kMsgTagRoomOwnerInfo},
                            {QStringLiteral("roomOwner"), QJsonObject{{QStringLiteral("userInfo"), host}}}};
    const QJsonObject stream{{QStringLiteral("MsgTag"), kMsgTagRtmpUrl}};
    return {QString::fromUtf8(QJsonDocument(owner).toJson(QJsonDocument::Compact)),
            QString::fromUtf8(QJsonDocument(stream).toJson(QJsonDocument::Compact))};
}

Reply ProfileService::page(const Request& request, bool fans) const
{
    const int userId = intParameter(request, "userId");
    const int pageIndex = intParameter(request, "pageIndex");
    std::lock_guard lock(state_->mutex);
    const QList<int> ids = fans ? state_->fansOf(userId) : state_->followsOf(userId);
    // Rounds up: 15 people make (15 + 14) / 15 = 1 page and 16 make 30 / 15 = 2. An empty list
    // still counts as one page.
    const int pageTotal = std::max(1, int((ids.size() + kUserListPageSize - 1) / kUserListPageSize));
    // A page index below 1 is read as the first page. Page 2 starts at entry 15. The index is
    // widened before it is multiplied, so on a 64-bit build a huge one cannot overflow and lands
    // past the end.
    const qsizetype first = qsizetype(std::max(pageIndex, 1) - 1) * kUserListPageSize;
    const QList<int> shown = first < ids.size() ? ids.mid(first, kUserListPageSize) : QList<int>{};
    // Records are built for the people on this page only. The page count comes from the ids, so an
    // id without a record still takes up a place on its page.
    return Reply::success(withBase(QJsonObject{{QStringLiteral("pageTotal"), pageTotal},
                                               {QStringLiteral("roomList"), state_->recordsOf(shown)}},
                                   state_->base)
                              .toObject());
}

Reply ProfileService::userInfo(const Request& request) const
{
    const int userId = intParameter(request, "userId");
    std::lock_guard lock(state_->mutex);
    // A copy, so the fields added below go into this reply alone and not into what is stored or
    // kept.
    QJsonObject record = state_->recordOf(userId);
    if (record.isEmpty())
        return Reply::error(200, kTagCodeNotFound, QStringLiteral("no such user"));
    const QJsonObject profile = state_->profileOf(userId);
    // Written over whatever counts the record's layers carry, so the card agrees with the lists
    // that page() gives.
    record.insert(QStringLiteral("fansCount"), int(state_->fansOf(userId).size()));
    record.insert(QStringLiteral("followCount"), int(state_->followsOf(userId).size()));
    record.insert(QStringLiteral("getPhotoListResult"),
                  QJsonObject{{QStringLiteral("photoList"), profile.value(QLatin1String("photos")).toArray()}});
    // Left out when the profile has none, instead of being sent as null. A "latestNews" already in
    // the record then stays.
    if (profile.contains(QLatin1String("latestNews")))
        record.insert(QStringLiteral("latestNews"), profile.value(QLatin1String("latestNews")));
    record.insert(QStringLiteral("pathPrefix"), state_->pathPrefix);
    record.insert(QStringLiteral("mediaPathPrefix"), state_->mediaPathPrefix);
    // No source and a source giving nullopt both leave the record's medals untouched. An empty
    // array is an answer too: it takes the family medals off and puts none in their place.
    if (const std::optional<QJsonArray> family = state_->medals ? state_->medals(userId) : std::nullopt) {
        QJsonArray medals;
        for (const QJsonValue& medal : record.value(QLatin1String("userMedal")).toArray()) {
            // A medal without a type reads as 0 and stays. With medals of types 2, 1 and 3 and one
            // family medal F from the source, the reply lists F, then type 2, then type 3.
            if (medal[QLatin1String("medalType")].toInt() != 1)
                medals.append(medal);
        }
        // The family medal first: the family page reads the first one.
        QJsonArray worn = *family;
        for (const QJsonValue& medal : std::as_const(medals))
            worn.append(medal);
        record.insert(QStringLiteral("userMedal"), worn);
    }
    return Reply::success(withBase(record, state_->base).toObject());
}

void ProfileService::addProp(int userId, const QJsonObject& prop) const
{
    std::lock_guard lock(state_->mutex);
    // Taken for writing at once, since each path below changes the profile. The reference points
    // into the map, so it is good only while the lock is held.
    QJsonObject& profile = state_->profileFor(userId);
    // The profile may have just been created empty, and an entry carries its own user id.
    profile.insert(QStringLiteral("userId"), userId);
    QJsonArray props = profile.value(QLatin1String("props")).toArray();
    const int propId = prop.value(QLatin1String("propId")).toInt();
    bool held = false;
    // Iterates by reference into `props`, but toObject() gives a copy, so the changed object has
    // to be assigned back to `value` to count.
    for (QJsonValueRef value : props) {
        QJsonObject own = value.toObject();
        if (own.value(QLatin1String("propId")).toInt() != propId)
            continue;
        // -1 lasts for ever.
        const double left = own.value(QLatin1String("leftTime")).toDouble();
        // A prop with 10 left that is given 30 more has 40, and one that had run out at 0 starts
        // again with 30. A held -1 is not added to, as -1 + 30 would turn a lasting prop into one
        // with 29 left.
        if (left >= 0)
            own.insert(QStringLiteral("leftTime"), left + prop.value(QLatin1String("leftTime")).toDouble());
        value = own;
        held = true;
    }
    // Stored as given, with its own time, when no entry has that propId.
    if (!held)
        props.append(prop);
    // `props` is a separate copy of the array, so without this the profile would keep the old one.
    profile.insert(QStringLiteral("props"), props);
}

QJsonArray ProfileService::propsOf(int userId) const
{
    std::lock_guard lock(state_->mutex);
    // A prop whose time has run out (leftTime 0) is no longer held; -1 lasts for ever.
    QJsonArray held;
    for (const QJsonValue& prop : state_->profileOf(userId).value(QLatin1String("props")).toArray()) {
        // A prop without a "leftTime" reads as 0 and is left out too. The test is for 0 exactly,
        // so that -1 gets through.
        if (prop[QLatin1String("leftTime")].toDouble() != 0)
            held.append(prop);
    }
    return withBase(held, state_->base).toArray();
}

Reply ProfileService::props(const Request& request) const
{
    const int userId = intParameter(request, "userId");
    std::lock_guard lock(state_->mutex);
    // Unlike propsOf(), this reply passes on the whole stored list, props that have run out
    // included.
    const QJsonObject profile = state_->profileOf(userId);
    const int defaultCar = profile.value(QLatin1String("defaultCar")).toInt();
    // The cars come from the seat service and only the choice among them from the profile. No
    // choice is stored as 0 or as no field at all, and both go out as null, so that 0 is not taken
    // for a car's id.
    const QJsonObject reply{
        {QStringLiteral("props"),
         QJsonObject{{QStringLiteral("userPropList"), profile.value(QLatin1String("props")).toArray()}}},
        {QStringLiteral("cars"),
         QJsonObject{{QStringLiteral("ucId"), defaultCar ? QJsonValue(defaultCar) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("CarList"), state_->seats.cars(userId)}}},
        {QStringLiteral("tickets"),
         QJsonObject{{QStringLiteral("ticketList"), profile.value(QLatin1String("tickets")).toArray()}}}};
    return Reply::success(withBase(reply, state_->base).toObject());
}

Reply ProfileService::luckyIds(const Request& request) const
{
    const int userId = intParameter(request, "userId");
    std::lock_guard lock(state_->mutex);
    // The list goes out as stored, expired numbers included. setLuckyId() is what decides which of
    // them can be worn.
    return Reply::success(
        {{QStringLiteral("idList"), state_->profileOf(userId).value(QLatin1String("luckyIds")).toArray()}});
}

Reply ProfileService::deletePhoto(const Request& request) const
{
    // The user is taken from the signed-in account, not from a user id in the parameters, so a
    // request changes the sender's own photos.
    return state_->accounts.withSignedInAccount(request, [&](const DevAccount& me) {
        const int photoId = intParameter(request, "photoId");
        std::lock_guard lock(state_->mutex);
        QJsonObject profile = state_->profileOf(me.userId);
        QJsonArray photos = profile.value(QLatin1String("photos")).toArray();
        for (qsizetype i = 0; i < photos.size(); ++i) {
            // Only the first photo with this id goes. The function returns straight after the
            // removal, so the loop does not run on over an array whose indexes have shifted.
            if (photos.at(i)[QLatin1String("photoId")].toInt() == photoId) {
                photos.removeAt(i);
                profile.insert(QStringLiteral("photos"), photos);
                // profileFor() is reached only on success, so a refused request marks nothing as
                // changed.
                state_->profileFor(me.userId) = profile;
                return Reply::success();
            }
        }
        return notTheUsers();
    });
}

Reply ProfileService::setDefaultCar(const Request& request) const
{
    return state_->accounts.withSignedInAccount(request, [&](const DevAccount& me) {
        const int ucId = intParameter(request, "ucId");
        std::lock_guard lock(state_->mutex);
        // Searching the user's own cars is also the ownership check: a ucId that is not among them
        // falls through to the refusal.
        for (const QJsonValue& car : state_->seats.cars(me.userId)) {
            if (car[QLatin1String("ucId")].toInt() != ucId)
                continue;
            // Stricter than for props: a negative time is refused here as well as 0. Leaving the
            // loop leads to the same answer as not owning the car.
            if (car[QLatin1String("leftTime")].toDouble() <= 0)
                break; // an expired car cannot be driven in
            QJsonObject profile = state_->profileOf(me.userId);
            // A user who had no profile starts from an empty object here, so the id is written
            // along with the choice.
            profile.insert(QStringLiteral("userId"), me.userId);
            profile.insert(QStringLiteral("defaultCar"), ucId);
            state_->profileFor(me.userId) = profile;
            return Reply::success();
        }
        return notTheUsers();
    });
}

Reply ProfileService::setLuckyId(const Request& request) const
{
    return state_->accounts.withSignedInAccount(request, [&](const DevAccount& me) {
        const int luckyId = intParameter(request, "luckyId");
        const int idType = intParameter(request, "idType");
        std::lock_guard lock(state_->mutex);
        QJsonObject profile = state_->profileOf(me.userId);
        for (const QJsonValue& value : profile.value(QLatin1String("luckyIds")).toArray()) {
            const QJsonObject lucky = value.toObject();
            // Both must match, so the same number listed under two types is two entries and the
            // request says which is meant.
            if (lucky.value(QLatin1String("id")).toInt() != luckyId ||
                lucky.value(QLatin1String("idType")).toInt() != idType)
                continue;
            // An expired pretty number stays in the list but is no longer worn.
            if (idType == 1 && lucky.value(QLatin1String("leftTime")).toDouble() == 0)
                break;
            QJsonObject record = profile.value(QLatin1String("record")).toObject();
            // Written into the profile's "record", as that is the layer recordOf() puts over the
            // seed. The card and wornLuckyId() then both show the new number without any further
            // step.
            record.insert(QStringLiteral("validId"), lucky);
            profile.insert(QStringLiteral("userId"), me.userId);
            profile.insert(QStringLiteral("record"), record);
            state_->profileFor(me.userId) = profile;
            return Reply::success();
        }
        return notTheUsers();
    });
}

Reply ProfileService::follows(const Request& request) const
{
    return page(request, false);
}

Reply ProfileService::fans(const Request& request) const
{
    return page(request, true);
}

Reply ProfileService::managedRooms(const Request& request) const
{
    return state_->accounts.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        QList<int> managed;
        // These are user ids, as a room goes by its host's id. One that nobody has drops out in
        // recordsOf().
        for (const QJsonValue& id : state_->profileOf(me.userId).value(QLatin1String("managed")).toArray())
            managed << id.toInt();
        const QJsonArray rooms = state_->recordsOf(managed);
        return Reply::success(withBase(QJsonObject{{QStringLiteral("roomList"), rooms}}, state_->base).toObject());
    });
}

Reply ProfileService::picture(const Request& request) const
{
    // A portrait as uploaded ("portrait/<id>.png") is the sized one's picture, larger: the same
    // colours as the "_128" copy the lists show.
    static const QRegularExpression original(QStringLiteral("^(.*/portrait/\\d+)(\\.\\w+)$"));
    if (const QRegularExpressionMatch match = original.match(request.path); match.hasMatch())
        return Reply::raw(generatedPicture(match.captured(1) + QLatin1String("_128") + match.captured(2),
                                           kOriginalPortraitWidth, kOriginalPortraitHeight),
                          "image/bmp");
    // The path alone decides the size: 98 by 74 when it contains "thumb" or "prop", 320 by 240
    // otherwise. The answer is a bitmap whatever extension was asked for.
    const bool small = request.path.contains(QLatin1String("thumb")) || request.path.contains(QLatin1String("prop"));
    return Reply::raw(generatedPicture(request.path, small ? 98 : 320, small ? 74 : 240), "image/bmp");
}

KeptArea ProfileService::kept() const
{
    // The three functions hold the state itself, so they work on after this handle is gone. Each
    // takes the mutex, so none may be called by code that already holds it.
    const std::shared_ptr<State> state = state_;
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        for (const auto& [userId, profile] : state->profiles)
            out[QString::number(userId)] = profile;
        return out;
    };
    // Replaces all the profiles, so it needs a complete set: a user missing from `records` is left
    // without a profile. A load() after this would put the seed's profiles back over those of the
    // same users.
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        state->profiles.clear();
        for (const auto& [id, profile] : records)
            state->profiles[id.toInt()] = profile;
    };
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        // Only the marked ids are looked up, each as its profile stands now, so several changes to
        // one user come out as one record. nullopt says the profile is no longer there.
        return state->touched.take([&](const QString& id) -> std::optional<QJsonObject> {
            const auto it = state->profiles.find(id.toInt());
            return it == state->profiles.end() ? std::nullopt : std::optional(it->second);
        });
    };
    return {QStringLiteral("profiles"), records, adopt, changes};
}

} // namespace luvo::devserver
