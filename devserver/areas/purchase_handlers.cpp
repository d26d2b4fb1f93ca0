/*
 * Keeps a shop and a wallet: an order is made, then confirmed with a signed receipt, which credits
 * the coins and opens the first-recharge prize to that user. The public methods take one mutex and
 * the state's own functions rely on it being held. The wallet is locked before an account is
 * looked up, and that order must stay the same throughout. What has to last is split into small
 * named records, and a change marks the name of the record it touched. Prize items are handed out
 * after the lock is released, since granting them can come back to the wallet.
 */
#include "devserver/areas/purchase_handlers.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/endpoints.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace luvo::devserver {

namespace {

// A longer seed is cut here and then fails to parse, which the constructor treats like having no
// seed.
constexpr qint64 kMaxSeedBytes = 64 * 1024;
// Where the first-recharge rewards' pictures are served; the seed names them "{base}" + this + name.
constexpr char kRewardPicturePrefix[] = "/CDN/output/firstrecharge/";

// The rewards as sent: "{base}" in their picture links becomes the server's address.
QJsonArray rewardsAt(const QJsonArray& rewards, const QString& base)
{
    // Builds new rows and leaves the stored ones with "{base}" in them, so the same rewards can be
    // sent again after the address is set.
    QJsonArray out;
    for (const QJsonValue& reward : rewards) {
        QJsonObject row = reward.toObject();
        const QString icon = row.value(QLatin1String("icon")).toString();
        // A reward without a picture is passed on as it is and does not gain an empty "icon"
        // field.
        if (!icon.isEmpty())
            row.insert(QStringLiteral("icon"), QString(icon).replace(QLatin1String("{base}"), base));
        out.append(row);
    }
    return out;
}

} // namespace

// Held by shared pointer, so copies of the service are one shop. The functions in here take no
// lock: a second lock of `mutex` by the same thread would hang.
struct PurchaseService::State {
    explicit State(AccountService a) : accounts(std::move(a)) {}

    mutable std::mutex mutex;
    AccountService accounts;
    // The key readReceipt() computes signatures with, as UTF-8 bytes.
    QByteArray receiptKey;
    // From seed/purchases.json.
    QList<std::pair<QString, int>> products;
    QString promotion;
    // Starts empty, as the constructor takes no coupons from the seed. setCoupons() fills it.
    QJsonArray coupons;
    QJsonArray rewards; // "{base}" unexpanded
    QString base;       // the server's address, for the rewards' pictures
    int prizeMoney = 0;
    QJsonArray prizeItems; // {"shopItem", "days"}
    PrizeItemGrant prizeItemGrant;
    // Lets a confirmation that also asks for it go through without a receipt. On its own it
    // changes nothing.
    bool reviewing = false;
    // Makes confirm() credit the order and then withhold the answer, as when a connection breaks
    // at that moment.
    bool dropConfirmations = false;
    int nextOrder = 1;
    std::map<QString, QJsonObject> orders;    // by order id
    // The value is how many times the transaction was credited, not how many coins it brought.
    std::map<QString, int> credits;           // by transaction id
    std::map<QString, QString> settledOrders; // order id -> transaction id
    std::set<int> recharged;                  // users credited by a confirmation
    // An entry of false means the user asked for the prize before having earned it. No entry means
    // they have not asked.
    std::map<int, bool> prizes;               // collected, by user id
    std::map<int, qint64> roomOnly;           // balances of ids without an account
    TaskPrizeClaim taskPrizeClaim;
    KeptTouches touched; // the kept records' ids, as kept() names them

    // The kept record `id` as it is now; nullopt when there is none.
    std::optional<QJsonObject> keptRecord(const QString& id) const
    {
        // Split at the first slash only, so a transaction id may contain slashes of its own.
        // "order/ord-3" gives kind "order" and key "ord-3". "next" has no slash: left(-1) returns
        // the whole name, and the key is empty.
        const qsizetype slash = id.indexOf(u'/');
        const QString kind = id.left(slash);
        const QString key = slash < 0 ? QString() : id.mid(slash + 1);
        // One lookup for the different maps: it finds the entry and lets `record` shape its value
        // into the JSON body. These bodies must match those that kept() writes in full and reads
        // back.
        const auto found = [](const auto& map, const auto& at, const auto& record) -> std::optional<QJsonObject> {
            const auto it = map.find(at);
            return it == map.end() ? std::nullopt : std::optional(record(it->second));
        };
        if (kind == QLatin1String("order"))
            return found(orders, key, [](const QJsonObject& order) { return order; });
        if (kind == QLatin1String("credit"))
            return found(credits, key, [](int amount) { return QJsonObject{{"amount", amount}}; });
        if (kind == QLatin1String("settled"))
            return found(settledOrders, key, [](const QString& t) { return QJsonObject{{"transaction", t}}; });
        // Being in the set is all there is to say, so the body is an empty object. That differs
        // from nullopt, which means there is no such record.
        if (kind == QLatin1String("recharged"))
            return recharged.count(key.toInt()) ? std::optional(QJsonObject()) : std::nullopt;
        if (kind == QLatin1String("prize"))
            return found(prizes, key.toInt(), [](bool collected) { return QJsonObject{{"collected", collected}}; });
        // JSON numbers are doubles, so a balance is exact up to 2^53 and rounded beyond that.
        if (kind == QLatin1String("balance"))
            return found(roomOnly, key.toInt(), [](qint64 money) { return QJsonObject{{"money", double(money)}}; });
        if (kind == QLatin1String("next"))
            return QJsonObject{{"nextOrder", nextOrder}};
        return std::nullopt;
    }

    // The wallet: an account's balance is its record's "money" (what its logins report), so
    // there is one figure per user; an id without an account starts with kRoomOnlyBalance.
    qint64 balanceOf(int userId)
    {
        if (const std::optional<DevAccount> a = accounts.account(userId))
            return qint64(a->user.value("money").toDouble());
        // Asking for a balance is enough to open one for an id without an account, and only that
        // first time marks a record. Later reads find the entry and change nothing.
        const auto [it, made] = roomOnly.try_emplace(userId, kRoomOnlyBalance);
        if (made)
            touched.touch(keptId(QStringLiteral("balance"), userId));
        return it->second;
    }
    void setBalanceOf(int userId, qint64 coins)
    {
        // When the id has an account, the figure goes into its record and nothing is marked here,
        // as the balance is then not one of this service's records. Otherwise it is kept in
        // `roomOnly`.
        if (accounts.withAccount(userId, [&](DevAccount& a) { a.user.insert("money", double(coins)); }))
            return;
        roomOnly[userId] = coins;
        touched.touch(keptId(QStringLiteral("balance"), userId));
    }

    std::optional<int> amountOf(const QString& productId) const
    {
        // Returns nullopt for an unknown product, so that it differs from a listed one worth 0
        // coins. If an id is listed twice, the first entry counts.
        for (const auto& [id, amount] : products) {
            if (id == productId)
                return amount;
        }
        return std::nullopt;
    }

    // The receipt's fields when its signature holds.
    std::optional<QJsonObject> readReceipt(const QString& text) const
    {
        // A character that is not Base64 makes the decoding give nothing, so broken text ends as
        // an empty receipt and is refused below.
        const QByteArray json = QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const QJsonObject receipt = QJsonDocument::fromJson(json).object();
        // The three fields in this order, with a newline between them, are what the signature
        // covers. Changing one of them, the date included, breaks it. A field that is not a string
        // reads as empty.
        const QString signedText = receipt.value("transaction_id").toString() + u'\n' +
                                   receipt.value("product_id").toString() + u'\n' +
                                   receipt.value("purchase_date_ms").toString();
        const QByteArray expected =
            QMessageAuthenticationCode::hash(signedText.toUtf8(), receiptKey, QCryptographicHash::Sha256).toHex();
        // The hex from toHex() is lower case and the comparison is exact, so the same signature in
        // capitals does not hold. Text that was no JSON object is refused first, as it has nothing
        // to compare.
        if (receipt.isEmpty() || receipt.value("signature").toString().toLatin1() != expected)
            return std::nullopt;
        return receipt;
    }

    // Checks everything first and changes state only after the last refusal, so a refused
    // confirmation leaves the order open and can be tried again.
    Reply confirm(const Request& request)
    {
        const QJsonObject& p = request.parameter;
        const QString orderId = p.value("orderId").toString();
        const QString transactionId = p.value("iphoneChargeId").toString();
        const auto order = orders.find(orderId);
        if (order == orders.end())
            return Reply::error(200, kTagCodeNoOrder, QStringLiteral("no such order"));
        // Two guards are needed: the first stops one payment from settling a second order, the
        // other stops one order from being credited for a second payment. A repeat is answered
        // this way before its receipt is read.
        if (credits.count(transactionId) || settledOrders.count(orderId))
            return Reply::error(200, kTagCodeOrderSettled, QStringLiteral("order settled"));
        const QString productId = order->second.value("productId").toString();
        // Needs both the server's setting and the request's own wish. A request asking to skip
        // while reviewing is off is verified as usual.
        const bool skip = reviewing && p.value("skipVerify").toInt() == 1;
        if (!skip) {
            const std::optional<QJsonObject> receipt = readReceipt(p.value("receiptData").toString());
            // A valid signature is not enough: the receipt must be for this transaction and for
            // the product ordered. Otherwise a real receipt for a 60-coin product could settle an
            // order for 600 coins.
            if (!receipt || receipt->value("transaction_id").toString() != transactionId ||
                receipt->value("product_id").toString() != productId)
                return Reply::error(200, kTagCodeReceiptRefused, QStringLiteral("receipt refused"));
        }
        // The price is looked up now, not when the order was made. If setProducts() has since
        // dropped the product, the order is settled with 0 coins.
        const int amount = amountOf(productId).value_or(0);
        credits[transactionId] += 1;
        settledOrders[orderId] = transactionId;
        // The coins go to the user named when the order was made. A "userId" in the confirmation
        // is not read.
        const int userId = order->second.value("userId").toInt();
        recharged.insert(userId);
        // Three records change together, so all three are marked. The new balance is not among
        // them, as setBalanceOf() takes care of its own.
        touched.touch(QStringLiteral("credit/") + transactionId);
        touched.touch(QStringLiteral("settled/") + orderId);
        touched.touch(keptId(QStringLiteral("recharged"), userId));
        setBalanceOf(userId, balanceOf(userId) + amount);
        // Comes after the credit on purpose: the client hears nothing, and when it sends the
        // confirmation again it gets kTagCodeOrderSettled with the coins already in the wallet.
        if (dropConfirmations)
            return Reply::dropped();
        return Reply::success({{"showMoney", amount}});
    }

    // `*collected` names the user whose first-recharge prize this request collected: its items are
    // given outside the wallet's lock, as the services holding them charge through the wallet.
    Reply collectPrize(const Request& request, int* collected)
    {
        // Rebuilds the text the client signed from all parameters but the signature itself, which
        // could not have been part of it.
        QStringList names = request.parameter.keys();
        names.removeAll(QStringLiteral("sv"));
        // The order must be the one used for signing, and it ignores case. keys() comes sorted
        // already, and the stable sort keeps that order for names differing only in case.
        std::stable_sort(names.begin(), names.end(),
                         [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
        QString text;
        for (const QString& name : names) {
            const QJsonValue v = request.parameter.value(name);
            // Name, colon and value are strung together with nothing between the pairs: "taskId" 5
            // and "userId" "7" give "taskId:5userId:7". Numbers are written as whole numbers,
            // since printing the double could give another form than the one signed.
            text += name + u':' + (v.isString() ? v.toString() : QString::number(qint64(v.toDouble())));
        }
        if (request.parameter.value("sv").toString() != accounts.sign(text))
            return Reply::error(200, kTagCodeBadSignature, QStringLiteral("bad signature"));
        return accounts.withSignedInAccount(request, [&](const DevAccount& a) {
            const int taskId = request.parameter.value(QStringLiteral("taskId")).toInt();
            if (taskId != kFirstRechargeTaskId) {
                // The claim is called with the wallet's lock held, so it must not come back to
                // this service. It returns the money and the wallet is paid here. With no claim
                // set, the task counts as not earned.
                const TaskPrize prize =
                    taskPrizeClaim ? taskPrizeClaim(a.userId, taskId) : TaskPrize{kTagCodePrizeNotEarned, 0};
                if (prize.tagCode != 0)
                    return Reply::error(200, prize.tagCode, QStringLiteral("prize refused"));
                // `*collected` stays 0 on this path, so the caller sends this reply as it is and
                // grants none of the first-recharge items.
                setBalanceOf(a.userId, balanceOf(a.userId) + prize.money);
                return Reply::success({{"getMoney", prize.money}, {"getVip", 0}});
            }
            touched.touch(keptId(QStringLiteral("prize"), a.userId)); // asked for, it is kept as not collected
            // The lookup itself adds a false entry for a user who had none, which is why the
            // record is marked before the outcome is known.
            if (prizes[a.userId])
                return Reply::error(200, kTagCodePrizeCollected, QStringLiteral("collected already"));
            if (!recharged.count(a.userId))
                return Reply::error(200, kTagCodePrizeNotEarned, QStringLiteral("no recharge yet"));
            // Set under the same lock as the test above, so of two requests arriving together only
            // one is paid.
            prizes[a.userId] = true;
            setBalanceOf(a.userId, balanceOf(a.userId) + prizeMoney);
            *collected = a.userId;
            // Holds only until the items are granted: the caller answers with a reply of its own
            // that names the VIP.
            return Reply::success({{"getMoney", prizeMoney}, {"getVip", 0}});
        });
    }
};

PurchaseService::PurchaseService(AccountService accounts, const QString& receiptKey)
    : state_(std::make_shared<State>(std::move(accounts)))
{
    state_->receiptKey = receiptKey.toUtf8();
    QFile file(DevServerOptions::defaultSeedDir() + QStringLiteral("/purchases.json"));
    // A seed that is missing or does not parse gives an empty object and no error. The shop then
    // has no products, and each order is refused as unknown until setProducts() is called.
    const QJsonObject seed =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.read(kMaxSeedBytes)).object() : QJsonObject();
    for (const QJsonValue& product : seed.value("products").toArray())
        state_->products.append({product["productId"].toString(), product["coins"].toInt()});
    state_->promotion = seed.value("promotion").toString();
    state_->rewards = seed.value("rewards").toArray();
    state_->prizeMoney = seed.value("prize")["money"].toInt();
    state_->prizeItems = seed.value("prize")["items"].toArray();
}

void PurchaseService::install(DevServer& server) const
{
    // The kept area holds the shared state, not this object, so it stays valid for as long as the
    // server keeps it.
    server.service(QStringLiteral("PurchaseService")).keep(kept());
    static constexpr Endpoint<PurchaseService> kEndpoints[] = {
        {On::Func, kFuncIAPProductList, &PurchaseService::productList},
        {On::Func, kFuncRechargePromote, &PurchaseService::promotion},
        {On::Func, kFuncIAPOrder, &PurchaseService::order},
        {On::Func, kFuncIAPConfirm, &PurchaseService::confirmOrder},
        {On::Func, kFuncCouponInfo, &PurchaseService::coupons},
        {On::Func, kFuncCharged, &PurchaseService::charged},
        {On::Func, kFuncCollectPrize, &PurchaseService::collectPrize},
    };
    const DevServer::Service service = server.service(QStringLiteral("PurchaseService"));
    registerEndpoints(service, *this, kEndpoints);
    std::lock_guard lock(state_->mutex);
    // Until this runs, "{base}" in the rewards expands to nothing. The port goes into the string,
    // so the server has to know it by now.
    state_->base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    // A picture for each reward the seed shows, drawn from its name.
    for (const QJsonValue& reward : state_->rewards) {
        const QString icon = reward.toObject().value(QLatin1String("icon")).toString();
        // What stands before the prefix, normally "{base}", is cut off, as a request's path begins
        // at the prefix. An icon pointing elsewhere is skipped.
        const qsizetype at = icon.indexOf(QLatin1String(kRewardPicturePrefix));
        if (at < 0)
            continue;
        const QString path = icon.mid(at);
        // The path is captured by value, because the loop's variable is gone when a request comes.
        // The handler needs nothing from the state and so takes no lock.
        service.handlePath(
            path, [path](const Request&) { return Reply::raw(generatedPicture(path, 152, 120), "image/bmp"); });
    }
}

Reply PurchaseService::productList(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    QJsonArray list;
    // Only the ids go out. The coins a product brings stay here, and the client learns them from
    // the confirmation's "showMoney".
    for (const auto& product : state_->products)
        list << QJsonObject{{"productId", product.first}};
    return Reply::success({{"productList", list}});
}

Reply PurchaseService::promotion(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    return Reply::success({{"content", state_->promotion}});
}

Reply PurchaseService::order(const Request& request) const
{
    // Taken before the sign-in check, so the function passed to it already runs under the lock and
    // must not take it again. The other handlers that need an account do the same.
    std::lock_guard lock(state_->mutex);
    return state_->accounts.withSignedInAccount(request, [&](const DevAccount&) {
        // Tests that the product is listed, not what it is worth, so one with 0 coins can be
        // ordered.
        if (!state_->amountOf(request.parameter.value("productId").toString()))
            return Reply::error(200, kTagCodeUnknownProduct, QStringLiteral("unknown product"));
        // Gives "ord-1", then "ord-2" and so on. The counter moves only when an order is really
        // made.
        const QString orderId = QStringLiteral("ord-%1").arg(state_->nextOrder++);
        // The request's parameters are stored whole, as confirm() later takes the product and the
        // user from them.
        state_->orders[orderId] = request.parameter;
        state_->touched.touch(QStringLiteral("order/") + orderId);
        // The counter is a record of its own. If it were not kept, a later run would hand out ids
        // again and write over older orders.
        state_->touched.touch(QStringLiteral("next"));
        return Reply::success({{"orderId", orderId}});
    });
}

Reply PurchaseService::confirmOrder(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    return state_->confirm(request);
}

Reply PurchaseService::coupons(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    return state_->accounts.withSignedInAccount(request, [&](const DevAccount&) {
        return Reply::success({{"coupons", state_->coupons}});
    });
}

Reply PurchaseService::charged(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    return state_->accounts.withSignedInAccount(request, [&](const DevAccount& a) {
        // Sent as the number 1 or 0, not as a JSON boolean. It says that a confirmation has
        // credited this user, not that the prize was collected.
        return Reply::success({{"isRecharged", state_->recharged.count(a.userId) ? 1 : 0},
                               {"firstRechargeReward", rewardsAt(state_->rewards, state_->base)}});
    });
}

Reply PurchaseService::collectPrize(const Request& request) const
{
    // Stays 0 unless the first-recharge prize was collected just now, so it serves as both the
    // flag and the user to give the items to.
    int collected = 0;
    Reply reply;
    QJsonArray items;
    PrizeItemGrant grant;
    int money = 0;
    {
        std::lock_guard lock(state_->mutex);
        reply = state_->collectPrize(request, &collected);
        // The offer is copied under the same lock that paid it, so a setPrize() in between cannot
        // make the answer name another sum or grant other items.
        items = state_->prizeItems;
        grant = state_->prizeItemGrant;
        money = state_->prizeMoney;
    }
    // Refusals and the prizes of other tasks end here with the reply already built.
    if (!collected)
        return reply;
    // Every item the offer names is the user's; the first prop among them is the VIP the
    // application adds to its props at once.
    int vip = 0;
    // The prize is already marked as collected at this point, so a second request is refused even
    // while the items are still being given.
    for (const QJsonValue& item : std::as_const(items)) {
        // Each item is granted, whether or not a prop has been found. A grant returning 0, or no
        // grant being set, leaves `vip` as it is: results 0, 31 and 45 make it 31.
        const int propId = grant ? grant(collected, item.toObject()) : 0;
        if (!vip)
            vip = propId;
    }
    return Reply::success({{"getMoney", money}, {"getVip", vip}});
}

void PurchaseService::setProducts(const QList<std::pair<QString, int>>& products)
{
    // Orders already made are not repriced or dropped here. They are looked up in the new list
    // when they are confirmed.
    std::lock_guard lock(state_->mutex);
    state_->products = products;
}

void PurchaseService::setPromotion(const QString& content)
{
    std::lock_guard lock(state_->mutex);
    state_->promotion = content;
}

void PurchaseService::setCoupons(const QJsonArray& coupons)
{
    std::lock_guard lock(state_->mutex);
    state_->coupons = coupons;
}

void PurchaseService::setRewards(const QJsonArray& rewards)
{
    // Links may contain "{base}", which is expanded when the rewards are sent.
    std::lock_guard lock(state_->mutex);
    state_->rewards = rewards;
}

void PurchaseService::setPrize(int money, const QJsonArray& items)
{
    std::lock_guard lock(state_->mutex);
    state_->prizeMoney = money;
    state_->prizeItems = items;
}

void PurchaseService::setPrizeItemGrant(PrizeItemGrant grant) const
{
    // This function is called without the lock, so unlike a task prize claim it may use the
    // wallet.
    std::lock_guard lock(state_->mutex);
    state_->prizeItemGrant = std::move(grant);
}

void PurchaseService::setTaskPrizeClaim(TaskPrizeClaim claim) const
{
    // This one is called with the lock held: calling back into this service from it would hang. It
    // reports the money in its result instead of crediting it.
    std::lock_guard lock(state_->mutex);
    state_->taskPrizeClaim = std::move(claim);
}

QJsonArray PurchaseService::rewards() const
{
    std::lock_guard lock(state_->mutex);
    return rewardsAt(state_->rewards, state_->base);
}

bool PurchaseService::recharged(int userId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->recharged.count(userId) != 0;
}

bool PurchaseService::prizeCollected(int userId) const
{
    std::lock_guard lock(state_->mutex);
    // Uses find() so that asking does not add an entry. A user with no entry and one with false
    // both give false.
    const auto it = state_->prizes.find(userId);
    return it != state_->prizes.end() && it->second;
}

void PurchaseService::setReviewing(bool reviewing)
{
    std::lock_guard lock(state_->mutex);
    state_->reviewing = reviewing;
}

void PurchaseService::setDropConfirmations(bool drop)
{
    std::lock_guard lock(state_->mutex);
    state_->dropConfirmations = drop;
}

int PurchaseService::credits(const QString& transactionId) const
{
    std::lock_guard lock(state_->mutex);
    // 0 for a transaction not seen. confirm() refuses one that already has an entry, so it brings
    // the count to 1 and no further.
    const auto it = state_->credits.find(transactionId);
    return it == state_->credits.end() ? 0 : it->second;
}

int PurchaseService::totalCredits() const
{
    std::lock_guard lock(state_->mutex);
    int total = 0;
    for (const auto& [id, count] : state_->credits)
        total += count;
    return total;
}

const AccountService& PurchaseService::accounts() const
{
    return state_->accounts; // set once, at construction
}

qint64 PurchaseService::balance(int userId) const
{
    std::lock_guard lock(state_->mutex);
    // Can open a balance with the starting sum for an id without an account, although the method
    // is const.
    return state_->balanceOf(userId);
}

void PurchaseService::setBalance(int userId, qint64 coins) const
{
    std::lock_guard lock(state_->mutex);
    // Sets the figure as given, with no check of its range. spend() is the one that refuses to go
    // below zero.
    state_->setBalanceOf(userId, coins);
}

std::optional<qint64> PurchaseService::spend(int userId, qint64 coins) const
{
    std::lock_guard lock(state_->mutex);
    // User 0 stands for nobody. The wallet is not asked about it, as that would open a starting
    // balance under that id.
    const qint64 balance = userId == 0 ? 0 : state_->balanceOf(userId);
    // A negative sum would raise the balance, so it is refused like one that is too large. With
    // 100 coins, spending 30 gives 70, and spending 120 gives nullopt and leaves the 100. Spending
    // 0 succeeds.
    if (userId == 0 || coins < 0 || balance < coins)
        return std::nullopt;
    // Test and payment share one lock, so two purchases at once cannot both use the same coins.
    state_->setBalanceOf(userId, balance - coins);
    return balance - coins;
}

void PurchaseService::credit(int userId, qint64 coins) const
{
    std::lock_guard lock(state_->mutex);
    // Read and written back under one lock, so a payment made at the same time is not lost.
    state_->setBalanceOf(userId, state_->balanceOf(userId) + coins);
}

QList<QJsonObject> PurchaseService::orders() const
{
    std::lock_guard lock(state_->mutex);
    QList<QJsonObject> list;
    // The map sorts ids as text, so this is not the order they were made in: "ord-10" comes before
    // "ord-2".
    for (const auto& [id, order] : state_->orders)
        list << order;
    return list;
}

KeptArea PurchaseService::kept() const
{
    const std::shared_ptr<State> state = state_;
    const auto records = [state] {
        // The whole state at one moment. The names and bodies must agree with keptRecord() and
        // with `adopt` below: a kind added in one place has to be added in all three.
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        for (const auto& [id, order] : state->orders)
            out[QStringLiteral("order/") + id] = order;
        for (const auto& [transaction, amount] : state->credits)
            out[QStringLiteral("credit/") + transaction] = {{"amount", amount}};
        for (const auto& [order, transaction] : state->settledOrders)
            out[QStringLiteral("settled/") + order] = {{"transaction", transaction}};
        for (int user : state->recharged)
            out[keptId(QStringLiteral("recharged"), user)] = QJsonObject();
        for (const auto& [user, collected] : state->prizes)
            out[keptId(QStringLiteral("prize"), user)] = {{"collected", collected}};
        for (const auto& [user, balance] : state->roomOnly)
            out[keptId(QStringLiteral("balance"), user)] = {{"money", double(balance)}};
        // Written even when no order was made, so a full set always has the counter.
        out[QStringLiteral("next")] = QJsonObject{{"nextOrder", state->nextOrder}};
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        // What is there is dropped first, so `records` has to be the full set. The order counter
        // alone is not reset and keeps its value when the set has none. Nothing is marked as
        // changed, as these records come from what was kept.
        std::lock_guard lock(state->mutex);
        state->orders.clear();
        state->credits.clear();
        state->settledOrders.clear();
        state->recharged.clear();
        state->prizes.clear();
        state->roomOnly.clear();
        // Each record fills its own map without looking at the others, so their order does not
        // matter. A kind not listed here is passed over.
        for (const auto& [id, body] : records) {
            const qsizetype slash = id.indexOf(u'/');
            const QString kind = id.left(slash);
            const QString key = slash < 0 ? QString() : id.mid(slash + 1);
            if (kind == QLatin1String("order"))
                state->orders[key] = body;
            else if (kind == QLatin1String("credit"))
                state->credits[key] = body.value(QStringLiteral("amount")).toInt();
            else if (kind == QLatin1String("settled"))
                state->settledOrders[key] = body.value(QStringLiteral("transaction")).toString();
            else if (kind == QLatin1String("recharged"))
                state->recharged.insert(key.toInt());
            else if (kind == QLatin1String("prize"))
                state->prizes[key.toInt()] = body.value(QStringLiteral("collected")).toBool();
            else if (kind == QLatin1String("balance"))
                state->roomOnly[key.toInt()] = qint64(body.value(QStringLiteral("money")).toDouble());
            else if (kind == QLatin1String("next"))
                state->nextOrder = body.value(QStringLiteral("nextOrder")).toInt(state->nextOrder);
        }
    };
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        // Each marked name is looked up as it stands now, so a balance that changed five times
        // comes out once, with its latest figure.
        return state->touched.take([&](const QString& id) { return state->keptRecord(id); });
    };
    return {QStringLiteral("purchases"), records, adopt, changes};
}

} // namespace luvo::devserver
