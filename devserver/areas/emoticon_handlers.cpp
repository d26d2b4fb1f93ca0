/*
 * Answers the emoticon requests from memory: packs, their list order and each user's owned ids sit
 * in one shared state behind one mutex. load() or addPack() fills it, and install() records the
 * server's address for the links and registers the endpoints. The list, bought and purchase
 * replies resolve the signed-in account first and lock inside that callback, while both file
 * endpoints go through file(), which asks for no account. Ownership is stored apart from the
 * packs, so it can be set before a pack exists and outlasts its removal. Changes go through
 * ownedBy(), which marks the user as touched for the change record that kept() offers.
 */
#include "devserver/areas/emoticon_handlers.h"

#include "devserver/core/endpoints.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace luvo::devserver {

namespace {

struct Pack {
    QJsonObject fields; // as the list gives them, isOrder aside
    // Empty when no file in the pack's folder bore the name in filePath; file() then answers 404
    // for it.
    QByteArray package;
    QMap<QString, QByteArray> pictures;
};

// The suffix test is case-sensitive: "a.gif" gives image/gif, "A.GIF" gives
// application/octet-stream.
QByteArray contentTypeOf(const QString& name)
{
    if (name.endsWith(QLatin1String(".gif")))
        return "image/gif";
    if (name.endsWith(QLatin1String(".png")))
        return "image/png";
    return "application/octet-stream";
}

} // namespace

// The methods here take no lock: the caller must already hold the mutex, which is not recursive.
struct EmoticonService::State {
    std::mutex mutex;
    QMap<int, Pack> packs;      // by id
    QList<int> order;           // the list's order
    // May hold ids that have no pack; the replies walk `order`, so such ids do not show up in
    // them.
    QMap<int, QSet<int>> owned; // user -> packs
    QString base;               // the server's address
    KeptTouches touched;        // "owned/<userId>"

    // A user's packs, for a change.
    QSet<int>& ownedBy(int userId)
    {
        // Marks the user even if the caller's change turns out to alter nothing. The reference
        // returned below is good only while the lock is held.
        touched.touch(keptId(QStringLiteral("owned"), userId));
        return owned[userId];
    }
    // The kept record of a user's packs, in ascending order.
    std::optional<QJsonObject> ownedRecord(int userId) const
    {
        // No entry and an empty set differ: a user whose last pack was taken away still gives a
        // record with an empty list.
        const auto it = owned.constFind(userId);
        if (it == owned.cend())
            return std::nullopt;
        // A QSet has no fixed order, so sorting makes equal sets give equal records: {7, 2, 5}
        // becomes [2, 5, 7].
        QList<int> packs = it.value().values();
        std::sort(packs.begin(), packs.end());
        QJsonArray list;
        for (int pack : packs)
            list.append(pack);
        return QJsonObject{{"packs", list}};
    }

    // Works on a copy of the fields, because isOrder depends on the asking user and must not end
    // up in the shared pack.
    QJsonObject listed(const Pack& pack, int userId) const
    {
        QJsonObject fields = pack.fields;
        const int id = fields.value(QStringLiteral("facePackId")).toInt();
        fields.insert(QStringLiteral("isOrder"), owned.value(userId).contains(id) ? 1 : 0);
        return fields;
    }
};

EmoticonService::EmoticonService(AccountService accounts, PurchaseService purchases)
    : accounts_(std::move(accounts)), purchases_(std::move(purchases)), state_(std::make_shared<State>())
{}

// Adds to the packs already held. Only a seed file that cannot be opened makes it fail; a pack's
// file that cannot be opened is skipped. It holds no lock itself, since addPack() and setOwned()
// each take it.
bool EmoticonService::load(const QString& seedDir, QString* error)
{
    QFile file(seedDir + QLatin1String("/emoticons.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    const QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue& value : seed.value(QStringLiteral("packs")).toArray()) {
        const QJsonObject fields = value.toObject();
        const int id = fields.value(QStringLiteral("facePackId")).toInt();
        // A missing folder lists no files, so its pack is still added, with an empty package and
        // no pictures.
        const QDir folder(seedDir + QStringLiteral("/emoticons/%1").arg(id));
        QMap<QString, QByteArray> pictures;
        QByteArray package;
        for (const QString& name : folder.entryList(QDir::Files)) {
            QFile part(folder.filePath(name));
            if (!part.open(QIODevice::ReadOnly))
                continue;
            // The file named by filePath is the package; any other file in the folder becomes a
            // picture under its bare name.
            if (name == fields.value(QStringLiteral("filePath")).toString())
                package = part.readAll();
            else
                pictures.insert(name, part.readAll());
        }
        addPack(fields, package, pictures);
    }
    // JSON keys are strings, so {"12": [1, 3]} gives user 12 the packs 1 and 3. Going through
    // setOwned() marks these users as touched.
    const QJsonObject owned = seed.value(QStringLiteral("owned")).toObject();
    for (auto it = owned.begin(); it != owned.end(); ++it) {
        for (const QJsonValue& id : it.value().toArray())
            setOwned(it.key().toInt(), id.toInt(), true);
    }
    return true;
}

void EmoticonService::addPack(const QJsonObject& fields, const QByteArray& package,
                              const QMap<QString, QByteArray>& pictures) const
{
    // The defaults and the hash are worked out on a local pack before locking, so hashing a large
    // package does not hold up requests.
    Pack pack{fields, package, pictures};
    if (!pack.fields.contains(QStringLiteral("isShow")))
        pack.fields.insert(QStringLiteral("isShow"), 1);
    if (!pack.fields.contains(QStringLiteral("size")))
        pack.fields.insert(QStringLiteral("size"), double(package.size()));
    // Values the fields already carry are kept as they are and not compared with the package.
    if (!pack.fields.contains(QStringLiteral("md5")))
        pack.fields.insert(QStringLiteral("md5"),
                           QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex()));
    const int id = pack.fields.value(QStringLiteral("facePackId")).toInt();
    std::lock_guard lock(state_->mutex);
    // Replacing a pack keeps its place: with the order [1, 2, 3], adding 2 again changes its
    // content but not the list. Appending it again would list it twice.
    if (!state_->packs.contains(id))
        state_->order.append(id);
    state_->packs.insert(id, std::move(pack));
}

// Ownership stays, so a pack added again under the same id shows as bought for its former owners.
void EmoticonService::removeAllPacks() const
{
    std::lock_guard lock(state_->mutex);
    state_->packs.clear();
    state_->order.clear();
}

void EmoticonService::setPrice(int facePackId, int price) const
{
    std::lock_guard lock(state_->mutex);
    // An unknown id is ignored; without this test, operator[] would create an empty pack that is
    // missing from `order`.
    if (state_->packs.contains(facePackId))
        state_->packs[facePackId].fields.insert(QStringLiteral("price"), price);
}

// Does not ask whether the pack exists. Taking a pack away also creates the user's entry if there
// was none, leaving an empty set.
void EmoticonService::setOwned(int userId, int facePackId, bool owned) const
{
    std::lock_guard lock(state_->mutex);
    if (owned)
        state_->ownedBy(userId).insert(facePackId);
    else
        state_->ownedBy(userId).remove(facePackId);
}

bool EmoticonService::owns(int userId, int facePackId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->owned.value(userId).contains(facePackId);
}

void EmoticonService::install(DevServer& server) const
{
    // The inner block ends the lock before the endpoints are registered. The port is read once
    // here, so the links use the one the server reports at this moment.
    server.service(QStringLiteral("EmoticonService")).keep(kept());
    {
        std::lock_guard lock(state_->mutex);
        state_->base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    }
    static constexpr Endpoint<EmoticonService> kEndpoints[] = {
        {On::Func, kFuncEmojList, &EmoticonService::packList},
        {On::Func, kFuncEmojBought, &EmoticonService::boughtPacks},
        {On::Func, kFuncEmojPurchase, &EmoticonService::purchase},
        {On::PathPrefix, kEmojPicturePrefix, &EmoticonService::picture},
        {On::PathPrefix, kEmojPackagePrefix, &EmoticonService::package},
    };
    registerEndpoints(server.service(QStringLiteral("EmoticonService")), *this, kEndpoints);
}

// Packs with isShow 0 are listed too, with that field in place; purchase() is where they are
// refused.
Reply EmoticonService::packList(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        QJsonArray packs;
        for (int id : state_->order)
            packs.append(state_->listed(state_->packs.value(id), me.userId));
        QString picFile = state_->base + QLatin1String(kEmojPicturePrefix);
        QString zipFile = state_->base + QLatin1String(kEmojPackagePrefix);
        // Drops the trailing slash that the prefix needs for matching paths: "/emoticons/pic/" is
        // sent as "/emoticons/pic".
        picFile.chop(1);
        zipFile.chop(1);
        return Reply::success({{QStringLiteral("picFile"), picFile},
                               {QStringLiteral("zipFile"), zipFile},
                               {QStringLiteral("facepacks"), packs}});
    });
}

// Follows the list's order rather than the order of buying.
Reply EmoticonService::boughtPacks(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        QJsonArray packs;
        for (int id : state_->order) {
            if (state_->owned.value(me.userId).contains(id))
                packs.append(state_->listed(state_->packs.value(id), me.userId));
        }
        return Reply::success({{QStringLiteral("facepacks"), packs}});
    });
}

// The lock spans the checks, the payment and the new ownership, so two requests for one pack
// cannot both pass the owned check and pay twice. spend() therefore runs under this lock and must
// not call back into this service.
Reply EmoticonService::purchase(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const int id = request.parameter.value(QStringLiteral("facePackId")).toInt();
        const double clientPrice = request.parameter.value(QStringLiteral("clientPrice")).toDouble();
        std::lock_guard lock(state_->mutex);
        // addPack() fills in a missing isShow with 1, so a 0 here was set on purpose by the pack's
        // fields.
        if (!state_->packs.contains(id) || !state_->packs.value(id).fields.value(QStringLiteral("isShow")).toInt())
            return Reply::error(200, kTagCodeEmojNotOnSale, QStringLiteral("not on sale"));
        // Tested before the price, so a repeated purchase is answered as already bought even when
        // the price has changed since.
        if (state_->owned.value(me.userId).contains(id))
            return Reply::error(200, kTagCodeEmojOwned, QStringLiteral("already bought"));
        const int price = state_->packs.value(id).fields.value(QStringLiteral("price")).toInt();
        // Rounded to a whole number first: for a price of 10, a clientPrice of 9.6 passes and 9.4
        // gets the price-changed reply.
        if (qRound(clientPrice) != price) {
            return Reply::json({{QStringLiteral("TagCode"), kTagCodeEmojPriceChanged},
                                {QStringLiteral("message"), QStringLiteral("price changed")},
                                {QStringLiteral("newPrice"), price}});
        }
        // The wallet comes last, so a request refused above costs nothing. A free pack skips
        // spend() altogether.
        if (price > 0 && !purchases_.spend(me.userId, price))
            return Reply::error(200, kTagCodeEmojBalance, QStringLiteral("balance too low"));
        state_->ownedBy(me.userId).insert(id);
        return Reply::success();
    });
}

Reply EmoticonService::picture(const Request& request) const
{
    return file(request, kEmojPicturePrefix, false);
}

Reply EmoticonService::package(const Request& request) const
{
    return file(request, kEmojPackagePrefix, true);
}

// "<prefix><packId>/<name>": the pack's pictures, or its package under its file name.
Reply EmoticonService::file(const Request& request, const char* prefix, bool packages) const
{
    // "/emoticons/pic/3/a%20b.gif" leaves "3/a%20b.gif", which splits into "3" and "a%20b.gif";
    // the name becomes "a b.gif". Decoding after the split keeps an encoded slash inside the name
    // instead of adding a part.
    const QStringList parts = request.path.mid(int(qstrlen(prefix))).split(QLatin1Char('/'));
    if (parts.size() != 2)
        return Reply::error(404, kTagCodeNotFound, QStringLiteral("no such file"));
    const int id = parts.at(0).toInt();
    const QString name = QUrl::fromPercentEncoding(parts.at(1).toUtf8());
    std::lock_guard lock(state_->mutex);
    // Must come before operator[], which would insert a pack for an unknown id. Names are looked
    // up in the loaded data, so no disk path is built from the request.
    if (!state_->packs.contains(id))
        return Reply::error(404, kTagCodeNotFound, QStringLiteral("no such pack"));
    const Pack& pack = state_->packs[id];
    if (packages) {
        if (name != pack.fields.value(QStringLiteral("filePath")).toString() || pack.package.isEmpty())
            return Reply::error(404, kTagCodeNotFound, QStringLiteral("no such package"));
        return Reply::raw(pack.package, "application/zip");
    }
    if (!pack.pictures.contains(name))
        return Reply::error(404, kTagCodeNotFound, QStringLiteral("no such picture"));
    return Reply::raw(pack.pictures.value(name), contentTypeOf(name));
}

// The three closures hold the shared state themselves, so they keep working after this handle is
// gone.
KeptArea EmoticonService::kept() const
{
    const std::shared_ptr<State> state = state_;
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        // The key comes from `owned` itself, so ownedRecord() has a value to dereference.
        for (auto it = state->owned.cbegin(); it != state->owned.cend(); ++it)
            out[keptId(QStringLiteral("owned"), it.key())] = *state->ownedRecord(it.key());
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        // Replaces whatever ownership was there, seeded users included. It writes to `owned`
        // directly rather than through ownedBy(), so restored records do not count as changes.
        state->owned.clear();
        for (const auto& [id, record] : records) {
            // The id's second section is the user: "owned/42" gives 42.
            QSet<int>& packs = state->owned[id.section(u'/', 1).toInt()];
            for (const QJsonValue& pack : record.value(QStringLiteral("packs")).toArray())
                packs.insert(pack.toInt());
        }
    };
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        return state->touched.take([&](const QString& id) { return state->ownedRecord(id.section(u'/', 1).toInt()); });
    };
    return {QStringLiteral("emoticons"), records, adopt, changes};
}

} // namespace luvo::devserver
