// A token the server no longer accepts, met by each news screen that shows it is waiting: the
// invalid-login alert is the one message, and the wait ends (the pull-to-refresh header, the
// paging footer and the page lock all go), so the list can be asked for again.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoRelatedNewsViewController.h"
#include "tests/news/news_fixture.h"

#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"

#include <functional>

using luvo::devserver::kFuncComments;
using luvo::devserver::kFuncRecommendNews;
using luvo::devserver::Reply;

namespace {

// One screen's wait: `open` shows the screen with its first page in, `ask` starts the request the
// refusal answers and answers whether the screen now shows that it waits.
struct Wait {
    const char* name;
    const char* funcTag;
    std::function<LuvoBaseViewController*(NewsTest&)> open;
    std::function<bool(LuvoBaseViewController*)> ask;
    std::function<bool(LuvoBaseViewController*)> waiting;
};

class NewsRefusedTokenTest : public NewsTest {
public:
    using NewsTest::openScreen;
    using NewsTest::waitFor;

protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        QString error;
        ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
        app.window = window;
    }
};

LuvoRelatedNewsViewController* feed(LuvoBaseViewController* screen)
{
    return static_cast<LuvoRelatedNewsViewController*>(screen);
}

LuvoNewsDetailViewController* detail(LuvoBaseViewController* screen)
{
    return static_cast<LuvoNewsDetailViewController*>(screen);
}

LuvoBaseViewController* openFeed(NewsTest& test)
{
    auto& t = static_cast<NewsRefusedTokenTest&>(test);
    auto* screen = t.openScreen(new LuvoRelatedNewsViewController);
    t.waitFor([&] { return screen->dataSource()->rowCount() == 20 && !screen->dataSource()->isLoading(); });
    return screen;
}

const QList<Wait>& waits()
{
    static const QList<Wait> all{
        {"feed, pull to refresh", kFuncRecommendNews, openFeed,
         [](LuvoBaseViewController* screen) {
             feed(screen)->refreshTableHeaderDidTriggerRefresh(feed(screen)->headerView());
             return feed(screen)->isReloading();
         },
         [](LuvoBaseViewController* screen) {
             return feed(screen)->isReloading() || feed(screen)->dataSource()->isLoading();
         }},
        {"feed, next page", kFuncRecommendNews, openFeed,
         [](LuvoBaseViewController* screen) {
             feed(screen)->requestListArray();
             return feed(screen)->tableView()->tableFooterView() != nullptr;
         },
         [](LuvoBaseViewController* screen) {
             return feed(screen)->tableView()->tableFooterView() != nullptr || feed(screen)->dataSource()->isLoading();
         }},
        {"post details, next comments", kFuncComments,
         [](NewsTest& test) -> LuvoBaseViewController* {
             auto& t = static_cast<NewsRefusedTokenTest&>(test);
             auto* screen = t.openScreen(new LuvoNewsDetailViewController(7026, false));
             t.waitFor([&] { return screen->dataSource()->comments().size() == 10; });
             return screen;
         },
         [](LuvoBaseViewController* screen) {
             TableView* table = detail(screen)->tableView();
             const IndexPath last{0, table->numberOfRowsInSection(0) - 1};
             detail(screen)->tableViewWillDisplayCellForRowAtIndexPath(table, nullptr, last);
             return table->tableFooterView() != nullptr;
         },
         [](LuvoBaseViewController* screen) {
             return detail(screen)->tableView()->tableFooterView() != nullptr ||
                    detail(screen)->dataSource()->isLoadingComments();
         }},
    };
    return all;
}

TEST_F(NewsRefusedTokenTest, EveryWaitEndsAndTheAlertIsTheOneMessage)
{
    for (const Wait& w : waits()) {
        SCOPED_TRACE(w.name);
        LuvoBaseViewController* screen = w.open(*this);
        settle(500);
        QObject observer;
        int notices = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(kTokenInvalidNotification),
                                                        [&](const Notification&) { ++notices; });
        const qsizetype asked = server->server().requestsForFunc(QLatin1String(w.funcTag)).size();
        server->server().queueFuncReply(QLatin1String(w.funcTag), Reply::error(200, 30001005, "token"));
        EXPECT_TRUE(w.ask(screen)) << "the screen shows it waits";
        waitFor([&] { return notices > 0; });
        settle(300);
        EXPECT_EQ(notices, 1);
        EXPECT_FALSE(w.waiting(screen)) << "still waiting for a request the server has answered";
        EXPECT_EQ(screen->loadingView(), nullptr);
        EXPECT_FALSE(showsText(localizedString(QStringLiteral("Loading Failed"))));
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->title(), localizedString(QStringLiteral("LoginAtOtherPlace")));
        screenshot("news", QStringLiteral("refused_token_%1").arg(&w - waits().data()));
        tapAlertButton(0);
        // Nothing holds the list any more: it may be asked for again.
        EXPECT_TRUE(w.ask(screen));
        waitFor([&] { return server->server().requestsForFunc(QLatin1String(w.funcTag)).size() == asked + 2; });
        waitFor([&] { return !w.waiting(screen); });
        settle(3000);
    }
}

} // namespace
