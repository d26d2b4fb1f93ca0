/*
 * Answers the room's gift requests, serves the gift pictures and can play a demo of gifts by
 * itself. load() fills the shared state from the seed's JSON files and gets a body for each
 * picture; install() then publishes those pictures and registers the frame and request handlers,
 * so it has to come after load(). A gift, whether sent by a client or made by the demo, is built
 * by giftFrame() and pushed to the room through the server. Copies of the service share one state
 * behind one mutex, and several methods release that mutex before they call another method or a
 * callback that may need it.
 */
#include "devserver/areas/gift_handlers.h"

#include "devserver/core/endpoints.h"

#include "devserver/areas/extra_handlers_http.h"
#include "devserver/areas/hall_handlers.h"
#include "devserver/areas/room_controls_handlers.h"
#include "devserver/core/default_handlers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

// load() looks for each of these per gift and tells them apart by name: a missing picture or GIF
// is generated, a missing package is left out.
const char* const kGiftFiles[] = {"icon.png", "small.png", "anim.gif", "anim.zip"};
// A larger file is treated by load() as if it were not there.
constexpr qint64 kMaxGiftFileBytes = 16LL * 1024 * 1024;

// The demo's rounds: a gift and a count that together pick each animation kind once (the GIF for
// luxury 3, the vector animation for luxury 1, a figure for the counts that have one, particles
// for other counts of 50 and more, the frame sequence below 50), each worth at least the 1000
// coins a gift needs to be animated. The longest, the figure, comes first.
struct DemoGift {
    int giftId;
    int count;
};
// demoFrames() wraps by the length of this table, but GiftService::kDemoRounds is a separate
// number that must be changed along with it.
constexpr DemoGift kDemoGifts[] = {{1001, 1314}, {2002, 1}, {1002, 100}, {1001, 1000}, {2001, 1}};

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A file that is missing, is not JSON or lacks the key gives an empty list, so the loops in load()
// just do nothing. At most 4 MiB are read; JSON cut off there no longer parses and gives an empty
// list too.
QJsonArray readList(const QString& path, const char* key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.read(4 << 20)).object().value(QLatin1String(key)).toArray();
}

// Any other ending counts as PNG. load() overrides this for generated pictures, whose bytes are
// BMP.
QString contentTypeOf(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".gif")))
        return QStringLiteral("image/gif");
    if (fileName.endsWith(QLatin1String(".zip")))
        return QStringLiteral("application/zip");
    return QStringLiteral("image/png");
}

// Appends `code` of `width` bits to a GIF's least-significant-bit-first stream.
struct BitWriter {
    QByteArray bytes;
    quint32 buffer = 0;
    int count = 0;
    void put(int code, int width)
    {
        // New bits go above those still waiting, at most 7 between calls. Putting 4, 1 and 4 in 3
        // bits each makes 4 + 8 + 256 = 268 with 9 bits: byte 0x0C goes out and one bit, a 1,
        // waits.
        buffer |= quint32(code) << count;
        count += width;
        while (count >= 8) {
            bytes.append(char(buffer & 0xFF));
            buffer >>= 8;
            count -= 8;
        }
    }
    // Pads the last partial byte with zero bits. Without it the end code could be left in the
    // buffer.
    void flush()
    {
        if (count > 0)
            bytes.append(char(buffer & 0xFF));
        buffer = 0;
        count = 0;
    }
};

// One frame's LZW data, with a clear code before every pixel so the code width stays 3 bits.
QByteArray lzwFrame(const std::vector<quint8>& pixels)
{
    // With a minimum code size of 2, codes 0 to 3 are colours and the next two are clear and end,
    // so pixels must be 0 to 3 or they would be read as control codes.
    constexpr int kClear = 4, kEnd = 5, kWidth = 3;
    BitWriter writer;
    // The first code after a clear adds nothing to the decoder's table, so no real compression
    // takes place and each pixel costs 6 bits. A 48 x 48 frame is 2304 * 6 + 3 = 13827 bits, or
    // 1729 bytes.
    for (quint8 pixel : pixels) {
        writer.put(kClear, kWidth);
        writer.put(pixel, kWidth);
    }
    writer.put(kEnd, kWidth);
    writer.flush();
    QByteArray out(1, char(2)); // minimum code size
    // A block's length is one byte, hence 255 at most: 1729 bytes become six full blocks and one
    // of 199.
    for (qsizetype at = 0; at < writer.bytes.size(); at += 255) {
        const QByteArray block = writer.bytes.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    // A block of length zero ends the frame's data.
    out.append(char(0));
    return out;
}

// Low byte first, as GIF wants its numbers: 300 becomes 0x2C, 0x01. Bits above the sixteenth are
// dropped.
void appendLe16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Works on copies, so the seed keeps its "{base}" marks and can be expanded again after the
// address changes. Only strings directly in a gift are expanded, not those in nested objects or
// lists.
QJsonArray giftsOf(const QJsonArray& seed, const QString& base)
{
    QJsonArray out;
    for (const QJsonValue& value : seed) {
        QJsonObject gift = value.toObject();
        for (auto it = gift.begin(); it != gift.end(); ++it) {
            if (it.value().isString())
                it.value() = it.value().toString().replace(QLatin1String("{base}"), base);
        }
        out.append(gift);
    }
    return out;
}

} // namespace

// The same seed and size give the same bytes, so the digest that load() puts in the validator
// stays the same from one run to the next.
QByteArray generatedGif(const QString& seed, int width, int height)
{
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5);
    QByteArray out("GIF89a");
    appendLe16(out, width);
    appendLe16(out, height);
    // The high bit says that a table follows and the low three bits, here 1, give its size as
    // 2^(1+1) = 4. The loop below must therefore write exactly 4 * 3 = 12 bytes: white first, then
    // three colours from the hash with each part between 64 and 255 (a hash byte of 200 gives 64 +
    // 8 = 72).
    out.append(char(0x81)); // a global table of 4 colours
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 12; ++i)
        out.append(char(i < 3 ? 255 : 64 + quint8(hash[i]) % 192));
    // Loops for ever.
    out.append(QByteArray::fromHex("21FF0B"
                                   "4E45545343415045322E30"
                                   "0301000000"));
    for (int frame = 0; frame < 2; ++frame) {
        out.append(QByteArray::fromHex("21F904"));
        out.append(char(0));
        appendLe16(out, 30); // 0.3 s
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        appendLe16(out, 0);
        appendLe16(out, 0);
        appendLe16(out, width);
        appendLe16(out, height);
        out.append(char(0));
        std::vector<quint8> pixels(size_t(width) * size_t(height));
        // Draws diagonal stripes 4 pixels wide in colours 1 to 3, leaving white unused. The second
        // frame is one stripe further on, which makes the movement: the top left pixel is colour
        // 1, then 1 + (4 / 4) % 3 = 2.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = quint8(1 + ((x + y + frame * 4) / 4) % 3);
        out.append(lzwFrame(pixels));
    }
    out.append(char(0x3B));
    return out;
}

// Shared by all copies of the service and reached by the demo's timer. gift() and person() take no
// lock themselves: their callers already hold the mutex, which the same thread may not lock twice.
struct GiftService::State {
    mutable std::mutex mutex;
    QJsonArray seed; // gifts.json, "{base}" unexpanded
    double version = 3;
    QJsonArray stock;
    std::map<QString, ConditionalFile> files; // "<giftId>/<file>"
    std::map<int, QString> nicknames;         // users and accounts by user id, as the seed names them
    Nicknames current;                        // the accounts' own, now
    RoomMysteries mysteries;                  // who is in invisible mode, now, and under which id
    std::map<int, int> hosts;                 // room id -> the host's user id
    Wallet wallet;
    // Not owned and null until install(), so the server has to outlive the use of the handlers.
    DevServer* server = nullptr;  // the one installed on, which a gift is pushed to
    QString base;                 // its address, for the pictures
    std::unique_ptr<QTimer> demo; // on the thread that started it

    // An empty object means there is no such gift; giftFrame() tests for that.
    QJsonObject gift(int giftId) const
    {
        for (const QJsonValue& value : seed) {
            if (value.toObject().value(QLatin1String("giftId")).toInt() == giftId)
                return value.toObject();
        }
        return {};
    }
    // The mystery name wins over the account's present nickname, and that over the seed's; an
    // unknown user gets an empty name. The nickname callback runs with the mutex held, so it must
    // not call back into this service.
    GiftPerson person(int userId) const
    {
        if (mysteries.isInvisible(userId))
            return {userId, RoomMysteries::member(userId).value(QLatin1String("nickname")).toString(), true};
        if (QString own = current ? current(userId) : QString(); !own.isEmpty())
            return {userId, own};
        const auto it = nicknames.find(userId);
        return {userId, it == nicknames.end() ? QString() : it->second};
    }
};

GiftService::GiftService() : state_(std::make_shared<State>())
{}

// A sendGift() that has already copied the old wallet still pays with it.
void GiftService::setWallet(Wallet wallet) const
{
    std::lock_guard lock(state_->mutex);
    state_->wallet = std::move(wallet);
}

void GiftService::setNicknames(Nicknames nicknames) const
{
    std::lock_guard lock(state_->mutex);
    state_->current = std::move(nicknames);
}

void GiftService::setMysteries(RoomMysteries mysteries) const
{
    std::lock_guard lock(state_->mutex);
    state_->mysteries = std::move(mysteries);
}

QString GiftService::giftFilePath(const QString& dir, const QString& key)
{
#ifdef LUVO_DEVSERVER_BUILT_GIFTS_DIR
    // Compares the folders as files rather than as text, so another spelling of the same path can
    // match.
    if (QFileInfo(dir) == QFileInfo(DevServerOptions::defaultSeedDir())) {
        const QString built = QStringLiteral(LUVO_DEVSERVER_BUILT_GIFTS_DIR "/") + key;
        if (QFileInfo::exists(built))
            return built;
    }
#endif
    return dir + QLatin1String("/gifts/") + key;
}

// Only gifts.json can make this fail; the three name files are optional. `error` is written
// without a check on failure, so it must not be null.
bool GiftService::load(const QString& dir, QString* error)
{
    QFile file(dir + QLatin1String("/gifts.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.fileName() + QLatin1String(": ") + file.errorString();
        return false;
    }
    // At most 1 MiB is read. JSON that is cut off or malformed gives an empty document, which is
    // reported below as having no "gifts" list.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20));
    if (!doc.object().value(QLatin1String("gifts")).isArray()) {
        *error = file.fileName() + QLatin1String(": no \"gifts\" list");
        return false;
    }
    std::lock_guard lock(state_->mutex);
    state_->seed = doc.object().value(QLatin1String("gifts")).toArray();
    for (const QJsonValue& gift : std::as_const(state_->seed)) {
        const QString id = QString::number(gift.toObject().value(QLatin1String("giftId")).toInt());
        for (const char* name : kGiftFiles) {
            const QString fileName = QString::fromLatin1(name);
            const QString key = id + QLatin1Char('/') + fileName;
            QByteArray body;
            QByteArray contentType = contentTypeOf(fileName).toLatin1();
            QFile own(giftFilePath(dir, key));
            // A file that cannot be opened and one over the limit both fall through to the
            // generated bodies.
            if (own.open(QIODevice::ReadOnly) && own.size() <= kMaxGiftFileBytes) {
                body = own.readAll();
            } else if (fileName == QLatin1String("anim.gif")) {
                body = generatedGif(key, 48, 48);
            } else if (fileName.endsWith(QLatin1String(".png"))) {
                const int side = fileName == QLatin1String("icon.png") ? 60 : 24;
                body = generatedPicture(key, side, side);
                // The generated picture is served under its .png name, so the type has to tell the
                // client what the bytes are.
                contentType = "image/bmp";
            } else {
                continue; // no package: the address answers 404
            }
            // The modified time below is a constant, so this digest of the body is what makes the
            // validator change when a file changes.
            const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex().left(12);
            ConditionalFile file;
            file.set(body, "\"" + key.toLatin1() + '-' + digest + "\"", "Sat, 12 Dec 2026 10:00:00 GMT", contentType);
            // emplace() leaves an existing key alone: if a gift is listed twice, the first body
            // stays.
            state_->files.emplace(key, file);
        }
    }

    // Names for the gift frames: the seed users, the accounts' profiles and the rooms' hosts.
    for (const QJsonValue& user : readList(dir + QLatin1String("/users.json"), "users")) {
        const QJsonObject object = user.toObject();
        state_->nicknames[object.value(QLatin1String("userId")).toInt()] =
            object.value(QLatin1String("nickname")).toString();
    }
    // Runs after the users, so for an id in both files the account's nickname replaces the user's.
    for (const QJsonValue& account : readList(dir + QLatin1String("/accounts.json"), "accounts")) {
        const QJsonObject object = account.toObject();
        const int userId = object.value(QLatin1String("userId")).toInt();
        state_->nicknames[userId] =
            object.value(QLatin1String("user")).toObject().value(QLatin1String("nickname")).toString();
    }
    for (const QJsonValue& room : readList(dir + QLatin1String("/rooms.json"), "rooms")) {
        const QJsonObject object = room.toObject();
        const int hostId = object.value(QLatin1String("userId")).toInt();
        state_->hosts[object.value(QLatin1String("roomId")).toInt()] = hostId;
        // A room's nickname only fills a gap: a host already named by the users or accounts keeps
        // that name.
        if (!state_->nicknames.count(hostId))
            state_->nicknames[hostId] = object.value(QLatin1String("nickname")).toString();
    }
    return true;
}

// Clients that hold another number get the whole list at their next request; see giftList().
void GiftService::setGiftVersion(double version) const
{
    std::lock_guard lock(state_->mutex);
    state_->version = version;
}

void GiftService::setStock(const QJsonArray& stock) const
{
    std::lock_guard lock(state_->mutex);
    state_->stock = stock;
}

QJsonObject GiftService::giftFrame(int roomId, int giftId, int count, const GiftPerson& from,
                                   const GiftPerson& to) const
{
    QJsonObject gift;
    {
        // Locks only for the lookup, and so must be called without the mutex held; demoFrames()
        // and sendGift() both release it first.
        std::lock_guard lock(state_->mutex);
        gift = state_->gift(giftId);
    }
    if (gift.isEmpty() || count < 1)
        return {};
    QJsonObject frame{{QStringLiteral("MsgTag"), kMsgGift},
                      {QStringLiteral("roomId"), roomId},
                      {QStringLiteral("sUserId"), from.userId},
                      {QStringLiteral("sNickname"), from.nickname},
                      {QStringLiteral("sIsMys"), from.mystery ? 1 : 0},
                      {QStringLiteral("dUserId"), to.userId},
                      {QStringLiteral("dNickname"), to.nickname},
                      {QStringLiteral("dIsMys"), to.mystery ? 1 : 0},
                      {QStringLiteral("giftCount"), count},
                      {QStringLiteral("i"), QDateTime::currentMSecsSinceEpoch()}};
    // The catalogue's fields; the client makes the resource addresses from the list's templates.
    for (const char* key :
         {"giftId", "giftName", "sendPrice", "luxury", "belong", "catalogId", "catalogName", "unit"}) {
        // A field the seed lacks is left out of the frame instead of being sent as null.
        if (gift.contains(QLatin1String(key)))
            frame.insert(QLatin1String(key), gift.value(QLatin1String(key)));
    }
    return frame;
}

QStringList GiftService::demoFrames(int roomId, int round) const
{
    GiftPerson viewer;
    GiftPerson host;
    {
        // The block ends the lock before giftFrame() below takes it again.
        std::lock_guard lock(state_->mutex);
        const auto it = state_->hosts.find(roomId);
        if (it == state_->hosts.end())
            return {};
        host = state_->person(it->second);
    }
    // The demo's own audience gives its gifts, one viewer a round: never a real account, never the host.
    QList<GiftPerson> viewers;
    for (const QJsonValue& value : RoomControlsService::demoAudience(roomId)) {
        const QJsonObject member = value.toObject();
        const int userId = member.value(QLatin1String("userId")).toInt();
        if (userId != host.userId && userId != roomId && member.value(QLatin1String("isMys")).toInt() != 1)
            viewers.append({userId, member.value(QLatin1String("nickname")).toString()});
    }
    if (viewers.isEmpty())
        return {};
    // The second modulo brings negative rounds into range. In the gift table of five below, round
    // -1 gives -1 + 5 = 4, the last entry, and round 7 gives 2. Viewers and gifts wrap separately,
    // so the pairs change when their numbers differ.
    viewer = viewers.at(((round % viewers.size()) + viewers.size()) % viewers.size());
    const int rounds = int(std::size(kDemoGifts));
    const DemoGift& demo = kDemoGifts[((round % rounds) + rounds) % rounds];
    const QJsonObject gift = giftFrame(roomId, demo.giftId, demo.count, viewer, host);
    if (gift.isEmpty())
        return {};
    // Names the same giver and gift as the frame above. "isMys" can be a fixed 0 because mystery
    // members were skipped when the viewers were gathered.
    const QJsonObject award{{QStringLiteral("MsgTag"), kMsgAward},
                            {QStringLiteral("roomId"), roomId},
                            {QStringLiteral("playFlash"), 1},
                            {QStringLiteral("winType"), 500},
                            {QStringLiteral("times"), 1},
                            {QStringLiteral("count"), 5000},
                            {QStringLiteral("i"), QDateTime::currentMSecsSinceEpoch()},
                            {QStringLiteral("userInfo"), QJsonObject{{QStringLiteral("userId"), viewer.userId},
                                                                     {QStringLiteral("nickname"), viewer.nickname},
                                                                     {QStringLiteral("isMys"), 0}}},
                            {QStringLiteral("gift"),
                             QJsonObject{{QStringLiteral("giftId"), gift.value(QLatin1String("giftId"))},
                                         {QStringLiteral("giftName"), gift.value(QLatin1String("giftName"))},
                                         {QStringLiteral("catalogName"), gift.value(QLatin1String("catalogName"))}}}};
    return {compact(gift), compact(award)};
}

// A second call replaces the timer, which stops the first demo and starts again at round 0. The
// timer's function keeps a reference to the server, so the server must outlive the demo.
void GiftService::startDemo(DevServer& server, int intervalMs) const
{
    std::lock_guard lock(state_->mutex);
    state_->demo = std::make_unique<QTimer>();
    auto round = std::make_shared<int>(0);
    // The state owns the timer and the timer owns this function; a strong pointer here would form
    // a ring, and the state would never be freed.
    const std::weak_ptr<State> weak = state_;
    QObject::connect(state_->demo.get(), &QTimer::timeout, [&server, round, weak] {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        const GiftService service(state);
        std::vector<int> rooms;
        {
            // The room ids are copied out because demoFrames() locks the same mutex for each room.
            std::lock_guard lock(state->mutex);
            for (const auto& [roomId, host] : state->hosts)
                rooms.push_back(roomId);
        }
        for (int roomId : rooms)
            server.pushFrames(roomId, service.demoFrames(roomId, *round));
        // Counted once per tick, after all rooms, so every room is given the same round.
        ++*round;
    });
    state_->demo->start(intervalMs);
}

// A gift or file that was not loaded counts as 0.
int GiftService::bodiesSent(const QString& giftId, const QString& file) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->files.find(giftId + QLatin1Char('/') + file);
    return it == state_->files.end() ? 0 : it->second.bodiesSent();
}

// Only pictures already in the state get an address, so gifts loaded later would be listed without
// theirs. The port is read once, here, and goes into every picture address the replies name.
void GiftService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("GiftService"));
    {
        std::lock_guard lock(state_->mutex);
        state_->server = &server;
        state_->base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        // Each seed gift's files, under paths the seed names (so no table row can).
        for (const auto& [key, file] : state_->files)
            service.handlePath(QLatin1String(kGiftPicturePrefix) + QLatin1Char('/') + key, file.handler());
    }

    static constexpr Endpoint<GiftService> kEndpoints[] = {
        {On::Func, kFuncGiftRankList, &GiftService::rankList},
    };
    registerEndpoints(service, *this, kEndpoints);
    static constexpr FrameEndpoint<GiftService> kFrames[] = {
        {kMsgGiftList, &GiftService::giftList},
        {kMsgGift, &GiftService::sendGift},
        {kMsgStoreGiftList, &GiftService::stockList},
    };
    registerFrames(service, *this, kFrames);
}

// The list travels only when the client's stored version is not the current one.
QStringList GiftService::giftList(const RoomFrame&, const QJsonObject& json) const
{
    std::lock_guard lock(state_->mutex);
    QJsonObject reply{{QStringLiteral("MsgTag"), kMsgGiftList}, {QStringLiteral("giftVersion"), state_->version}};
    // A client that sends no version counts as 0, and so gets the list as long as the version here
    // is not 0.
    if (json.value(QLatin1String("giftVersion")).toDouble() != state_->version) {
        // Prefix, gift id and suffix must join into a path that install() registered:
        // "/CDN/output/gift/" + "1001" + "/icon.png".
        const QString prefix = state_->base + QLatin1String(kGiftPicturePrefix) + QLatin1Char('/');
        reply.insert(QStringLiteral("giftListResourceURL"),
                     QJsonObject{{QStringLiteral("iphoneIcon_preURL"), prefix},
                                 {QStringLiteral("iphoneIcon_sufURL"), QStringLiteral("/icon.png")},
                                 {QStringLiteral("iphoneSmallIcon_preURL"), prefix},
                                 {QStringLiteral("iphoneSmallIcon_sufURL"), QStringLiteral("/small.png")},
                                 {QStringLiteral("iphoneGif_preURL"), prefix},
                                 {QStringLiteral("iphoneGif_sufURL"), QStringLiteral("/anim.gif")},
                                 {QStringLiteral("iphoneZip_preURL"), prefix},
                                 {QStringLiteral("iphoneZip_sufURL"), QStringLiteral("/anim.zip")}});
        reply.insert(QStringLiteral("giftList"), giftsOf(state_->seed, state_->base));
    }
    return QStringList{QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))};
}

// A gift sent by a client goes to everyone in the room, its sender too, as the room's gift
// frame; the sender is whoever logged in on that connection. Gifts not in the list and counts
// below 1 go nowhere.
QStringList GiftService::sendGift(const RoomFrame& frame, const QJsonObject& json) const
{
    // The presence of the key decides, not its value: with "storeHouseCount" 0 the count is 0 and
    // nothing is sent, even if "giftCount" is set.
    const bool fromStock = json.contains(QLatin1String("storeHouseCount"));
    const int count = json.value(QLatin1String(fromStock ? "storeHouseCount" : "giftCount")).toInt();
    const int senderId = frame.userId;
    GiftPerson sender;
    GiftPerson receiver;
    RoomMysteries mysteries;
    {
        std::lock_guard lock(state_->mutex);
        // Copied so that the push at the end can use it after the lock is gone.
        mysteries = state_->mysteries;
        // A gift to the room's mystery member is to its account.
        const int receiverId = json.value(QLatin1String("dUserId")).toInt();
        sender = state_->person(senderId);
        receiver = state_->person(mysteries.accountOf(receiverId));
    }
    const QJsonObject gift =
        giftFrame(frame.roomId, json.value(QLatin1String("giftId")).toInt(), count, sender, receiver);
    // Comes before the wallet is asked, so an unknown gift or a bad count costs nothing.
    if (gift.isEmpty())
        return QStringList{};
    Wallet wallet;
    {
        std::lock_guard lock(state_->mutex);
        // Called later from this copy, without the mutex, so a slow wallet does not hold up the
        // other handlers.
        wallet = state_->wallet;
    }
    QStringList replies;
    if (wallet && !fromStock) {
        // Widened before multiplying: a price of 1000 times 3000000 is 3000000000, more than a
        // 32-bit int can hold.
        const qint64 cost = qint64(gift.value(QLatin1String("sendPrice")).toInt()) * count;
        const std::optional<qint64> left = wallet(senderId, cost);
        if (!left)
            return QStringList{compact({{QStringLiteral("MsgTag"), kMsgGiftNotEnoughMoney}})};
        // The debit is kept before the room hears of the gift: one the state cannot write (a full
        // disk) was taken back, and the gift goes nowhere.
        if (!state_->server->keepChangesNow())
            return QStringList{notKeptFrame(QStringLiteral("礼物没有送出：服务器没能记下这笔扣款，请稍后再试"))};
        // A double holds whole balances exactly up to 2^53.
        replies << compact({{QStringLiteral("MsgTag"), kMsgGiftBalance}, {QStringLiteral("leftMoney"), double(*left)}});
    }
    // On the server's thread: sent at once, each hearer told of the giver and receiver as it may know them.
    state_->server->pushFramesEach(
        frame.roomId, [&](int viewer) { return QStringList{compact(mysteries.sides(frame.roomId, gift, viewer))}; });
    // Holds the balance after a paid gift, and nothing after a free one or one from the stock.
    return replies;
}

// Every user gets the same list, which is empty until setStock() is called.
QStringList GiftService::stockList(const RoomFrame&, const QJsonObject&) const
{
    std::lock_guard lock(state_->mutex);
    const QJsonObject reply{{QStringLiteral("MsgTag"), kMsgStoreGiftList}, {QStringLiteral("giftList"), state_->stock}};
    return QStringList{QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))};
}

// The week's ranking of any host: one row per seed gift, places and counts made from its order.
Reply GiftService::rankList(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    QJsonArray rows;
    int index = 0;
    for (const QJsonValue& value : giftsOf(state_->seed, state_->base)) {
        const QJsonObject gift = value.toObject();
        // Places go up in odd steps, 1, 3, 5. The third gift (index 2) gets place 5, level 3,
        // total 120 - 34 = 86 and needMore 5 + 6 = 11; the first place needs 0 more.
        const int ranking = 1 + index * 2;
        rows.append(QJsonObject{{QStringLiteral("iphoneIcon"), gift.value(QLatin1String("iphoneIcon"))},
                                {QStringLiteral("giftName"), gift.value(QLatin1String("giftName"))},
                                {QStringLiteral("ranking"), ranking},
                                {QStringLiteral("giftLevel"), 1 + index % 3},
                                {QStringLiteral("total"), 120 - index * 17},
                                {QStringLiteral("needMore"), ranking == 1 ? 0 : 5 + index * 3}});
        ++index;
    }
    return Reply::success({{QStringLiteral("userGiftRankingList"), rows}});
}

} // namespace luvo::devserver
