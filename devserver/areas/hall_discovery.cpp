// The discovery screens' part of the hall: the room list by catalogue (hot hosts, star levels),
// provinces and their rooms, search and its hot words, the rooms of a viewing history, and the
// web games with their page. Read from hall.json's "discovery" object.
#include "devserver/areas/hall_handlers.h"

#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace luvo::devserver {

namespace {

// Upper bound on one page of rooms, whatever size the request names; page() and viewedRooms() both
// apply it.
constexpr int kMaxListed = 100;
// Shared by both halves of search(): rooms are collected first, and accounts fill what is left of
// the thirty.
constexpr int kMaxSearchResults = 30;

// Reads a number whether the client sent it as a JSON number or as text: QJsonValue::toInt() would
// not convert "12", while the QVariant does. A missing key or text that is no number leaves ok
// false and gives the fallback.
int argument(const Request& request, const char* key, int fallback = 0)
{
    bool ok = false;
    const int value = request.parameter.value(QLatin1String(key)).toVariant().toInt(&ok);
    return ok ? value : fallback;
}

// Cuts the items from start up to start + offset out of the list, so offset is a page size here
// and not a position. With 25 items, start 20 and offset 10 give items 20 to 24; a start past the
// end gives an empty array.
QJsonArray page(const QJsonArray& list, int start, int offset)
{
    QJsonArray out;
    // The size is held to 0..kMaxListed, so a negative offset yields nothing. A negative start
    // begins at item 0 but still shortens the page: start -5 with offset 10 ends before item 5.
    // Widening start before the addition keeps a huge value from overflowing int where qsizetype
    // has 64 bits.
    for (qsizetype i = qMax(0, start); i < list.size() && i < qsizetype(start) + qBound(0, offset, kMaxListed); ++i)
        out.append(list[i]);
    return out;
}

// A seed without the object gives an empty one, so the readers below fall back to empty lists and
// default counts instead of failing.
QJsonObject discoveryOf(const QJsonObject& hall)
{
    return hall.value(QLatin1String("discovery")).toObject();
}

} // namespace

// Adds the discovery catalogues and one catalogue for each province to the hall's own list, so
// that roomsOf() can serve all of them by cataId. It appends to what hall_ already holds, so it
// must run once for each fresh read of hall.json, as load() does.
void HallService::loadDiscovery()
{
    const QJsonObject discovery = discoveryOf(hall_);
    // toArray() hands out a separate array; the additions reach hall_ through the insert at the
    // end.
    QJsonArray catalogues = hall_.value(QLatin1String("catalogues")).toArray();
    for (const QJsonValue& item : discovery.value(QLatin1String("catalogues")).toArray())
        catalogues.append(item);
    for (const QJsonValue& item : discovery.value(QLatin1String("provinces")).toArray()) {
        const QJsonObject province = item.toObject();
        // The base keeps province numbers apart from ordinary catalogue ids. provinceRooms() adds
        // the same base to the area it is asked for, so the two must change together.
        catalogues.append(QJsonObject{
            {QStringLiteral("cataId"), kProvinceCatalogueBase + province.value(QLatin1String("areaId")).toInt()},
            {QStringLiteral("cataName"), province.value(QLatin1String("area"))},
            {QStringLiteral("rooms"), province.value(QLatin1String("rooms")).toInt()}});
    }
    hall_.insert(QStringLiteral("catalogues"), catalogues);
}

// The games as the seed lists them, each with an icon path built from its id: game 7 gets
// "game/7.bmp". The path is relative; installDiscovery() registers the picture under the hall's
// picture prefix.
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

// The reminder counts come from the seed. The digest of the game list changes whenever a game's
// seed entry does, which lets a client tell whether its copy is current.
DiscoverCounts HallService::discoverCounts() const
{
    const QJsonObject counts = discoveryOf(hall_).value(QLatin1String("counts")).toObject();
    DiscoverCounts out;
    // The struct's own initial value is the fallback, so a count missing from the seed keeps its
    // default.
    out.newsRemindCnt = counts.value(QLatin1String("newsRemindCnt")).toInt(out.newsRemindCnt);
    out.matchRemindCnt = counts.value(QLatin1String("matchRemindCnt")).toInt(out.matchRemindCnt);
    // The digest is taken before installDiscovery() adds the download addresses, so it does not
    // depend on the server's port. QJsonObject keeps its keys sorted, so the same seed gives the
    // same compact text and the same 32 hex digits.
    out.gameListMD5 = QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(gameList()).toJson(QJsonDocument::Compact), QCryptographicHash::Md5)
            .toHex());
    return out;
}

namespace {

// The discovery screens' answers as installDiscovery() built them for the server's address.
struct Discovery {
    // Held by value: the handlers run after installDiscovery() has returned and need room data of
    // their own.
    HallService hall; // the rooms of each catalogue
    QString prefix;   // the pictures' address
    QJsonArray known; // every room a catalogue lists, once
    QJsonArray provinces;
    QJsonArray hotWords;
    QJsonArray games;
    // The keys are whole request paths, picture prefix included, because icon() looks up
    // request.path as it stands.
    QHash<QString, QByteArray> icons; // the games' icons by path

    // The room list by catalogue names its pictures by full address; a province's rooms by path
    // under the reply's prefix.
    Reply roomPage(int cataId, int start, int offset, bool fullAddresses) const
    {
        QJsonArray rooms = page(hall.roomsOf(cataId), start, offset);
        // The total counts the whole catalogue and not the page, so the client can tell whether
        // more rooms follow.
        const int total = int(hall.roomsOf(cataId).size());
        if (!fullAddresses) {
            return Reply::success({{QStringLiteral("pathPrefix"), prefix},
                                   {QStringLiteral("roomTotal"), total},
                                   {QStringLiteral("roomList"), rooms}});
        }
        // toObject() copies the room, so the changed copy has to be assigned back through the
        // reference for the array to take the full addresses.
        for (QJsonValueRef item : rooms) {
            QJsonObject room = item.toObject();
            for (const char* key : {"poster_path_272", "portrait_path_128"})
                room.insert(QLatin1String(key), prefix + QLatin1Char('/') + room.value(QLatin1String(key)).toString());
            item = room;
        }
        return Reply::success({{QStringLiteral("roomTotal"), total}, {QStringLiteral("roomList"), rooms}});
    }
    // Without paging values this answers the first ten rooms; without a catalogId it asks for
    // catalogue 0.
    Reply roomList(const Request& request) const
    {
        return roomPage(argument(request, "catalogId"), argument(request, "start"), argument(request, "offset", 10),
                        true);
    }
    // The area number is turned into the catalogue id that loadDiscovery() gave the province. The
    // pictures stay relative, since this reply carries pathPrefix.
    Reply provinceRooms(const Request& request) const
    {
        return roomPage(kProvinceCatalogueBase + argument(request, "area"), argument(request, "start"),
                        argument(request, "offset", 10), false);
    }
    Reply provinceList(const Request&) const { return Reply::success({{QStringLiteral("areaList"), provinces}}); }
    Reply hotWordList(const Request&) const { return Reply::success({{QStringLiteral("hotWords"), hotWords}}); }
    // Users whose nickname holds the text, or whose id it is; pictures as full addresses.
    // A user found by account: what the result row shows, the portrait as a full address.
    QJsonObject userOf(const DevAccount& account) const
    {
        // An account's room number is its user id, so the result row can be opened like any other
        // room.
        QJsonObject user{{QStringLiteral("userId"), account.userId}, {QStringLiteral("roomId"), account.userId}};
        // Fields the account lacks are left out of the row rather than sent as null.
        for (const char* key : {"nickname", "gender", "richLevel", "actorLevel", "city"}) {
            if (account.user.contains(QLatin1String(key)))
                user.insert(QLatin1String(key), account.user.value(QLatin1String(key)));
        }
        const QString own = account.user.value(QLatin1String("portrait_path_128")).toString();
        // A portrait the account names itself is passed on unchanged. Otherwise the address is
        // built from the id, for instance portrait/42_128.jpg for user 42; pictureNames() lists
        // the same name, so install() has a picture registered there.
        user.insert(QStringLiteral("portrait_path_128"),
                    own.isEmpty() ? prefix + QLatin1Char('/') + accountPortrait(account.userId) : own);
        return user;
    }
    // Matches part of a nickname, ignoring case, or a whole id: "42" finds user 42 but not user
    // 420. Blank text answers successfully with an empty list.
    Reply search(const Request& request) const
    {
        const QString text = request.parameter.value(QLatin1String("fuzzyString")).toString().trimmed();
        QJsonArray found;
        for (const QJsonValue& value : known) {
            QJsonObject room = value.toObject();
            // The check for empty text is needed because contains() is true for an empty string,
            // which would otherwise match every room.
            const bool match = !text.isEmpty() &&
                               (room.value(QLatin1String("nickname")).toString().contains(text, Qt::CaseInsensitive) ||
                                QString::number(room.value(QLatin1String("userId")).toInt()) == text);
            if (!match || found.size() >= kMaxSearchResults)
                continue;
            // Changes the copy alone; the entry in known keeps its relative path for
            // viewedRooms(), which sends the prefix separately.
            room.insert(QStringLiteral("portrait_path_128"),
                        prefix + QLatin1Char('/') + room.value(QLatin1String("portrait_path_128")).toString());
            found.append(room);
        }
        // Users without a room in any list are found as well, from their accounts.
        QList<int> listed;
        // Ids already in the result, so that a user whose room matched is not added a second time
        // from the account.
        for (const QJsonValue& value : std::as_const(found))
            listed << value.toObject().value(QLatin1String("userId")).toInt();
        // The callback has no way to end the walk, so the limit is tested for each account. After
        // 28 matching rooms, at most two accounts are added and the rest are passed over.
        hall.accounts().forEachAccount([&](const DevAccount& account) {
            const QString nickname = account.user.value(QLatin1String("nickname")).toString();
            const bool match = !text.isEmpty() && (nickname.contains(text, Qt::CaseInsensitive) ||
                                                   QString::number(account.userId) == text);
            if (match && !listed.contains(account.userId) && found.size() < kMaxSearchResults)
                found.append(userOf(account));
        });
        return Reply::success({{QStringLiteral("roomList"), found}});
    }
    // The rooms of the ids asked for, in that order; unknown ids are left out.
    Reply viewedRooms(const Request& request) const
    {
        // An absent parameter splits into one empty string, which equals no room number, so the
        // reply is an empty list.
        const QStringList ids = request.parameter.value(QLatin1String("userIds")).toString().split(QLatin1Char(','));
        QJsonArray rooms;
        for (const QString& id : ids) {
            for (const QJsonValue& value : known) {
                QJsonObject room = value.toObject();
                // The parameter speaks of users, but the comparison is with roomId, as text:
                // spaces around an id are ignored, while "007" does not find room 7. An id given
                // twice yields its room twice.
                if (QString::number(room.value(QLatin1String("roomId")).toInt()) != id.trimmed())
                    continue;
                // The history's rows get the same picture under the larger size's key, still
                // relative to pathPrefix.
                room.insert(QStringLiteral("portrait_path_256"), room.value(QLatin1String("portrait_path_128")));
                rooms.append(room);
                // Room ids are unique in the rooms installDiscovery() adds to known, so the first
                // match settles this id and the search moves on to the next.
                break;
            }
            if (rooms.size() >= kMaxListed)
                break;
        }
        return Reply::success({{QStringLiteral("pathPrefix"), prefix}, {QStringLiteral("roomList"), rooms}});
    }
    // The icons are relative to pathPrefix, while each downloadUrl is already a full address.
    Reply gameList(const Request&) const
    {
        return Reply::success({{QStringLiteral("pathPrefix"), prefix}, {QStringLiteral("gameList"), games}});
    }
    // Returns an empty object for an unknown id, which both callers test with isEmpty(). Text that
    // is no number arrives here as 0.
    QJsonObject gameOf(int gameId) const
    {
        for (const QJsonValue& item : games)
            if (item.toObject().value(QLatin1String("id")).toInt() == gameId)
                return item.toObject();
        return {};
    }
    // The wheel's play: a start turns the board a few whole turns and on to a sector drawn at random,
    // the pointer at the top naming it once the board stands still; a start while it turns is not
    // taken. A trial as much as a signed-in player's: nothing is won or spent.
    static constexpr char kWheelScript[] =
        "<script>(function(){var sectors=['幸运星','小红心','再来一次','金话筒','谢谢参与','大花篮'];"
        "var board=document.getElementById('board'),start=document.getElementById('start'),turned=0;"
        "sectors.forEach(function(name,i){var label=document.createElement('span');label.textContent=name;"
        "label.style.transform='rotate('+(i*60+30)+'deg)';board.appendChild(label);});"
        "start.addEventListener('click',function(){if(start.disabled)return;start.disabled=true;"
        "document.getElementById('result').textContent='转动中…';"
        "var drawn=Math.floor(Math.random()*sectors.length);"
        "turned+=1800+(360-(turned%360))+(360-(drawn*60+30));"
        "board.style.transition='transform 2s cubic-bezier(.2,.8,.3,1)';"
        "board.style.transform='rotate('+turned+'deg)';"
        "setTimeout(function(){document.getElementById('result').textContent='转到了：'+sectors[drawn];"
        "start.disabled=false;},2100);});})();</script>";
    // The game's page. Its player is never taken from the address, which anyone can write: the page
    // asks the application for the signed-in user (the bridge's getUserInfo) and has the server
    // confirm that user's token and that the address's player number is that user's.
    Reply gamePage(const Request& request) const
    {
        const QJsonObject game = gameOf(request.queryValue(u"game").toInt());
        // Wraps a body in the common page. The title is escaped here but the body goes in as
        // markup, so the caller must escape any text it puts there.
        const auto page = [](const QString& title, const QString& body, int status) {
            // Both values go into one arg() call, which fills the places in a single pass. With
            // chained calls the "%360" inside the wheel's script would be taken for a place
            // marker.
            return Reply::raw(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                             "<meta name=\"viewport\" content=\"width=device-width\">"
                                             "<title>%1</title><style>body{font-family:sans-serif;margin:0;"
                                             "text-align:center;color:#333}h1{font-size:22px;margin:24px 0 8px}"
                                             "#wheel{position:relative;margin:24px auto 12px;width:200px}"
                                             "#pointer{position:absolute;left:90px;top:-14px;z-index:1;width:0;"
                                             "border:10px solid transparent;border-top:18px solid #e33}"
                                             "#board{position:relative;width:200px;height:200px;border-radius:100px;"
                                             "background:conic-gradient(#f6a 0 60deg,#fc6 0 120deg,#6cf 0 180deg,"
                                             "#9e6 0 240deg,#c9f 0 300deg,#fa6 0)}"
                                             "#board span{position:absolute;left:70px;top:0;width:60px;height:100px;"
                                             "transform-origin:30px 100px;padding-top:14px;box-sizing:border-box;"
                                             "font-size:13px}"
                                             "#result{min-height:22px;margin:0 0 12px}"
                                             "button{background:#60b8ea;color:#fff;border:0;border-radius:4px;"
                                             "padding:8px 24px;font-size:16px}button:disabled{background:#aaa}"
                                             "</style></head><body>%2</body></html>")
                                  .arg(title.toHtmlEscaped(), body)
                                  .toUtf8(),
                              "text/html; charset=utf-8", status);
        };
        if (game.isEmpty())
            return page(QStringLiteral("游戏"), QStringLiteral("<h1 id=\"state\">没有这个游戏</h1>"), 404);
        const QString name = game.value(QLatin1String("name")).toString();
        // Written as a JSON array, the two address values become a JavaScript literal with their
        // quotes and backslashes escaped; the script reads them as asked[0] and asked[1].
        const QByteArray asked = QJsonDocument(QJsonArray{request.queryValue(u"game"), request.queryValue(u"uid")})
                                     .toJson(QJsonDocument::Compact);
        // The load event asks for the user by navigating to the bridge's address; userInfo() then
        // posts the id, token, game and uid to gamePlayer(). A nonzero TagCode shows the reply's
        // message instead of a player. In the literal "</" is written "<\/", which JavaScript
        // reads the same, so that a closing tag in a value does not end the script element. The
        // nickname is set as text, not markup.
        const QString script =
            QStringLiteral("<script>var asked=%1;"
                           "function shown(id,text){document.getElementById(id).textContent=text;}"
                           "window.ios={userInfo:function(user){"
                           "fetch('%2',{method:'POST',headers:{'Content-Type':'application/x-www-form-urlencoded'},"
                           "body:'userId='+user.userId+'&token='+encodeURIComponent(user.token)+'&game='+"
                           "encodeURIComponent(asked[0])+'&uid='+encodeURIComponent(asked[1])})"
                           ".then(function(r){return r.json();}).then(function(reply){"
                           "if(reply.TagCode!==0){shown('player',reply.message||'游客试玩');return;}"
                           "document.getElementById('player').innerHTML='玩家：<span id=\"nickname\"></span>"
                           "（ID <span id=\"userId\"></span>）';shown('nickname',reply.nickname);"
                           "shown('userId',String(reply.userId));});}};"
                           "window.addEventListener('load',function(){location.href='/gamepage/getUserInfo';});"
                           "</script>")
                .arg(QString::fromUtf8(asked).replace(QLatin1String("</"), QLatin1String("<\\/")),
                     QLatin1String(kGamePlayerPath));
        // The wheel's script comes last because it looks up board, start and result as soon as it
        // runs. Sector i is centred at i*60+30 degrees, and the turn must bring that centre to the
        // top. From rest, drawing sector 2 (centre 150) adds 1800 + 360 + 210 = 2370 degrees,
        // which is 210 past whole turns, and 150 + 210 = 360. The next start first completes the
        // open turn, so the sum holds again.
        return page(name,
                    QStringLiteral("<h1 id=\"state\">%1</h1><p id=\"player\">游客试玩</p><div id=\"wheel\">"
                                   "<div id=\"pointer\"></div><div id=\"board\"></div></div><p id=\"result\"></p>"
                                   "<button id=\"start\">开始游戏</button>%2%3")
                        .arg(name.toHtmlEscaped(), script, QString::fromUtf8(kWheelScript)),
                    200);
    }
    // The signed-in player: the id and token must be one account's, and for a game that knows its
    // player the address's number must stand for that account.
    Reply gamePlayer(const Request& request) const
    {
        // The page sends the token in the body of a POST; other methods are turned away before an
        // account is looked up.
        if (request.method != "POST")
            return Reply::error(405, kTagCodeNotThePlayer, QStringLiteral("请用 POST"));
        const std::optional<DevAccount> me = hall.accounts().account(request.formValue(u"userId").toInt());
        const QString token = request.formValue(u"token");
        // The order matters: me may only be dereferenced once it is known to hold an account. The
        // empty token is refused separately, since it would equal the token of an account that has
        // none. The refusal keeps status 200, and the page goes by TagCode.
        if (!me || token.isEmpty() || me->token != token)
            return Reply::error(200, 30001005, QStringLiteral("请先登录"));
        const QJsonObject game = gameOf(request.formValue(u"game").toInt());
        if (game.isEmpty())
            return Reply::error(200, kTagCodeNotThePlayer, QStringLiteral("没有这个游戏"));
        const int roomSource = game.value(QLatin1String("roomSource")).toInt();
        // Games of other sources skip this comparison, so their uid is not looked at.
        if (roomSource == kPersonalGameSource) {
            bool ok = false;
            const qint64 number = request.formValue(u"uid").toLongLong(&ok);
            // The address's number is the user id shifted by an amount that depends on the source.
            // Were the source 10010, user 42 would need 42 + 90090 - 90009 = 123. The sum is done
            // in 64 bits so that large ids do not overflow, and ok rejects a missing or
            // non-numeric uid.
            if (!ok || number != qint64(me->userId) + 9 * qint64(roomSource) - 90009)
                return Reply::error(200, kTagCodeNotThePlayer, QStringLiteral("玩家信息不符"));
        }
        return Reply::success({{QStringLiteral("userId"), me->userId},
                               {QStringLiteral("nickname"), me->user.value(QLatin1String("nickname")).toString()}});
    }
    Reply icon(const Request& request) const { return Reply::raw(icons.value(request.path), "image/bmp"); }
};

} // namespace

// Builds the discovery answers once from the loaded seed and registers them. It needs load() to
// have run, and base must already carry the server's port, as it goes into the picture and game
// addresses.
void HallService::installDiscovery(const DevServer::Service& service, const QString& base) const
{
    const QJsonObject discovery = discoveryOf(hall_);
    // The values follow the order of the struct's fields; the five empty ones are filled below,
    // before anything is registered.
    Discovery d{*this, base + QLatin1String(kHallPicturePrefix), {}, {}, {}, {}, {}};

    // Every room a catalogue lists, once, by room id: what search and the viewing history find.
    QJsonArray& known = d.known;
    // Live rooms go in first, so they come ahead of generated ones in search results and are found
    // even if no catalogue reaches them.
    known = liveRooms_;
    QList<int> knownIds;
    for (const QJsonValue& room : std::as_const(known))
        knownIds << room.toObject().value(QLatin1String("roomId")).toInt();
    // roomsOf() begins each catalogue with the same live rooms, so without the id check they would
    // be repeated for every catalogue.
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
        // The room count has served its purpose in loadDiscovery(), where it became the size of
        // the province's catalogue; the province list goes out without it.
        province.remove(QLatin1String("rooms"));
        d.provinces.append(province);
    }
    d.hotWords = discovery.value(QLatin1String("hotWords")).toArray();

    // The games: icons under the hall's pictures, pages on this server.
    for (const QJsonValue& item : gameList()) {
        QJsonObject game = item.toObject();
        // The seed's "page" is the query part of the address: "game=3" ends up behind the question
        // mark, where gamePage() reads it. take() also removes the field from what the client
        // gets.
        game.insert(QStringLiteral("downloadUrl"), base + QLatin1String(kGamePagePath) + QLatin1Char('?') +
                                                       game.take(QLatin1String("page")).toString());
        d.games.append(game);
        const QString icon = game.value(QLatin1String("icon")).toString();
        // The picture is drawn from its own name, so a game keeps the same 60 by 60 icon from one
        // run to the next.
        d.icons.insert(QLatin1String(kHallPicturePrefix) + QLatin1Char('/') + icon, generatedPicture(icon, 60, 60));
    }

    static constexpr Endpoint<Discovery> kEndpoints[] = {
        {On::Func, kFuncRoomList, &Discovery::roomList},      {On::Func, kFuncProvinceRooms, &Discovery::provinceRooms},
        {On::Func, kFuncProvinces, &Discovery::provinceList}, {On::Func, kFuncHotWords, &Discovery::hotWordList},
        {On::Func, kFuncSearch, &Discovery::search},          {On::Func, kFuncViewedRooms, &Discovery::viewedRooms},
        {On::Func, kFuncGameList, &Discovery::gameList},      {On::Path, kGamePagePath, &Discovery::gamePage},
        {On::Path, kGamePlayerPath, &Discovery::gamePlayer},
    };
    registerEndpoints(service, d, kEndpoints);
    // The games' icons are paths the seed names, so no table row can.
    for (auto it = d.icons.cbegin(); it != d.icons.cend(); ++it)
        service.handlePath(it.key(), [d](const Request& request) { return d.icon(request); });
}

} // namespace luvo::devserver
