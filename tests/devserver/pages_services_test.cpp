// What the web pages sell and whom they serve: the ticket page and its purchase, the mall's
// purchase, and the game page's player, each taking only the user's own token and charging the
// one wallet; a bought ticket lets its holder's room login watch. And the names and times the
// lists carry: the fans rankings biggest spender first by nickname, the marquee's names, the
// hall's forecast strip as the forecast's own shows of today, and a card for everyone the seed's
// lists name; every seed voice told as long as its recording plays.
#include "tests/devserver/http_client.h"

#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/areas/family_handlers.h"
#include "devserver/areas/gift_handlers.h"
#include "devserver/areas/hall_handlers.h"
#include "devserver/areas/hd_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/profile_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/room_controls_handlers.h"
#include "devserver/areas/shell_handlers.h"
#include "devserver/areas/shop_handlers.h"
#include "devserver/areas/vote_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/install_all.h"

#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>

#include <atomic>

namespace pagesservices {
namespace {

using namespace luvo::devserver;

constexpr int kUser = 200001; // luvofan, 1200 coins
constexpr char kOwnToken[] = "dev-token-200001";
constexpr char kOtherToken[] = "dev-token-200002";
constexpr int kShowRoom = 100103;
constexpr int kTicket = 9001; // 100 coins

QByteArray form(std::initializer_list<std::pair<const char*, QString>> fields)
{
    QUrlQuery query;
    for (const auto& [name, value] : fields)
        query.addQueryItem(QLatin1String(name), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return query.toString(QUrl::FullyEncoded).toUtf8();
}

QJsonObject funcReply(DevServer& server, const QJsonObject& parameter)
{
    return httpRequest(server.httpUrl(QLatin1String(kMainEntrancePath)), parameterForm(parameter)).json;
}

class DevServerPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<ScopedDevServer>();
        services = installAll(server->server());
        ASSERT_TRUE((*server)->registrationError().isEmpty());
    }
    DevServer& dev() { return server->server(); }
    QUrl ticketUrl(const char* path, int userId, int ticketId = kTicket)
    {
        QUrl url = dev().httpUrl(QLatin1String(path));
        url.setQuery(QStringLiteral("userId=%1&ticketid=%2&referrerId=%3").arg(userId).arg(ticketId).arg(kShowRoom));
        return url;
    }
    // The ticket frame a room login of the show's room is answered with; 0 when the login is
    // refused (the token not the account's).
    int ticketStateAtLogin(const QString& token)
    {
        QWebSocket socket;
        int state = -1;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value("MsgTag").toInt() == kMsgTagBuyTicket)
                state = frame.value("ticketState").toInt();
            if (frame.value("MsgTag").toInt() == kMsgTagTokenInvalid)
                state = 0;
        });
        socket.open(dev().roomSocketUrl(kShowRoom));
        EXPECT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"MsgTag", kMsgTagRoomLogin}, {"userId", kUser}, {"token", token}})
                .toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(runUntil([&] { return state != -1; }));
        socket.close();
        return state;
    }

    std::unique_ptr<ScopedDevServer> server;
    std::unique_ptr<InstalledServices> services;
};

TEST_F(DevServerPages, TheTicketPageSellsTheShowOnceToItsOwnTokenAndTheHolderMayWatch)
{
    EXPECT_EQ(ticketStateAtLogin(kOwnToken), 2) << "on sale, not held";
    const struct {
        const char* name;
        const char* path;
        bool post;
        const char* token;
        int status;
        const char* shows; // in the page
    } steps[] = {
        {"the page, asked without a form", kTicketPagePath, false, kOwnToken, 403, "请先登录"},
        {"the page with another user's token", kTicketPagePath, true, kOtherToken, 403, "请先登录"},
        {"the page lists the ticket with its buy button", kTicketPagePath, true, kOwnToken, 200, "id=\"buy9001\""},
        {"a purchase asked without a form", kTicketBuyPath, false, kOwnToken, 403, "请先登录"},
        {"a purchase with another user's token", kTicketBuyPath, true, kOtherToken, 403, "请先登录"},
        {"the purchase hands the balance left over", kTicketBuyPath, true, kOwnToken, 200,
         "tarsin.luvo.room.ticket.purchased://1100"},
        {"a second purchase takes nothing", kTicketBuyPath, true, kOwnToken, 200, "已购买"},
        {"the page shows it held", kTicketPagePath, true, kOwnToken, 200, "已购买"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const HttpResult result = httpRequest(ticketUrl(step.path, kUser),
                                              step.post ? form({{"token", QLatin1String(step.token)}}) : QByteArray());
        EXPECT_EQ(result.status, step.status);
        EXPECT_TRUE(QString::fromUtf8(result.body).contains(QString::fromUtf8(step.shows)))
            << result.body.toStdString();
    }
    EXPECT_EQ(services->balance(kUser), 1100);
    EXPECT_EQ(ticketStateAtLogin(kOwnToken), 1);
    EXPECT_EQ(ticketStateAtLogin(kOtherToken), 0) << "a login that names the holder without its token";
    const HttpResult unknown = httpRequest(ticketUrl(kTicketBuyPath, kUser, 4242), form({{"token", kOwnToken}}));
    EXPECT_EQ(unknown.status, 404);
}

// The paid show on a clock the test moves, one account holding its ticket: once the show is live,
// the holder may watch and every other viewer (another account, a guest) is offered the ticket,
// whether it is told at its login or by the start pushed to the room.
class DevServerPaidShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(show.load(DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
        show.setAccounts(accounts);
        show.setWallet([](int, qint64) { return std::optional<qint64>(1000); });
        show.install(server.server(), QStringLiteral("rtmp://127.0.0.1:9/live"), [this] { return clock.load(); });
        ASSERT_EQ(show.buy(kUser, kTicket), TicketPurchase::Bought);
    }
    // A viewer of the show and the ticket state it is to hear once the show is live.
    struct Viewer {
        const char* name;
        int userId;
        const char* token;
        int ticketStateLive;
    };
    // A socket of the show's room logged in as `viewer`, its ticket frame awaited.
    std::unique_ptr<RoomClient> login(const Viewer& viewer)
    {
        auto room = std::make_unique<RoomClient>(server->roomSocketUrl(kShowRoom));
        EXPECT_TRUE(room->connected());
        room->send({{"MsgTag", kMsgTagRoomLogin},
                    {"roomId", kShowRoom},
                    {"userId", viewer.userId},
                    {"token", QLatin1String(viewer.token)}});
        EXPECT_FALSE(room->waitFor({kMsgTagBuyTicket}).isEmpty()) << "the login's ticket frame";
        return room;
    }
    static constexpr Viewer kViewers[] = {
        {"the holder", kUser, kOwnToken, 1},
        {"another account", 200002, kOtherToken, 2},
        {"a guest", 900001, "", 2},
    };

    std::atomic<qint64> clock{1'800'000'000'000};
    ScopedDevServer server;
    AccountService accounts;
    HDShowService show;
};

TEST_F(DevServerPaidShow, OnceLiveOnlyTheHolderIsToldItMayWatch)
{
    std::vector<std::unique_ptr<RoomClient>> before;
    for (const Viewer& viewer : kViewers)
        before.push_back(login(viewer));
    std::vector<qsizetype> heard;
    for (const auto& room : before)
        heard.push_back(room->received().size());
    clock += 90'000; // the seed's start

    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(kViewers[i].name);
        const QJsonObject live = before[i]->waitFor({kMsgTagBuyTicket}, heard[i], 20'000);
        EXPECT_EQ(live.value("liveState").toInt(), 1) << "the start, pushed to the room";
        EXPECT_EQ(live.value("ticketState").toInt(), kViewers[i].ticketStateLive) << "the start, pushed to the room";
        const QJsonObject atLogin = login(kViewers[i])->received(kMsgTagBuyTicket).value(0);
        EXPECT_EQ(atLogin.value("liveState").toInt(), 1) << "a login after the start";
        EXPECT_EQ(atLogin.value("ticketState").toInt(), kViewers[i].ticketStateLive) << "a login after the start";
    }
}

// Once live, a viewer without the ticket may take one try-see: its try-see frame uses it for the
// account, or for a guest the guest id its login carries, so that a later login is told it is used
// and names no stream; the holder watches whatever it sent. A login with no identity has no try-see
// to keep, so it never gets the stream. No login of the show's room gets the stream address frame.
TEST_F(DevServerPaidShow, ATrySeeIsUsedOncePerViewerAndTheStreamGoesOnlyToWhoMayWatch)
{
    clock += 90'000; // the seed's start
    const struct {
        const char* name;
        QJsonObject login;
        bool addressBefore;  // the stream's address at a login before the try-see
        int experienceAfter; // at a login after it
        bool addressAfter;
    } rows[] = {
        {"the holder", {{"userId", kUser}, {"token", kOwnToken}}, true, 0, true},
        {"another account", {{"userId", 200002}, {"token", kOtherToken}}, true, 1, false},
        {"a guest with its id", {{"guestId", 900123}}, true, 1, false},
        {"a guest without an id", {{"guestId", 0}}, false, 0, false},
    };
    const auto enter = [&](const QJsonObject& who) {
        auto room = std::make_unique<RoomClient>(server->roomSocketUrl(kShowRoom));
        EXPECT_TRUE(room->connected());
        QJsonObject login = who;
        login.insert("MsgTag", kMsgTagRoomLogin);
        login.insert("roomId", kShowRoom);
        room->send(login);
        // The ticket frame is the last of the login's answer.
        const QJsonObject ticket = room->waitFor({kMsgTagBuyTicket});
        EXPECT_EQ(ticket.value("liveState").toInt(), 1);
        EXPECT_TRUE(room->received(kMsgTagRtmpUrl).isEmpty()) << "the stream address frame in a paid show";
        return std::pair(std::move(room), ticket);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto [room, before] = enter(row.login);
        EXPECT_EQ(before.value("experienceState").toInt(-1), 0);
        EXPECT_EQ(before.contains("mediaAddress"), row.addressBefore);
        room->send({{"MsgTag", kMsgTagTrySee}});
        room->send({{"MsgTag", kMsgTagSubtitle}, {"content", "试看"}});
        ASSERT_FALSE(room->waitFor({kMsgTagSubtitle}).isEmpty()) << "the try-see frame handled";

        const QJsonObject after = enter(row.login).second;
        EXPECT_EQ(after.value("experienceState").toInt(-1), row.experienceAfter);
        EXPECT_EQ(after.contains("mediaAddress"), row.addressAfter);
    }
    const QJsonObject otherGuest = enter({{"guestId", 900124}}).second;
    EXPECT_EQ(otherGuest.value("experienceState").toInt(-1), 0) << "another device's guest";
    EXPECT_TRUE(otherGuest.contains("mediaAddress"));
}

TEST_F(DevServerPages, TheMallChargesTheOwnTokenAndGivesThePropOrTheCar)
{
    constexpr int kRich = 200002; // nightowl, 88000 coins
    const struct {
        const char* name;
        int userId;
        const char* token;
        int itemId;
        int tagCode;
        qint64 balanceAfter; // of luvofan
    } rows[] = {
        {"another user's token", kUser, kOtherToken, 1, 30001005, 1200},
        {"no token", kUser, "", 1, 30001005, 1200},
        {"no such item", kUser, kOwnToken, 99, kTagCodeNoSuchItem, 1200},
        {"more than the balance", kUser, kOwnToken, 2, kTagCodeShopMoneyShort, 1200},
        {"a prop", kUser, kOwnToken, 1, 0, 400},
        {"a car, more than what is left", kUser, kOwnToken, 11, kTagCodeShopMoneyShort, 400},
        {"a car, for another user", kRich, kOtherToken, 11, 0, 400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const HttpResult result =
            httpRequest(dev().httpUrl(QLatin1String(kShopBuyPath)), form({{"userId", QString::number(row.userId)},
                                                                          {"token", QLatin1String(row.token)},
                                                                          {"itemId", QString::number(row.itemId)}}));
        EXPECT_EQ(result.json.value("TagCode").toInt(-1), row.tagCode);
        EXPECT_EQ(services->balance(kUser), row.balanceAfter);
    }
    const auto holdings = [&](int userId) { return funcReply(dev(), {{"FuncTag", kFuncMyProps}, {"userId", userId}}); };
    bool vip = false;
    for (const QJsonValue& prop : holdings(kUser).value("props").toObject().value("userPropList").toArray())
        vip = vip ||
              (prop.toObject().value("propId").toInt() == 100002 && prop.toObject().value("leftTime").toDouble() > 0);
    EXPECT_TRUE(vip);
    QList<int> cars;
    for (const QJsonValue& car : holdings(kRich).value("cars").toObject().value("CarList").toArray())
        cars << car.toObject().value("ucId").toInt();
    EXPECT_TRUE(cars.contains(701)) << "the car bought";
    for (const QJsonValue& car : holdings(kUser).value("cars").toObject().value("CarList").toArray())
        EXPECT_NE(car.toObject().value("ucId").toInt(), 701) << "no car for the short balance";
}

// The game's player is the signed-in account, confirmed by its own token, and the address's
// player number must stand for it; a page asked with any number names no one by itself.
TEST_F(DevServerPages, TheGamesPlayerIsTheAccountOfTheTokenAndItsOwnNumber)
{
    const qint64 own = kUser + 9 * kPersonalGameSource - 90009;
    const qint64 other = 200002 + 9 * kPersonalGameSource - 90009;
    const struct {
        const char* name;
        const char* token;
        int game;
        QString uid;
        int tagCode;
    } rows[] = {
        {"the player's own number", kOwnToken, 1, QString::number(own), 0},
        {"another account's number", kOwnToken, 1, QString::number(other), kTagCodeNotThePlayer},
        {"the account's id itself", kOwnToken, 1, QString::number(kUser), kTagCodeNotThePlayer},
        {"no number", kOwnToken, 1, QString(), kTagCodeNotThePlayer},
        {"another user's token", kOtherToken, 1, QString::number(own), 30001005},
        {"no token", "", 1, QString::number(own), 30001005},
        {"a game without players takes any number", kOwnToken, 2, QStringLiteral("5"), 0},
        {"no such game", kOwnToken, 77, QString::number(own), kTagCodeNotThePlayer},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const HttpResult result =
            httpRequest(dev().httpUrl(QLatin1String(kGamePlayerPath)), form({{"userId", QString::number(kUser)},
                                                                             {"token", QLatin1String(row.token)},
                                                                             {"game", QString::number(row.game)},
                                                                             {"uid", row.uid}}));
        EXPECT_EQ(result.json.value("TagCode").toInt(-1), row.tagCode);
        if (row.tagCode == 0) {
            EXPECT_EQ(result.json.value("userId").toInt(), kUser);
            EXPECT_EQ(result.json.value("nickname").toString(), "Luvo Fan");
        }
    }
    // The page itself names no one: whoever the address says, it shows the guest until confirmed.
    QUrl url = dev().httpUrl(QLatin1String(kGamePagePath));
    url.setQuery(QStringLiteral("game=1&uid=%1&name=Mallory").arg(own));
    const QString page = QString::fromUtf8(httpRequest(url).body);
    EXPECT_TRUE(page.contains("游客试玩"));
    EXPECT_FALSE(page.contains("Luvo Fan"));
    EXPECT_FALSE(page.contains("Mallory"));
}

// Fans come biggest spender first, named by nickname, whatever order they were stored in; the
// marquee names hosts the same way and credits no account with the demo's gifts.
TEST(DevServerNames, FansAndMarqueeLinesNameUsersByNicknameBiggestSpenderFirst)
{
    ScopedDevServer server;
    AccountService accounts;
    RoomExtrasService extras(accounts);
    extras.install(server.server());
    extras.setFansList(100101, 1,
                       {QJsonObject{{"userId", 1}, {"nickname", "少"}, {"contribution", 10.0}},
                        QJsonObject{{"userId", 2}, {"nickname", "多"}, {"contribution", 1e9}},
                        QJsonObject{{"userId", 3}, {"nickname", "中"}, {"contribution", 9999999.0}}});
    const QJsonArray week =
        funcReply(server.server(), {{"FuncTag", kFuncFansRankList}, {"userId", 100101}, {"slotType", 1}})
            .value("fansList")
            .toArray();
    QStringList order;
    for (const QJsonValue& fan : week)
        order << fan.toObject().value("nickname").toString();
    EXPECT_EQ(order, (QStringList{"多", "中", "少"}));

    // The marquee's host by the host's name; its givers and winners are the demo audience's.
    const std::map<int, SeedPerson> people = loadSeedPeople(DevServerOptions::defaultSeedDir());
    const QString marquee = QString::fromUtf8(QJsonDocument(RoomExtrasService::demoMarqueeGroup(0)).toJson());
    EXPECT_TRUE(marquee.contains(people.at(100101).nickname));
    for (const int userId : {200001, 200002})
        EXPECT_FALSE(marquee.contains(people.at(userId).nickname)) << userId;
    for (const char* placeholder : {"\"luvofan\"", "\"nightowl\"", "星光主播"})
        EXPECT_FALSE(marquee.contains(QString::fromUtf8(placeholder))) << placeholder;
}

// The hall's strip shows the forecast's own shows of today, at the same times.
TEST(DevServerNames, TheHallsForecastStripIsTheForecastsShowsOfToday)
{
    ScopedDevServer server;
    AccountService accounts;
    HallService hall(accounts);
    QString error;
    ASSERT_TRUE(hall.load(DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
    hall.install(server.server());
    const QJsonArray strip = funcReply(server.server(), {{"FuncTag", kFuncForecast}, {"isHall", 1}, {"count", 3}})
                                 .value("actList")
                                 .toArray();
    const QJsonArray shows = funcReply(server.server(), {{"FuncTag", kFuncForecast}, {"startTime", 0}, {"count", 10}})
                                 .value("actList")
                                 .toArray();
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    QJsonArray today;
    for (const QJsonValue& show : shows) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(show.toObject().value("startTime").toDouble()));
        if (start >= midnight && start < midnight.addDays(1))
            today.append(show.toObject());
    }
    ASSERT_FALSE(today.isEmpty());
    ASSERT_EQ(strip.size(), today.size());
    for (qsizetype i = 0; i < strip.size(); ++i) {
        SCOPED_TRACE(i);
        for (const char* key : {"actId", "actTitle", "startTime", "actStatus"})
            EXPECT_EQ(strip[i].toObject().value(QLatin1String(key)), today[i].toObject().value(QLatin1String(key)))
                << key;
    }
}

// What the application fetches on its own as it starts and shows its lists: the splash pictures the
// configuration names, a user's portrait the feed names, the guest's login.
TEST_F(DevServerPages, WhatTheApplicationFetchesByItselfIsServed)
{
    const QJsonObject config = httpRequest(dev().httpUrl(QLatin1String(kConfigPath))).json;
    for (const char* key : {"jy_splash_url_4.0", "jy_splash_url_3.5"}) {
        SCOPED_TRACE(key);
        const QUrl address(config.value(QLatin1String(key)).toString());
        EXPECT_FALSE(address.path().startsWith(QLatin1String("//"))) << address.toString().toStdString();
        const HttpResult picture = httpRequest(address);
        EXPECT_EQ(picture.status, 200);
        EXPECT_TRUE(picture.body.startsWith("\x89PNG"));
    }
    const HttpResult portrait = httpRequest(dev().httpUrl(QStringLiteral("/CDN/output/img/portrait/200002_128.jpg")));
    EXPECT_EQ(portrait.status, 200);
    EXPECT_FALSE(portrait.body.isEmpty());
    EXPECT_EQ(funcReply(dev(), {{"FuncTag", kFuncGuestLogin}, {"userId", 900001}, {"channel", 1}}).value("TagCode"), 0);
}

// The family medals the demo shows (its audience's, the seed profiles') each open a family the
// servers know: its record and its hosts are served, under the medal's name.
TEST_F(DevServerPages, EveryFamilyTheDemosMedalsNameIsServed)
{
    QList<QJsonObject> medals;
    for (const QJsonValue& member : RoomControlsService::demoAudience(100101))
        for (const QJsonValue& medal : member[QLatin1String("userMedal")].toArray())
            medals << medal.toObject();
    QFile seed(DevServerOptions::defaultSeedDir() + QStringLiteral("/profiles.json"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    for (const QJsonValue& profile : QJsonDocument::fromJson(seed.readAll())["profiles"].toArray())
        for (const QJsonValue& medal : profile["record"]["userMedal"].toArray())
            medals << medal.toObject();
    int families = 0;
    for (const QJsonObject& medal : std::as_const(medals)) {
        const int familyId = medal.value("familyId").toInt();
        if (medal.value("medalType").toInt() != 1 || familyId <= 0)
            continue; // not a family's medal
        SCOPED_TRACE(QStringLiteral("family %1").arg(familyId).toStdString());
        ++families;
        const QJsonObject record = funcReply(dev(), {{"FuncTag", kFuncFamilyInfo}, {"familyId", familyId}});
        EXPECT_EQ(record.value("TagCode").toInt(-1), 0);
        EXPECT_EQ(record.value("familyName").toString(), medal.value("medalTitle").toString());
        const QJsonObject hosts =
            funcReply(dev(), {{"FuncTag", kFuncFamilyActorList}, {"familyId", familyId}, {"start", 0}, {"offset", 10}});
        EXPECT_EQ(hosts.value("TagCode").toInt(-1), 0);
    }
    EXPECT_GE(families, 2);
}

// Every gift file the room's gift list points at is served: the list names the icon, small
// picture, animated picture and package of each gift by its address pattern, and the room and the
// HD viewer ask for any of them (the HD viewer plays every gift's package, whatever its kind).
TEST_F(DevServerPages, EveryFileTheGiftListNamesIsServed)
{
    QWebSocket socket;
    QJsonObject list;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value("MsgTag").toInt() == kMsgGiftList)
            list = frame;
    });
    socket.open(dev().roomSocketUrl(kShowRoom));
    ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"MsgTag", kMsgGiftList}, {"giftVersion", 0}}).toJson()));
    ASSERT_TRUE(runUntil([&] { return !list.isEmpty(); }));
    const QJsonObject where = list.value("giftListResourceURL").toObject();
    const QJsonArray gifts = list.value("giftList").toArray();
    ASSERT_FALSE(gifts.isEmpty());
    for (const QJsonValue& gift : gifts) {
        for (const char* kind : {"iphoneIcon", "iphoneSmallIcon", "iphoneGif", "iphoneZip"}) {
            const QString address = where.value(QLatin1String(kind) + QLatin1String("_preURL")).toString() +
                                    QString::number(gift["giftId"].toInt()) +
                                    where.value(QLatin1String(kind) + QLatin1String("_sufURL")).toString();
            SCOPED_TRACE(address.toStdString());
            const HttpResult file = httpRequest(QUrl(address));
            EXPECT_EQ(file.status, 200);
            if (address.endsWith(QLatin1String(".zip"))) {
                EXPECT_TRUE(file.body.startsWith("PK\x03\x04"));
            }
        }
    }
    socket.close();
}

// Everyone a seed list names: each object's "userId" (with the "nickname" it shows them by, when it
// gives one), the groups' owners and speakers, the seats' holders, and the rankings' people by their
// keys and places. The users' and profiles' files are where the cards come from, not lists, and so
// are the accounts themselves.
using Named = std::pair<int, QString>; // the person's id, and the name the list shows when it gives one

QList<Named> peopleNamedIn(const QString& file, const QJsonValue& value)
{
    QList<Named> named;
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            named += peopleNamedIn(file, item);
        return named;
    }
    if (!value.isObject())
        return named;
    const QJsonObject object = value.toObject();
    if (object.value("userId").isDouble())
        named.append(Named{object.value("userId").toInt(), object.value("nickname").toString()});
    for (const char* key : {"user", "owner"})
        if (object.value(QLatin1String(key)).isDouble())
            named.append(Named{object.value(QLatin1String(key)).toInt(), {}});
    for (const QJsonValue& id : object.value("userIds").toArray())
        named.append(Named{id.toInt(), {}});
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (file == "accounts.json" && it.key() == "accounts")
            continue;
        if (file == "rankings.json" && it.key() == "people") {
            const QJsonObject people = it.value().toObject();
            for (auto person = people.begin(); person != people.end(); ++person)
                named.append(Named{person.key().toInt(), person.value().toObject().value("nickname").toString()});
        } else if (file == "rankings.json" && it.key() == "rankList") {
            const QJsonObject lists = it.value().toObject();
            for (const QJsonValue& list : lists)
                for (const QJsonValue& place : list.toArray())
                    named.append(Named{place.toArray().at(0).toInt(), {}});
        } else {
            named += peopleNamedIn(file, it.value());
        }
    }
    return named;
}

// Whoever a seed list names, in a ranking, a family, a group, a post, a seat or a room, opens a card
// (the profile record) under the name the list shows them by.
TEST_F(DevServerPages, EveryPersonASeedListNamesHasTheirCard)
{
    const QDir seed(DevServerOptions::defaultSeedDir());
    int people = 0;
    for (const QString& file : seed.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        if (file == "users.json" || file == "profiles.json")
            continue;
        QFile list(seed.filePath(file));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << file.toStdString();
        QMap<int, QString> named;
        for (const auto& [userId, nickname] : peopleNamedIn(file, QJsonDocument::fromJson(list.readAll()).object()))
            if (!nickname.isEmpty() || !named.contains(userId))
                named.insert(userId, nickname);
        for (auto it = named.begin(); it != named.end(); ++it) {
            SCOPED_TRACE(QStringLiteral("%1: %2 %3").arg(file).arg(it.key()).arg(it.value()).toStdString());
            const QJsonObject card = funcReply(dev(), {{"FuncTag", kFuncUserInfo}, {"userId", it.key()}});
            EXPECT_EQ(card.value("TagCode").toInt(-1), 0);
            if (!it.value().isEmpty()) {
                EXPECT_EQ(card.value("nickname").toString(), it.value());
            }
            ++people;
        }
    }
    EXPECT_GT(people, 150);
}

// Every voice of the seed is told as long as its recording plays: a group's voice message (as
// `make run` gives the chat server its history, the media host being this server) and a voice post
// (as its detail names it) say the whole seconds that the file at their address decodes to.
TEST_F(DevServerPages, EverySeedVoiceIsToldAsLongAsItsRecordingPlays)
{
    struct Voice {
        QString what;
        int told = 0;
        QUrl address;
    };
    QList<Voice> voices;
    const auto seedFile = [](const QString& name) {
        QFile file(DevServerOptions::defaultSeedDir() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const auto element = [](const QString& body, const QString& name) {
        const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
        return pattern.match(body).captured(1);
    };
    const QString mediaHost = dev().httpUrl(QString()).toString(QUrl::StripTrailingSlash);
    const QJsonObject groups = seedFile("groups.json")["groups"].toObject();
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        for (const QJsonValue& message : group.value().toObject()["history"].toArray()) {
            const QString body = message["body"].toString();
            if (element(body, "msgtype") != "23")
                continue;
            voices << Voice{QStringLiteral("group %1 %2").arg(group.key(), element(body, "msgid")),
                            element(body, "duration").toInt(),
                            QUrl(element(body, "audiourl").replace("@MEDIA@", mediaHost))};
        }
    }
    const QJsonObject news = seedFile("news.json");
    for (const char* list : {"posts", "userPosts"}) {
        for (const QJsonValue& post : news[QLatin1String(list)].toArray()) {
            if (post["mediaType"].toInt() != 2 || post["mediaUrl"].toString().isEmpty())
                continue;
            const int newsId = post["newsId"].toInt();
            const QJsonObject detail = funcReply(dev(), {{"FuncTag", kFuncNewsInfo}, {"newsId", newsId}});
            const QJsonObject media = detail["mediaSource"].toObject();
            voices << Voice{QStringLiteral("post %1").arg(newsId), media["mediaDur"].toVariant().toInt(),
                            QUrl(detail["mediaPathPrefix"].toString() + media["mediaUrl"].toString())};
        }
    }
    ASSERT_GE(voices.size(), 3);
    QTemporaryDir scratch;
    for (const Voice& voice : std::as_const(voices)) {
        SCOPED_TRACE(voice.what.toStdString());
        const HttpResult file = httpRequest(voice.address);
        ASSERT_EQ(file.status, 200) << voice.address.toString().toStdString();
        QFile amr(scratch.filePath("voice.amr"));
        ASSERT_TRUE(amr.open(QIODevice::WriteOnly | QIODevice::Truncate));
        amr.write(file.body);
        amr.close();
        const int frames = convertAmrToWav(QFile::encodeName(amr.fileName()).constData(),
                                           QFile::encodeName(scratch.filePath("voice.wav")).constData());
        ASSERT_GT(frames, 0) << "not a recording";
        const double seconds = frames * double(amrfile::kSamplesPerFrame) / 8000;
        EXPECT_EQ(voice.told, qRound(seconds)) << "the recording plays " << seconds << " s";
    }
}

// A portrait the user uploaded is the one the feed shows for them, as their own profile does.
TEST(DevServerNames, TheFeedShowsTheAuthorsUploadedPortrait)
{
    ScopedDevServer server;
    AccountService accounts;
    NewsStore news(accounts);
    QString error;
    ASSERT_TRUE(news.load(DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
    news.install(server.server());
    const auto portraitOf = [&](int userId) {
        const QJsonArray posts =
            funcReply(server.server(),
                      {{"FuncTag", kFuncUserNews}, {"userId", userId}, {"pageIndex", 1}, {"countPerPage", 10}})
                .value("newsList")
                .toArray();
        return posts.isEmpty() ? QString() : posts[0].toObject().value("portrait_path_128").toString();
    };
    EXPECT_EQ(portraitOf(200001), "/CDN/output/img/portrait/200001_128.jpg");
    accounts.withAccounts([&](std::vector<DevAccount>& all, int&) {
        for (DevAccount& account : all)
            if (account.userId == 200001)
                account.user.insert("portrait_path_128",
                                    server.server().httpUrl("/storage/head/200001-2.jpg!128").toString());
    });
    EXPECT_EQ(portraitOf(200001), "/storage/head/200001-2.jpg!128");
}

} // namespace
} // namespace pagesservices
