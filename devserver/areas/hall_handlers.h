// What the live hall, its category pages and the tag list ask of the servers: the hall's plates,
// the rooms of a catalogue (main entrance and CDN), sub-catalogues, banners, the forecast strip
// (isHall 1) and the forecast's shows with their start-notice subscriptions,
// the hot anchors (catalogue 17 of the room list) and the short-video tags, read from
// seed/hall.json. Catalogues list the live seed rooms first and are filled up with resting hosts
// made from the catalogue id, so every room list has as many rooms as the seed asks for. The
// rooms' posters and portraits and the banners' pictures are small generated bitmaps, the same
// bytes for the same address on every run. The banners' activity pages are the HTML files of
// seed/activity/, served under /activity/.
//
//   HallService hall;
//   if (!hall.load(seedDir, &error)) ...
//   hall.install(server);   // after start: replies name the server's own address
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/tab_handlers.h"
#include "devserver/devserver.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace luvo::devserver {

inline constexpr char kFuncHallParts[] = "20010301";
inline constexpr char kFuncSubCataRoomList[] = "20010302";
inline constexpr char kFuncSubCataList[] = "20010303";
inline constexpr char kFuncActivity[] = "10002006";
inline constexpr char kFuncForecast[] = "10002030";
inline constexpr char kFuncSubscribe[] = "10002034";
inline constexpr char kFuncUnsubscribe[] = "10002035";
inline constexpr char kFuncHotShotsCategory[] = "10006018";
inline constexpr int kHotAnchorCatalogue = 17;
// The discovery screens' functions (hall.json's "discovery" object).
inline constexpr char kFuncSearch[] = "10002008";
inline constexpr char kFuncHotWords[] = "10002045";
inline constexpr char kFuncViewedRooms[] = "10002033";
inline constexpr char kFuncProvinces[] = "10002036";
inline constexpr char kFuncProvinceRooms[] = "10002037";
inline constexpr char kFuncGameList[] = "20020054";
// The games' pages: an HTML page that lists the query it was opened with.
// The web games' page: ?game=<id>, and for the games that know their player (roomSource 999)
// &uid=<player number>&name=...&img=..., the number being the account's id + 9 x roomSource - 90009.
// The page learns the signed-in user from the application and has the server confirm it:
//   POST /gamepage/player  userId, token, game, uid (a form)
//     0 {userId, nickname}; 30001005 not the user's token; 90000406 no such game, or a player
//     number that is not the user's
inline constexpr char kGamePagePath[] = "/gamepage/play";
inline constexpr char kGamePlayerPath[] = "/gamepage/player";
inline constexpr int kPersonalGameSource = 999;
inline constexpr int kTagCodeNotThePlayer = 90000406;
// A province's rooms are those of the catalogue kProvinceCatalogueBase + its id.
inline constexpr int kProvinceCatalogueBase = 1000;
// Picture paths are relative to this folder under the server's address (the replies' pathPrefix).
inline constexpr char kHallPicturePrefix[] = "/CDN/output/img";
// The banners' activity pages ("{web}/activity/<name>.html" in hall.json).
inline constexpr char kActivityPagesPrefix[] = "/activity/";

// An account's head picture under kHallPicturePrefix, for the users the seed gives no other
// (the news feed's authors, seat holders, search results).
QString accountPortrait(int userId);

// A bitmap picture (BMP, 24 bits) of `width` x `height` whose colours follow `seed`.
QByteArray generatedPicture(const QString& seed, int width, int height);
// A seed person's portrait as uploaded (the card's original) is drawn this size, larger than
// any list's copy, so the photo browser and a kept copy show a picture of its own size.
inline constexpr int kOriginalPortraitWidth = 480;
inline constexpr int kOriginalPortraitHeight = 360;

// A generated picture made when it is asked for: a start names some hundreds of them, and making
// them all then was a quarter of the server's start-up.
struct PictureRecipe {
    QString seed;
    int width = 0;
    int height = 0;
    QByteArray make() const { return generatedPicture(seed, width, height); }
};

class HallService {
public:
    // The accounts whose tokens the show subscriptions check.
    explicit HallService(AccountService accounts = AccountService()) : accounts_(std::move(accounts)) {}
    const AccountService& accounts() const { return accounts_; }
    // Reads <dir>/hall.json, <dir>/rooms.json and the pages of <dir>/activity/; false with `error`
    // set when either JSON file is unusable.
    bool load(const QString& dir, QString* error);
    // Installs the functions and the picture paths. Call after the server has started.
    void install(DevServer& server) const;

    // The rooms of a catalogue as a room list carries them (picture paths relative).
    QJsonArray roomsOf(int cataId) const;

    // What the discover tab's counters answer: the seed's unread news and new contest counts, and
    // the fingerprint of the game list 20020054 serves.
    DiscoverCounts discoverCounts() const;

private:
    // The discovery screens' part of hall.json: its catalogues join the hall's (star levels, hot
    // hosts, nearby hosts, one per province).
    void loadDiscovery();
    void installDiscovery(const DevServer::Service& service, const QString& base) const;
    QJsonArray gameList() const;
    QJsonObject bannersById(const QString& base, const QString& prefix) const;
    QStringList pictureNames(const QJsonArray& catalogues) const;

    QJsonObject hall_;
    QJsonArray liveRooms_;                     // rooms.json, paths relative
    QHash<QString, QByteArray> activityPages_; // by file name
    AccountService accounts_;
};

} // namespace luvo::devserver
