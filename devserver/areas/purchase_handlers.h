// The payment server of the in-app purchases: the packages on sale (10005034), the promotion text
// (10005014), orders (10005031), the receipt confirmation (10005032), coupons (10005051), whether a
// user ever recharged with the first recharge's rewards (10005036) and the first-recharge prize
// and the task prizes (the signed task-prize request, FuncTag 40000006).
//
// It judges a confirmation as the real server does: the receipt must carry a valid signature of
// the store's receipt key, name the transaction it comes with and the order's product, and the
// order must exist. Each transaction and each order is credited once; a repeat gets 5320102.
// Orders, coupons, the recharge check and the prize need the user's own token (30001005 else).
//
// It also keeps the devserver's one wallet: recharges and prizes credit it, and every service
// that moves coins (seats, spots, red packets, ...) spends from the PurchaseService it is given,
// so the payment server, the logins and the room's balance frame show one figure.
//   10005031  0 {orderId}, 5310104 unknown product
//   10005032  0 {showMoney}, 5320102 already credited, 5320101 receipt refused, 5320104 no order
//   40000006  0 {getMoney, getVip}, 1050102 collected already, 1050103 not earned (no recharge
//             yet, or the task not completed); the first-recharge task 10000007 here (its coins,
//             and every item the offer names given through setPrizeItemGrant; getVip the first
//             prop among them), every other task through the claim the task service hands over
//             (setTaskPrizeClaim)
//
//   PurchaseService purchases(accounts);          // the account server's users and tokens
//   purchases.install(devServer());
//   purchases.credits("tx-1");                    // how often a transaction was credited
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QJsonArray>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr char kFuncIAPProductList[] = "10005034";
inline constexpr char kFuncRechargePromote[] = "10005014";
inline constexpr char kFuncIAPOrder[] = "10005031";
inline constexpr char kFuncIAPConfirm[] = "10005032";
inline constexpr char kFuncCouponInfo[] = "10005051";
inline constexpr char kFuncCharged[] = "10005036";
inline constexpr char kFuncCollectPrize[] = "40000006";

inline constexpr int kTagCodeReceiptRefused = 5320101;
inline constexpr int kTagCodeOrderSettled = 5320102;
inline constexpr int kTagCodeNoOrder = 5320104;
inline constexpr int kTagCodeUnknownProduct = 5310104;
inline constexpr int kTagCodePrizeCollected = 1050102;
inline constexpr int kTagCodePrizeNotEarned = 1050103;
inline constexpr int kFirstRechargeTaskId = 10000007;

// What a task's prize claim answers: 0 and the prize (its sign kept), or the refusal's TagCode.
struct TaskPrize {
    int tagCode = 0;
    int money = 0;
};
// Called with the wallet's lock held: it must not call back into the PurchaseService.
using TaskPrizeClaim = std::function<TaskPrize(int userId, int taskId)>;
// Gives the user one item of the first-recharge prize ({"shopItem": the mall's item id, "days"})
// and answers the prop's id (0 for a car, or for nothing given). Called without the wallet's lock.
using PrizeItemGrant = std::function<int(int userId, const QJsonObject& item)>;

// What a user the account server does not know (a room-only test id) starts with.
inline constexpr qint64 kRoomOnlyBalance = 50000;

// The store's receipt key of the application's settings.
inline constexpr char kDefaultReceiptKey[] = "rk-6Hq2VwL9sT4xN8bZ";

class PurchaseService {
public:
    explicit PurchaseService(AccountService accounts, const QString& receiptKey = QLatin1String(kDefaultReceiptKey));
    void install(DevServer& server) const;

    // The packages in the order the list names them, with the currency each credits. By default
    // those of seed/purchases.json (the store catalogue's four, in the order 300, 60, 120, 980),
    // as are the promotion, the rewards and the prize.
    void setProducts(const QList<std::pair<QString, int>>& products);
    void setPromotion(const QString& content);
    // The coupons of every user (CouponInfo objects); none by default.
    void setCoupons(const QJsonArray& coupons);
    // The first recharge's rewards ({"icon", "desc"}).
    void setRewards(const QJsonArray& rewards);
    // The first-recharge prize: currency and items ({"shopItem", "days"}); by default the seed's
    // (a week of VIP and of a car, and 100 coins).
    void setPrize(int money, const QJsonArray& items);
    // Who gives the prize's items; none: only the coins are paid.
    void setPrizeItemGrant(PrizeItemGrant grant) const;
    // Who pays the prizes of the tasks other than the first recharge; none: they are refused.
    void setTaskPrizeClaim(TaskPrizeClaim claim) const;
    // The first recharge's rewards ({"icon", "desc"}).
    QJsonArray rewards() const;
    // Whether a confirmation credited the user, and whether the first-recharge prize was paid.
    bool recharged(int userId) const;
    bool prizeCollected(int userId) const;
    // The server's own review state: skipVerify is honoured only while it is set.
    void setReviewing(bool reviewing);
    // Confirmations are credited but their answers lost (the connection drops).
    void setDropConfirmations(bool drop);

    // How often `transactionId` was credited.
    int credits(const QString& transactionId) const;
    int totalCredits() const;
    // The wallet. An account's balance is its record's "money" (seed/accounts.json, then every
    // move); an id without an account starts with kRoomOnlyBalance.
    qint64 balance(int userId) const;
    void setBalance(int userId, qint64 coins) const;
    // Takes `coins` when the balance holds them and answers the balance left; nullopt, and nothing
    // taken, otherwise (also for nobody, id 0).
    std::optional<qint64> spend(int userId, qint64 coins) const;
    void credit(int userId, qint64 coins) const;
    // The orders opened, as their parameter objects.
    QList<QJsonObject> orders() const;
    // The accounts whose balances it holds.
    const AccountService& accounts() const;

    // The balances of ids without an account, orders, credited transactions and prizes, kept across runs.
    KeptArea kept() const;

private:
    // The endpoints, in the order install() registers them.
    Reply productList(const Request& request) const;
    Reply promotion(const Request& request) const;
    Reply order(const Request& request) const;
    Reply confirmOrder(const Request& request) const;
    Reply coupons(const Request& request) const;
    Reply charged(const Request& request) const;
    Reply collectPrize(const Request& request) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
