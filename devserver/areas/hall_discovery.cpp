// The discovery screens' part of the hall: the room list by catalogue (hot hosts, star levels),
// provinces and their rooms, search and its hot words, the rooms of a viewing history, and the
// web games with their echo page. Read from hall.json's "discovery" object.
#include "devserver/areas/hall_handlers.h"

#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <algorithm>

namespace luvo::devserver {

namespace {

constexpr int kMaxListed = 100;
constexpr int kMaxSearchResults = 30;

int argument(const Request& request, const char* key, int fallback = 0)
{
    bool ok = false;
    const int value = request.parameter.value(QLatin1String(key)).toVariant().toInt(&ok);
    return ok ? value : fallback;
}

QJsonArray page(const QJsonArray& list, int start, int offset)
{
    QJsonArray out;
    for (qsizetype i = qMax(0, start); i < list.size() && i < qsizetype(start) + qBound(0, offset, kMaxListed); ++i)
        out.append(list[i]);
    return out;
}

QJsonObject discoveryOf(const QJsonObject& hall)
{
    return hall.value(QLatin1String("discovery")).toObject();
}

} // namespace

void HallService::loadDiscovery()
{
    const QJsonObject discovery = discoveryOf(hall_);
    QJsonArray catalogues = hall_.value(QLatin1String("catalogues")).toArray();
    for (const QJsonValue& item : discovery.value(QLatin1String("catalogues")).toArray())
        catalogues.append(item);
    for (const QJsonValue& item : discovery.value(QLatin1String("provinces")).toArray()) {
        const QJsonObject province = item.toObject();
        catalogues.append(QJsonObject{
            {QStringLiteral("cataId"), kProvinceCatalogueBase + province.value(QLatin1String("areaId")).toInt()},
            {QStringLiteral("cataName"), province.value(QLatin1String("area"))},
            {QStringLiteral("rooms"), province.value(QLatin1String("rooms")).toInt()}});
    }
    hall_.insert(QStringLiteral("catalogues"), catalogues);
}

QJsonArray HallService::gameList() const
{
    QJsonArray list;
    for (const QJsonValue& item : discoveryOf(hall_).value(QLatin1String("games")).toArray()) {
        QJsonObject game = item.toObject();
        game.insert(QStringLiteral("icon"), QStringLiteral("game/%1.bmp").arg(game.value(QLatin1String("id")).toInt()));
        list.append(game);
    }
    return list;
}

DiscoverCounts HallService::discoverCounts() const
{
    const QJsonObject counts = discoveryOf(hall_).value(QLatin1String("counts")).toObject();
    DiscoverCounts out;
    out.newsRemindCnt = counts.value(QLatin1String("newsRemindCnt")).toInt(out.newsRemindCnt);
    out.matchRemindCnt = counts.value(QLatin1String("matchRemindCnt")).toInt(out.matchRemindCnt);
    out.gameListMD5 = QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(gameList()).toJson(QJsonDocument::Compact), QCryptographicHash::Md5)
            .toHex());
    return out;
}

namespace {

// The discovery screens' answers as installDiscovery() built them for the server's address.
struct Discovery {
    HallService hall; // the rooms of each catalogue
    QString prefix;   // the pictures' address
    QJsonArray known; // every room a catalogue lists, once
    QJsonArray provinces;
    QJsonArray hotWords;
    QJsonArray games;
    QHash<QString, QByteArray> icons; // the games' icons by path

    // The room list by catalogue names its pictures by full address; a province's rooms by path
    // under the reply's prefix.
    Reply roomPage(int cataId, int start, int offset, bool fullAddresses) const
    {
        QJsonArray rooms = page(hall.roomsOf(cataId), start, offset);
        const int total = int(hall.roomsOf(cataId).size());
        if (!fullAddresses) {
            return Reply::success({{QStringLiteral("pathPrefix"), prefix},
                                   {QStringLiteral("roomTotal"), total},
                                   {QStringLiteral("roomList"), rooms}});
        }
        for (QJsonValueRef item : rooms) {
            QJsonObject room = item.toObject();
            for (const char* key : {"poster_path_272", "portrait_path_128"})
                room.insert(QLatin1String(key), prefix + QLatin1Char('/') + room.value(QLatin1String(key)).toString());
            item = room;
        }
        return Reply::success({{QStringLiteral("roomTotal"), total}, {QStringLiteral("roomList"), rooms}});
    }
    Reply roomList(const Request& request) const
    {
        return roomPage(argument(request, "catalogId"), argument(request, "start"), argument(request, "offset", 10),
                        true);
    }
    Reply provinceRooms(const Request& request) const
    {
        return roomPage(kProvinceCatalogueBase + argument(request, "area"), argument(request, "start"),
                        argument(request, "offset", 10), false);
    }
    Reply provinceList(const Request&) const { return Reply::success({{QStringLiteral("areaList"), provinces}}); }
    Reply hotWordList(const Request&) const { return Reply::success({{QStringLiteral("hotWords"), hotWords}}); }
    // Users whose nickname holds the text, or whose id it is; pictures as full addresses.
    Reply search(const Request& request) const
    {
        const QString text = request.parameter.value(QLatin1String("fuzzyString")).toString().trimmed();
        QJsonArray found;
        for (const QJsonValue& value : known) {
            QJsonObject room = value.toObject();
            const bool match = !text.isEmpty() &&
                               (room.value(QLatin1String("nickname")).toString().contains(text, Qt::CaseInsensitive) ||
                                QString::number(room.value(QLatin1String("userId")).toInt()) == text);
            if (!match || found.size() >= kMaxSearchResults)
                continue;
            room.insert(QStringLiteral("portrait_path_128"),
                        prefix + QLatin1Char('/') + room.value(QLatin1String("portrait_path_128")).toString());
            found.append(room);
        }
        return Reply::success({{QStringLiteral("roomList"), found}});
    }
    // The rooms of the ids asked for, in that order; unknown ids are left out.
    Reply viewedRooms(const Request& request) const
    {
        const QStringList ids = request.parameter.value(QLatin1String("userIds")).toString().split(QLatin1Char(','));
        QJsonArray rooms;
        for (const QString& id : ids) {
            for (const QJsonValue& value : known) {
                QJsonObject room = value.toObject();
                if (QString::number(room.value(QLatin1String("roomId")).toInt()) != id.trimmed())
                    continue;
                room.insert(QStringLiteral("portrait_path_256"), room.value(QLatin1String("portrait_path_128")));
                rooms.append(room);
                break;
            }
            if (rooms.size() >= kMaxListed)
                break;
        }
        return Reply::success({{QStringLiteral("pathPrefix"), prefix}, {QStringLiteral("roomList"), rooms}});
    }
    Reply gameList(const Request&) const
    {
        return Reply::success({{QStringLiteral("pathPrefix"), prefix}, {QStringLiteral("gameList"), games}});
    }
    Reply gamePage(const Request& request) const
    {
        QString rows;
        for (const FormField& field : request.query)
            rows += QStringLiteral("<li><b>%1</b> = <span>%2</span></li>")
                        .arg(field.name.toHtmlEscaped(), field.value.toHtmlEscaped());
        const QString page =
            QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>game</title></head>"
                           "<body><ul id=\"query\">%1</ul></body></html>")
                .arg(rows);
        return Reply::raw(page.toUtf8(), "text/html; charset=utf-8");
    }
    Reply icon(const Request& request) const { return Reply::raw(icons.value(request.path), "image/bmp"); }
};

} // namespace

void HallService::installDiscovery(const DevServer::Service& service, const QString& base) const
{
    const QJsonObject discovery = discoveryOf(hall_);
    Discovery d{*this, base + QLatin1String(kHallPicturePrefix), {}, {}, {}, {}, {}};

    // Every room a catalogue lists, once, by room id: what search and the viewing history find.
    QJsonArray& known = d.known;
    known = liveRooms_;
    QList<int> knownIds;
    for (const QJsonValue& room : std::as_const(known))
        knownIds << room.toObject().value(QLatin1String("roomId")).toInt();
    for (const QJsonValue& item : hall_.value(QLatin1String("catalogues")).toArray()) {
        for (const QJsonValue& value : roomsOf(item.toObject().value(QLatin1String("cataId")).toInt())) {
            const int id = value.toObject().value(QLatin1String("roomId")).toInt();
            if (!knownIds.contains(id)) {
                knownIds << id;
                known.append(value);
            }
        }
    }

    for (const QJsonValue& item : discovery.value(QLatin1String("provinces")).toArray()) {
        QJsonObject province = item.toObject();
        province.remove(QLatin1String("rooms"));
        d.provinces.append(province);
    }
    d.hotWords = discovery.value(QLatin1String("hotWords")).toArray();

    // The games: icons under the hall's pictures, pages on this server.
    for (const QJsonValue& item : gameList()) {
        QJsonObject game = item.toObject();
        game.insert(QStringLiteral("downloadUrl"), base + QLatin1String(kGamePagePath) + QLatin1Char('?') +
                                                       game.take(QLatin1String("page")).toString());
        d.games.append(game);
        const QString icon = game.value(QLatin1String("icon")).toString();
        d.icons.insert(QLatin1String(kHallPicturePrefix) + QLatin1Char('/') + icon, generatedPicture(icon, 60, 60));
    }

    static constexpr Endpoint<Discovery> kEndpoints[] = {
        {On::Func, kFuncRoomList, &Discovery::roomList},      {On::Func, kFuncProvinceRooms, &Discovery::provinceRooms},
        {On::Func, kFuncProvinces, &Discovery::provinceList}, {On::Func, kFuncHotWords, &Discovery::hotWordList},
        {On::Func, kFuncSearch, &Discovery::search},          {On::Func, kFuncViewedRooms, &Discovery::viewedRooms},
        {On::Func, kFuncGameList, &Discovery::gameList},      {On::Path, kGamePagePath, &Discovery::gamePage},
    };
    registerEndpoints(service, d, kEndpoints);
    // The games' icons are paths the seed names, so no table row can.
    for (auto it = d.icons.cbegin(); it != d.icons.cend(); ++it)
        service.handlePath(it.key(), [d](const Request& request) { return d.icon(request); });
}

} // namespace luvo::devserver
