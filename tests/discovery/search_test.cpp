// Search: the recent texts (to the front, at most 10, kept across a restart, cleared), the hot
// words and their wrapping, and results that only the latest search fills.
#include "Luvo/NewMain/home/LuvoSearchViewController.h"
#include "devserver/areas/hall_handlers.h"
#include "tests/discovery/discovery_fixture.h"
#include "tests/support/idle_wait.h"

using luvo::devserver::Reply;
using namespace std::chrono_literals;

namespace {

using SearchTest = DiscoveryTest;

TEST_F(SearchTest, TheHistoryMovesToTheFrontKeepsTenAndSurvivesARestart)
{
    {
        LuvoSearchDataSource source;
        for (int i = 0; i < 11; ++i)
            source.addSearchHistoryRecord(QString::number(i));
        EXPECT_EQ(source.history().size(), 10);
        EXPECT_EQ(source.history().first(), "10");
        EXPECT_EQ(source.history().last(), "1"); // the oldest went
        EXPECT_EQ(source.addSearchHistoryRecord("5"), QList<int>{6});
        EXPECT_EQ(source.history().mid(0, 3), (QStringList{"5", "10", "9"}));
        EXPECT_EQ(source.history().size(), 10);
    }
    LuvoSearchDataSource restarted;
    EXPECT_EQ(restarted.history().mid(0, 2), (QStringList{"5", "10"}));
    restarted.removeSearchHistoryRecord(0);
    EXPECT_EQ(restarted.history().first(), "10");
    restarted.removeAllSearchHistoryRecord();
    EXPECT_TRUE(LuvoSearchDataSource().history().isEmpty());
}

TEST_F(SearchTest, AnOlderReplyNeverOverwritesANewerSearchAndNoReplyEndsEmpty)
{
    LuvoSearchDataSource source;
    // The first search's reply is held back past the second's (they may arrive in either order).
    devServer().handleFunc(luvo::devserver::kFuncSearch, [](const luvo::devserver::Request& request) {
        if (request.parameter.value("fuzzyString").toString() == "old")
            return Reply::success({{"roomList", QJsonArray{QJsonObject{{"userId", 1}}}}}).after(500ms);
        return Reply::success(
            {{"roomList", QJsonArray{QJsonObject{{"userId", 100101}, {"nickname", QStringLiteral("小鹿")}}}}});
    });
    int done = 0;
    source.searchOnServer("old", [&] { ++done; });
    source.searchOnServer("小鹿", [&] { ++done; });
    waitFor([&] { return done == 1; });
    ASSERT_TRUE(runUntilIdle()); // the stale reply came back too
    EXPECT_EQ(done, 1);
    ASSERT_EQ(source.results().size(), 1);
    EXPECT_EQ(source.results().first()->nickname, "小鹿");
    EXPECT_EQ(source.results().first()->userId, 100101);

    // No reply at all: the search ends with no results.
    devServer().queueFuncReply(luvo::devserver::kFuncSearch, Reply::dropped());
    done = 0;
    source.searchOnServer("Aria", [&] { ++done; });
    waitFor([&] { return done == 1; });
    EXPECT_TRUE(source.results().isEmpty());
}

TEST_F(SearchTest, TheScreenSearchesFromTheFieldHistoryAndHotWords)
{
    auto* screen = openScreen(new LuvoSearchViewController);
    waitFor([&] { return screen->hotWordButtons().size() == 7; });
    settle();
    // Hot words wrap: a word too wide for the rest of its line starts the next one.
    const QList<Button*> words = screen->hotWordButtons();
    const Button* wide = words[4];
    EXPECT_EQ(viewFrame(wide).x(), 10);
    EXPECT_GT(viewFrame(wide).y(), viewFrame(words[3]).y());
    for (const Button* word : words)
        EXPECT_LE(viewFrame(word).right(), 310);
    EXPECT_EQ(viewFrame(screen->viewHotword()).y(), 0); // no history yet

    // The return key on an empty field does nothing.
    screen->tfSearch()->becomeFirstResponder();
    screen->tfSearch()->pressReturn();
    settle();
    EXPECT_TRUE(requests(luvo::devserver::kFuncSearch).isEmpty());

    screen->tfSearch()->becomeFirstResponder();
    type(QStringLiteral("Aria"));
    screen->tfSearch()->pressReturn();
    waitFor([&] { return !isViewHidden(screen->resultTable()); });
    settle();
    EXPECT_EQ(requests(luvo::devserver::kFuncSearch).last().parameter.value("fuzzyString").toString(), "Aria");
    EXPECT_EQ(screen->dataSource()->results().size(), 1);
    EXPECT_EQ(viewFrame(screen->resultTable()).height(), 60);
    screenshot("discover", "search_results");
    tap(QStringLiteral("resultTable"));
    EXPECT_TRUE(app.calls.contains("enterVideoChatRoom 100102"));

    // Cancel goes back to the history and the hot words; a hot word searches.
    screen->onBtnCancelClicked();
    settle();
    EXPECT_TRUE(isViewHidden(screen->viewSearchResult()));
    EXPECT_EQ(viewFrame(screen->viewHotword()).y(), viewFrame(screen->viewTableView()).bottom());
    EXPECT_EQ(viewFrame(screen->historyTable()).height(), 2 * 45);
    tap(QStringLiteral("hotWord0"));
    waitFor([&] { return !isViewHidden(screen->resultTable()); });
    EXPECT_EQ(screen->dataSource()->history(), (QStringList{"小鹿", "Aria"}));

    // A search nobody answers ends "Searching" with the empty view.
    screen->onBtnCancelClicked();
    devServer().queueFuncReply(luvo::devserver::kFuncSearch, Reply::dropped());
    screen->search(QStringLiteral("nobody"));
    waitFor([&] { return !isViewHidden(screen->viewNoSearchResult()); });
    screen->onBtnCancelClicked();
    settle();
    screenshot("discover", "search");

    // Clearing collapses the history and lifts the hot words to the top.
    screen->onBtnClearClicked();
    settle();
    EXPECT_EQ(viewFrame(screen->viewTableView()).height(), 0);
    EXPECT_EQ(viewFrame(screen->viewHotword()).y(), 0);
}

} // namespace
