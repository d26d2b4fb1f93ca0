#include "devserver/areas/profile_handlers.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/default_handlers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

int intParameter(const Request& request, const char* name)
{
    const QJsonValue value = request.parameter.value(QLatin1String(name));
    return value.isString() ? value.toString().toInt() : value.toInt();
}

std::optional<QJsonObject> readObject(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(4 * 1024 * 1024), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    return doc.object();
}

} // namespace

struct ProfileService::State {
    std::mutex mutex;
    AccountService accounts;
    RoomActionsService follows;
    SeatService seats;
    QString pathPrefix;
    QString mediaPathPrefix;
    std::map<int, QJsonObject> users;    // users.json records
    std::map<int, QJsonObject> profiles; // profiles.json entries, changed by the owners
    MedalSource medals;

    State(AccountService a, RoomActionsService f, SeatService s)
        : accounts(std::move(a)), follows(std::move(f)), seats(std::move(s))
    {}

    QJsonObject profileOf(int userId) const
    {
        auto it = profiles.find(userId);
        return it != profiles.end() ? it->second : QJsonObject{};
    }

    // users.json's record, else the account's; an account's own fields over it; the profile's
    // "record" over both. Empty when nobody has that id.
    QJsonObject recordOf(int userId) const
    {
        QJsonObject record;
        if (auto it = users.find(userId); it != users.end())
            record = it->second;
        const std::optional<DevAccount> account = accounts.account(userId);
        if (account) {
            for (auto field = account->user.begin(); field != account->user.end(); ++field) {
                if (field.key() != QLatin1String("money") && field.key() != QLatin1String("defPwd"))
                    record.insert(field.key(), field.value());
            }
        }
        const QJsonObject profile = profileOf(userId);
        if (record.isEmpty() && profile.isEmpty())
            return {};
        const QJsonObject over = profile.value(QLatin1String("record")).toObject();
        for (auto field = over.begin(); field != over.end(); ++field)
            record.insert(field.key(), field.value());
        record.insert(QStringLiteral("userId"), userId);
        return record;
    }

    // The seed's ids under `key` still standing (`gone` says which were unfollowed since), then
    // those `more` adds, each once.
    QList<int> idsOf(int userId, const char* key, const std::function<bool(int id)>& gone, const QList<int>& more) const
    {
        QList<int> ids;
        for (const QJsonValue& id : profileOf(userId).value(QLatin1String(key)).toArray()) {
            if (!gone(id.toInt()))
                ids << id.toInt();
        }
        for (int id : more) {
            if (!ids.contains(id))
                ids << id;
        }
        return ids;
    }
    QList<int> followsOf(int userId) const
    {
        return idsOf(
            userId, "follows", [this, userId](int hostId) { return follows.unfollowed(userId, hostId); },
            follows.followedHosts(userId));
    }
    QList<int> fansOf(int userId) const
    {
        return idsOf(
            userId, "fans", [this, userId](int fanId) { return follows.unfollowed(fanId, userId); },
            follows.followersOf(userId));
    }

    QJsonArray recordsOf(const QList<int>& ids) const
    {
        QJsonArray records;
        for (int id : ids) {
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
    const std::optional<QJsonObject> users =
        profiles ? readObject(dir.filePath(QStringLiteral("users.json")), error) : std::nullopt;
    if (!profiles || !users)
        return false;
    std::lock_guard lock(state_->mutex);
    state_->pathPrefix = profiles->value(QLatin1String("pathPrefix")).toString();
    state_->mediaPathPrefix = profiles->value(QLatin1String("mediaPathPrefix")).toString();
    for (const QJsonValue& value : users->value(QLatin1String("users")).toArray())
        state_->users[value[QLatin1String("userId")].toInt()] = value.toObject();
    for (const QJsonValue& value : profiles->value(QLatin1String("profiles")).toArray())
        state_->profiles[value[QLatin1String("userId")].toInt()] = value.toObject();
    return true;
}

QList<int> ProfileService::photoIds(int userId) const
{
    std::lock_guard lock(state_->mutex);
    QList<int> ids;
    for (const QJsonValue& photo : state_->profileOf(userId).value(QLatin1String("photos")).toArray())
        ids << photo[QLatin1String("photoId")].toInt();
    return ids;
}

int ProfileService::defaultCar(int userId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->profileOf(userId).value(QLatin1String("defaultCar")).toInt();
}

void ProfileService::setMedalSource(MedalSource source) const
{
    std::lock_guard lock(state_->mutex);
    state_->medals = std::move(source);
}

int ProfileService::wornLuckyId(int userId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->recordOf(userId).value(QLatin1String("validId")).toObject().value(QLatin1String("id")).toInt();
}

void ProfileService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("ProfileService"));
    const std::shared_ptr<State> state = state_;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    service.handleFunc(QLatin1String(kFuncUserInfo), [state, base](const Request& request) {
        const int userId = intParameter(request, "userId");
        std::lock_guard lock(state->mutex);
        QJsonObject record = state->recordOf(userId);
        if (record.isEmpty())
            return Reply::error(200, kTagCodeNotFound, QStringLiteral("no such user"));
        const QJsonObject profile = state->profileOf(userId);
        record.insert(QStringLiteral("fansCount"),
                      profile.contains(QLatin1String("fans"))
                          ? int(state->fansOf(userId).size())
                          : record.value(QLatin1String("fansCount")).toInt() + state->follows.followerCount(userId));
        record.insert(QStringLiteral("followCount"),
                      profile.contains(QLatin1String("follows"))
                          ? int(state->followsOf(userId).size())
                          : record.value(QLatin1String("followCount")).toInt() + state->follows.followingCount(userId));
        record.insert(QStringLiteral("getPhotoListResult"),
                      QJsonObject{{QStringLiteral("photoList"), profile.value(QLatin1String("photos")).toArray()}});
        if (profile.contains(QLatin1String("latestNews")))
            record.insert(QStringLiteral("latestNews"), profile.value(QLatin1String("latestNews")));
        record.insert(QStringLiteral("pathPrefix"), state->pathPrefix);
        record.insert(QStringLiteral("mediaPathPrefix"), state->mediaPathPrefix);
        if (const std::optional<QJsonArray> family = state->medals ? state->medals(userId) : std::nullopt) {
            QJsonArray medals;
            for (const QJsonValue& medal : record.value(QLatin1String("userMedal")).toArray()) {
                if (medal[QLatin1String("medalType")].toInt() != 1)
                    medals.append(medal);
            }
            // The family medal first: the family page reads the first one.
            QJsonArray worn = *family;
            for (const QJsonValue& medal : std::as_const(medals))
                worn.append(medal);
            record.insert(QStringLiteral("userMedal"), worn);
        }
        return Reply::success(withBase(record, base).toObject());
    });

    service.handleFunc(QLatin1String(kFuncMyProps), [state, base](const Request& request) {
        const int userId = intParameter(request, "userId");
        std::lock_guard lock(state->mutex);
        const QJsonObject profile = state->profileOf(userId);
        const int defaultCar = profile.value(QLatin1String("defaultCar")).toInt();
        const QJsonObject reply{
            {QStringLiteral("props"),
             QJsonObject{{QStringLiteral("userPropList"), profile.value(QLatin1String("props")).toArray()}}},
            {QStringLiteral("cars"),
             QJsonObject{{QStringLiteral("ucId"), defaultCar ? QJsonValue(defaultCar) : QJsonValue(QJsonValue::Null)},
                         {QStringLiteral("CarList"), state->seats.cars(userId)}}},
            {QStringLiteral("tickets"),
             QJsonObject{{QStringLiteral("ticketList"), profile.value(QLatin1String("tickets")).toArray()}}}};
        return Reply::success(withBase(reply, base).toObject());
    });

    service.handleFunc(QLatin1String(kFuncLuckyIdList), [state](const Request& request) {
        const int userId = intParameter(request, "userId");
        std::lock_guard lock(state->mutex);
        return Reply::success(
            {{QStringLiteral("idList"), state->profileOf(userId).value(QLatin1String("luckyIds")).toArray()}});
    });

    const auto notTheUsers = [] { return Reply::error(200, kTagCodeNotFound, QStringLiteral("not the user's")); };

    service.handleFunc(QLatin1String(kFuncDeletePhoto), [state, notTheUsers](const Request& request) {
        const std::optional<DevAccount> me = state->accounts.signedInAccount(request);
        if (!me)
            return AccountService::tokenRefused();
        const int photoId = intParameter(request, "photoId");
        std::lock_guard lock(state->mutex);
        QJsonObject profile = state->profileOf(me->userId);
        QJsonArray photos = profile.value(QLatin1String("photos")).toArray();
        for (qsizetype i = 0; i < photos.size(); ++i) {
            if (photos.at(i)[QLatin1String("photoId")].toInt() == photoId) {
                photos.removeAt(i);
                profile.insert(QStringLiteral("photos"), photos);
                state->profiles[me->userId] = profile;
                return Reply::success();
            }
        }
        return notTheUsers();
    });

    service.handleFunc(QLatin1String(kFuncSetDefaultCar), [state, notTheUsers](const Request& request) {
        const std::optional<DevAccount> me = state->accounts.signedInAccount(request);
        if (!me)
            return AccountService::tokenRefused();
        const int ucId = intParameter(request, "ucId");
        std::lock_guard lock(state->mutex);
        for (const QJsonValue& car : state->seats.cars(me->userId)) {
            if (car[QLatin1String("ucId")].toInt() != ucId)
                continue;
            if (car[QLatin1String("leftTime")].toDouble() <= 0)
                break; // an expired car cannot be driven in
            QJsonObject profile = state->profileOf(me->userId);
            profile.insert(QStringLiteral("userId"), me->userId);
            profile.insert(QStringLiteral("defaultCar"), ucId);
            state->profiles[me->userId] = profile;
            return Reply::success();
        }
        return notTheUsers();
    });

    service.handleFunc(QLatin1String(kFuncSetLuckyId), [state, notTheUsers](const Request& request) {
        const std::optional<DevAccount> me = state->accounts.signedInAccount(request);
        if (!me)
            return AccountService::tokenRefused();
        const int luckyId = intParameter(request, "luckyId");
        const int idType = intParameter(request, "idType");
        std::lock_guard lock(state->mutex);
        QJsonObject profile = state->profileOf(me->userId);
        for (const QJsonValue& value : profile.value(QLatin1String("luckyIds")).toArray()) {
            const QJsonObject lucky = value.toObject();
            if (lucky.value(QLatin1String("id")).toInt() != luckyId ||
                lucky.value(QLatin1String("idType")).toInt() != idType)
                continue;
            // An expired pretty number stays in the list but is no longer worn.
            if (idType == 1 && lucky.value(QLatin1String("leftTime")).toDouble() == 0)
                break;
            QJsonObject record = profile.value(QLatin1String("record")).toObject();
            record.insert(QStringLiteral("validId"), lucky);
            profile.insert(QStringLiteral("userId"), me->userId);
            profile.insert(QStringLiteral("record"), record);
            state->profiles[me->userId] = profile;
            return Reply::success();
        }
        return notTheUsers();
    });

    const auto page = [state, base](const Request& request, bool fans) {
        const int userId = intParameter(request, "userId");
        const int pageIndex = intParameter(request, "pageIndex");
        std::lock_guard lock(state->mutex);
        const QList<int> ids = fans ? state->fansOf(userId) : state->followsOf(userId);
        const int pageTotal = std::max(1, int((ids.size() + kUserListPageSize - 1) / kUserListPageSize));
        const qsizetype first = qsizetype(std::max(pageIndex, 1) - 1) * kUserListPageSize;
        const QList<int> shown = first < ids.size() ? ids.mid(first, kUserListPageSize) : QList<int>{};
        return Reply::success(withBase(QJsonObject{{QStringLiteral("pageTotal"), pageTotal},
                                                   {QStringLiteral("roomList"), state->recordsOf(shown)}},
                                       base)
                                  .toObject());
    };
    service.handleFunc(QLatin1String(kFuncFollows), [page](const Request& request) { return page(request, false); });
    service.handleFunc(QLatin1String(kFuncFans), [page](const Request& request) { return page(request, true); });

    service.handleFunc(QLatin1String(kFuncMyManaged), [state, base](const Request& request) {
        const std::optional<DevAccount> me = state->accounts.signedInAccount(request);
        if (!me)
            return AccountService::tokenRefused();
        std::lock_guard lock(state->mutex);
        const QJsonArray rooms = state->recordsOf(state->idsOf(me->userId, "managed", [](int) { return false; }, {}));
        return Reply::success(withBase(QJsonObject{{QStringLiteral("roomList"), rooms}}, base).toObject());
    });

    // The seed's photos, post pictures, prop and ticket pictures and banners: generated.
    service.handlePathPrefix(QLatin1String(kProfilePicturesPrefix), [](const Request& request) {
        const bool small =
            request.path.contains(QLatin1String("thumb")) || request.path.contains(QLatin1String("prop"));
        return Reply::raw(generatedPicture(request.path, small ? 98 : 320, small ? 74 : 240), "image/bmp");
    });
}

} // namespace luvo::devserver
