/*
 * Serves room and gift rankings built from a JSON seed. load() reads the seed and brings its
 * people into line with the other seed data; install() must come after it, as it expands the seed
 * into ready lists, generates the pictures they link to and registers the handlers. Requests then
 * only pick a list by key and replace nicknames with the current ones, so a later change to the
 * seed does not reach handlers already installed.
 */
#include "devserver/areas/ranking_handlers.h"

#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"
#include "devserver/core/parameters.h"

#include "devserver/areas/hall_handlers.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace luvo::devserver {

namespace {

// Bounds both the size check and the read itself, so a larger seed is refused rather than cut
// short.
constexpr qint64 kMaxSeedBytes = 1024 * 1024;
constexpr int kMaxCount = 100;

// The relative path goes into the links sent to clients, the key the picture is served under and
// the picture generator, so all three have to take it from here.
QString portraitPath(int userId)
{
    return QStringLiteral("portrait/%1.bmp").arg(userId);
}

QString giftPath(int giftId)
{
    return QStringLiteral("gift/%1.bmp").arg(giftId);
}

} // namespace

// Returns false with the reason in error, which must not be null; seed_ then keeps what it held
// before. The people are merged only after the whole seed has been accepted.
bool RankingService::load(const QString& dir, QString* error)
{
    QFile file(dir + QLatin1String("/rankings.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSeedBytes) {
        *error = QStringLiteral("cannot read seed file %1").arg(file.fileName());
        return false;
    }
    // Malformed JSON gives a null document, so the one isObject() test catches parse errors as
    // well as a top-level array.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxSeedBytes));
    if (!document.isObject()) {
        *error = QStringLiteral("seed file %1 is not a JSON object").arg(file.fileName());
        return false;
    }
    seed_ = document.object();
    // The seed's people are named as their rooms and accounts name them, so that a host reads the
    // same here as in the hall and the room.
    QJsonObject people = seed_.value(QLatin1String("people")).toObject();
    for (const auto& [userId, person] : loadSeedPeople(dir)) {
        const QString key = QString::number(userId);
        // Only people the rankings already name are touched; an empty nickname leaves the seed's
        // own in place.
        if (!people.contains(key) || person.nickname.isEmpty())
            continue;
        QJsonObject entry = people.value(key).toObject();
        entry.insert(QStringLiteral("nickname"), person.nickname);
        // Qt's JSON objects are values: the changed entry goes back into people, and people back
        // into seed_ below, or the new name would be lost.
        people.insert(key, entry);
    }
    // Their levels are their records' too: a host's star in a ranking is the one the room shows.
    seed_.insert(QStringLiteral("people"), withOwnLevels(people, dir));
    return true;
}

// The lists as install() built them for the server's address.
struct RankingService::Lists {
    QJsonObject rooms;                   // by "<rankType>-<slotType>"
    QJsonObject gifts;                   // by "this-<userType>" and "last-<userType>"
    QHash<QString, QByteArray> pictures; // by path
    Nicknames nicknames;                 // the accounts' own, now

    // An entry naming its user as the user is called at the time of asking.
    QJsonObject namedNow(QJsonObject entry) const
    {
        // Asked on each request, so a rename shows without a new install. With no lookup set, or
        // an empty answer, the name from the seed stays.
        const QString own = nicknames ? nicknames(entry.value(QLatin1String("userId")).toInt()) : QString();
        if (!own.isEmpty())
            entry.insert(QStringLiteral("nickname"), own);
        return entry;
    }

    // A missing parameter becomes -1, and a key without a list answers success with an empty
    // roomList. For example, rankType 1 and slotType 2 read the list "1-2".
    Reply rankList(const Request& request) const
    {
        const QString key = QStringLiteral("%1-%2")
                                .arg(intParameter(request.parameter, "rankType", -1))
                                .arg(intParameter(request.parameter, "slotType", -1));
        // A count of 250 gives at most 100 entries, -5 gives none, and a missing one gives 10.
        const int count = qBound(0, intParameter(request.parameter, "count", 10), kMaxCount);
        const QJsonArray list = rooms.value(key).toArray();
        QJsonArray page;
        for (qsizetype i = 0; i < list.size() && i < count; ++i)
            page.append(namedNow(list.at(i).toObject()));
        return Reply::success({{QStringLiteral("roomList"), page}});
    }
    Reply thisWeekGifts(const Request& request) const { return giftList("this", request); }
    Reply lastWeekGifts(const Request& request) const { return giftList("last", request); }
    Reply picture(const Request& request) const { return Reply::raw(pictures.value(request.path), "image/bmp"); }

    // Unlike rankList, this sends the whole list; a missing userType counts as 0, so this week's
    // key is then "this-0".
    Reply giftList(const char* week, const Request& request) const
    {
        const QString key =
            QStringLiteral("%1-%2").arg(QLatin1String(week)).arg(intParameter(request.parameter, "userType", 0));
        QJsonArray list;
        for (const QJsonValue& entry : gifts.value(key).toArray())
            list.append(namedNow(entry.toObject()));
        return Reply::success({{QStringLiteral("giftStarList"), list}});
    }
};

void RankingService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("RankingService"));
    Lists lists;
    lists.nicknames = nicknames_;
    // The port becomes part of each picture link here, so the server must already have its final
    // port when install() runs.
    const QString prefix = QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + QLatin1String(kRankPicturePrefix);
    const QJsonObject people = seed_.value(QLatin1String("people")).toObject();

    // Each slot lists [userId, amount] pairs, best first; the people give the rest.
    const QJsonObject slotLists = seed_.value(QLatin1String("rankList")).toObject();
    for (auto slot = slotLists.begin(); slot != slotLists.end(); ++slot) {
        QJsonArray list;
        for (const QJsonValue& pair : slot.value().toArray()) {
            const int userId = pair.toArray().at(0).toInt();
            // Starts from the person's fields and then sets the pair's, so the pair wins. A pair
            // [7, 500] gives userId and roomId 7 and amount 500, even when people has no entry for
            // 7.
            QJsonObject entry = people.value(QString::number(userId)).toObject();
            entry.insert(QStringLiteral("userId"), userId);
            entry.insert(QStringLiteral("roomId"), userId);
            entry.insert(QStringLiteral("amount"), pair.toArray().at(1).toInt());
            entry.insert(QStringLiteral("contribution"), pair.toArray().at(1).toDouble());
            entry.insert(QStringLiteral("portrait_path_128"), prefix + portraitPath(userId));
            list.append(entry);
        }
        lists.rooms.insert(slot.key(), list);
    }

    // Gift rankings: "this-<userType>" and "last-<userType>" lists of gifts with their top user.
    const QJsonObject gifts = seed_.value(QLatin1String("giftStarList")).toObject();
    for (auto slot = gifts.begin(); slot != gifts.end(); ++slot) {
        QJsonArray list;
        for (const QJsonValue& item : slot.value().toArray()) {
            QJsonObject entry = item.toObject();
            const QJsonObject person =
                people.value(QString::number(entry.value(QLatin1String("userId")).toInt())).toObject();
            // These three fields come from people alone: inserting an undefined value removes the
            // key, so a user without an entry there loses any the gift item carried.
            for (const char* key : {"nickname", "actorLevel", "richLevel"})
                entry.insert(QLatin1String(key), person.value(QLatin1String(key)));
            entry.insert(QStringLiteral("iphoneIcon"), prefix + giftPath(entry.value(QLatin1String("giftId")).toInt()));
            list.append(entry);
        }
        lists.gifts.insert(slot.key(), list);
    }

    // Portraits are made for everyone in people, ranked or not; a ranked user needs an entry there
    // for the portrait link to be served.
    QStringList pictures;
    for (auto person = people.begin(); person != people.end(); ++person)
        pictures << portraitPath(person.key().toInt());
    for (const QJsonValue& list : std::as_const(lists.gifts))
        for (const QJsonValue& entry : list.toArray())
            pictures << giftPath(entry.toObject().value(QLatin1String("giftId")).toInt());
    // The same gift can stand in several lists; its picture is generated once.
    pictures.removeDuplicates();
    for (const QString& picture : std::as_const(pictures))
        lists.pictures.insert(QLatin1String(kRankPicturePrefix) + picture, generatedPicture(picture, 64, 64));

    static constexpr Endpoint<Lists> kEndpoints[] = {
        {On::Func, kFuncRankList, &Lists::rankList},
        {On::Func, kFuncThisWeekGiftList, &Lists::thisWeekGifts},
        {On::Func, kFuncLastWeekGiftList, &Lists::lastWeekGifts},
    };
    // The lists must be complete by now, since each picture handler below captures its own copy.
    // Qt's containers share their data until changed, so those copies don't duplicate the
    // pictures.
    registerEndpoints(service, lists, kEndpoints);
    // Each person's and gift's picture is a path of its own (the seed names them, so no table row can).
    for (auto it = lists.pictures.cbegin(); it != lists.pictures.cend(); ++it)
        service.handlePath(it.key(), [lists](const Request& request) { return lists.picture(request); });
}

} // namespace luvo::devserver
