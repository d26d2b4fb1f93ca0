/*
 * Sells props and cars from a seed file through a generated web page. load() fills the shared item
 * list and draws a picture for each item, and install() binds the page, purchase and picture
 * paths. A purchase goes from the posted form through the account check, the item lookup and the
 * wallet to giveItem(), which passes a car to the seat service and anything else to the profile
 * service. give() enters at that last step, without the wallet. The mutex covers the items and
 * pictures, and is released before another service is called.
 */
#include "devserver/areas/shop_handlers.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/endpoints.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>
#include <optional>

namespace luvo::devserver {

namespace {

// A longer seed file is refused by load() rather than cut.
constexpr qint64 kMaxShopSeedBytes = 256 * 1024;
constexpr qint64 kShopDayMs = 86'400'000;

// The one place that names an item's picture: itemId 12 gives "12.bmp". load() stores the picture
// under this name, while the page and a given car link to it, so the three must keep using the
// same function.
QString shopPictureName(const QJsonObject& item)
{
    return QStringLiteral("%1.bmp").arg(item.value(QLatin1String("itemId")).toInt());
}

} // namespace

struct ShopService::State {
    std::mutex mutex;
    QJsonArray items;
    QHash<QString, QByteArray> pictures; // by path

    // Returns a copy, so the caller can go on with the item after the lock is released, even if
    // load() replaces the list meanwhile. If two items share an id, the first in the seed wins.
    std::optional<QJsonObject> item(int itemId)
    {
        std::lock_guard lock(mutex);
        for (const QJsonValue& value : std::as_const(items))
            if (value.toObject().value(QLatin1String("itemId")).toInt() == itemId)
                return value.toObject();
        return std::nullopt;
    }
};

ShopService::ShopService(AccountService accounts, PurchaseService wallet, ProfileService profiles, SeatService seats)
    : accounts_(std::move(accounts)),
      wallet_(std::move(wallet)),
      profiles_(std::move(profiles)),
      seats_(std::move(seats)),
      state_(std::make_shared<State>())
{}

// The old items stay in place until the new file has been read and parsed, so a failed load
// changes nothing. `error` is written without a null check and must point to a string.
bool ShopService::load(const QString& dir, QString* error)
{
    QFile file(dir + QLatin1String("/shop.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxShopSeedBytes) {
        *error = QStringLiteral("cannot read seed file %1").arg(file.fileName());
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxShopSeedBytes));
    if (!document.isObject()) {
        *error = QStringLiteral("seed file %1 is not a JSON object").arg(file.fileName());
        return false;
    }
    std::lock_guard lock(state_->mutex);
    // A seed object without an "items" array gives an empty mall, and load() still returns true.
    state_->items = document.object().value(QLatin1String("items")).toArray();
    // Drops the pictures of items that the new seed no longer has.
    state_->pictures.clear();
    for (const QJsonValue& value : std::as_const(state_->items)) {
        const QString name = shopPictureName(value.toObject());
        state_->pictures.insert(QLatin1String(kShopPicturesPrefix) + name, generatedPicture(name, 96, 64));
    }
    return true;
}

void ShopService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("ShopService"));
    // The prefix entry lets one handler serve all pictures, whatever the item ids in the seed; the
    // other entries are plain paths.
    static constexpr Endpoint<ShopService> kEndpoints[] = {
        {On::Path, kShopPagePath, &ShopService::page},
        {On::Path, kShopRoomPagePath, &ShopService::page},
        {On::Path, kShopCarPagePath, &ShopService::carPage},
        {On::Path, kShopBuyPath, &ShopService::buy},
        {On::PathPrefix, kShopPicturesPrefix, &ShopService::picture},
    };
    registerEndpoints(service, *this, kEndpoints);
}

Reply ShopService::page(const Request&) const
{
    return pageListing(false);
}

Reply ShopService::carPage(const Request&) const
{
    return pageListing(true);
}

Reply ShopService::picture(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    // The map's keys are full paths, prefix included, so the request path is looked up as it
    // stands.
    const auto found = state_->pictures.constFind(request.path);
    if (found == state_->pictures.cend())
        return Reply::raw({}, "text/plain", 404);
    return Reply::raw(*found, "image/bmp");
}

// The page asks the application who its user is, shows the balance it is told (again each time
// the user comes back to it, from the recharge screen say), and posts a
// purchase with the id and token it was handed. After a purchase it lets the application read the
// balance left (updateMoney) and, for a prop, the prop (boughtVip), one command after the other.
Reply ShopService::pageListing(bool carsFirst) const
{
    // Copied under the lock, so that the page is put together without holding it.
    QJsonArray items;
    {
        std::lock_guard lock(state_->mutex);
        items = state_->items;
    }
    QString rows;
    // Two passes over the same list, each keeping one kind. With carsFirst false the values are
    // false, then true: first whatever is not a car, then the cars, both in the seed's order. An
    // item of an unknown or missing kind is listed with the props.
    for (const bool cars : {carsFirst, !carsFirst}) {
        for (const QJsonValue& value : std::as_const(items)) {
            const QJsonObject item = value.toObject();
            if ((item.value(QLatin1String("kind")).toString() == QLatin1String("car")) != cars)
                continue;
            const int id = item.value(QLatin1String("itemId")).toInt();
            // One arg() call with several strings fills the places in a single pass, so a "%1"
            // inside an item's name stays text; chained calls would replace it. The name is the
            // seed's free text and is escaped for HTML.
            rows += QStringLiteral("<li class=\"item\" id=\"item%1\"><img src=\"%2%3\" alt=\"\">"
                                   "<div><div class=\"name\">%4</div><div class=\"days\">%5天</div>"
                                   "<div class=\"price\">%6 秀币</div></div>"
                                   "<button id=\"buy%1\" onclick=\"buy(%1)\">购买</button></li>")
                        .arg(QString::number(id), QLatin1String(kShopPicturesPrefix), shopPictureName(item),
                             item.value(QLatin1String("name")).toString().toHtmlEscaped(),
                             QString::number(item.value(QLatin1String("days")).toInt()),
                             QString::number(qint64(item.value(QLatin1String("price")).toDouble())));
        }
    }
    // Short of coins, the page offers the application's recharge screen (its bridge's command).
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>商城</title><style>"
                       "body{font-family:sans-serif;margin:0;color:#333}"
                       "#balance{margin:0;padding:10px 12px;background:#f7f7f7;font-size:14px}"
                       "ul{padding:0;margin:0}.item{list-style:none;display:flex;align-items:center;"
                       "padding:8px 12px;border-bottom:1px solid #ddd}.item img{width:72px;height:48px;"
                       "margin-right:10px}.item>div{flex:1}.name{font-weight:bold}.days{color:#999;"
                       "font-size:12px}.price{color:#e67200;font-size:13px}button{background:#60b8ea;"
                       "color:#fff;border:0;border-radius:4px;padding:6px 14px;font-size:14px}"
                       "#state{padding:8px 12px;margin:0;color:#e44}#short{margin:0;padding:0 12px}"
                       "</style></head><body>"
                       "<p id=\"balance\">请先登录</p><ul id=\"items\">%1</ul><p id=\"state\"></p>"
                       "<p id=\"short\" hidden><button id=\"recharge\" onclick=\"command('PaymentMethods')\">"
                       "去充值</button></p>"
                       "<script>"
                       "var me=null,money=0,bought=0;"
                       "function command(word){location.href='/app/shop/'+word;}"
                       "function shown(){document.getElementById('balance').textContent="
                       "me.nickName+' 余额 '+money+' 秀币';}"
                       "function say(text){document.getElementById('state').textContent=text;}"
                       "window.ios={userInfo:function(user){me=user;money=user.currentMoney;shown();},"
                       "updateMoney:function(){if(bought)setTimeout(function(){command('boughtVip');},0);"
                       "return String(money);},"
                       "boughtVip:function(){var prop=bought;bought=0;return String(prop);}};"
                       "function buy(itemId){if(!me){command('getUserInfo');return;}"
                       "var body='userId='+me.userId+'&token='+encodeURIComponent(me.token)+'&itemId='+itemId;"
                       "fetch('%2',{method:'POST',headers:{'Content-Type':"
                       "'application/x-www-form-urlencoded'},body:body})"
                       ".then(function(r){return r.json();}).then(function(reply){"
                       "document.getElementById('short').hidden=reply.TagCode!==%3;"
                       "if(reply.TagCode!==0){say(reply.message||'购买失败');return;}"
                       "money=reply.money;bought=reply.propId||0;shown();say('购买成功');"
                       "command('updateMoney');},function(){say('购买失败');});}"
                       "window.addEventListener('load',function(){command('getUserInfo');});"
                       "window.onResume=function(){if(me)command('getUserInfo');};"
                       "</script></body></html>")
            .arg(rows, QLatin1String(kShopBuyPath), QString::number(kTagCodeShopMoneyShort));
    // In the page's script, updateMoney() delays the boughtVip command with a zero timeout, so
    // that it returns the balance before the next command starts. boughtVip() clears `bought` as
    // it hands the prop over, so a later updateMoney() does not announce it again. The page text
    // is itself an arg() pattern: a percent sign followed by a digit, added to the style or
    // script, would be taken for a place to fill.
    return Reply::raw(html.toUtf8(), "text/html; charset=utf-8");
}

// The order of the checks matters: the user and the item are settled before the wallet is asked,
// and the item is given after the wallet has paid. The price comes from the seed, never from the
// form.
Reply ShopService::buy(const Request& request) const
{
    if (request.method != "POST")
        return Reply::error(405, kTagCodeNoSuchItem, QStringLiteral("购买请用 POST"));
    const std::optional<DevAccount> me = accounts_.account(request.formValue(u"userId").toInt());
    const QString token = request.formValue(u"token");
    // The test for an empty token is needed beside the comparison: an account whose own token is
    // empty would otherwise match an empty posted one.
    if (!me || token.isEmpty() || me->token != token)
        return Reply::error(200, 30001005, QStringLiteral("请先登录"));
    const std::optional<QJsonObject> item = state_->item(request.formValue(u"itemId").toInt());
    if (!item)
        return Reply::error(200, kTagCodeNoSuchItem, QStringLiteral("没有这件商品"));
    // The price is a JSON number, cut to whole coins: 9.9 would cost 9. An empty result means that
    // nothing was paid, and the purchase ends before giveItem().
    const std::optional<qint64> left =
        wallet_.spend(me->userId, qint64(item->value(QLatin1String("price")).toDouble()));
    if (!left)
        return Reply::error(200, kTagCodeShopMoneyShort, QStringLiteral("余额不足"));

    // Zero days stands for the item's own duration.
    const int propId = giveItem(me->userId, *item, 0);
    return Reply::success({{QStringLiteral("money"), double(*left)}, {QStringLiteral("propId"), propId}});
}

// Shares giveItem() with buy(), so a gift has the same effect as a purchase. An unknown item
// returns before any service is called.
std::optional<int> ShopService::give(int userId, int itemId, int days) const
{
    const std::optional<QJsonObject> item = state_->item(itemId);
    if (!item)
        return std::nullopt;
    return giveItem(userId, *item, days);
}

int ShopService::giveItem(int userId, const QJsonObject& item, int days) const
{
    const QString name = item.value(QLatin1String("name")).toString();
    // A positive `days` overrides the item's own; zero or a negative number falls back to it. 30
    // days make 2,592,000,000 ms, too much for a 32-bit int, hence the qint64.
    const qint64 lasts = qint64(days > 0 ? days : item.value(QLatin1String("days")).toInt()) * kShopDayMs;
    int propId = 0;
    if (item.value(QLatin1String("kind")).toString() == QLatin1String("car")) {
        const int ucId = item.value(QLatin1String("ucId")).toInt();
        const QString picture =
            QStringLiteral("{base}%1%2").arg(QLatin1String(kShopPicturesPrefix), shopPictureName(item));
        // Changes to this list take effect through the setCars() call below.
        QJsonArray cars = seats_.cars(userId);
        QJsonObject car{{QStringLiteral("ucId"), ucId},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("photo"), picture},
                        {QStringLiteral("icon"), picture},
                        {QStringLiteral("origPrice"), item.value(QLatin1String("price"))},
                        {QStringLiteral("nowPrice"), item.value(QLatin1String("price"))},
                        {QStringLiteral("leftTime"), double(lasts)}};
        // A car bought again runs longer.
        bool owned = false;
        // toObject() returns a copy, so the changed car has to be assigned back through the
        // reference to reach the array.
        for (QJsonValueRef value : cars) {
            QJsonObject own = value.toObject();
            // Cars are matched by ucId and not by itemId, so two items that sell the same car for
            // different periods extend one entry.
            if (own.value(QLatin1String("ucId")).toInt() != ucId)
                continue;
            // The new period is added to what is left, and a negative rest counts as zero. With an
            // hour left, one more day gives 3,600,000 + 86,400,000 = 90,000,000 ms; with -5,000
            // left it gives 86,400,000.
            own.insert(QStringLiteral("leftTime"), qMax(0.0, own.value(QLatin1String("leftTime")).toDouble()) + lasts);
            value = own;
            owned = true;
        }
        if (!owned)
            cars.append(car);
        seats_.setCars(userId, cars);
    } else {
        propId = item.value(QLatin1String("propId")).toInt();
        // No search for a prop already held is made here, unlike for cars; addProp() receives the
        // new period alone.
        profiles_.addProp(userId, QJsonObject{{QStringLiteral("propId"), propId},
                                              {QStringLiteral("propName"), name},
                                              {QStringLiteral("leftTime"), double(lasts)},
                                              {QStringLiteral("propFileName"),
                                               QStringLiteral("{base}/profiles/prop/%1.png").arg(propId)}});
    }
    // Still 0 for a car, which the page's script takes as no prop to announce.
    return propId;
}

} // namespace luvo::devserver
