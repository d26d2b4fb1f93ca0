// A user's news list: the day headings (whole dates compared, the year beside another year's
// day), pages of 20 up to the last and one at a time, and the screen with its deleted and counted
// posts (screenshot in build/screenshots/news).
#include "Luvo/News/JyMyNewsView.h"
#include "Luvo/News/LuvoMyNewsDataSource.h"
#include "Luvo/News/LuvoMyNewsViewController.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/LuvoRelatedNewsViewController.h"
#include "platform/uikit/rich_text_label.h"
#include "tests/news/news_fixture.h"

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/label.h"
#include "tests/support/idle_wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

using luvo::devserver::kFuncUserNews;
using luvo::devserver::Reply;

namespace {

constexpr int kHost = 100105;

double noon(int daysAgo, int yearsAgo = 0, int hour = 12)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(Clock::now()).date().addDays(-daysAgo).addYears(-yearsAgo);
    return double(QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch());
}

std::shared_ptr<UserNewsInfo> at(double time)
{
    auto info = std::make_shared<UserNewsInfo>();
    info->content = QStringLiteral("a post");
    info->publishedTime = time;
    return info;
}

QString day(double time)
{
    return LuvoTools::formatDateString(time / 1000);
}

QString yearDay(double time)
{
    return luvo_tools_detail::localizedFormat("%@年%@", {LuvoTools::formatYearString(time / 1000), day(time)});
}

Reply page(int firstId, int count, int pageTotal)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"newsId", firstId + i}, {"content", "p"}, {"publishedTime", noon(i)}});
    return Reply::success({{"pageTotal", pageTotal}, {"pathPrefix", "http://127.0.0.1"}, {"newsList", list}});
}

} // namespace

class UserNewsTest : public NewsTest {};

TEST_F(UserNewsTest, HeadingsComeWithANewDayAndNameAnotherYear)
{
    const auto first = at(noon(0));
    struct Case {
        const char* name;
        std::shared_ptr<UserNewsInfo> previous;
        std::shared_ptr<UserNewsInfo> post;
        QString heading; // null: none
    } cases[] = {
        {"first row", nullptr, first, day(noon(0))},
        {"same day", first, at(noon(0, 0, 8)), QString()},
        {"another day", first, at(noon(5)), day(noon(5))},
        {"another year", at(noon(5)), at(noon(40, 1)), yearDay(noon(40, 1))},
        {"same day of another year", at(noon(40, 1)), at(noon(40, 1, 8)), QString()},
        // Month and day alike, a year apart: a day of its own.
        {"same month and day a year back", at(noon(5)), at(noon(5, 1)), yearDay(noon(5, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JyMyNewsView::timeLableText(c.previous, c.post, first), c.heading);
        JyMyNewsView row(c.previous, c.post, first);
        EXPECT_EQ(row.timeLable() != nullptr, !c.heading.isNull());
        const qreal body = std::ceil(LuvoNewsView::calculateDetailViewHeight(c.post, 320).height());
        EXPECT_EQ(viewFrame(&row).height(), (c.heading.isNull() ? 10 : 20) + body);
        EXPECT_EQ(JyMyNewsView::gettingHeightWithPreviousInfo(c.previous, c.post, first), viewFrame(&row).height());
    }
}

TEST_F(UserNewsTest, PagesComeOneAtATimeUpToTheLast)
{
    devServer().queueFuncReply(kFuncUserNews, page(1, 20, 3));
    devServer().queueFuncReply(kFuncUserNews, page(21, 20, 3));
    devServer().queueFuncReply(kFuncUserNews, page(41, 5, 3));
    LuvoMyNewsDataSource news(kHost);
    for (int expected : {20, 40, 45}) {
        ASSERT_TRUE(news.requestUserNewsList());
        EXPECT_FALSE(news.requestUserNewsList()); // one at a time
        waitFor([&] { return !news.isLoading(); });
        EXPECT_EQ(news.newsArray().size(), expected);
    }
    EXPECT_FALSE(news.hasMore());
    EXPECT_FALSE(news.requestUserNewsList()); // no fourth
    const auto sent = requests(kFuncUserNews);
    ASSERT_EQ(sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].parameter.value("pageIndex").toInt(), i + 1);
        EXPECT_EQ(sent[i].parameter.value("countPerPage").toInt(), 20);
        EXPECT_EQ(sent[i].parameter.value("userId").toInt(), kHost);
        EXPECT_EQ(sent[i].parameter.value("inRoom").toInt(), 0);
        EXPECT_FALSE(sent[i].parameter.contains("token")); // another user's list
    }
}

TEST_F(UserNewsTest, AFailedPageIsAskedAgain)
{
    devServer().queueFuncReply(kFuncUserNews, Reply::error(200, 90000400, "refused"));
    devServer().queueFuncReply(kFuncUserNews, page(1, 3, 1));
    LuvoMyNewsDataSource news(kHost);
    bool ok = true;
    news.onPageReply = [&](bool result) { ok = result; };
    ASSERT_TRUE(news.requestUserNewsList());
    waitFor([&] { return !news.isLoading(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(news.pageIndex(), 0);
    ASSERT_TRUE(news.requestUserNewsList());
    waitFor([&] { return !news.isLoading(); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(requests(kFuncUserNews).at(1).parameter.value("pageIndex").toInt(), 1);
}

TEST_F(UserNewsTest, TheScreenListsTheSeededHostsPostsAndFollowsDeletesAndCounts)
{
    QString error;
    ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
    auto* list = new LuvoMyNewsViewController;
    list->setUserId(kHost);
    list->setNickName(QStringLiteral("晚风"));
    openScreen(list);
    waitFor([&] { return list->news()->pageIndex() == 1; });
    settle();
    const int seeded = int(list->news()->newsArray().size());
    EXPECT_EQ(seeded, 12);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), seeded);
    screenshot("news", "user-news-list");

    const int firstId = list->news()->newsArray().first()->newsId;
    const int secondId = list->news()->newsArray().at(1)->newsId;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(kUserNewsUpdatedNotification, {{"newsId", secondId}, {"commentCount", 3}, {"rewardCount", 8}});
    center.post(kUserNewsUpdatedNotification, {{"newsId", secondId}, {"commentCount", 0}});
    EXPECT_EQ(list->news()->newsArray().at(1)->commentCount, 3);
    EXPECT_EQ(list->news()->newsArray().at(1)->rewardCount, 8);
    center.post(kUserNewsDeletedNotification, {{"newsId", firstId}});
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), seeded - 1);
    EXPECT_EQ(list->news()->newsArray().first()->newsId, secondId);
}

// A post's taps go to the screen that lists it: the post opens its detail, the comment count the
// detail with its comment box, in the feed as in a user's list.
TEST_F(UserNewsTest, TappingAListedPostOpensItsDetailOrItsComments)
{
    QString error;
    ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
    struct Row {
        const char* name;
        std::function<LuvoBaseViewController*()> open;
    };
    const Row rows[] = {
        {"the feed", [] { return new LuvoRelatedNewsViewController; }},
        {"a user's list",
         [] {
             auto* list = new LuvoMyNewsViewController;
             list->setUserId(kHost);
             return list;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LuvoBaseViewController* screen = openScreen(row.open());
        app.nav = screen->navigationController();
        // The topmost published post on screen.
        const auto top = [&](QWidget* post) { return post->mapTo(window, QPoint()).y(); };
        const auto firstPost = [&] {
            LuvoNewsView* first = nullptr;
            for (LuvoNewsView* post : screen->view()->findChildren<LuvoNewsView*>())
                if (post->isVisible() && post->info() && post->info()->state == 0 && (!first || top(post) < top(first)))
                    first = post;
            return first;
        };
        waitFor([&] { return firstPost() != nullptr; });
        settle(300); // the list laid out
        LuvoNewsView* first = firstPost();
        const int newsId = first->info()->newsId;
        const struct {
            QWidget* button;
            bool toComment;
        } taps[] = {{first->contentLabel(), false}, {first->commentCountButton(), true}};
        for (const auto& tap : taps) {
            app.calls.clear();
            Touch::tap(tap.button);
            settle();
            EXPECT_EQ(
                app.calls.join('|').toStdString(),
                QStringLiteral("makeNewsDetailViewController %1 %2").arg(newsId).arg(tap.toComment).toStdString());
            screen->navigationController()->popToRootViewController(false);
            settle();
        }
    }
}
