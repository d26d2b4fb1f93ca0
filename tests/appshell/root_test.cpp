// The root: four tabs, the messages tab's guard, the 10 s poll and the badges; the page ids of the
// screens the collector records.
#include "Luvo/Common/BadgeView.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/appshell/shell_fixture.h"
#include "tests/support/idle_wait.h"

namespace {

class RootTest : public ShellTest {};

constexpr char kMsgCount[] = "10006102";
constexpr char kDiscoverCount[] = "10002046";

TEST_F(RootTest, ShowsFourTabsAndGuardsTheMessagesTab)
{
    launch();
    ASSERT_NE(root(), nullptr);
    ASSERT_EQ(root()->viewControllers().size(), 4u);
    EXPECT_NE(qobject_cast<LuvoHomeViewController*>(app->getTabViewControllerByIndex(0)), nullptr);
    EXPECT_EQ(app->getTabViewControllerByIndex(4), nullptr);
    EXPECT_EQ(app->getTabViewControllerByIndex(-1), nullptr);
    screenshot("appshell", "root_tab0");

    tap("tab1");
    settle();
    EXPECT_EQ(root()->selectedIndex(), 1);
    screenshot("appshell", "root_tab1");

    tap("tab2"); // a guest
    settle();
    EXPECT_EQ(root()->selectedIndex(), 1) << "the tab stays";
    EXPECT_TRUE(app->isLoginViewShowing());
    screenshot("appshell", "login_prompt");
    app->navController()->dismissViewController(false);
    settle();

    logIn(9);
    tap("tab2");
    settle();
    EXPECT_EQ(root()->selectedIndex(), 2);
    screenshot("appshell", "root_tab2");
    tap("tab3");
    settle();
    EXPECT_EQ(root()->selectedIndex(), 3);
    screenshot("appshell", "root_tab3");
}

// The package's page table names the application's screens, so the collector records their page
// views: each tab's first screen and a screen pushed from one; an object that is no screen is not.
TEST_F(RootTest, ThePackagesPageTableNamesTheScreens)
{
    launch();
    LuvoDataCollector collector; // the table the package ships
    ASSERT_EQ(root()->viewControllers().size(), 4u);
    for (ViewController* tab : root()->viewControllers()) {
        auto* nav = qobject_cast<NavigationController*>(tab);
        ASSERT_NE(nav, nullptr);
        const ViewController* first = nav->viewControllers().at(0);
        EXPECT_TRUE(collector.viewDidAppear(first)) << first->metaObject()->className();
    }
    app->showNameCard(7);
    settle();
    EXPECT_TRUE(collector.viewDidAppear(app->navController()->topViewController()));
    const QObject notAScreen;
    EXPECT_FALSE(collector.viewDidAppear(&notAScreen));
}

TEST_F(RootTest, PollAsksForCountsOnEveryEighteenthTickOfALoggedInUser)
{
    launch();
    advance(200'000);
    drainMainQueue();
    Dispatch::waitForGlobal(5000);
    EXPECT_EQ(requestsFor(kMsgCount), 0) << "a guest is not polled";

    logIn(9);
    advance(17 * LuvoViewController::kTimerIntervalMs);
    Dispatch::waitForGlobal(5000);
    EXPECT_EQ(requestsFor(kMsgCount), 0) << "17 ticks";
    advance(LuvoViewController::kTimerIntervalMs);
    waitFor([&] { return requestsFor(kMsgCount) == 1 && requestsFor(kDiscoverCount) == 1; });
    EXPECT_EQ((*server)->requestsForFunc(kMsgCount)[0].parameter["userId"].toInt(), 9);
}

TEST_F(RootTest, TheSelectedTabSkipsItsOwnCount)
{
    struct Case {
        int tab;
        int msgCounts;
        int discoverCounts;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 0, 1}}) {
        SCOPED_TRACE(c.tab);
        launch();
        logIn(9);
        root()->setSelectedIndex(c.tab);
        settle(); // the discover screen asks for its count when it appears
        // Counts asked for by the login and the tab's appearance are in before the tick's is awaited.
        ASSERT_TRUE(runUntilIdle());
        const int msgBefore = requestsFor(kMsgCount);
        const int discoverBefore = requestsFor(kDiscoverCount);
        advance(LuvoViewController::kTicksPerCountRefresh * LuvoViewController::kTimerIntervalMs);
        // The one count asked for arrives, and then nothing more is under way.
        waitFor([&] { return requestsFor(kMsgCount) - msgBefore + requestsFor(kDiscoverCount) - discoverBefore == 1; });
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(requestsFor(kMsgCount) - msgBefore, c.msgCounts);
        EXPECT_EQ(requestsFor(kDiscoverCount) - discoverBefore, c.discoverCounts);
        app.reset();
    }
}

TEST_F(RootTest, BadgesFollowTheCountsAndReviewMode)
{
    launch();
    logIn(9);
    struct Case {
        const char* what;
        bool review;
        int newsCount;
        int matchCount;
        bool newGames;
        int number; // 0: no number badge
        bool mark;
    };
    const Case cases[] = {
        {"news count, even in review", true, 3, 0, false, 3, false},
        {"new games", false, 0, 0, true, 0, true},
        {"new games in review", true, 0, 0, true, 0, false},
        {"contests", false, 0, 2, false, 0, true},
        {"nothing new", false, 0, 0, false, 0, false},
    };
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setReviewing(c.review);
        defaults.setIntegerForKey(c.newsCount, "newsCount");
        defaults.setIntegerForKey(c.matchCount, "matchCount");
        if (c.newGames)
            defaults.setObjectForKey(QStringLiteral("abc"), "newGameListMD5");
        else
            defaults.removeObjectForKey("newGameListMD5");
        root()->updateTabBarFindBadge();
        QWidget* badge = viewBadge(root()->createBadgeView(LuvoViewController::kTabDiscover));
        auto* number = qobject_cast<BadgeView*>(badge);
        EXPECT_EQ(number ? number->getNumber() : 0, c.number);
        EXPECT_EQ(badge != nullptr && number == nullptr, c.mark);
    }

    app->userDetailInfo()->msgTotalCount = 4;
    app->userDetailInfo()->msgGroupCount = 2;
    for (bool review : {false, true}) {
        setReviewing(review);
        NotificationCenter::defaultCenter().post(kUserMessageChangedNotification);
        auto* number = qobject_cast<BadgeView*>(viewBadge(root()->createBadgeView(LuvoViewController::kTabMessages)));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->getNumber(), review ? 2 : 6);
    }
    // The group chat summary reaches the root as the messages service's event and its unread counts
    // become the group part of the badge.
    setReviewing(false);
    QList<std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>> groups;
    for (int unread : {3, 4}) {
        groups << std::make_shared<LuvoXMPPGroupMostRecentMessageObject>();
        groups.back()->unreadCount = unread;
    }
    LuvoXMPPManager::sharedInstance()->messages().events().didFetchMostRecentMsg.post(groups);
    settle();
    EXPECT_EQ(app->userDetailInfo()->msgGroupCount, 7);
    auto* messages = qobject_cast<BadgeView*>(viewBadge(root()->createBadgeView(LuvoViewController::kTabMessages)));
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->getNumber(), 11);
    screenshot("appshell", "badges");
}

} // namespace
