// The discover tab: its three hot shots, the marks drawn from the counters in user defaults, the
// taps that clear them (each posting the change once), the guest's news tap and review mode.
#include "Luvo/Common/BadgeView.h"
#include "Luvo/NewMain/home/LuvoCompetitionAreaViewController.h"
#include "Luvo/NewMain/home/LuvoDiscoverViewController.h"
#include "Luvo/NewMain/home/LuvoGameViewController.h"
#include "Luvo/NewMain/home/LuvoPartViewController.h"
#include "Luvo/NewMain/home/LuvoStarLevelViewController.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/discovery/discovery_fixture.h"

namespace {

class DiscoverTabTest : public DiscoveryTest {
protected:
    // Returns once the three hot shots are in and the screen is at rest, so later checks don't
    // race the first request.
    LuvoDiscoverViewController* openTab()
    {
        auto* tab = openScreen(new LuvoDiscoverViewController);
        waitFor([&] { return tab->newsList().size() == 3; });
        settleAll();
        return tab;
    }
    // Stores all three values before the single post, because the tab redraws its marks on that
    // notification and must find the complete set.
    void setCounters(int news, int match, const QString& newGames)
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setIntegerForKey(news, QStringLiteral("newsCount"));
        defaults.setIntegerForKey(match, QStringLiteral("matchCount"));
        // An empty text is stored as an invalid QVariant, so "no new games" means no value rather
        // than an empty string.
        defaults.setObjectForKey(newGames.isEmpty() ? QVariant() : QVariant(newGames),
                                 QStringLiteral("newGameListMD5"));
        NotificationCenter::defaultCenter().post(kUserNewsChangeNotification);
    }
    // Counts the change notifications posted while `tap` runs.
    int postsDuring(const std::function<void()>& tap)
    {
        int posts = 0;
        QObject observer;
        // The callback holds a reference to the local `posts`, so the observer has to be removed
        // before this function returns.
        NotificationCenter::defaultCenter().addObserver(&observer, kUserNewsChangeNotification,
                                                        [&](const Notification&) { ++posts; });
        tap();
        // Settles while still observing, so a post made after the tap handler has returned is
        // counted too.
        settle();
        NotificationCenter::defaultCenter().removeObserver(&observer);
        return posts;
    }
    ViewController* top() const { return app.nav ? app.nav->topViewController() : nullptr; }
};

TEST_F(DiscoverTabTest, HotShotsAndTheMarksFollowTheCounters)
{
    auto* tab = openTab();
    EXPECT_TRUE(app.calls.contains("updateDiscoverCount"));
    // Opening the tab must send exactly one request, for the first page of three with tag 0.
    const auto asked = requests(luvo::devserver::kFuncHotShots);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].parameter.value("countPerPage").toInt(), 3);
    EXPECT_EQ(asked[0].parameter.value("pageIndex").toInt(), 1);
    EXPECT_EQ(asked[0].parameter.value("tagId").toInt(), 0);
    // No mark before the first notification.
    EXPECT_EQ(tab->dynamicView(), nullptr);
    EXPECT_EQ(tab->newGameTagView(), nullptr);

    struct Case {
        int news;
        int match;
        const char* newGames;
    };
    // The order tests drawing and removal: all marks appear, all go, news and game return without
    // the contest, then the contest stands alone while the other two go again.
    for (const Case& c : {Case{3, 3, "abc"}, Case{0, 0, ""}, Case{3, 0, "abc"}, Case{0, 3, ""}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.news).arg(c.match).arg(c.newGames).toStdString());
        setCounters(c.news, c.match, QString::fromLatin1(c.newGames));
        // An assertion rather than an expectation, because the lines below use the view whenever
        // the count is above 0.
        ASSERT_EQ(tab->dynamicView() != nullptr, c.news > 0);
        if (c.news > 0) {
            auto* badge = qobject_cast<BadgeView*>(viewBadge(tab->dynamicView()));
            ASSERT_NE(badge, nullptr);
            EXPECT_EQ(badge->getNumber(), c.news);
        }
        ASSERT_EQ(tab->newMatchTagView() != nullptr, c.match > 0);
        if (c.match > 0) {
            EXPECT_EQ(viewFrame(tab->newMatchTagView()).right(), 292);
            EXPECT_EQ(viewFrame(tab->newMatchTagView()).top(), 386);
        }
        // The text counts as present when its first character is not the terminator, so "" expects
        // no mark.
        ASSERT_EQ(tab->newGameTagView() != nullptr, c.newGames[0] != 0);
        if (c.newGames[0]) {
            EXPECT_EQ(viewFrame(tab->newGameTagView()).top(), 302);
        }
    }
    // The last case left only the contest mark, so all three are set again for the picture.
    setCounters(3, 3, "abc");
    settle();
    screenshot("discover", "discover_tab");
}

TEST_F(DiscoverTabTest, AFailedHotShotsReplyToastsAndKeepsTheThumbnails)
{
    auto* tab = openTab();
    // A copy taken before the failures, to compare with the list after each of them.
    const QVariantList shown = tab->newsList();
    QList<QImage> pictures;
    const ImagePtr placeholder = Image::imageNamed(QStringLiteral("news_img_placeholder.png"));
    for (int i = 1; i <= LuvoDiscoverViewController::kHotShotCount; ++i) {
        auto* thumbnail = window->findChild<ImageView*>(QStringLiteral("image_%1").arg(i));
        ASSERT_NE(thumbnail, nullptr);
        // Waits until the view holds an image object other than the placeholder; a bitmap taken
        // earlier could be the placeholder's, and the later comparison would prove nothing.
        waitFor([&] { return thumbnail->image() && thumbnail->image() != placeholder; });
        pictures << thumbnail->image()->bitmap();
    }
    struct Case {
        const char* name;
        luvo::devserver::Reply reply;
    };
    // Two ways to fail: an answer that carries a refusing TagCode, and a connection dropped
    // without an answer. Both must end in the same toast and leave the same content.
    const Case cases[] = {
        {"a refusal", luvo::devserver::Reply::json({{"TagCode", 2220099}})},
        {"no reply", luvo::devserver::Reply::dropped()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the text left from the previous case would satisfy the wait below before this
        // request had failed.
        settle(5000); // the last toast has gone
        const auto before = requests(luvo::devserver::kFuncHotShots).size();
        // Queued before the request goes out, so that this request is the one to receive it.
        devServer().queueFuncReply(luvo::devserver::kFuncHotShots, c.reply);
        tab->requestHotShots();
        waitFor([&] { return showsText(localizedString(QStringLiteral("Loading Failed"))); });
        // One more request and no second one: the tab doesn't retry by itself after a failure.
        EXPECT_EQ(requests(luvo::devserver::kFuncHotShots).size(), before + 1);
        EXPECT_EQ(tab->newsList(), shown);
        for (int i = 1; i <= LuvoDiscoverViewController::kHotShotCount; ++i) {
            auto* thumbnail = window->findChild<ImageView*>(QStringLiteral("image_%1").arg(i));
            ASSERT_NE(thumbnail->image(), nullptr);
            // Compares pixels, not image objects, so what counts is the picture on show.
            EXPECT_EQ(thumbnail->image()->bitmap(), pictures[i - 1]) << "thumbnail " << i;
        }
    }
    // The failure ended the request: the next one goes out and fills the thumbnails again.
    const auto before = requests(luvo::devserver::kFuncHotShots).size();
    tab->requestHotShots();
    waitFor([&] { return requests(luvo::devserver::kFuncHotShots).size() == before + 1; });
}

TEST_F(DiscoverTabTest, TapsClearTheirCounterAndPostOnce)
{
    auto* tab = openTab();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    setCounters(3, 3, "abc");
    // A seen value different from "abc" makes the later move from newGameListMD5 to gameListMD5
    // visible.
    defaults.setObjectForKey(QStringLiteral("old"), QStringLiteral("gameListMD5"));

    // News: the counter goes, the news door is asked.
    EXPECT_EQ(postsDuring([&] { tap(QStringLiteral("btnNews")); }), 1);
    // The second tap below finds the count already at 0 and so must post nothing.
    EXPECT_EQ(defaults.integerForKey("newsCount"), 0);
    EXPECT_EQ(tab->dynamicView(), nullptr);
    EXPECT_TRUE(app.calls.contains("makeRelatedNewsViewController"));
    EXPECT_EQ(postsDuring([&] { tap(QStringLiteral("btnNews")); }), 0);

    // Contest: the list opens; the counter is cleared after the tap, once.
    EXPECT_EQ(postsDuring([&] { tap(QStringLiteral("competition")); }), 1);
    // The clearing happens after the tap, but postsDuring settles before it returns, so the stored
    // count can be read at once.
    EXPECT_EQ(defaults.integerForKey("matchCount"), 0);
    EXPECT_EQ(tab->newMatchTagView(), nullptr);
    EXPECT_NE(qobject_cast<LuvoCompetitionAreaViewController*>(top()), nullptr);
    // Back to the tab, since the next tap needs its rows on top again. The second visit opens the
    // list as before but has no counter left to clear.
    app.nav->popViewController(false);
    settle();
    EXPECT_EQ(postsDuring([&] { tap(QStringLiteral("competition")); }), 0);
    app.nav->popViewController(false);
    settle();

    // Game: the new list becomes the seen one and the game list opens.
    EXPECT_EQ(postsDuring([&] { tap(QStringLiteral("game")); }), 1);
    // The tap moves the value: gameListMD5 goes from "old" to "abc" and newGameListMD5 is emptied,
    // which also takes the mark away.
    EXPECT_EQ(defaults.stringForKey("gameListMD5"), "abc");
    EXPECT_TRUE(defaults.stringForKey("newGameListMD5").isNull());
    EXPECT_EQ(tab->newGameTagView(), nullptr);
    EXPECT_NE(qobject_cast<LuvoGameViewController*>(top()), nullptr);
    app.nav->popViewController(false);
    settle();
    // Without the mark the game tap leaves both keys alone.
    EXPECT_EQ(postsDuring([&] { tap(QStringLiteral("game")); }), 0);
    // newGameListMD5 is already empty here, so a tap that copied it regardless would wipe the
    // "abc" that was just stored.
    EXPECT_EQ(defaults.stringForKey("gameListMD5"), "abc");
    app.nav->popViewController(false);
    settle();

    // The other rows open their screens or doors.
    tap(QStringLiteral("starLevel"));
    settle();
    EXPECT_NE(qobject_cast<LuvoStarLevelViewController*>(top()), nullptr);
    app.nav->popViewController(false);
    settle();
    tap(QStringLiteral("aroundPeople"));
    settle();
    auto* nearby = qobject_cast<LuvoPartViewController*>(top());
    ASSERT_NE(nearby, nullptr);
    EXPECT_EQ(nearby->cataId(), 42);
    app.nav->popViewController(false);
    settle();
    // These can be tapped one after another without popping, because none of them covers the tab.
    for (const char* row : {"hotshotBtn", "ranking", "family"})
        tap(QString::fromLatin1(row));
    EXPECT_TRUE(app.calls.contains("makeHotShotsViewController 0"));
    EXPECT_TRUE(app.calls.contains("makeRankingViewController"));
    EXPECT_TRUE(app.calls.contains("makeFamilyListViewController"));
    EXPECT_EQ(qobject_cast<LuvoDiscoverViewController*>(top()), tab); // doors without screens: nothing opens
}

TEST_F(DiscoverTabTest, AGuestsNewsTapOpensTheLoginAndKeepsTheCount)
{
    // Set before the tab opens, so the whole test runs as a guest.
    app.logined = false;
    openTab();
    setCounters(3, 0, "");
    EXPECT_EQ(postsDuring([&] { tap(QStringLiteral("btnNews")); }), 0);
    EXPECT_TRUE(app.calls.contains("showLoginView"));
    EXPECT_FALSE(app.calls.contains("makeRelatedNewsViewController"));
    // With the count kept at 3 and no post made, the news is still marked as unread after the
    // login screen has been asked for.
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("newsCount"), 3);
}

TEST_F(DiscoverTabTest, ReviewModeHidesTheMallGameAndContestAndNeverMarks)
{
    // Set before openTab, since the layout checked below must already be that of review mode.
    app.reviewing = true;
    auto* tab = openTab();
    // The same counters that bring up all three marks in normal mode, so the two missing marks are
    // due to the mode alone.
    setCounters(3, 3, "abc");
    EXPECT_EQ(tab->newMatchTagView(), nullptr);
    EXPECT_EQ(tab->newGameTagView(), nullptr);
    EXPECT_NE(tab->dynamicView(), nullptr); // the news count still shows
    // The content ends 10 below the grid: 290 + 84 + 10 = 384.
    EXPECT_EQ(tab->scrollView()->contentSize(), QSizeF(320, 384));
    auto* grid = window->findChild<QWidget*>(QStringLiteral("array"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(viewFrame(grid), QRectF(0, 290, 320, 84));
    for (const char* hidden : {"shop", "game", "competition"})
        EXPECT_TRUE(isViewHidden(window->findChild<QWidget*>(QString::fromLatin1(hidden)))) << hidden;
    // With three entries hidden the rest close up: ranking and family both start at the top of the
    // grid, and starLevel ends at 84, the grid's full height, so no gap is left below it.
    EXPECT_EQ(viewFrame(window->findChild<QWidget*>(QStringLiteral("ranking"))).y(), 0);
    EXPECT_EQ(viewFrame(window->findChild<QWidget*>(QStringLiteral("family"))).y(), 0);
    const QRectF star = viewFrame(window->findChild<QWidget*>(QStringLiteral("starLevel")));
    EXPECT_EQ(star.bottom(), 84);
    screenshot("discover", "discover_tab_review");
}

} // namespace
