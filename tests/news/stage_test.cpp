// The room's news stage: the host's pages grouped by calendar day (each reply reversed, later
// pages above, the top group reused, years apart), the publish prompt and the publish menu's
// delegate only in the host's own room, where the first page scrolls to, the host's new posts
// above the prompt and the room asked for the news stage's live start after a publish, deletions
// and count changes, one page request at a time; and the stage view: headings, rows kept still
// when a page goes in above, the send marks and the resend dialog (screenshots in
// build/screenshots/news).
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/NewsTableView.h"
#include "Luvo/News/RoomNewsManager.h"
#include "Luvo/News/RoomNewsTableViewCell.h"
#include "Luvo/News/RoomNewsView.h"
#include "tests/news/news_fixture.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/rich_text_label.h"
#include "tests/support/idle_wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <chrono>

using luvo::devserver::kFuncPublishNews;
using luvo::devserver::kFuncUserNews;
using luvo::devserver::Reply;

namespace {

constexpr int kHostRoom = 100105;

struct RecordingDelegate : QObject, RoomNewsManagerDelegate {
    int loaded = 0;
    int updated = 0;
    QList<IndexPath> scrolls;
    void didRoomNewsLoaded() override { ++loaded; }
    void didRoomNewsUpdated() override { ++updated; }
    void scrollToNewsAtIndexPath(const IndexPath& path) override { scrolls << path; }
};

// Noon of a day `daysAgo` before today, `yearsAgo` years back, local time.
double noon(int daysAgo, int yearsAgo = 0, int hour = 12)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(Clock::now()).date().addDays(-daysAgo).addYears(-yearsAgo);
    return double(QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch());
}

QJsonObject post(int newsId, double time)
{
    return {{"newsId", newsId}, {"content", QStringLiteral("post %1").arg(newsId)}, {"publishedTime", time}};
}

Reply page(const QJsonArray& posts, int pageTotal)
{
    return Reply::success({{"pageTotal", pageTotal},
                           {"pathPrefix", "http://127.0.0.1"},
                           {"mediaPathPrefix", "http://127.0.0.1"},
                           {"newsList", posts}});
}

// The post ids of every group, top to bottom; 0 for the publish prompt.
QList<QList<int>> ids(const RoomNewsManager& manager)
{
    QList<QList<int>> out;
    for (int g = 0; g < manager.getNewsGroupCount(); ++g) {
        QList<int> group;
        for (const auto& item : manager.getNewsGroupByIndex(g))
            group << (item->isPublishObject() ? 0 : item->getNewsId());
        out << group;
    }
    return out;
}

std::shared_ptr<UserNewsInfo> textPost(const QString& content, double time)
{
    auto info = std::make_shared<UserNewsInfo>();
    info->newsType = 8;
    info->content = content;
    info->publishedTime = time;
    return info;
}

} // namespace

class StageTest : public NewsTest {
protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        PublishNewsManager::sharedInstance()->setDelegate(nullptr);
    }
    void TearDown() override
    {
        PublishNewsManager::releaseInstance();
        NewsTest::TearDown();
    }
    void loadPage(RoomNewsManager& manager)
    {
        ASSERT_TRUE(manager.queryNews());
        waitFor([&] { return !manager.isLoading(); });
    }
    // The room's live start, as the stage asks for it.
    std::function<void(int)> liveStart()
    {
        return [this](int type) { liveStarts << type; };
    }
    QList<int> liveStarts;
    RecordingDelegate delegate;
};

TEST_F(StageTest, PagesGoAboveReversedAndGroupByCalendarDay)
{
    // Newest first, as the server sends them.
    devServer().queueFuncReply(kFuncUserNews,
                               page({post(6, noon(0, 0, 15)), post(5, noon(0, 0, 9)), post(4, noon(5))}, 3));
    devServer().queueFuncReply(kFuncUserNews,
                               page({post(3, noon(5, 0, 8)), post(2, noon(5, 1)), post(1, noon(5, 2))}, 3));
    RoomNewsManager manager(kHostRoom, liveStart());
    manager.setDelegate(&delegate);
    loadPage(manager);
    EXPECT_EQ(ids(manager), (QList<QList<int>>{{4}, {5, 6}}));
    EXPECT_EQ(requests(kFuncUserNews).first().parameter.value("inRoom").toInt(), 1);
    EXPECT_EQ(requests(kFuncUserNews).first().parameter.value("countPerPage").toInt(), 10);
    EXPECT_EQ(requests(kFuncUserNews).first().parameter.value("userId").toInt(), kHostRoom);
    loadPage(manager);
    // Post 3 joins its day's group; the same month and day one and two years back stay apart.
    EXPECT_EQ(ids(manager), (QList<QList<int>>{{1}, {2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(requests(kFuncUserNews).at(1).parameter.value("pageIndex").toInt(), 2);
    EXPECT_EQ(manager.getNewsGroupByIndex(0).first()->getNewsInfo()->userId, kHostRoom);
    EXPECT_TRUE(manager.getNewsGroupByIndex(-1).isEmpty());
    EXPECT_TRUE(manager.getNewsGroupByIndex(4).isEmpty());
    // A viewer's list ends with the newest post, where the first page scrolled to.
    ASSERT_EQ(delegate.scrolls.size(), 1);
    EXPECT_EQ(delegate.scrolls.first(), IndexPath::indexPathForRowInSection(1, 1));
    EXPECT_EQ(PublishNewsManager::sharedInstance()->delegate(), nullptr);
    EXPECT_EQ(delegate.loaded, 2);
}

TEST_F(StageTest, OnePageAtATimeAndARefreshStartsAgain)
{
    devServer().queueFuncReply(kFuncUserNews, page({post(9, noon(0))}, 2).after(std::chrono::milliseconds(300)));
    devServer().queueFuncReply(kFuncUserNews, page({post(8, noon(2))}, 2));
    RoomNewsManager manager(kHostRoom, liveStart());
    ASSERT_TRUE(manager.queryNews());
    EXPECT_FALSE(manager.queryNews());
    // The server hands its queued replies out in the order requests reach it: the refresh goes once
    // the first request has taken the slow reply.
    waitFor([&] { return requests(kFuncUserNews).size() == 1; });
    ASSERT_EQ(requests(kFuncUserNews).size(), 1);
    manager.refresh(); // the slow reply is dropped
    waitFor([&] { return !manager.isLoading(); });
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(requests(kFuncUserNews).size(), 2);
    EXPECT_EQ(ids(manager), (QList<QList<int>>{{8}}));
    EXPECT_EQ(manager.pageIndex(), 1);
}

TEST_F(StageTest, TheHostsOwnRoomEndsWithThePromptAndTakesNewPostsAboveIt)
{
    devServer().queueFuncReply(kFuncUserNews, page({post(5, noon(0, 0, 9)), post(4, noon(1))}, 1));
    RoomNewsManager manager(kMe, liveStart());
    manager.setDelegate(&delegate);
    loadPage(manager);
    EXPECT_EQ(ids(manager), (QList<QList<int>>{{4}, {5}, {0}}));
    ASSERT_EQ(delegate.scrolls.size(), 1);
    EXPECT_EQ(delegate.scrolls.first(), IndexPath::indexPathForRowInSection(0, 2)); // the prompt
    EXPECT_NE(PublishNewsManager::sharedInstance()->delegate(), nullptr);

    // Today's post joins today's group; once it is published the room is asked to announce the
    // news stage (the room's own rule sends that once: tests/room).
    PublishNewsManager::sharedInstance()->delegate()->didReadyToUploadUploadInfo(textPost("today", noon(0, 0, 10)),
                                                                                 RoomNewsUploadInfo{});
    auto today = manager.getNewsGroupByIndex(1).last();
    EXPECT_EQ(today->getNewsInfo()->userId, kMe);
    EXPECT_EQ(delegate.scrolls.last(), IndexPath::indexPathForRowInSection(1, 1));
    waitFor([&] { return today->getState() == RoomNewsObject::kStatePublished; });
    EXPECT_EQ(liveStarts, QList<int>{RoomNewsManager::kNewsStage});

    // A post of tomorrow's date opens a group of its own just above the prompt.
    devServer().queueFuncReply(kFuncPublishNews, Reply::error(200, 90000400, "refused"));
    manager.didReadyToUploadUploadInfo(textPost("later", noon(-1)), RoomNewsUploadInfo{});
    EXPECT_EQ(manager.getNewsGroupCount(), 4);
    EXPECT_EQ(delegate.scrolls.last(), IndexPath::indexPathForRowInSection(0, 2));
    auto later = manager.getNewsGroupByIndex(2).first();
    waitFor([&] { return later->getState() == RoomNewsObject::kStateFailed; });
    EXPECT_EQ(liveStarts.size(), 1); // a failed post announces nothing
    EXPECT_TRUE(manager.isPublishGroup(3));
}

TEST_F(StageTest, AHostWithoutPostsSeesOnlyThePromptOnceAndItsFirstPostGoesAboveIt)
{
    devServer().queueFuncReply(kFuncUserNews, Reply::error(200, 90000400, "refused"));
    devServer().queueFuncReply(kFuncUserNews, page({}, 0));
    RoomNewsManager manager(kMe, liveStart());
    manager.setDelegate(&delegate);
    loadPage(manager);
    EXPECT_EQ(ids(manager), (QList<QList<int>>{{0}}));
    EXPECT_FALSE(manager.hasMore());
    loadPage(manager); // asked again: still one prompt
    EXPECT_EQ(ids(manager), (QList<QList<int>>{{0}}));
    manager.didReadyToUploadUploadInfo(textPost("first", noon(0)), RoomNewsUploadInfo{});
    EXPECT_EQ(manager.getNewsGroupCount(), 2);
    EXPECT_TRUE(manager.isPublishGroup(1));
    EXPECT_EQ(delegate.scrolls.last(), IndexPath::indexPathForRowInSection(0, 0));
    waitFor([&] { return manager.getNewsGroupByIndex(0).first()->getState() == RoomNewsObject::kStatePublished; });
}

TEST_F(StageTest, DeletedAndCountedPostsChangeInPlace)
{
    devServer().queueFuncReply(kFuncUserNews, page({post(5, noon(0)), post(4, noon(3))}, 2));
    devServer().queueFuncReply(kFuncUserNews, page({post(3, noon(3, 0, 8)), post(2, noon(4))}, 2));
    RoomNewsManager manager(kHostRoom, liveStart());
    manager.setDelegate(&delegate);
    loadPage(manager);
    // The top day's only post goes: its group and the remembered group with it, so the older
    // page's post of that same day opens a group again rather than vanishing into the old one.
    manager.deleteNews(4);
    EXPECT_EQ(ids(manager), (QList<QList<int>>{{5}}));
    loadPage(manager);
    EXPECT_EQ(ids(manager), (QList<QList<int>>{{2}, {3}, {5}}));
    manager.deleteNews(77); // not listed: nothing
    EXPECT_EQ(manager.getNewsGroupCount(), 3);

    struct Case {
        QVariantMap info;
        int comments;
        int rewards;
    } cases[] = {
        {{{"newsId", 5}, {"commentCount", 4}, {"rewardCount", 9}}, 4, 9},
        {{{"newsId", 5}, {"commentCount", 0}, {"rewardCount", 0}}, 4, 9}, // zero counts leave them
        {{{"newsId", 5}, {"rewardCount", 12}}, 4, 12},                    // a missing count too
        {{{"newsId", 5}, {"commentCount", -1}}, 4, 12},
    };
    for (const Case& c : cases) {
        manager.updateNews(c.info);
        const auto info = manager.getNewsGroupByIndex(2).first()->getNewsInfo();
        EXPECT_EQ(info->commentCount, c.comments);
        EXPECT_EQ(info->rewardCount, c.rewards);
    }
}

TEST_F(StageTest, HeadingsShowTheYearOfAnotherYearOnly)
{
    const QString thisYear = LuvoTools::formatYearString(noon(0) / 1000);
    EXPECT_FALSE(RoomNewsView::headerText(noon(5)).contains(thisYear));
    EXPECT_TRUE(RoomNewsView::headerText(noon(5, 1)).contains(LuvoTools::formatYearString(noon(5, 1) / 1000)));
}

// --- The stage view ---------------------------------------------------------------------------------

class StageViewTest : public StageTest {
protected:
    RoomNewsView* openStage(int roomId)
    {
        auto* screen = openScreen(new LuvoBaseViewController);
        app.nav = screen->navigationController();
        auto* stage = new RoomNewsView;
        stage->setPostActions(new LuvoNewsPostActions(screen)); // as the room hands its own
        setViewFrame(stage, QRectF(0, 64, 320, 400));
        addSubview(screen->view(), stage);
        stage->setHostUserId(roomId);
        stage->setSendLiveStartMsg(liveStart());
        stage->addContentView();
        return stage;
    }
    // The seeded host's room with its first page of posts shown.
    RoomNewsView* openSeededStage()
    {
        QString error;
        EXPECT_TRUE(store->load({}, &error)) << qPrintable(error);
        RoomNewsView* stage = openStage(kHostRoom);
        waitFor([&] { return stage->manager()->pageIndex() == 1; });
        settle();
        return stage;
    }
};

TEST_F(StageViewTest, RowsOnScreenStayWhenAnOlderPageGoesInAbove)
{
    QJsonArray first;
    QJsonArray second;
    for (int i = 0; i < 10; ++i) {
        first.append(post(100 - i, noon(i)));
        second.append(post(90 - i, noon(10 + i)));
    }
    devServer().queueFuncReply(kFuncUserNews, page(first, 2));
    devServer().queueFuncReply(kFuncUserNews, page(second, 2));
    RoomNewsView* stage = openStage(kHostRoom);
    waitFor([&] { return stage->manager()->pageIndex() == 1; });
    NewsTableView* table = stage->tableView();
    const qreal height = table->contentSize().height();
    const qreal offset = table->contentOffset().y();
    EXPECT_GT(offset, 0); // at the newest post
    EXPECT_EQ(requests(kFuncUserNews).size(), 1);
    stage->queryNews();
    waitFor([&] { return stage->manager()->pageIndex() == 2; });
    settle();
    EXPECT_EQ(table->contentOffset().y() - offset, table->contentSize().height() - height);
    EXPECT_EQ(requests(kFuncUserNews).size(), 2); // no third page
    stage->removeContentView();
    EXPECT_FALSE(stage->hasContentView());
}

TEST_F(StageViewTest, TheHostSeesThePromptAndTheSendMarksAndMayResend)
{
    devServer().queueFuncReply(kFuncUserNews, page({post(7, noon(0, 0, 9)), post(6, noon(1)), post(5, noon(2, 1))}, 1));
    RoomNewsView* stage = openStage(kMe);
    waitFor([&] { return stage->manager()->pageIndex() == 1; });
    settle();
    devServer().queueFuncReply(kFuncPublishNews, Reply::error(200, 90000400, "refused"));
    stage->manager()->didReadyToUploadUploadInfo(textPost("没发出去的动态", noon(0, 0, 10)), RoomNewsUploadInfo{});
    auto failed = stage->manager()->getNewsGroupByIndex(2).last();
    waitFor([&] { return failed->getState() == RoomNewsObject::kStateFailed; });
    settle();
    // The next post is still on its way when the picture is taken.
    devServer().queueFuncReply(kFuncPublishNews, Reply::success({{"newsId", 9001}}).after(std::chrono::seconds(5)));
    stage->manager()->didReadyToUploadUploadInfo(textPost("正在发送的动态", noon(0, 0, 11)), RoomNewsUploadInfo{});
    settle(500);
    QList<RoomNewsTableViewCell*> cells;
    for (TableViewCell* cell : stage->tableView()->visibleCells())
        if (auto* row = qobject_cast<RoomNewsTableViewCell*>(cell))
            cells << row;
    const auto withState = [&](int state) {
        for (RoomNewsTableViewCell* cell : cells)
            if (cell->object() && !cell->object()->isPublishObject() && cell->object()->getState() == state)
                return cell;
        return static_cast<RoomNewsTableViewCell*>(nullptr);
    };
    ASSERT_NE(withState(1), nullptr);
    ASSERT_NE(withState(2), nullptr);
    EXPECT_TRUE(withState(1)->sendImageView()->isVisible());
    EXPECT_FALSE(withState(1)->errorButton()->isVisible());
    EXPECT_TRUE(withState(2)->errorButton()->isVisible());
    EXPECT_FALSE(withState(2)->sendImageView()->isVisible());
    screenshot("news", "stage-host-prompt-send-marks");

    // The failure mark offers the resend; cancelling leaves the post failed, resending sends it.
    RoomNewsTableViewCell* row = withState(2);
    row->onErrorBtnClicked();
    settle();
    ASSERT_NE(row->noticeView(), nullptr);
    EXPECT_TRUE(showsText(localizedString("Failed to send")));
    screenshot("news", "stage-resend-dialog");
    row->clickedCancelButton();
    settle();
    EXPECT_EQ(failed->getState(), RoomNewsObject::kStateFailed);
    const qsizetype before = requests(kFuncPublishNews).size();
    row->onErrorBtnClicked();
    settle();
    row->clickedConfirmButton();
    waitFor([&] { return failed->getState() == RoomNewsObject::kStatePublished; });
    EXPECT_EQ(requests(kFuncPublishNews).size(), before + 1);
    waitFor([&] { return !liveStarts.isEmpty(); });
}

// A first page that does not come (the server's error, no answer at all, a refused token) ends the
// wait all the same: the spinner goes, the table shows what the list holds (the prompt alone in
// the host's own room, nothing elsewhere) and nothing more is asked.
TEST_F(StageViewTest, AFailedFirstPageEndsTheWaitAndTheHostStillSeesThePrompt)
{
    const struct {
        const char* what;
        Reply reply;
    } failures[] = {
        {"the server's error", Reply::error(200, 90000500, "busy")},
        {"no answer", Reply::raw("<html>bad gateway</html>", "text/html", 502)},
        {"a refused token", Reply::error(200, 30001005, "token")},
    };
    for (const auto& failure : failures) {
        for (const int room : {kHostRoom, int(kMe)}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(failure.what, room == kMe ? "host" : "viewer").toStdString());
            devServer().queueFuncReply(kFuncUserNews, failure.reply);
            const qsizetype asked = requests(kFuncUserNews).size();
            RoomNewsView* stage = openStage(room);
            EXPECT_NE(viewWithTag(stage, RoomNewsView::kLoadingViewTag), nullptr) << "the spinner while it waits";
            waitFor([&] { return !stage->manager()->isLoading(); });
            settle();
            EXPECT_EQ(viewWithTag(stage, RoomNewsView::kLoadingViewTag), nullptr) << "the spinner turns on";
            EXPECT_EQ(stage->tableView()->tableHeaderView(), nullptr);
            NewsTableView* table = stage->tableView();
            ASSERT_EQ(table->numberOfSections(), room == kMe ? 1 : 0) << "the table shows what the list holds";
            if (room == kMe) {
                EXPECT_TRUE(stage->manager()->isPublishGroup(0));
                auto* prompt = qobject_cast<RoomNewsTableViewCell*>(
                    table->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0)));
                ASSERT_NE(prompt, nullptr);
                EXPECT_TRUE(prompt->object()->isPublishObject());
                EXPECT_TRUE(prompt->isVisible());
            }
            EXPECT_EQ(stage->manager()->pageIndex(), 0);
            EXPECT_FALSE(stage->manager()->hasMore());
            screenshot("news", QStringLiteral("stage-failed-page-%1-%2")
                                   .arg(int(&failure - failures))
                                   .arg(room == kMe ? "host" : "viewer"));
            EXPECT_EQ(requests(kFuncUserNews).size(), asked + 1) << "nothing more was asked";
            for (AlertView* alert : window->findChildren<AlertView*>())
                alert->dismissWithClickedButtonIndex(0, false);
            stage->removeContentView();
            settle();
        }
    }
}

TEST_F(StageViewTest, TheSeededHostsRoomShowsItsPostsByDay)
{
    RoomNewsView* stage = openSeededStage();
    EXPECT_GT(stage->manager()->getNewsGroupCount(), 3);
    EXPECT_TRUE(stage->manager()->hasMore());
    screenshot("news", "stage-viewer");

    // A post's tap opens its detail through the room's post actions.
    LuvoNewsView* shown = nullptr;
    for (LuvoNewsView* post : stage->findChildren<LuvoNewsView*>())
        if (post->isVisible() && post->info() && post->info()->state == 0 &&
            post->visibleRegion().boundingRect() == post->rect())
            shown = post;
    ASSERT_NE(shown, nullptr);
    app.calls.clear();
    Touch::tap(shown->contentLabel());
    settle();
    EXPECT_EQ(app.calls.join('|').toStdString(),
              QStringLiteral("makeNewsDetailViewController %1 0").arg(shown->info()->newsId).toStdString());
}

// The seed film's cover as a post's square thumbnail (the stage's, as the card's) shows the
// cover's middle square, and keeps the film's red LIVE mark whole within it.
TEST_F(StageViewTest, ASquareThumbnailOfTheFilmsCoverKeepsItsLiveMarkWhole)
{
    RoomNewsView* stage = openSeededStage();
    LuvoNewsView* cover = nullptr;
    for (LuvoNewsView* post : stage->findChildren<LuvoNewsView*>())
        if (post->isVisible() && post->info() && post->info()->thumbUrl.endsWith(QLatin1String("/clip.jpg")))
            cover = post;
    ASSERT_NE(cover, nullptr);
    // The cover is wider than high; the placeholder before it is square.
    waitFor([&] {
        settle(20);
        const ImagePtr image = cover->imageView()->image();
        return image && image->bitmap().width() > image->bitmap().height();
    });
    settle();
    const QImage thumbnail = cover->imageButton()->grab().toImage();
    QRect mark;
    for (int y = 0; y < thumbnail.height(); ++y)
        for (int x = 0; x < thumbnail.width(); ++x) {
            const QColor c = thumbnail.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 110 && c.blue() < 100)
                mark |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(mark.isEmpty()) << "no mark shows";
    EXPECT_GT(mark.left(), 0) << "cut at the left";
    EXPECT_LT(mark.right(), thumbnail.width() - 1) << "cut at the right";
    EXPECT_GT(mark.top(), 0) << "cut at the top";
    screenshot("news", "stage-film-cover");
}
