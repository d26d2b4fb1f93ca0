// Hot shots: pages of 10 fill rows 1 to 5 and the last row asks for the next page only while there
// is one and nothing runs; the tag panel (two, three and seven tags, "更多", dropped on failure);
// the rows (an odd post leaves a reused row's right half hidden, a tile counts its view, a deleted
// post re-pairs the tiles); the tag and "更多" buttons (screenshot in build/screenshots/news).
#include "Luvo/News/JyHotShotsCell.h"
#include "Luvo/News/LuvoHotShotsViewController.h"
#include "tests/news/news_fixture.h"
#include "tests/support/reach.h"

#include "Luvo/Common/JyControllers.h"
#include "devserver/areas/hall_handlers.h"
#include "devserver/areas/news_handlers.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/idle_wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <chrono>

using luvo::devserver::kFuncHotShots;
using luvo::devserver::kFuncHotShotsCategory;
using luvo::devserver::Reply;

namespace {

// One post in the shape the list reply carries. The id is also worked into the title and the
// picture path, so a test can tell which post a tile shows from its text: id 3 is titled "片段3".
QJsonObject shot(int newsId, int views = 5)
{
    return {
        {"newsId", newsId},
        {"mediaTitle", QStringLiteral("片段%1").arg(newsId)},
        {"viewTimes", views},
        {"mediaSource", QJsonObject{{"imageUrl_272", QStringLiteral("/shot/%1.jpg").arg(newsId)}, {"mediaDur", 75}}}};
}

// A page of `count` posts with consecutive ids from `first`: shots(11, 3, 2) holds posts 11, 12
// and 13 and tells the screen there are two pages. The number of posts is independent of
// `totalPage`, so a test can send a short page.
Reply shots(int first, int count, int totalPage, int views = 5)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(shot(first + i, views));
    return Reply::success({{"totalPage", totalPage}, {"pathPrefix", "http://127.0.0.1"}, {"newsList", list}});
}

// Tags numbered from 1, so the button at index 1 stands for tagId 2, named "标签2".
Reply tags(int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(QJsonObject{{"tagId", i + 1}, {"tagName", QStringLiteral("标签%1").arg(i + 1)}});
    return Reply::success({{"tagList", list}});
}

} // namespace

// Scripts the server's two answers, the post list and the tag list, and then drives the screen
// through its own table callbacks.
class HotShotsTest : public NewsTest {
protected:
    // Queue the replies before calling this, since the screen's requests are answered inside it. A
    // test that opens several screens queues a fresh pair for each.
    LuvoHotShotsViewController* open(const QVariantMap& category = {})
    {
        auto* screen = openScreen(new LuvoHotShotsViewController(category));
        // pageIndex() is the page to ask for next, so 2 means that page 1 is in. The test is >=
        // because a screen with more pages may already have gone on to page 2 by itself.
        // runUntilIdle() stands last, so it runs once the other two conditions hold.
        waitFor([&] { return !screen->isRequesting() && screen->pageIndex() >= 2 && runUntilIdle(); });
        settle();
        return screen;
    }
    // Asks the screen's data source directly, so the row need not be scrolled into view. Row 0 is
    // the tag panel, hence tile rows count from 1. The cast gives null for a row of another class.
    JyHotShotsCell* row(LuvoHotShotsViewController* screen, int r)
    {
        return qobject_cast<JyHotShotsCell*>(screen->tableViewCellForRowAtIndexPath(screen->tableView(), {0, r}));
    }
    // Fires the table's will-display callback by hand, which is where the screen decides on the
    // next page. This lets a test show the last row again without scrolling.
    void display(LuvoHotShotsViewController* screen, int r)
    {
        screen->tableViewWillDisplayCellForRowAtIndexPath(screen->tableView(), nullptr, {0, r});
        settle(1);
    }
};

TEST_F(HotShotsTest, PagesFillRowsAndTheLastRowAsksForTheNextWhileThereIsOne)
{
    // One page in all: its last row asks for nothing.
    devServer().queueFuncReply(kFuncHotShots, shots(1, 10, 1));
    devServer().queueFuncReply(kFuncHotShotsCategory, tags(3));
    auto* single = open();
    EXPECT_EQ(single->tableViewNumberOfRowsInSection(single->tableView(), 0), 6); // the panel and 5 rows
    for (int r = 1; r <= 5; ++r) {
        JyHotShotsCell* full = row(single, r);
        // Row 1 carries tags 2 and 3, row 5 carries 10 and 11. These are the posts' indexes in
        // newsList(), where the first post sits at 2.
        EXPECT_EQ(viewTag(full->left().poster), 2 * r) << r;
        EXPECT_EQ(viewTag(full->right().poster), 2 * r + 1) << r;
        EXPECT_TRUE(full->right().poster->isVisibleTo(full)) << r;
    }
    display(single, 5);
    ASSERT_TRUE(runUntilIdle());
    // The server's record runs through the whole test and is not reset per screen: this one
    // request is still counted below, where page 1 of the second screen makes two and its page 2
    // makes three.
    EXPECT_EQ(requests(kFuncHotShots).size(), 1);

    // Two pages: the last row asks for page 2 (the first screen's rows show it at once), once
    // while it runs and never after the last.
    devServer().queueFuncReply(kFuncHotShots, shots(1, 10, 2));
    devServer().queueFuncReply(kFuncHotShotsCategory, tags(3));
    // Page 2 is answered late, so it is still on its way when the last row shows again.
    devServer().queueFuncReply(kFuncHotShots, shots(11, 3, 2).after(std::chrono::seconds(2)));
    auto* screen = openScreen(new LuvoHotShotsViewController);
    // Two outcomes are possible here: layout has already shown row 5 and page 2 is on its way, or
    // page 1 is in and nothing runs. Waiting for just one of them would hang in the other case.
    waitFor(
        [&] { return requests(kFuncHotShots).size() == 3 || (screen->pageIndex() == 2 && !screen->isRequesting()); });
    // Shows the last row by hand only if layout has not done so, to bring both outcomes to the
    // same state.
    if (requests(kFuncHotShots).size() == 2)
        display(screen, 5);
    waitFor([&] { return requests(kFuncHotShots).size() == 3; });
    display(screen, 5); // while the page runs: nothing more
    EXPECT_TRUE(screen->isRequesting());
    waitFor([&] { return !screen->isRequesting() && runUntilIdle(); });
    // Still three, so showing the last row again during the two-second wait sent no request of its
    // own.
    EXPECT_EQ(requests(kFuncHotShots).size(), 3);
    EXPECT_EQ(requests(kFuncHotShots).at(2).parameter.value("pageIndex").toInt(), 2);
    EXPECT_EQ(requests(kFuncHotShots).at(2).parameter.value("countPerPage").toInt(), 10);
    // 13 posts: row 7 has the left tile only, also in a row view that showed two before.
    const int last = screen->tableViewNumberOfRowsInSection(screen->tableView(), 0) - 1;
    EXPECT_EQ(last, 7);
    // Takes a row with both tiles filled and sets it again with nothing for the right side, as
    // reuse for row 7 would. The ASSERT matters: had the right tile been hidden from the start,
    // the checks after it would prove nothing.
    JyHotShotsCell* cell = row(screen, 1);
    ASSERT_TRUE(cell->right().poster->isVisibleTo(cell));
    cell->setPosters("/a.jpg", {}, 5, 1, {}, {}, 0, 0, nullptr, last, {});
    EXPECT_FALSE(cell->right().poster->isVisibleTo(cell));
    EXPECT_FALSE(cell->right().capsule->isVisibleTo(cell));
    EXPECT_FALSE(cell->right().count->isVisibleTo(cell));
    EXPECT_EQ(cell->left().title->text(), " "); // no title: a blank
    display(screen, last);                      // every page is in
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(requests(kFuncHotShots).size(), 3);
}

TEST_F(HotShotsTest, ScrolledToItsEndUnderTheBarTheLastRowIsInsideTheWindowAndItsPostersTakeTouches)
{
    devServer().queueFuncReply(kFuncHotShots, shots(1, 10, 1));
    devServer().queueFuncReply(kFuncHotShotsCategory, tags(3));
    auto* screen = open();
    // Without content taller than the table there would be nothing to scroll, and the checks below
    // would pass for the wrong reason.
    ASSERT_GT(screen->tableView()->contentSize().height(), viewFrame(screen->tableView()).height());
    scrollToEnd(screen->tableView());
    settle(0);
    // Asks the table and not row(): the position in the window matters here, so it has to be the
    // cell the table has laid out.
    auto* last = qobject_cast<JyHotShotsCell*>(screen->tableView()->cellForRowAtIndexPath({0, 5}));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(bottomIsReachable(last));
    screenshot("news", "hot_shots_scrolled_to_end");
    // A touch may land on the poster or on a view inside it; either reaches the tile. A bar lying
    // over the row would be hit instead and fail the check.
    QWidget* hit = Touch::hitTest(window, QRectF(rectInWindow(last->right().poster)).center());
    EXPECT_TRUE(hit == last->right().poster || isDescendantOfView(hit, last->right().poster));
}

TEST_F(HotShotsTest, TheTagPanelHoldsUpToFiveTagsAndMore)
{
    struct Case {
        int tags;
        // At most five tags get a button, and "更多" follows them: 2 tags give 3 buttons, 3 give 4,
        // and 7 give 5 + 1 = 6.
        int buttons; // shown, "更多" included
    } cases[] = {{2, 3}, {3, 4}, {7, 6}};
    QMap<int, qreal> heights;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        devServer().queueFuncReply(kFuncHotShots, shots(1, 4, 1));
        devServer().queueFuncReply(kFuncHotShotsCategory, tags(c.tags));
        auto* screen = open();
        waitFor([&] { return !screen->isRequesting() && requests(kFuncHotShotsCategory).size() > 0; });
        settle();
        ASSERT_NE(screen->categoryPannel(), nullptr);
        int shown = 0;
        // isVisibleTo() asks whether the button itself is hidden within the panel, whatever the
        // state of the window around it, so unused buttons drop out of the count.
        for (JyButton* button : screen->tagButtons())
            shown += button->isVisibleTo(screen->categoryPannel()) ? 1 : 0;
        EXPECT_EQ(shown, c.buttons);
        JyButton* more = screen->tagButtons().at(c.buttons - 1);
        EXPECT_EQ(more->titleForState(ControlStateNormal), "更多");
        EXPECT_EQ(viewTag(more), 0);
        // "更多" carries the whole tag list, including tags that got no button: 7 entries although 5
        // are shown.
        EXPECT_EQ(more->userData().toList().size(), c.tags);
        heights[c.tags] = screen->tableViewHeightForRowAtIndexPath(screen->tableView(), {0, 0});
        EXPECT_EQ(heights[c.tags], viewFrame(screen->categoryPannel()).height());
        EXPECT_EQ(requests(kFuncHotShotsCategory).last().parameter.value("more").toInt(), 0);
        if (c.tags == 3)
            screenshot("news", "hot-shots-tags");
    }
    // Three buttons fit in a row. 2 tags make 3 buttons and one row; 3 tags make 4 buttons and two
    // rows, one kTagRowHeight more; 7 tags make 6 buttons, still two rows.
    EXPECT_EQ(heights[2], heights[3] - LuvoHotShotsViewController::kTagRowHeight);
    EXPECT_EQ(heights[7], heights[3]);
}

TEST_F(HotShotsTest, AFailedTagRequestDropsThePanelAndTagsOpenTheirLists)
{
    devServer().queueFuncReply(kFuncHotShots, shots(1, 4, 1));
    devServer().queueFuncReply(kFuncHotShotsCategory, Reply::error(200, 90000400, "refused"));
    auto* screen = open();
    waitFor([&] { return requests(kFuncHotShotsCategory).size() == 1 && !screen->isRequesting(); });
    settle();
    EXPECT_EQ(screen->categoryPannel(), nullptr);
    // The panel's row stays in the table at height 0, so tile rows keep their numbers: 4 posts
    // fill 2 rows, and with the empty row 0 the count is 3.
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(screen->tableView(), {0, 0}), 0);
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(screen->tableView(), 0), 3);

    devServer().queueFuncReply(kFuncHotShots, shots(1, 4, 1));
    devServer().queueFuncReply(kFuncHotShotsCategory, tags(3));
    auto* all = new LuvoHotShotsViewController;
    screen->navigationController()->pushViewController(all, false);
    waitFor([&] { return requests(kFuncHotShotsCategory).size() == 2 && !all->isRequesting(); });
    settle();
    all->onCategoryButtons(all->tagButtons().at(3)); // "更多": through the door
    EXPECT_TRUE(app.calls.contains("makeMoreCategoriesViewController"));
    // Queued before the tap, because the tap opens a new list that sends its request at once.
    devServer().queueFuncReply(kFuncHotShots, shots(30, 2, 1));
    all->onCategoryButtons(all->tagButtons().at(1));
    auto* tagged = qobject_cast<LuvoHotShotsViewController*>(screen->navigationController()->topViewController());
    ASSERT_NE(tagged, nullptr);
    // The tag's list is a second screen of the same class pushed on top. Without this check, a tap
    // that did nothing would leave `all` here and the cast would still succeed.
    ASSERT_NE(tagged, all);
    waitFor([&] { return tagged->pageIndex() == 2; });
    EXPECT_EQ(tagged->title(), "标签2");
    EXPECT_EQ(tagged->categoryPannel(), nullptr);
    EXPECT_EQ(requests(kFuncHotShots).last().parameter.value("tagId").toInt(), 2);
    EXPECT_EQ(requests(kFuncHotShotsCategory).size(), 2); // a tag's list has no panel
}

TEST_F(HotShotsTest, ATileCountsItsViewAndADeletedPostRepairsTheTiles)
{
    devServer().queueFuncReply(kFuncHotShots, shots(1, 5, 1, 99));
    devServer().queueFuncReply(kFuncHotShotsCategory, tags(3));
    auto* screen = open();
    EXPECT_EQ(row(screen, 1)->left().count->text(), "99");
    screen->onCellButtons(row(screen, 1)->left().poster);
    // The row is asked for again, so the new count has to come from the screen's data.
    EXPECT_EQ(row(screen, 1)->left().count->text(), "100");
    EXPECT_TRUE(screen->navigationController()->topViewController() != screen); // the detail screen
    screen->navigationController()->popViewController(false);
    settle();
    // Posted by hand with no delete request, so the screen has to drop the post on the
    // notification alone.
    NotificationCenter::defaultCenter().post(kUserNewsDeletedNotification, {{"newsId", 2}});
    // Without post 2 the rest move up: row 1 pairs 1 with 3, and row 2 pairs 4 with 5. That makes
    // 2 rows and the panel, 3 in all, where five posts had needed 4.
    const QList<int> expected{1, 3, 4, 5};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(screen->newsList().at(2 + i).toMap().value("newsId").toInt(), expected[i]);
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(screen->tableView(), 0), 3);
    // The label puts a blank before the title, hence " 片段3"; a post without a title shows the
    // blank alone.
    EXPECT_EQ(row(screen, 1)->right().title->text(), " 片段3");
    EXPECT_EQ(row(screen, 2)->right().title->text(), " 片段5");
}

TEST_F(HotShotsTest, TheSeededShotsCarryTheirPagesAndTitles)
{
    luvo::devserver::NewsService news;
    QString error;
    ASSERT_TRUE(news.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << qPrintable(error);
    // From here the list requests are answered from the seed, while the tags stay scripted.
    news.install(devServer());
    devServer().queueFuncReply(kFuncHotShotsCategory, tags(3));
    auto* screen = open();
    EXPECT_EQ(screen->totalPage(), 2);
    EXPECT_EQ(screen->newsList().at(2).toMap().value("mediaTitle").toString(), "今晚的歌单");
}
