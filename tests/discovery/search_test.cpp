// Search: the recent texts (to the front, at most 10, kept across a restart, cleared), the hot
// words and their wrapping, and results that only the latest search fills.
#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/NewMain/home/LuvoSearchViewController.h"
#include "devserver/areas/hall_handlers.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"
#include "tests/discovery/discovery_fixture.h"
#include "tests/support/idle_wait.h"

#include <functional>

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

// Users are found by their id and by their nickname, whether they host a room or not.
TEST_F(SearchTest, UsersAreFoundByIdOrNicknameWithOrWithoutARoom)
{
    auto* screen = openScreen(new LuvoSearchViewController);
    settle();
    const struct {
        const char* text;
        const char* found;
        const char* shot;
    } cases[] = {
        {"200002", "夜猫子", "search_user_by_id"}, // an account without a room
        {"夜猫子", "夜猫子", "search_user_by_name"},
        {"100101", "小鹿", nullptr}, // a host, by the id of the room's user
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        screen->onBtnCancelClicked();
        screen->tfSearch()->becomeFirstResponder();
        type(QString::fromUtf8(c.text));
        screen->tfSearch()->pressReturn();
        waitFor([&] { return !isViewHidden(screen->resultTable()) || !isViewHidden(screen->viewNoSearchResult()); });
        settle();
        ASSERT_FALSE(isViewHidden(screen->resultTable()));
        QStringList names;
        for (TableViewCell* shown : screen->resultTable()->visibleCells())
            if (auto* cell = qobject_cast<LuvoAttentionListCell*>(shown))
                names << cell->nameLabel()->text();
        EXPECT_EQ(names.value(0), QString::fromUtf8(c.found)) << names.join(u',').toStdString();
        if (c.shot) {
            ASSERT_TRUE(runUntilIdle()); // the portrait landed
            settle();
            screenshot("discover", QLatin1String(c.shot));
        }
    }
}

// The history's texts as its rows show them, top to bottom (the clear row left out).
QStringList shownHistory(TableView* table)
{
    QStringList texts;
    for (const IndexPath& path : table->indexPathsForVisibleRows())
        if (auto* cell = dynamic_cast<LuvoSearchHistoryTableViewCell*>(table->cellForRowAtIndexPath(path)))
            texts << cell->lblHistory()->text();
    return texts;
}

TEST_F(SearchTest, HistoryRowsComeAndGoOverHalfASecondWithThePanelsFollowing)
{
    {
        LuvoSearchDataSource seed;
        for (const char* text : {"c", "b", "a"})
            seed.addSearchHistoryRecord(QString::fromLatin1(text));
    }
    UserDefaults::standardUserDefaults().removeObjectForKey(LuvoSearchDataSource::kHotWordKey);
    auto* screen = openScreen(new LuvoSearchViewController);
    waitFor([&] { return screen->hotWordButtons().size() == 7; });
    settle();
    TableView* table = screen->historyTable();
    ASSERT_EQ(shownHistory(table), (QStringList{"a", "b", "c"}));
    // The delete crosses and the hot words' boxes are pictures of the package.
    for (const IndexPath& path : table->indexPathsForVisibleRows()) {
        if (auto* row = table->cellForRowAtIndexPath(path); row && path.row < 3) {
            EXPECT_NE(row->findChild<Button*>(QStringLiteral("historyDeleteButton"))->imageForState(), nullptr);
        }
    }
    for (Button* word : screen->hotWordButtons()) {
        EXPECT_NE(word->backgroundImageForState(), nullptr);
    }
    auto* cellB = table->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(1, 0));
    auto* cellC = table->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(2, 0));

    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList history;
        TableViewCell* gone; // the row's cell that fades out, if any
    };
    const Case cases[] = {
        {"a new text comes in at the top", [&] { screen->search(QStringLiteral("x")); }, {"x", "a", "b", "c"}, nullptr},
        {"a known text moves up: its old row fades",
         [&] { screen->search(QStringLiteral("b")); },
         {"b", "x", "a", "c"},
         cellB},
        {"a deleted row fades",
         [&] {
             auto* row = static_cast<LuvoSearchHistoryTableViewCell*>(
                 table->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(3, 0)));
             ASSERT_NE(row, nullptr);
             row->findChild<Button*>(QStringLiteral("historyDeleteButton"))
                 ->sendActionsForControlEvents(ControlEvent::TouchUpInside);
         },
         {"b", "x", "a"},
         cellC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->onBtnCancelClicked();
        settle();
        const QRect hotwordBefore = screen->viewHotword()->geometry();
        c.change();
        // The views say where they go at once; what is drawn gets there over the half second.
        EXPECT_EQ(screen->dataSource()->history(), c.history);
        EXPECT_EQ(shownHistory(table), c.history);
        const qreal panelTop = viewFrame(screen->viewTableView()).bottom();
        EXPECT_EQ(viewFrame(screen->viewHotword()).y(), panelTop);
        EXPECT_EQ(screen->viewHotword()->geometry().top(), hotwordBefore.top());
        EXPECT_GT(ViewAnimation::runningCount(), 0);
        if (c.gone) {
            EXPECT_FALSE(table->indexPathForCell(c.gone));
            EXPECT_FALSE(c.gone->isHidden()) << "still drawn while it fades";
        }
        advance(LuvoSearchViewController::kRowAnimationMs / 2);
        if (c.gone) {
            const qreal alpha = animation_detail::presentedAlpha(c.gone);
            EXPECT_GT(alpha, 0);
            EXPECT_LT(alpha, 1);
        }
        advance(LuvoSearchViewController::kRowAnimationMs / 2);
        drainMainQueue();
        // The search's own "Searching" spinner turns until its reply lands, however late that is.
        waitFor([&] {
            return isViewHidden(screen->viewSearchResult()) || !isViewHidden(screen->viewNoSearchResult()) ||
                   !isViewHidden(screen->resultTable());
        });
        EXPECT_EQ(ViewAnimation::runningCount(), 0);
        EXPECT_EQ(screen->viewHotword()->geometry().top(), int(panelTop));
        if (c.gone) {
            EXPECT_TRUE(c.gone->isHidden()) << "waiting for reuse";
        }
        EXPECT_EQ(shownHistory(table), c.history);
    }
    settle();
    screenshot("discover", "search_history");
}

TEST_F(SearchTest, TheKeyboardLengthensTheScrollSoHotWordsUnderItCanBeReached)
{
    struct Case {
        const char* name;
        int history;
        bool under; // the hot words reach below the keyboard's top
    };
    const Case cases[] = {{"a short page", 0, false}, {"a long history", 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuvoSearchDataSource seed;
        seed.removeAllSearchHistoryRecord();
        for (int i = 0; i < c.history; ++i)
            seed.addSearchHistoryRecord(QStringLiteral("text %1").arg(i));
        // No cached words: the buttons come with the server's reply, which lays the page out last.
        UserDefaults::standardUserDefaults().removeObjectForKey(LuvoSearchDataSource::kHotWordKey);
        auto* screen = openScreen(new LuvoSearchViewController);
        waitFor([&] { return screen->hotWordButtons().size() == 7; });
        settle();
        ScrollView* scroll = screen->scrollView();
        const qreal content = viewFrame(screen->viewHotword()).bottom();
        ASSERT_EQ(scroll->contentSize().height(), content);
        screen->tfSearch()->becomeFirstResponder();
        settle();
        ASSERT_TRUE(Keyboard::isVisible());
        const QRectF hotword = convertRect(viewFrame(screen->viewHotword()), scroll, window);
        ASSERT_EQ(hotword.bottom() > Keyboard::frame().top(), c.under);
        EXPECT_EQ(scroll->contentSize().height(), content + (c.under ? Keyboard::height() : 0));
        if (c.under) {
            // Scrolled to the end, the last hot word stands above the keyboard.
            const qreal scrollTop = convertRect(viewFrame(scroll), scroll->parentWidget(), window).top();
            const qreal lastWord =
                viewFrame(screen->viewHotword()).y() + viewFrame(screen->hotWordButtons().last()).bottom();
            const qreal endOffset = scroll->contentSize().height() - viewFrame(scroll).height();
            EXPECT_LE(scrollTop + lastWord - endOffset, Keyboard::frame().top());
            scroll->setContentOffset(QPointF(0, endOffset));
            settle();
            screenshot("discover", "search_keyboard");
        }
        screen->tfSearch()->resignFirstResponder();
        settle();
        EXPECT_EQ(scroll->contentSize().height(), content);
    }
}

} // namespace
