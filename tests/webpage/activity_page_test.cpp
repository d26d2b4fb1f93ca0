// The hall banners' activity pages in the in-app web page, and the page's own failure view in
// place of whatever a server answers to a failed load.
#include "Luvo/Common/LuvoWebViewController.h"
#include "devserver/areas/hall_handlers.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/screen_test_kit.h"
#include "tests/support/web_page_kit.h"
#include "tests/webpage/web_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

namespace {

constexpr int kPageMs = 60'000; // Chromium starts its processes with the first page

class ActivityPageTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        QString error;
        ASSERT_TRUE(hall.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
        hall.install(server.server());
        app.window = window;
    }

    // The banners of the hall's seed whose links are activity pages, with the server's address.
    QList<std::pair<QString, QString>> activityBanners()
    {
        QFile file(luvo::devserver::DevServerOptions::defaultSeedDir() + QStringLiteral("/hall.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QList<std::pair<QString, QString>> banners;
        const QString base = server->httpUrl(QString()).toString();
        for (const QJsonValue& item : QJsonDocument::fromJson(file.readAll())["banners"].toArray()) {
            QString url = item["activityURL"].toString();
            if (url.contains(QLatin1String(luvo::devserver::kActivityPagesPrefix)))
                banners.append({item["activityTitle"].toString(), url.replace(QStringLiteral("{web}"), base)});
        }
        return banners;
    }

    LuvoWebViewController* openPage(const QString& url)
    {
        auto* root = openScreen(new ViewController);
        app.nav = root->navigationController();
        auto* page = new LuvoWebViewController(QStringLiteral("活动详情"), url);
        app.nav->pushViewController(page, false);
        settle();
        return page;
    }

    bool loaded(LuvoWebViewController* page)
    {
        return runUntil([&] { return !page->webView()->isLoading() && page->loadingView() == nullptr; }, kPageMs);
    }

    QString eval(LuvoWebViewController* page, const QString& script)
    {
        return runScript(page->webView(), script, kPageMs);
    }

    // The browser paints on its own time: something other than the page's background shows.
    static bool painted(QWidget* view)
    {
        const QImage picture = view->grab().toImage();
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                if (picture.pixel(x, y) != picture.pixel(0, 0))
                    return true;
        return false;
    }

    ScopedDevServer server;
    luvo::devserver::HallService hall;
    WebFakeEntryPoints app;
    FakeWebEntryPoints web;
};

TEST_F(ActivityPageTest, EveryBannerOpensItsActivityPage)
{
    const auto banners = activityBanners();
    ASSERT_GE(banners.size(), 2);
    for (const auto& [title, url] : banners) {
        SCOPED_TRACE(url.toStdString());
        LuvoWebViewController* page = openPage(url);
        ASSERT_TRUE(loaded(page));
        ASSERT_TRUE(runUntil([&] { return !eval(page, "document.title").isEmpty(); }, kPageMs));
        EXPECT_FALSE(page->showsFailureView());
        EXPECT_FALSE(isViewHidden(page->webView()));
        EXPECT_FALSE(eval(page, "document.body.innerText").contains(QStringLiteral("no such path")));
        if (url.contains(QStringLiteral("newcomer"))) {
            EXPECT_EQ(eval(page, "document.title"), title);
            settle(); // the loading box fades out
            EXPECT_TRUE(runUntil([&] { return painted(page->webView()); }, kPageMs));
            screenshot("webpage", "banner_newcomer");
        }
    }
}

TEST_F(ActivityPageTest, AFailedLoadShowsTheFailureViewAndItsRetryLoadsThePage)
{
    QTcpServer closed; // a port nothing answers on once it is closed again
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedUrl = QStringLiteral("http://127.0.0.1:%1/activity/x.html").arg(closed.serverPort());
    closed.close();
    const struct {
        const char* name;
        QString url;
    } cases[] = {
        {"a page the server does not have (its reply is JSON)",
         server->httpUrl(QStringLiteral("/activity/coming.html")).toString()},
        {"a server that does not answer", closedUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LuvoWebViewController* page = openPage(c.url);
        ASSERT_TRUE(runUntil([&] { return page->showsFailureView(); }, kPageMs));
        EXPECT_TRUE(isViewHidden(page->webView()));
        QWidget* retry = viewWithTag(page->view(), LuvoBaseViewController::kTagRetryButton);
        ASSERT_NE(retry, nullptr);
        EXPECT_FALSE(isViewHidden(retry));
        EXPECT_NE(viewWithTag(page->view(), LuvoBaseViewController::kTagRetryExplanation), nullptr);
        if (c.url == closedUrl)
            continue;
        screenshot("webpage", "page_failed");

        // The page appears; the retry finds it.
        server->handlePath(QStringLiteral("/activity/coming.html"), [](const luvo::devserver::Request&) {
            return luvo::devserver::Reply::raw("<html><head><title>即将开始</title></head><body>即将开始</body></html>",
                                               "text/html; charset=utf-8");
        });
        page->onRetryButtonTaped(retry);
        ASSERT_TRUE(loaded(page));
        ASSERT_TRUE(runUntil([&] { return eval(page, "document.title") == QStringLiteral("即将开始"); }, kPageMs));
        EXPECT_FALSE(page->showsFailureView());
        EXPECT_FALSE(isViewHidden(page->webView()));
        EXPECT_EQ(viewWithTag(page->view(), LuvoBaseViewController::kTagRetryButton), nullptr);
    }
}

} // namespace
