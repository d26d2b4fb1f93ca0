#include "tests/pages/pages_fixture.h"

#include "Luvo/App/LuvoViewController.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/HDRoom/HDVideoViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "platform/clock.h"
#include "platform/secret_store.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "platform/webview/web_view.h"
#include "tests/support/chat_page_fixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace pagestest {

void PagesTest::SetUp()
{
    ScreenTest::SetUp();
    Clock::useVirtualTime(QDateTime::currentMSecsSinceEpoch());
    // The rooms get stream addresses, as under `make run` (the HD viewer shows nothing else), on a
    // port where no stream server listens: these tests look at pages, not at video.
    const QString mediaBase = QStringLiteral("rtmp://127.0.0.1:9/live");
    luvo::devserver::DevServerOptions serverOptions = ScopedDevServer::defaultOptions();
    serverOptions.mediaBase = mediaBase;
    server = std::make_unique<ScopedDevServer>(serverOptions);
    luvo::devserver::InstallOptions options;
    options.mediaBase = mediaBase;
    services = luvo::devserver::installAll(server->server(), options);
    ASSERT_TRUE((*server)->registrationError().isEmpty()) << (*server)->registrationError().toStdString();
    // The mall is a page of the mobile web site, served here like the rest.
    mobileWeb.emplace("mobile_web_url", (*server)->httpUrl(QString()).toString());
    UrlOpener::setHandler([](const QUrl&) { return true; });
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The first-run pages have their own tests; this user has seen them.
    defaults.setBoolForKey(true, "V40APPGuide");
    defaults.setBoolForKey(true, "V40NewerGuide");
    defaults.setBoolForKey(true, "V40HDRoomGuide");
    defaults.setIntegerForKey(-2, "otherLoginType");
    storeLogin("luvofan", "luvo2026");
}

void PagesTest::storeLogin(const char* userName, const char* password)
{
    SecretStore::shared().setStringForKey(
        HttpRequestEncoder::encodeUserNameAndPassword(QString::fromUtf8(userName), QString::fromUtf8(password)),
        QStringLiteral("LoginUserInfo"));
}

void PagesTest::TearDown()
{
    app.reset();
    UrlOpener::setHandler({});
    ScreenTest::TearDown();
    services.reset();
    server.reset();
    mobileWeb.reset();
}

void PagesTest::launch()
{
    app = std::make_unique<LuvoAppDelegate>();
    app->applicationDidFinishLaunchingWithOptions({});
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    ASSERT_TRUE(runUntil([&] { return app->rootViewController() && app->rootViewController()->startupLoginEnded(); },
                         kReplyMs));
    ASSERT_TRUE(app->isUserLogined());
    advance(LuvoViewController::kSplashFadeMs);
    ASSERT_TRUE(runUntil([&] { return !showing(QStringLiteral("splashStill")); }, kReplyMs));
    waitUntilShowing(QStringLiteral("roomTile100101"), kReplyMs);
}

NavigationController* PagesTest::nav() const
{
    ViewController* top = app->rootViewController()->selectedViewController();
    for (ViewController* over = app->rootViewController()->presentedViewController(); over;
         over = over->presentedViewController())
        top = over;
    for (ViewController* over = top->presentedViewController(); over; over = over->presentedViewController())
        top = over;
    auto* stack = qobject_cast<NavigationController*>(top);
    return stack ? stack : top->navigationController();
}

ViewController* PagesTest::topScreen() const
{
    NavigationController* stack = nav();
    return stack ? stack->topViewController() : nullptr;
}

LuvoWebViewController* PagesTest::waitForPage()
{
    auto* page = waitForTop<LuvoWebViewController>();
    if (!page)
        return nullptr;
    runUntil([&] { return page->webView() && !page->webView()->url().isEmpty() && !page->webView()->isLoading(); },
             kReplyMs);
    settle(300);
    return page;
}

LuvoWebViewController* PagesTest::openTicketPage(HDVideoViewController* viewer)
{
    // The bars slide away after a while, and a tap then brings them back first: tap again until the
    // page comes.
    for (int i = 0; i < 4 && !qobject_cast<LuvoWebViewController*>(topScreen()); ++i) {
        if (viewer->ticket().buyTicketBtn())
            Touch::tap(viewer->ticket().buyTicketBtn());
        runUntil(
            [&] {
                settle(100);
                return qobject_cast<LuvoWebViewController*>(topScreen()) != nullptr;
            },
            8'000);
    }
    return waitForPage();
}

QString PagesTest::waitForScript(LuvoWebViewController* page, const QString& script,
                                 const std::function<bool(const QString&)>& accept)
{
    auto last = std::make_shared<std::optional<QString>>();
    QString answer;
    runUntil(
        [&] {
            last->reset();
            page->webView()->evaluateJavaScript(script, [last](const QString& result) { *last = result; });
            runUntil([&] { return last->has_value(); }, 5'000);
            answer = last->value_or(QString());
            drainMainQueue();
            return accept(answer);
        },
        kReplyMs);
    return answer;
}

QString PagesTest::waitForText(LuvoWebViewController* page, const QString& selector, const QString& expected)
{
    const QByteArray quoted = QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact);
    return waitForScript(page,
                         QStringLiteral("(function(){var e=document.querySelector(%1[0]);"
                                        "return e?e.textContent:null;})()")
                             .arg(QString::fromUtf8(quoted)),
                         [&](const QString& text) { return text.contains(expected); });
}

void PagesTest::clickInPage(LuvoWebViewController* page, const QString& selector)
{
    const QByteArray quoted = QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact);
    const QString found = waitForScript(page,
                                        QStringLiteral("(function(){var e=document.querySelector(%1[0]);"
                                                       "if(!e)return 'missing';e.click();return 'clicked';})()")
                                            .arg(QString::fromUtf8(quoted)),
                                        [](const QString& answer) { return answer == QLatin1String("clicked"); });
    EXPECT_EQ(found, QStringLiteral("clicked")) << selector.toStdString();
}

} // namespace pagestest
