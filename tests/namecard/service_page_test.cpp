// The service centre's two help pages in a real browser, served by the devserver: the language
// suffix, room links opening the room instead of loading, and back through the page's history.
#include "Luvo/NameCard/LuvoServiceViewController.h"
#include "devserver/areas/carrier_handlers.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"
#include "tests/support/web_page_kit.h"

namespace {

constexpr int kPageMs = 30'000;

class ServicePageTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        luvo::devserver::installWebPages(server->server());
        app.window = window;
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        server.reset();
    }

    // The centre pushed over a plain root.
    LuvoServiceViewController* openCentre()
    {
        root = openScreen(new ViewController);
        auto* centre = new LuvoServiceViewController;
        root->navigationController()->pushViewController(centre, false);
        app.nav = root->navigationController();
        settle(500);
        return centre;
    }
    bool loaded(LuvoServiceViewController* centre)
    {
        return runUntil([&] { return centre->webView() && !centre->webView()->isLoading() && !centre->loadingView(); },
                        kPageMs);
    }
    QString eval(LuvoServiceViewController* centre, const QString& script)
    {
        return runScript(centre->webView(), script, kPageMs);
    }
    // A finger's tap on the link `id` (the browser keeps in its history only pages left by a user's
    // own gesture), once the page has drawn: before, the browser drops the tap.
    void tapLink(LuvoServiceViewController* centre, const QString& id)
    {
        ASSERT_TRUE(drawnWithin(centre->webView(), kPageMs, kPageMs));
        const QStringList at =
            eval(centre, QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                        "return (r.left+r.width/2)+','+(r.top+r.height/2);})()")
                             .arg(id))
                .split(u',');
        ASSERT_EQ(at.size(), 2);
        const QPoint inView(int(at.at(0).toDouble()), int(at.at(1).toDouble()));
        tap(QPointF(centre->webView()->mapTo(window, inView)));
    }
    // Waits until the page shows the document titled `title`.
    bool showsPage(LuvoServiceViewController* centre, const QString& title)
    {
        return runUntil([&] { return loaded(centre) && eval(centre, "document.title") == title; }, kPageMs);
    }
    QStringList queries(const char* path)
    {
        QStringList list;
        for (const auto& request : server->server().requestsForPath(QLatin1String(path)))
            list << QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1));
        return list;
    }

    std::unique_ptr<ScopedDevServer> server;
    FakeEntryPoints app;
    ViewController* root = nullptr;
};

TEST_F(ServicePageTest, BothPagesCarryTheTraditionalChineseSuffix)
{
    UserDefaults::standardUserDefaults().setObjectForKey(QVariantList{"zh-Hant", "en"}, "AppleLanguages");
    LuvoServiceViewController* centre = openCentre();
    EXPECT_EQ(centre->title(), localizedString("服务中心"));
    ASSERT_TRUE(showsPage(centre, "新手指南"));
    EXPECT_TRUE(centre->xinshouBtn()->isSelected());
    EXPECT_EQ(queries(luvo::devserver::kHelpNovicePath), QStringList{"lng=zh-tw"});
    ASSERT_FALSE(server->server().requestsForPath(luvo::devserver::kHelpNovicePath).first().target.isEmpty());
    tap("KefuBtn");
    ASSERT_TRUE(showsPage(centre, "客服中心"));
    EXPECT_EQ(queries(luvo::devserver::kHelpServicePath), QStringList{"lng=zh-tw"});
    EXPECT_FALSE(centre->xinshouBtn()->isSelected());
    settle(500); // the mark has slid under the tab
    EXPECT_EQ(viewCenter(centre->selImageView()).x(), viewCenter(centre->kefuBtn()).x());

    UserDefaults::standardUserDefaults().setObjectForKey(QVariantList{"zh-Hans"}, "AppleLanguages");
    EXPECT_EQ(LuvoServiceViewController::getUrlByLanguage("http://h/x.html"), "http://h/x.html");
}

TEST_F(ServicePageTest, ARoomLinkOpensTheRoomAndThePageStays)
{
    LuvoServiceViewController* centre = openCentre();
    ASSERT_TRUE(showsPage(centre, "新手指南"));
    settle(500);
    screenshot("profiles", "help_page");
    tapLink(centre, "room");
    ASSERT_TRUE(runUntil([&] { return app.calls.contains("enterVideoChatRoom 100101"); }, kPageMs))
        << app.calls.join(", ").toStdString();
    ASSERT_TRUE(loaded(centre));
    EXPECT_EQ(eval(centre, "document.title"), "新手指南");
    EXPECT_FALSE(centre->webView()->url().toString().contains("roomid"));
    EXPECT_TRUE(server->server().requestsForPath("/m/").isEmpty()) << "the room link was loaded";
}

TEST_F(ServicePageTest, BackGoesThroughThePagesHistoryThenLeaves)
{
    LuvoServiceViewController* centre = openCentre();
    ASSERT_TRUE(showsPage(centre, "新手指南"));
    tapLink(centre, "more");
    ASSERT_TRUE(showsPage(centre, "关注主播"));
    centre->onBackButtonTaped(nullptr);
    ASSERT_TRUE(showsPage(centre, "新手指南"));
    EXPECT_EQ(root->navigationController()->topViewController(), centre);

    // After a tab switch the new page has no history, whatever the guide's had: back leaves at once.
    tap("KefuBtn");
    ASSERT_TRUE(showsPage(centre, "客服中心"));
    centre->onBackButtonTaped(nullptr);
    settle(1000);
    EXPECT_EQ(root->navigationController()->topViewController(), root);
}

} // namespace
