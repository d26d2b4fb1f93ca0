// The web page's script bridge in a real browser: the devserver serves the test pages, the page asks
// by loading command addresses, the screen answers through window.ios.
#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "devserver/areas/carrier_handlers.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/url_opener.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_test_kit.h"
#include "tests/support/web_page_kit.h"
#include "tests/webpage/web_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using luvo::devserver::DevServer;

namespace {

constexpr int kPageMs = 60'000; // Chromium starts its processes with the first page

class BridgeTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        luvo::devserver::installWebPages(server.server());
        const QString base = server->httpUrl(QString()).toString();
        mobileWeb.emplace("mobile_web_url", base);
        // The carrier's host is told apart from the web host by its name.
        carrier.emplace("unicom_url", QStringLiteral("http://localhost:%1/video").arg(server->port()));
        app.window = window;
        UrlOpener::setHandler([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        web.me->userId = 1001;
        web.me->token = QStringLiteral("secret-token");
        web.me->nickname = QStringLiteral("A \"quoted\" </script><script>window.pwned=1</script> name");
        web.me->money = 5'000'000'000LL;
        web.me->gender = 1;
        web.me->richLevel = 7;
        web.me->portrait_path_128 = QStringLiteral("http://127.0.0.1/p.png");
    }

    void TearDown() override
    {
        UrlOpener::setHandler({});
        ScreenTest::TearDown();
    }

    QString pageUrl(const QString& name, const DevServer& on) const
    {
        return on.httpUrl(QStringLiteral("/web/") + name).toString();
    }

    // The page pushed over a plain root screen, loaded.
    LuvoWebViewController* openPage(const QString& url)
    {
        auto* root = openScreen(new ViewController);
        app.nav = root->navigationController();
        auto* page = new LuvoWebViewController(QStringLiteral("Page"), url);
        app.nav->pushViewController(page, false);
        settle();
        waitForLoad(page, QUrl(url));
        return page;
    }

    // Loads `url` in place of the page shown and waits until the new document (not the old one,
    // which may still answer for a moment under the new address) runs its script.
    void replacePage(LuvoWebViewController* page, const QUrl& url)
    {
        eval(page, "window.replaced = true");
        page->webView()->loadRequest(url);
        // Until the new document commits, the old one names the same address and has its scripts;
        // once it commits, its own scripts may not have run yet.
        ASSERT_TRUE(runUntil(
            [&] {
                return eval(page, "typeof window.replaced === 'undefined' && typeof window.ask === 'function'") ==
                       "true";
            },
            kPageMs));
        waitForLoad(page, url);
    }

    void waitForLoad(LuvoWebViewController* page, const QUrl& url)
    {
        ASSERT_TRUE(runUntil(
            [&] { return page->webView() && !page->webView()->isLoading() && page->webView()->url() == url; }, kPageMs))
            << "the page did not load: " << url.toString().toStdString();
        // The load may not have begun yet when the view already names the address.
        ASSERT_TRUE(runUntil([&] { return eval(page, "typeof window.ask") == "function"; }, kPageMs));
    }

    QString eval(LuvoWebViewController* page, const QString& script)
    {
        return runScript(page->webView(), script, kPageMs);
    }

    // The page (or its frame) loads `address`; answers whether the view let it load.
    bool ask(LuvoWebViewController* page, const QString& address, bool fromFrame = false)
    {
        std::optional<bool> accepted;
        const QMetaObject::Connection watch =
            QObject::connect(page->webView(), &WebView::navigationRequested, [&](const QUrl& url, bool, bool ok) {
                if (url.toString().endsWith(address.section(u'/', -1)))
                    accepted = ok;
            });
        const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{address}).toJson(QJsonDocument::Compact));
        eval(page, fromFrame ? QStringLiteral("document.getElementById('frame').contentWindow.ask(%1[0])").arg(quoted)
                             : QStringLiteral("ask(%1[0])").arg(quoted));
        EXPECT_TRUE(runUntil([&] { return accepted.has_value(); }, kPageMs)) << address.toStdString();
        QObject::disconnect(watch);
        drainMainQueue();
        return accepted.value_or(true);
    }

    // A command the page sends: the script it runs first, the address it loads, and when the
    // application has acted on it.
    struct CommandRow {
        const char* name;
        QString answers; // script run in the page first
        QString address;
        std::function<bool()> done;
    };
    std::vector<CommandRow> commandRows(LuvoWebViewController* page)
    {
        return {
            {"getUserInfo", "", "/x/getUserInfo", [this, page] { return eval(page, "window.received.length") == "1"; }},
            {"updateMoney", "answers.money = '9876543210123'", "/x/updateMoney",
             [this] { return web.me->money == 9'876'543'210'123LL; }},
            {"boughtVip", "answers.vip = '100001'", "/x/boughtVip", [this] { return web.me->isSuperVip(); }},
            {"PaymentMethods", "", "/x/PaymentMethods", [this] { return app.calls.contains("showRechargeView"); }},
            {"startCustomActivity UserLogin", "answers.activity = JSON.stringify({target: 'UserLogin'})",
             "/x/startCustomActivity", [this] { return app.calls.contains("showLoginView"); }},
            {"share", "answers.share = JSON.stringify({text: 'Come', title: 'T', shareUrl: 'http://s/1'})", "/x/share",
             [this] { return window->findChild<LXActivity*>() != nullptr; }},
            {"store link", "", "https://itunes.apple.com/app/id1", [this] { return opened.size() == 1; }},
            {"room link", "", host() + "/123?mode=1", [this] { return app.calls.contains("enterVideoChatRoom 123"); }},
            {"contest link", "", host() + "/m/?matchid=7",
             [this] { return web.calls.contains("competitionDetails 7"); }},
        };
    }

    QString host() { return server->httpUrl(QString()).toString(); }

    // The user's record as the page got it: every key in order, the nickname a JSON string that
    // stays text, the balance past 32 bits, no phone when none is bound.
    void expectUserRecordInPage(LuvoWebViewController* page)
    {
        const QJsonObject record =
            QJsonDocument::fromJson(eval(page, "JSON.stringify(window.received[0])").toUtf8()).object();
        EXPECT_EQ(record.keys().size(), 8);
        EXPECT_EQ(record.value("nickName").toString(), web.me->nickname);
        EXPECT_EQ(record.value("currentMoney").toInteger(), 5'000'000'000LL);
        EXPECT_EQ(record.value("token").toString(), "secret-token");
        EXPECT_FALSE(record.contains("phoneNumber"));
        EXPECT_EQ(record.value("vipType").toInt(), 0);
        EXPECT_EQ(eval(page, "document.getElementById('nick').textContent"), web.me->nickname);
        EXPECT_EQ(eval(page, "String(window.pwned)"), "undefined");
        EXPECT_EQ(QString::fromUtf8(LuvoWebViewController::userInfoJson(*web.me)).indexOf("\"userId\""), 1);
    }

    OutsidePlatformsReset platforms;
    ScopedDevServer server;
    std::optional<ScopedSetting> mobileWeb;
    std::optional<ScopedSetting> carrier;
    WebFakeEntryPoints app;
    FakeWebEntryPoints web;
    QStringList opened;
};

// One row per command: what the page answers, the address it loads, what the application then shows.
TEST_F(BridgeTest, EveryCommandActsAndCancelsItsLoad)
{
    auto* page = openPage(pageUrl("bridge.html", server.server()));
    const QUrl pageAddress = page->webView()->url();
    settle();
    int myInfoChanged = 0;
    QObject counter;
    NotificationCenter::defaultCenter().addObserver(&counter, kMyInfoChangedNotification,
                                                    [&](const Notification&) { ++myInfoChanged; });

    for (const CommandRow& row : commandRows(page)) {
        SCOPED_TRACE(row.name);
        if (!row.answers.isEmpty())
            eval(page, row.answers);
        EXPECT_FALSE(ask(page, row.address)) << "a command address must not load";
        EXPECT_TRUE(runUntil(row.done, kPageMs));
        EXPECT_EQ(page->webView()->url(), pageAddress);
        if (QLatin1String(row.name) == QLatin1String("boughtVip")) {
            settle(); // the page has painted by now, with the user's record in it
            screenshot("webpage", "bridge_page");
        }
        if (QLatin1String(row.name) == QLatin1String("share")) {
            settle();
            screenshot("webpage", "share_sheet_over_page");
        }
    }

    expectUserRecordInPage(page);

    // The ticket page's purchase address, loaded by the page's own script: a balance past 32 bits,
    // and one the URL parser turns into an IPv4 address on the way.
    const std::pair<const char*, qint64> balances[] = {{"12345678901", 12'345'678'901LL}, {"1100", 1100}};
    for (const auto& [host, money] : balances) {
        SCOPED_TRACE(host);
        eval(page, QStringLiteral("ask('tarsin.luvo.room.ticket.purchased://%1')").arg(QLatin1String(host)));
        EXPECT_TRUE(runUntil([&, money = money] { return web.me->money == money; }, kPageMs));
        EXPECT_EQ(page->webView()->url(), pageAddress);
    }
    EXPECT_EQ(myInfoChanged, 4); // updateMoney, boughtVip, two tickets
    EXPECT_EQ(page->shareText(), "Come");
    EXPECT_EQ(page->getShareUrl(), "http://s/1");
    EXPECT_EQ(app.lastRoomExtra.value("roomMode"), QVariant(1));
    EXPECT_EQ(opened, QStringList{"https://itunes.apple.com/app/id1"});
    EXPECT_EQ(app.nav->topViewController()->title(), "contest 7");

    // Closing commands pop the page itself.
    app.nav->popViewController(false);
    settle();
    ASSERT_EQ(app.nav->topViewController(), page);
    EXPECT_FALSE(ask(page, "/x/complete(false)"));
    settle();
    EXPECT_EQ(app.nav->viewControllers().size(), 1u);
}

TEST_F(BridgeTest, PageShowsAndIsToldOfEachReturn)
{
    auto* page = openPage(pageUrl("bridge.html", server.server()));
    EXPECT_FALSE(ask(page, "/x/getUserInfo"));
    ASSERT_TRUE(runUntil([&] { return eval(page, "window.received.length") == "1"; }, kPageMs));
    // Coming back to the page runs its onResume.
    const int resumed = eval(page, "String(window.resumed)").toInt();
    app.nav->pushViewController(new ViewController, false);
    settle();
    app.nav->popViewController(false);
    settle();
    EXPECT_TRUE(runUntil([&] { return eval(page, "String(window.resumed)").toInt() == resumed + 1; }, kPageMs));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().stringForKey("UserAgent").contains("Luvo Native/1.0.0"));
}

TEST_F(BridgeTest, CommandsOfForeignPagesAndFramesAreDropped)
{
    // A frame inside an application page.
    auto* page = openPage(pageUrl("bridge.html", server.server()));
    ASSERT_TRUE(runUntil(
        [&] { return eval(page, "String(!!document.getElementById('frame').contentWindow.ask)") == "true"; }, kPageMs));
    EXPECT_FALSE(ask(page, "/x/PaymentMethods", true));
    EXPECT_FALSE(ask(page, "/x/getUserInfo", true));
    EXPECT_FALSE(ask(page, "/x/PaymentMethods"));
    EXPECT_EQ(app.calls, QStringList{"showRechargeView"});
    EXPECT_EQ(eval(page, "window.received.length"), "0");

    // A page of another origin, even one on the same host.
    DevServer foreign;
    ASSERT_TRUE(foreign.start());
    luvo::devserver::installWebPages(foreign);
    replacePage(page, QUrl(pageUrl("bridge.html", foreign)));
    for (const char* command : {"/x/getUserInfo", "/x/PaymentMethods", "/x/gotoHomePage"})
        EXPECT_FALSE(ask(page, command)) << command;
    EXPECT_EQ(eval(page, "window.received.length"), "0");
    EXPECT_EQ(app.calls, QStringList{"showRechargeView"});
    EXPECT_EQ(app.nav->topViewController(), page);
    foreign.stop();
}

// An application page follows a link to another server, which answers with a redirect to a command
// address (its own, or one on the application's host): the load is refused and nothing runs.
TEST_F(BridgeTest, CommandsArrivingByRedirectAreDropped)
{
    DevServer foreign;
    ASSERT_TRUE(foreign.start());
    const QString appHost = server->httpUrl(QString()).toString();
    const QString foreignHost = foreign.httpUrl(QString()).toString();
    const std::vector<std::pair<QString, QString>> redirects = {
        {"/to-own", foreignHost + "/x/PaymentMethods"},
        {"/to-app", appHost + "/x/complete(false)"},
        {"/to-app-user", appHost + "/x/getUserInfo"},
    };
    for (const auto& [path, target] : redirects) {
        foreign.handlePath(path, [target = target](const luvo::devserver::Request&) {
            luvo::devserver::Reply reply = luvo::devserver::Reply::raw("", "text/html", 302);
            reply.headers << luvo::devserver::Header{"Location", target.toUtf8()};
            return reply;
        });
    }
    auto* page = openPage(pageUrl("bridge.html", server.server()));
    for (const auto& [path, target] : redirects) {
        SCOPED_TRACE(target.toStdString());
        std::optional<bool> accepted;
        const QMetaObject::Connection watch =
            QObject::connect(page->webView(), &WebView::navigationRequested, [&](const QUrl& url, bool, bool ok) {
                if (url.toString(QUrl::FullyEncoded) == QUrl(target).toString(QUrl::FullyEncoded))
                    accepted = ok;
            });
        eval(page, QStringLiteral("ask('%1')").arg(foreignHost + path));
        EXPECT_TRUE(runUntil([&] { return accepted.has_value(); }, kPageMs));
        QObject::disconnect(watch);
        EXPECT_EQ(accepted, std::optional<bool>(false));
        settle();
    }
    EXPECT_TRUE(app.calls.isEmpty()) << app.calls.join(u',').toStdString();
    EXPECT_EQ(app.nav->topViewController(), page);
    // The page's own asking still works.
    replacePage(page, QUrl(pageUrl("bridge.html", server.server())));
    EXPECT_FALSE(ask(page, "/x/getUserInfo"));
    EXPECT_TRUE(runUntil([&] { return eval(page, "window.received.length") == "1"; }, kPageMs));
    foreign.stop();
}

// A page that asks while it still loads (the engine calls that a redirect too) is the page asking,
// not a server; the refused command ends the page's load, and the page stays, loaded, not failed.
TEST_F(BridgeTest, APageAskingWhileItLoadsIsThePageAndStaysShown)
{
    const struct {
        const char* name;
        const char* ask;
    } cases[] = {
        {"while its body is read", "location.href = '/x/getUserInfo';"},
        {"at its load event", "addEventListener('load', function () { location.href = '/x/getUserInfo'; });"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/web/asks-%1.html").arg(&c - cases);
        const QByteArray body = QByteArrayLiteral("<html><body><script>window.received = [];"
                                                  "window.ios = { userInfo: function (record) { "
                                                  "window.received.push(record); } };") +
                                c.ask + QByteArrayLiteral("</script><img src='/web/slow.png'></body></html>");
        server->handlePath(path, [body](const luvo::devserver::Request&) {
            return luvo::devserver::Reply::raw(body, "text/html; charset=utf-8");
        });
        const QUrl asking = server->httpUrl(path);
        auto* root = openScreen(new ViewController);
        app.nav = root->navigationController();
        auto* page = new LuvoWebViewController(QStringLiteral("Page"), asking.toString());
        std::optional<bool> accepted;
        app.nav->pushViewController(page, false);
        const QMetaObject::Connection watch =
            QObject::connect(page->webView(), &WebView::navigationRequested, [&](const QUrl& url, bool, bool ok) {
                if (url.path().endsWith(QLatin1String("getUserInfo")))
                    accepted = ok;
            });
        settle();
        EXPECT_TRUE(runUntil([&] { return accepted.has_value(); }, kPageMs));
        QObject::disconnect(watch);
        EXPECT_EQ(accepted, std::optional<bool>(false)); // a command never loads
        EXPECT_TRUE(runUntil([&] { return eval(page, "window.received.length") == "1"; }, kPageMs));
        EXPECT_TRUE(runUntil([&] { return !page->webView()->isLoading(); }, kPageMs));
        settle();
        EXPECT_FALSE(isViewHidden(page->webView()));
        EXPECT_EQ(page->webView()->url(), asking);
    }
}

TEST_F(BridgeTest, UserRecordGoesOnlyToPagesOpenedOnTheWebHost)
{
    // Opened on another origin that may use the bridge, then moved to the web host: no record.
    DevServer partner;
    ASSERT_TRUE(partner.start());
    luvo::devserver::installWebPages(partner);
    const ScopedSetting origins("web_bridge_origins", partner.httpUrl(QString()).toString());
    auto* page = openPage(pageUrl("bridge.html", partner));
    EXPECT_FALSE(ask(page, "/x/getUserInfo"));
    replacePage(page, QUrl(pageUrl("bridge.html", server.server())));
    EXPECT_FALSE(ask(page, "/x/getUserInfo"));
    EXPECT_FALSE(ask(page, "/x/PaymentMethods")); // the partner's commands still act
    ASSERT_TRUE(runUntil([&] { return app.calls.contains("showRechargeView"); }, kPageMs));
    EXPECT_EQ(eval(page, "window.received.length"), "0");
    partner.stop();
}

TEST_F(BridgeTest, CarrierOrderIsMarkedOnlyWhenThePlanCheckSaysSo)
{
    auto* page = openPage(pageUrl("bridge.html", server.server()));
    web.unicom->setUsermob("18600000000");
    const QString carrier = QStringLiteral("http://localhost:%1/video").arg(server->port());

    // The check finds no order: nothing is marked, no alert.
    web.checkResult = 0;
    EXPECT_FALSE(ask(page, carrier + "/result.do?a=1&pay=1&pay=3"));
    ASSERT_TRUE(runUntil([&] { return web.calls.size() == 1; }, kPageMs));
    settle();
    EXPECT_EQ(web.unicom->State(), 0);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(app.nav->viewControllers().size(), 1u); // popped all the same

    // The check confirms it: the ordered alert.
    page = openPage(pageUrl("bridge.html", server.server()));
    web.checkResult = 1;
    EXPECT_FALSE(ask(page, carrier + "/result.do?a=1&pay=1"));
    ASSERT_TRUE(runUntil([&] { return topAlert() != nullptr; }, kPageMs));
    EXPECT_EQ(topAlert()->tag(), LuvoWebViewController::kTagUnicomOrderedAlert);
    EXPECT_EQ(web.unicom->State(), 1);
    tapAlertButton(0);

    // A flow warning stores the number once unescaped and opens the order page for it.
    page = openPage(pageUrl("bridge.html", server.server()));
    web.checkResult = 0;
    EXPECT_FALSE(ask(page, carrier + "/warn.do?mob=186%2525AB0000000&flowwarn=1"));
    ASSERT_TRUE(runUntil([&] { return app.nav->viewControllers().size() == 3; }, kPageMs));
    EXPECT_EQ(web.unicom->usermob(), "186%AB0000000");
    auto* order = qobject_cast<LuvoWebViewController*>(app.nav->topViewController());
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->url().startsWith(carrier + "/order.do?syncurl="));
    EXPECT_TRUE(order->url().contains("&cpid=luqz&userid=186%25AB0000000&callback="));
}

} // namespace
