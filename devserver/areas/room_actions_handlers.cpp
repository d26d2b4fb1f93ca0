/*
 * Answers follow, subscription, visibility-switch and ticket-page requests, and gives other
 * services the follow lists and counts. Function requests pass through the account service, which
 * supplies the signed-in account; the two ticket pages check the user id and token themselves.
 * Follows, unfollows, subscriptions and the ticket office sit in one shared state behind one
 * mutex, while the visibility value is stored on the account itself. Changed pairs are also marked
 * as touched, so that the kept area can report single records as well as a full snapshot.
 */
#include "devserver/areas/room_actions_handlers.h"

#include "devserver/core/endpoints.h"
#include "devserver/core/parameters.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <mutex>
#include <utility>

namespace luvo::devserver {

// Who follows whom is one relation: the seed's pairs, less those unfollowed since, with those
// followed since. The follow check, the counts and both lists all read it here.
struct RoomActionsService::State {
    // Guards every field below. The methods of State don't lock, so the caller must already hold
    // this mutex; it is not recursive, so code holding it must not call a service method that
    // locks again.
    mutable std::mutex mutex;
    // Not part of the kept records: those hold just the differences from the seed, so these pairs
    // have to be supplied again through seedFollows() after a restart.
    QSet<std::pair<int, int>> seeded;        // (user, host), from the seed's profiles
    QSet<std::pair<int, int>> follows;       // (user, host), followed since the seed
    QSet<std::pair<int, int>> unfollows;     // (user, host), unfollowed and not followed again
    QSet<std::pair<int, int>> subscriptions; // (user, host)
    std::optional<HDShowService> office;
    KeptTouches touched; // "follow/<user>/<host>", "unfollow/...", "subscription/..."

    // Call this after changing one of the kept sets. Without the mark the change is absent from
    // what kept() reports through its changes function, though a full snapshot would still contain
    // it.
    void touch(const char* kind, const std::pair<int, int>& pair)
    {
        touched.touch(keptId(QLatin1String(kind), pair.first, pair.second));
    }

    bool holds(const std::pair<int, int>& pair) const
    {
        // A follow made since the seed wins outright; a seeded pair counts until it is unfollowed.
        // With (7, 9) seeded, unfollowing puts it in unfollows and the answer is false; following
        // again puts it in follows and the answer is true.
        return follows.contains(pair) || (seeded.contains(pair) && !unfollows.contains(pair));
    }
    // Every pair standing, each once, in ascending order.
    QList<std::pair<int, int>> relation() const
    {
        // Starting from a set merges a pair that is both seeded and followed since, so the counts
        // don't take it twice. Seeded (1,5) and (1,6), unfollowed (1,6) and followed (2,5) give
        // (1,5), (2,5).
        QSet<std::pair<int, int>> all = follows;
        for (const std::pair<int, int>& pair : seeded) {
            if (!unfollows.contains(pair))
                all.insert(pair);
        }
        QList<std::pair<int, int>> sorted(all.cbegin(), all.cend());
        // QSet has no dependable iteration order; sorting gives callers the same list each time,
        // with hosts or users ascending.
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};

namespace {

// The seed account the request's userId and token name, or nullopt.
std::optional<DevAccount> caller(const AccountService& accounts, int userId, const QString& token)
{
    std::optional<DevAccount> account = accounts.account(userId);
    // The empty token is refused before the comparison, since it would otherwise match an account
    // whose stored token is empty.
    if (!account || token.isEmpty() || account->token != token)
        return std::nullopt;
    return account;
}

} // namespace

// Copies of the service share this one State through the pointer, which is also why the const
// methods can change it.
RoomActionsService::RoomActionsService(AccountService accounts)
    : accounts_(std::move(accounts)), state_(std::make_shared<State>())
{}

// Pairs with a non-positive id or with a user following themselves are dropped, and duplicates
// merge. A pair already in unfollows stays unfollowed, so seeding may come before or after the
// kept records are adopted. Nothing is touched here, because seeded pairs are not kept.
void RoomActionsService::seedFollows(const QList<std::pair<int, int>>& pairs) const
{
    std::lock_guard lock(state_->mutex);
    for (const std::pair<int, int>& pair : pairs) {
        if (pair.first > 0 && pair.second > 0 && pair.first != pair.second)
            state_->seeded.insert(pair);
    }
}

bool RoomActionsService::follows(int userId, int hostId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->holds({userId, hostId});
}

int RoomActionsService::followerCount(int hostId) const
{
    // Takes no lock here: followersOf() takes the mutex itself, and locking twice on one thread
    // would hang or worse. followingCount() and followsAnyone() lean on followedHosts() in the
    // same way.
    return int(followersOf(hostId).size());
}

int RoomActionsService::followingCount(int userId) const
{
    return int(followedHosts(userId).size());
}

QList<int> RoomActionsService::followedHosts(int userId) const
{
    std::lock_guard lock(state_->mutex);
    QList<int> hosts;
    for (const auto& [user, host] : state_->relation()) {
        if (user == userId)
            hosts << host;
    }
    return hosts;
}

QList<int> RoomActionsService::followersOf(int hostId) const
{
    std::lock_guard lock(state_->mutex);
    QList<int> users;
    for (const auto& [user, host] : state_->relation()) {
        if (host == hostId)
            users << user;
    }
    return users;
}

bool RoomActionsService::followsAnyone(int userId) const
{
    return !followedHosts(userId).isEmpty();
}

bool RoomActionsService::subscribes(int userId, int hostId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->subscriptions.contains({userId, hostId});
}

int RoomActionsService::mysType(int userId) const
{
    const std::optional<DevAccount> account = accounts_.account(userId);
    const int type = account ? account->user.value(QStringLiteral("mysType")).toInt() : 0;
    // An unknown account, a missing field and any value other than 2 all come out as 1, so callers
    // see just 1 or 2.
    return type == 2 ? 2 : 1;
}

void RoomActionsService::install(DevServer& server) const
{
    server.service(QStringLiteral("RoomActionsService")).keep(kept());
    // Rows with On::Func are matched by function tag, rows with On::Path by page path. A handler
    // without a row here is not reached by requests.
    static constexpr Endpoint<RoomActionsService> kEndpoints[] = {
        {On::Func, kFuncFollowUser, &RoomActionsService::follow},
        {On::Func, kFuncUnFollowUser, &RoomActionsService::unfollow},
        {On::Func, kFuncCheckFollow, &RoomActionsService::checkFollow},
        {On::Func, kFuncSubscribeNotification, &RoomActionsService::subscribe},
        {On::Func, kFuncCancelNotification, &RoomActionsService::cancelSubscription},
        {On::Func, kFuncCheckNotification, &RoomActionsService::checkSubscription},
        {On::Func, kFuncSetYinshen, &RoomActionsService::switchInvisible},
        {On::Path, kTicketPagePath, &RoomActionsService::ticketPage},
        {On::Path, kTicketBuyPath, &RoomActionsService::buyTicket},
    };
    registerEndpoints(server.service(QStringLiteral("RoomActionsService")), *this, kEndpoints);
}

Reply RoomActionsService::subscription(const Request& request, bool subscribe) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        const std::pair<int, int> key{me.userId, intParameter(request, "roomId")};
        // One comparison catches both requests that would change nothing: subscribing (true) when
        // the pair is present (true), and cancelling (false) when it is absent (false). Past this
        // point the set really changes, so the touch below always marks a real change.
        if (subscribe == state_->subscriptions.contains(key))
            return subscribe ? Reply::error(200, kTagCodeAlreadySubscribed, QStringLiteral("already subscribed"))
                             : Reply::error(200, kTagCodeNotSubscribed, QStringLiteral("not subscribed"));
        if (subscribe)
            state_->subscriptions.insert(key);
        else
            state_->subscriptions.remove(key);
        state_->touch("subscription", key);
        return Reply::success();
    });
}

Reply RoomActionsService::follow(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        bool followed = false;
        {
            std::lock_guard lock(state_->mutex);
            // The ids come as one comma-separated string. Empty parts are skipped and text that is
            // no number reads as 0, so "12,,abc,15" follows 12 and 15 and still answers success.
            const QStringList ids =
                request.parameter.value(QStringLiteral("followedIds")).toString().split(u',', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                if (id.toInt() > 0) {
                    state_->follows.insert({me.userId, id.toInt()});
                    // A pair must not stay in both sets, or the kept records would contradict each
                    // other. Both record ids are touched because either set may have changed.
                    state_->unfollows.remove({me.userId, id.toInt()});
                    state_->touch("follow", {me.userId, id.toInt()});
                    state_->touch("unfollow", {me.userId, id.toInt()});
                    followed = true;
                }
            }
        }
        // Told once per request however many ids were followed, and after the inner block has
        // released the mutex, so that code reached from the deed can ask this service about
        // follows without deadlock.
        if (followed)
            accounts_.tellDeed(me.userId, QLatin1String(kDeedFollow));
        return Reply::success();
    });
}

Reply RoomActionsService::unfollow(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        const int hostId = request.parameter.value(QStringLiteral("canceledId")).toString().toInt();
        state_->follows.remove({me.userId, hostId});
        // Recorded even when the pair was not seeded. That does no harm to holds(), and it means a
        // pair seeded later is still treated as unfollowed.
        state_->unfollows.insert({me.userId, hostId});
        state_->touch("follow", {me.userId, hostId});
        state_->touch("unfollow", {me.userId, hostId});
        return Reply::success();
    });
}

Reply RoomActionsService::checkFollow(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        const bool following = state_->holds({me.userId, intParameter(request, "followedId")});
        return Reply::success({{QStringLiteral("count"), following ? 1 : 0}});
    });
}

Reply RoomActionsService::subscribe(const Request& request) const
{
    return subscription(request, true);
}

Reply RoomActionsService::cancelSubscription(const Request& request) const
{
    return subscription(request, false);
}

Reply RoomActionsService::checkSubscription(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        const bool subscribed = state_->subscriptions.contains({me.userId, intParameter(request, "roomId")});
        return Reply::success({{QStringLiteral("isSubscribed"), subscribed ? 1 : 0}});
    });
}

Reply RoomActionsService::switchInvisible(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        int type = 0;
        accounts_.withAccount(me.userId, [&](DevAccount& a) {
            // Reads and writes inside the same callback, so the new value rests on the account's
            // current one and not on the me passed in: 2 becomes 1, and anything else, a missing
            // value included, becomes 2. This agrees with mysType(), which reports a missing value
            // as 1.
            type = a.user.value(QStringLiteral("mysType")).toInt() == 2 ? 1 : 2;
            a.user.insert(QStringLiteral("mysType"), type);
        });
        return Reply::success({{QStringLiteral("mysType"), type}});
    });
}

void RoomActionsService::setTicketOffice(HDShowService office) const
{
    // Until an office is set, the ticket page lists nothing and a purchase ends as NoSuchTicket.
    // Requests already running go on with the copy they took.
    std::lock_guard lock(state_->mutex);
    state_->office = std::move(office);
}

namespace {

Reply ticketPageOf(const QString& body, int status)
{
    // The body goes into the page as it is, so callers must escape any text from accounts, offers
    // or requests first. It is the last substitution made, so a percent marker inside the body is
    // left alone.
    return Reply::raw(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                     "<meta name=\"viewport\" content=\"width=device-width\">"
                                     "<title>购票</title><style>"
                                     "body{font-family:sans-serif;margin:12px;color:#333}"
                                     "h1{font-size:20px;margin:0 0 8px}.ticket{border:1px solid #ddd;border-radius:6px;"
                                     "padding:8px;margin:8px 0;list-style:none}.ticket .title{font-weight:bold}"
                                     ".price{color:#e67200}button{background:#60b8ea;color:#fff;border:0;"
                                     "border-radius:4px;padding:6px 14px;font-size:15px}"
                                     "ul{padding:0}.held{color:#3a3}.closed{color:#999}</style></head>"
                                     "<body>%1</body></html>")
                          .arg(body)
                          .toUtf8(),
                      "text/html; charset=utf-8", status);
}

QString showTime(qint64 ms)
{
    // Formats in the server's local time zone; month and day have no leading zero, hours and
    // minutes do, as in 3月8日 09:05.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("M月d日 HH:mm"));
}

} // namespace

// The purchase form repeats the pair the page was posted with: the token goes back in the form,
// never in an address.
Reply RoomActionsService::ticketPage(const Request& request) const
{
    const Reply refused = ticketPageOf(QStringLiteral("<p id=\"state\">请先登录</p>"), 403);
    // The token is read from the form body, so the page must be posted; another method gets the
    // same 403 page as a wrong user id or token.
    if (request.method != "POST")
        return refused;
    const int userId = request.queryValue(u"userId").toInt();
    const QString token = request.formValue(u"token");
    const std::optional<DevAccount> me = caller(accounts_, userId, token);
    if (!me)
        return refused;
    // The office is copied under the lock and used after it is released, so that listing offers
    // doesn't hold up the follow and subscription handlers.
    std::optional<HDShowService> office;
    {
        std::lock_guard lock(state_->mutex);
        office = state_->office;
    }
    QList<TicketOffer> offers = office ? office->offers(userId) : QList<TicketOffer>();
    const int asked = request.queryValue(u"ticketid").toInt();
    // Moves the ticket named in the request to the top and leaves the others in order: offers 3,
    // 5, 8 with 5 asked become 5, 3, 8. A missing or unknown id reads as no match and changes
    // nothing.
    std::stable_partition(offers.begin(), offers.end(), [asked](const TicketOffer& o) { return o.ticketId == asked; });
    QString rows;
    for (const TicketOffer& offer : std::as_const(offers)) {
        QString action;
        // Tested before the sale state, so a buyer still sees a ticket as bought when it is no
        // longer on sale.
        if (offer.held) {
            action = QStringLiteral("<span class=\"held\">已购买</span>");
        } else if (!offer.onSale) {
            action = QStringLiteral("<span class=\"closed\">未开售</span>");
        } else {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("userId"), QString::number(userId));
            query.addQueryItem(QStringLiteral("ticketid"), QString::number(offer.ticketId));
            // Passing through toInt() means that just a number gets into the form's address;
            // missing or non-numeric text becomes 0.
            query.addQueryItem(QStringLiteral("referrerId"),
                               QString::number(request.queryValue(u"referrerId").toInt()));
            // All values go into one arg() call, which fills the markers in a single pass. Chained
            // calls would also replace a marker such as %4 occurring inside the token; the row and
            // page texts below use the same form for titles and nicknames.
            action = QStringLiteral("<form method=\"post\" action=\"%1?%2\"><input type=\"hidden\" name=\"token\" "
                                    "value=\"%3\"><button id=\"buy%4\" type=\"submit\">购买</button></form>")
                         .arg(QLatin1String(kTicketBuyPath), query.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                              token.toHtmlEscaped(), QString::number(offer.ticketId));
        }
        rows += QStringLiteral("<li class=\"ticket\" id=\"ticket%1\"><div class=\"title\">%2</div>"
                               "<div class=\"time\">开演 %3</div><div class=\"price\">%4 秀币</div>%5</li>")
                    .arg(QString::number(offer.ticketId), offer.title.toHtmlEscaped(), showTime(offer.startMs),
                         QString::number(offer.price), action);
    }
    if (rows.isEmpty())
        rows = QStringLiteral("<li id=\"none\">暂无可购门票</li>");
    return ticketPageOf(QStringLiteral("<h1 id=\"state\">购票</h1><p id=\"buyer\">%1</p><ul id=\"tickets\">%2</ul>")
                            .arg(me->user.value(QStringLiteral("nickname")).toString().toHtmlEscaped(), rows),
                        200);
}

// A purchase tells the application the balance left through the ticket-purchased link; a short
// balance offers the recharge screen.
Reply RoomActionsService::buyTicket(const Request& request) const
{
    const Reply refused = ticketPageOf(QStringLiteral("<p id=\"state\">请先登录</p>"), 403);
    if (request.method != "POST")
        return refused;
    const int userId = request.queryValue(u"userId").toInt();
    // The purchase is a request of its own, so the user id and token are checked again here and
    // nothing is carried over from the ticket page.
    if (!caller(accounts_, userId, request.formValue(u"token")))
        return refused;
    std::optional<HDShowService> office;
    {
        std::lock_guard lock(state_->mutex);
        office = state_->office;
    }
    qint64 balance = 0;
    // Runs without the state mutex, on a copy of the office. The balance is used in the Bought
    // case alone.
    const TicketPurchase outcome =
        office ? office->buy(userId, request.queryValue(u"ticketid").toInt(), &balance) : TicketPurchase::NoSuchTicket;
    switch (outcome) {
    case TicketPurchase::Bought:
        // The single arg() fills both %1 markers, so a balance of 120 appears in the text and as
        // the end of the link. The zero timeout lets the browser finish the current script before
        // it follows the link.
        return ticketPageOf(QStringLiteral("<h1 id=\"state\">购票成功</h1><p id=\"balance\">余额 %1 秀币</p>"
                                           "<script>setTimeout(function(){location.href="
                                           "'tarsin.luvo.room.ticket.purchased://%1';},0);</script>")
                                .arg(balance),
                            200);
    case TicketPurchase::AlreadyHeld: return ticketPageOf(QStringLiteral("<h1 id=\"state\">已购买</h1>"), 200);
    case TicketPurchase::Short:
        return ticketPageOf(QStringLiteral("<h1 id=\"state\">余额不足</h1>"
                                           "<p><a id=\"recharge\" href=\"/app/PaymentMethods\">充值</a></p>"),
                            200);
    case TicketPurchase::NotKept:
        // Answers with an error reply instead of a page, telling the user that the charge could
        // not be recorded and the purchase did not succeed.
        return Reply::error(503, kTagCodeNotKept, QStringLiteral("购票没有成功：服务器没能记下这笔扣款，请稍后再试"));
    // These share the 404 page below. With no default label, compilers can warn when a new outcome
    // is added without a case.
    case TicketPurchase::NotOnSale:
    case TicketPurchase::NoSuchTicket: break;
    }
    return ticketPageOf(QStringLiteral("<h1 id=\"state\">门票不可购买</h1>"), 404);
}

KeptArea RoomActionsService::kept() const
{
    // The functions below capture this pointer and not the service, so they stay valid after the
    // service object is gone.
    const std::shared_ptr<State> state = state_;
    // "follow/<user>/<host>", "unfollow/<user>/<host>", "subscription/<user>/<host>".
    const std::pair<const char*, QSet<std::pair<int, int>> State::*> kinds[] = {
        {"follow", &State::follows}, {"unfollow", &State::unfollows}, {"subscription", &State::subscriptions}};
    const auto records = [state, kinds] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        for (const auto& [kind, set] : kinds) {
            for (const auto& [user, host] : (*state).*set)
                out[keptId(QLatin1String(kind), user, host)] = QJsonObject();
        }
        return out;
    };
    const auto adopt = [state, kinds](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        // The records replace the three sets instead of adding to them; seeded pairs and the
        // ticket office are left as they are. Ids of another kind or without exactly three parts
        // are ignored.
        for (const auto& [kind, set] : kinds)
            ((*state).*set).clear();
        for (const auto& [id, body] : records) {
            const QStringList parts = id.split(u'/');
            for (const auto& [kind, set] : kinds) {
                if (parts.size() == 3 && parts[0] == QLatin1String(kind))
                    ((*state).*set).insert({parts[1].toInt(), parts[2].toInt()});
            }
        }
    };
    const auto changes = [state, kinds] {
        std::lock_guard lock(state->mutex);
        // Each touched id is answered from the sets as they stand now, not as they were when
        // touched: an empty object if the pair is present, nullopt if it is gone. After
        // unfollowing seeded pair 7 and 9, "unfollow/7/9" gives an object and "follow/7/9" gives
        // nullopt.
        return state->touched.take([&](const QString& id) -> std::optional<QJsonObject> {
            const QStringList parts = id.split(u'/');
            for (const auto& [kind, set] : kinds) {
                if (parts.size() == 3 && parts[0] == QLatin1String(kind))
                    return ((*state).*set).contains({parts[1].toInt(), parts[2].toInt()}) ? std::optional(QJsonObject())
                                                                                          : std::nullopt;
            }
            return std::nullopt;
        });
    };
    return {QStringLiteral("follows"), records, adopt, changes};
}

} // namespace luvo::devserver
