/*
 * Loads the development server's hall from JSON seed files and answers the hall's requests from
 * it. load() must succeed first: it fills hall_ and liveRooms_, merges in the discovery catalogues
 * and reads the activity pages. install() then builds the replies for the server's address and
 * registers them by function number or by path. Plates, catalogue pages, the picture list and the
 * discovery screens all take their rooms from roomsOf(), which gives the same rooms at each call,
 * so the picture paths in replies match the ones registered. Forecast subscriptions change while
 * serving; copies of the answers share one set of them behind a mutex.
 */
#include "devserver/areas/hall_handlers.h"

#include "devserver/core/endpoints.h"
#include "devserver/core/parameters.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtEndian>

#include <functional>
#include <mutex>
#include <set>

namespace luvo::devserver {

namespace {

// readObject() refuses a larger seed file, while load() reads at most this much of an activity
// page.
constexpr qint64 kMaxSeedBytes = 1024 * 1024;
// Upper bound on the count or offset a request may ask for; the handlers hold smaller values to at
// least 0.
constexpr int kMaxPageSize = 100;
// roomsOf() picks from these with "% 10", so that number must follow the length of this list.
const char* const kNames[] = {"晓月", "Mia", "阿宁", "Leo", "糖糖", "Kai", "小雨", "Nora", "橙子", "Ivy"};

// On failure returns an empty object and describes the reason in *error, which is written without
// a check and so must not be null. A file whose root is an array counts as a failure too.
QJsonObject readObject(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSeedBytes) {
        *error = QStringLiteral("cannot read seed file %1").arg(path);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxSeedBytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("seed file %1 is not a JSON object").arg(path);
        return {};
    }
    return document.object();
}

// Strips the server part from a seed path, so that "{base}", the picture prefix and
// "/poster/1.bmp" together become "poster/1.bmp". Replies put the prefix back with the real
// address. A path of another form is returned as it is.
QString relativePicture(const QString& path)
{
    const QString prefix = QStringLiteral("{base}") + QLatin1String(kHallPicturePrefix) + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

// The one place that names a banner's picture: bannersById() puts the name into addresses and
// pictureNames() has it registered. install() recognises banners by the leading "banner/" when it
// chooses their size.
QString bannerPicture(int activityId)
{
    return QStringLiteral("banner/%1.bmp").arg(activityId);
}

// The forecast screen's shows: seed entries dated by days and a time of day from today, answered
// after `startTime` (ms), `count` at a time, each with the asking user's subscription; and the
// subscriptions themselves (10002034 subscribes, 10002035 cancels), for a user with the user's own
// token.
struct ForecastShows {
    struct Subscriptions {
        std::mutex mutex;
        std::set<std::pair<int, int>> held; // (userId, actId)
    };
    // Held through a pointer so that copies of this struct see one set: the forecast list and the
    // subscribe handlers are registered from different objects. A std::mutex could not be copied
    // along with the struct anyway.
    std::shared_ptr<Subscriptions> subscriptions = std::make_shared<Subscriptions>();
    QJsonArray shows;
    QString base;
    AccountService accounts;
    // Fixed when the struct is built, together with the shows' dates, so the two keep matching
    // while the server runs.
    qint64 todayMs = 0; // the local midnight the shows are dated from

    // Turns the seed's relative dates into absolute ones. An entry with inDays 1 and at "20:30"
    // starts at tomorrow's midnight plus 73,800,000 ms.
    ForecastShows(const QJsonArray& seed, const QString& base, AccountService accounts)
        : base(base), accounts(std::move(accounts))
    {
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        todayMs = today.toMSecsSinceEpoch();
        for (const QJsonValue& item : seed) {
            QJsonObject show = item.toObject();
            // take() reads the field and removes it, so the seed's own "at" and "inDays" do not
            // reach the client. A time that cannot be parsed counts as midnight.
            const QTime time = QTime::fromString(show.take(QLatin1String("at")).toString(), QStringLiteral("HH:mm"));
            const QDateTime start =
                today.addDays(show.take(QLatin1String("inDays")).toInt()).addMSecs(time.msecsSinceStartOfDay());
            // JSON numbers are doubles; a present-day millisecond time lies far below 2^53 and is
            // held exactly.
            show.insert(QStringLiteral("startTime"), double(start.toMSecsSinceEpoch()));
            // Every show is given a length of one hour.
            show.insert(QStringLiteral("endTime"), double(start.toMSecsSinceEpoch() + 3'600'000));
            if (show.contains(QLatin1String("actUrl")))
                show.insert(QStringLiteral("actUrl"),
                            show.value(QLatin1String("actUrl")).toString().replace(QLatin1String("{web}"), base));
            shows.append(show);
        }
    }

    // Walks the shows in the seed's order, without sorting, and takes those that start at or after
    // the given time until the page is full. A missing startTime reads as 0 and so begins with the
    // first show.
    Reply page(const Request& request) const
    {
        const double after = request.parameter.value(QLatin1String("startTime")).toDouble();
        const int count = qBound(0, intParameter(request.parameter, "count", 10), kMaxPageSize);
        const int userId = intParameter(request.parameter, "userId", 0);
        // Held for the whole loop, because other requests may change the set while it is being
        // read.
        std::lock_guard lock(subscriptions->mutex);
        QJsonArray page;
        for (const QJsonValue& item : shows) {
            // Tested before a show is added, so a count of 0 gives an empty page.
            if (page.size() >= count)
                break;
            QJsonObject show = item.toObject();
            if (show.value(QLatin1String("startTime")).toDouble() < after)
                continue;
            // isSub goes into a copy of the show, since it depends on who asks; the stored shows
            // stay the same for every user.
            show.insert(QStringLiteral("isSub"),
                        subscriptions->held.count({userId, show.value(QLatin1String("actId")).toInt()}) ? 1 : 0);
            page.append(show);
        }
        return Reply::success({{QStringLiteral("pathPrefix"), base}, {QStringLiteral("actList"), page}});
    }
    // The hall's strip: the same shows, those of today, so that both screens tell one time.
    Reply today(const Request& request) const
    {
        const int count = qBound(0, intParameter(request.parameter, "count", 3), kMaxPageSize);
        QJsonArray list;
        for (const QJsonValue& item : shows) {
            const double start = item.toObject().value(QLatin1String("startTime")).toDouble();
            // The day includes its first millisecond and excludes its last bound: a show at
            // today's 00:00 is listed, one at tomorrow's 00:00 is not.
            if (list.size() < count && start >= double(todayMs) && start < double(todayMs + 86'400'000))
                list.append(item);
        }
        return Reply::success({{QStringLiteral("actList"), list}});
    }
    Reply subscribe(const Request& request) const { return change(request, true); }
    Reply unsubscribe(const Request& request) const { return change(request, false); }
    // The user is taken from the account that withSignedInAccount() hands over, not from the
    // request's userId. Repeating a subscription or cancelling one that is not held changes
    // nothing and still answers success.
    Reply change(const Request& request, bool subscribe) const
    {
        return accounts.withSignedInAccount(request, [&](const DevAccount& me) {
            const int actId = intParameter(request.parameter, "actId", 0);
            std::lock_guard lock(subscriptions->mutex);
            if (subscribe)
                subscriptions->held.insert({me.userId, actId});
            else
                subscriptions->held.erase({me.userId, actId});
            return Reply::success();
        });
    }
};

} // namespace

// Draws a 24-bit BMP whose colours come from the MD5 of the seed text, so the same name gives the
// same picture and no image files are needed.
QByteArray generatedPicture(const QString& seed, int width, int height)
{
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5);
    // Maps a hash byte to 96..239, which keeps the colours away from black and full white; a byte
    // of 200 gives 96 + 56 = 152.
    const auto channel = [&](int i) { return quint8(96 + quint8(hash[i]) % 144); };
    const quint8 top[3] = {channel(0), channel(1), channel(2)};
    const quint8 bottom[3] = {channel(3), channel(4), channel(5)};
    // BMP rows are padded to a multiple of four bytes: 154 pixels need 462 bytes and take 464.
    const int rowBytes = (width * 3 + 3) & ~3;
    const quint32 pixelBytes = quint32(rowBytes * height);
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Filling with zeros
    // also sets the header fields not written below, among them "no compression", and the padding
    // at the end of each row.
    QByteArray out(54 + int(pixelBytes), '\0');
    auto* data = reinterpret_cast<uchar*>(out.data());
    data[0] = 'B';
    data[1] = 'M';
    qToLittleEndian<quint32>(quint32(out.size()), data + 2);
    qToLittleEndian<quint32>(54, data + 10);
    qToLittleEndian<quint32>(40, data + 14);
    qToLittleEndian<qint32>(width, data + 18);
    qToLittleEndian<qint32>(height, data + 22); // bottom row first
    qToLittleEndian<quint16>(1, data + 26);
    qToLittleEndian<quint16>(24, data + 28);
    qToLittleEndian<quint32>(pixelBytes, data + 34);
    // A vertical blend between two colours with a lighter diagonal band, so tiles tell apart.
    for (int y = 0; y < height; ++y) {
        // y counts from the top of the picture, while the file stores the bottom row first: in a
        // picture 115 high, y 0 goes to stored row 114.
        uchar* row = data + 54 + (height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            // Of every 48 steps of x + y, the first 12 are in the band, which makes diagonal
            // stripes.
            const bool band = ((x + y) / 12) % 4 == 0;
            for (int c = 0; c < 3; ++c) {
                int value = (top[c] * (height - y) + bottom[c] * y) / qMax(1, height);
                // A channel can reach 239 + 40 = 279, which would wrap round when stored in a
                // byte, hence the limit of 255.
                if (band)
                    value = qMin(255, value + 40);
                row[x * 3 + (2 - c)] = uchar(value); // stored blue, green, red
            }
        }
    }
    return out;
}

// Reads hall.json, then rooms.json; if either fails it returns false with the work half done, so
// install() should follow a successful load only. The activity directory is optional, since a
// missing one lists no files.
bool HallService::load(const QString& dir, QString* error)
{
    hall_ = readObject(dir + QLatin1String("/hall.json"), error);
    if (hall_.isEmpty())
        return false;
    const QJsonObject rooms = readObject(dir + QLatin1String("/rooms.json"), error);
    if (rooms.isEmpty())
        return false;
    // Starting empty keeps a second load() from adding the rooms again.
    liveRooms_ = {};
    for (const QJsonValue& item : rooms.value(QLatin1String("rooms")).toArray()) {
        QJsonObject room = item.toObject();
        // These seed fields are removed once here, so none of the room lists built from liveRooms_
        // carries them.
        for (const char* key : {"catalogId", "alsoIn", "permit", "mediaAddress", "ticket", "lianMaiMode", "offAir"})
            room.remove(QLatin1String(key));
        // Stored relative, like the paths of generated rooms, so that one prefix rule serves both
        // kinds.
        for (const char* key : {"poster_path_272", "portrait_path_128"})
            room.insert(QLatin1String(key), relativePicture(room.value(QLatin1String(key)).toString()));
        liveRooms_.append(room);
    }
    // Needs the hall_ read above, and must come before install(), which goes by the merged
    // catalogue list.
    loadDiscovery();
    // The banners' activity pages: plain names only, read once.
    activityPages_.clear();
    // The name must be a single word with one ".html": "spring-1.html" passes, "a.b.html" and
    // names with spaces do not. The name becomes part of a request path in install().
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_-]+\\.html$"));
    const QDir pages(dir + QLatin1String("/activity"));
    for (const QString& name : pages.entryList(QDir::Files)) {
        QFile file(pages.filePath(name));
        if (safeName.match(name).hasMatch() && file.open(QIODevice::ReadOnly))
            activityPages_.insert(name, file.read(kMaxSeedBytes));
    }
    return true;
}

// Fills a catalogue up to its "rooms" count, live rooms first and generated hosts after them. With
// 3 live rooms, catalogue 7 of size 5 gets those three and then 300703 and 300704. A catalogue
// without a count has no rooms.
QJsonArray HallService::roomsOf(int cataId) const
{
    const QJsonObject catalogue =
        findById(hall_.value(QLatin1String("catalogues")).toArray(), QStringLiteral("cataId"), cataId);
    const int count = catalogue.value(QLatin1String("rooms")).toInt();
    QJsonArray rooms;
    for (int i = 0; i < count; ++i) {
        if (i < liveRooms_.size()) {
            rooms.append(liveRooms_[i]);
            continue;
        }
        // A resting or otherwise generated host of this catalogue.
        const int id = 300000 + cataId * 100 + i;
        const int icons[] = {0, 9, 6, 3, 0};
        // Every value is worked out from cataId and i, with nothing random, so repeated calls
        // agree. For catalogue 7 and i 3 the nickname is entry (7 + 3) % 10 = 0 followed by "3",
        // and onlineCount is (259 + 339) % 5000 = 598.
        rooms.append(QJsonObject{
            {QStringLiteral("roomId"), id},
            {QStringLiteral("userId"), id},
            {QStringLiteral("nickname"), QString::fromUtf8(kNames[(cataId + i) % 10]) + QString::number(i)},
            {QStringLiteral("city"), 1 + i % 3},
            {QStringLiteral("actorTag"), 1},
            {QStringLiteral("liveType"), i % 4},
            {QStringLiteral("icon"), icons[i % 5]},
            {QStringLiteral("roomMode"), 0},
            {QStringLiteral("onlineCount"), (cataId * 37 + i * 113) % 5000},
            {QStringLiteral("poster_path_272"), QStringLiteral("poster/%1_272.bmp").arg(id)},
            {QStringLiteral("portrait_path_128"), QStringLiteral("portrait/%1_128.bmp").arg(id)},
        });
    }
    return rooms;
}

namespace {

// The hall's answers as install() built them for the server's address.
struct HallAnswers {
    HallService hall; // the rooms of each catalogue
    QString prefix;   // the pictures' address
    QJsonArray catalogues;
    QJsonArray plates;
    QJsonArray top; // the activity banners
    ForecastShows forecastShows;
    QJsonArray tags;
    QHash<QString, QByteArray> pages;       // activity pages by path
    // Holds just a name and a size for each picture; the pixels are made when one is asked for, so
    // registering many rooms stays cheap.
    QHash<QString, PictureRecipe> pictures; // by path

    Reply parts(const Request&) const
    {
        return Reply::success({{QStringLiteral("pathPrefix"), prefix}, {QStringLiteral("plateList"), plates}});
    }
    // Answers one page of a catalogue's rooms together with the size of the whole list. slice()
    // gets a start of at least 0 and an offset of 0 to 100, whatever the request says.
    Reply subCatalogueRooms(const Request& request) const
    {
        const int cataId = intParameter(request.parameter, "cataId", 0);
        const int start = qMax(0, intParameter(request.parameter, "start", 0));
        const int offset = qBound(0, intParameter(request.parameter, "offset", 10), kMaxPageSize);
        const QJsonObject catalogue = findById(catalogues, QStringLiteral("cataId"), cataId);
        const QJsonArray rooms = hall.roomsOf(cataId);
        return Reply::success({{QStringLiteral("pathPrefix"), prefix},
                               {QStringLiteral("roomTotal"), rooms.size()},
                               {QStringLiteral("title"), catalogue.value(QLatin1String("cataName"))},
                               {QStringLiteral("subTitle"), catalogue.value(QLatin1String("subTitle")).toString()},
                               {QStringLiteral("roomList"), slice(rooms, start, offset)}});
    }
    Reply subCatalogues(const Request& request) const
    {
        const int cataId = intParameter(request.parameter, "cataId", 0);
        // The catalogue itself when it has sub-catalogues, else the one that lists it.
        QJsonObject parent = findById(catalogues, QStringLiteral("cataId"), cataId);
        // A catalogue that lists cataId among its subs replaces the first choice, and the last
        // such entry wins. If 10 lists 11 and 12, asking for 10 or for 11 gives the same answer:
        // parent 10 with 11 and 12 below it.
        for (const QJsonValue& item : catalogues) {
            if (item.toObject().value(QLatin1String("subs")).toArray().contains(cataId))
                parent = item.toObject();
        }
        QJsonArray list;
        for (const QJsonValue& sub : parent.value(QLatin1String("subs")).toArray()) {
            const QJsonObject entry = findById(catalogues, QStringLiteral("cataId"), sub.toInt());
            list.append(QJsonObject{{QStringLiteral("cataId"), sub.toInt()},
                                    {QStringLiteral("cataName"), entry.value(QLatin1String("cataName"))},
                                    {QStringLiteral("cdnState"), entry.value(QLatin1String("cdnState")).toInt()}});
        }
        // When no catalogue is found, the id asked for is sent back with an empty name and an
        // empty list, still as a success.
        return Reply::success({{QStringLiteral("parentCataId"),
                                parent.isEmpty() ? cataId : parent.value(QLatin1String("cataId")).toInt()},
                               {QStringLiteral("parentCataName"), parent.value(QLatin1String("cataName")).toString()},
                               {QStringLiteral("cataList"), list}});
    }
    Reply activity(const Request&) const { return Reply::success({{QStringLiteral("activityList"), top}}); }
    Reply forecastList(const Request& request) const
    {
        // The forecast screen pages through the shows; the hall's strip (isHall 1) shows today's.
        return intParameter(request.parameter, "isHall", 0) == 1 ? forecastShows.today(request)
                                                                 : forecastShows.page(request);
    }
    Reply hotShotTags(const Request&) const { return Reply::success({{QStringLiteral("tagList"), tags}}); }
    Reply activityPage(const Request& request) const
    {
        return Reply::raw(pages.value(request.path), "text/html; charset=utf-8");
    }
    // Handlers are registered for the keys of this table, so the lookup by path finds its recipe.
    Reply picture(const Request& request) const { return Reply::raw(pictures.value(request.path).make(), "image/bmp"); }
};

} // namespace

// Used both for the address in search results and for the list of pictures to register, so the two
// agree. The leading "portrait/" also gives it the portrait size in install().
QString accountPortrait(int userId)
{
    return QStringLiteral("portrait/%1_128.jpg").arg(userId);
}

// Banners by id, with their pictures on this server.
QJsonObject HallService::bannersById(const QString& base, const QString& prefix) const
{
    // Keyed by the id as text, since JSON object keys are strings; install() looks banners up in
    // the same form.
    QJsonObject banners;
    for (const QJsonValue& item : hall_.value(QLatin1String("banners")).toArray()) {
        QJsonObject banner = item.toObject();
        const int id = banner.value(QLatin1String("activityId")).toInt();
        banner.insert(QStringLiteral("activityURL"),
                      banner.value(QLatin1String("activityURL")).toString().replace(QLatin1String("{web}"), base));
        // take() reads the flag and drops it from the reply. A banner so marked keeps whatever
        // picture fields the seed gave it.
        if (!banner.take(QLatin1String("noPicture")).toBool()) {
            banner.insert(QStringLiteral("topMobileURL"), prefix + QLatin1Char('/') + bannerPicture(id));
            banner.insert(QStringLiteral("imgURL"), prefix + QLatin1Char('/') + bannerPicture(id));
        }
        banners.insert(QString::number(id), banner);
    }
    return banners;
}

// Pictures: every room of every catalogue, the live rooms and the banners, each once.
QStringList HallService::pictureNames(const QJsonArray& catalogues) const
{
    QStringList pictures;
    for (const QJsonValue& item : catalogues) {
        for (const QJsonValue& room : roomsOf(item.toObject().value(QLatin1String("cataId")).toInt())) {
            pictures << room.toObject().value(QLatin1String("poster_path_272")).toString()
                     << room.toObject().value(QLatin1String("portrait_path_128")).toString();
        }
    }
    // Needed for live rooms beyond every catalogue's count: with 5 live rooms and no catalogue
    // larger than 2, the last three are reached here alone.
    for (const QJsonValue& room : liveRooms_) {
        pictures << room.toObject().value(QLatin1String("poster_path_272")).toString()
                 << room.toObject().value(QLatin1String("portrait_path_128")).toString();
    }
    for (const QJsonValue& banner : hall_.value(QLatin1String("banners")).toArray())
        pictures << bannerPicture(banner.toObject().value(QLatin1String("activityId")).toInt());
    accounts_.forEachAccount([&](const DevAccount& account) { pictures << accountPortrait(account.userId); });
    // Live rooms recur in each catalogue and once more in the loop above, so their names are
    // collected many times.
    pictures.removeDuplicates();
    return pictures;
}

// Builds all answers up front and registers them, so a later load() does not change what is
// already being served. The server must know its port by now, because the port is written into the
// addresses.
void HallService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("HallService"));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QString prefix = base + QLatin1String(kHallPicturePrefix);
    const QJsonArray catalogues = hall_.value(QLatin1String("catalogues")).toArray();
    installDiscovery(service, base);

    const QJsonObject banners = bannersById(base, prefix);
    // Turns a list of activity ids into banners in the order given; it keeps its own copy of the
    // table.
    const auto bannerList = [banners](const QJsonArray& ids) {
        QJsonArray list;
        for (const QJsonValue& id : ids)
            list.append(banners.value(QString::number(id.toInt())));
        return list;
    };

    QJsonArray plates;
    for (const QJsonValue& item : hall_.value(QLatin1String("plates")).toArray()) {
        QJsonObject plate = item.toObject();
        // In the seed this is how many rooms the plate shows. It is taken out of the plate, and
        // the reply carries the rooms themselves instead.
        const int rooms = plate.take(QLatin1String("rooms")).toInt();
        const QJsonArray bannerIds = plate.take(QLatin1String("banners")).toArray();
        const bool banners = plate.value(QLatin1String("type")).toInt() == 3;
        const QJsonArray catalogue = roomsOf(plate.value(QLatin1String("id")).toInt());
        // A plate of type 3 shows banners, any other the first rooms of the catalogue with the
        // plate's id. With rooms 4 and a catalogue of 30, result holds four rooms and roomTotal
        // says 30.
        plate.insert(QStringLiteral("result"), banners ? bannerList(bannerIds) : slice(catalogue, 0, rooms));
        // The title counts the catalogue's rooms, as the catalogue's own pages do.
        if (!banners)
            plate.insert(QStringLiteral("roomTotal"), catalogue.size());
        plates.append(plate);
    }
    // Tags are numbered from 1 in the seed's order, so moving a name in the seed changes its id.
    QJsonArray tags;
    for (const QJsonValue& name : hall_.value(QLatin1String("tags")).toArray())
        tags.append(QJsonObject{{QStringLiteral("tagId"), tags.size() + 1}, {QStringLiteral("tagName"), name}});
    // The values follow the order of the struct's fields. The two empty tables at the end are the
    // pages and pictures, filled below before the handlers copy the struct.
    HallAnswers hall{*this,
                     prefix,
                     catalogues,
                     plates,
                     bannerList(hall_.value(QLatin1String("topBanners")).toArray()),
                     ForecastShows(hall_.value(QLatin1String("shows")).toArray(), base, accounts_),
                     tags,
                     {},
                     {}};
    // The key is the full request path, because activityPage() looks up request.path unchanged.
    for (auto page = activityPages_.begin(); page != activityPages_.end(); ++page)
        hall.pages.insert(QLatin1String(kActivityPagesPrefix) + page.key(), page.value());

    const QStringList pictures = pictureNames(catalogues);
    for (const QString& picture : std::as_const(pictures)) {
        // The leading folder of the name decides the size: banners are 320 by 84, portraits 64 by
        // 64, and everything else, the posters, 154 by 115.
        const bool isBanner = picture.startsWith(QLatin1String("banner/"));
        const bool isPortrait = picture.startsWith(QLatin1String("portrait/"));
        hall.pictures.insert(
            QLatin1String(kHallPicturePrefix) + QLatin1Char('/') + picture,
            PictureRecipe{picture, isBanner ? 320 : (isPortrait ? 64 : 154), isBanner ? 84 : (isPortrait ? 64 : 115)});
    }

    static constexpr Endpoint<HallAnswers> kEndpoints[] = {
        {On::Func, kFuncHallParts, &HallAnswers::parts},
        {On::Func, kFuncSubCataRoomList, &HallAnswers::subCatalogueRooms},
        {On::Func, kFuncSubCataList, &HallAnswers::subCatalogues},
        {On::Func, kFuncActivity, &HallAnswers::activity},
        {On::Func, kFuncForecast, &HallAnswers::forecastList},
        {On::Func, kFuncHotShotsCategory, &HallAnswers::hotShotTags},
    };
    registerEndpoints(service, hall, kEndpoints);
    static constexpr Endpoint<ForecastShows> kSubscriptions[] = {
        {On::Func, kFuncSubscribe, &ForecastShows::subscribe},
        {On::Func, kFuncUnsubscribe, &ForecastShows::unsubscribe},
    };
    // Registered from the member rather than from hall, yet both reach the same subscriptions
    // through the shared pointer, so a change made here shows up as isSub in the forecast list.
    registerEndpoints(service, hall.forecastShows, kSubscriptions);
    // The activity pages and the pictures are paths the seed names, so no table row can.
    for (auto it = hall.pages.cbegin(); it != hall.pages.cend(); ++it)
        service.handlePath(it.key(), [hall](const Request& request) { return hall.activityPage(request); });
    // hall is local to install(), so each handler keeps a copy; this loop has to come after the
    // tables are complete.
    for (auto it = hall.pictures.cbegin(); it != hall.pictures.cend(); ++it)
        service.handlePath(it.key(), [hall](const Request& request) { return hall.picture(request); });
}

} // namespace luvo::devserver
