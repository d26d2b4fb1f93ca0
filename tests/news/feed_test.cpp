// The feed: its pages against the devserver's seed posts (a refresh from page 1, no page past the
// last, one request at a time), the user's pending posts above them (a published one goes with the
// reply to the request that said so), the notices of deleted and updated posts, the binding notice
// for a user who may not publish, and the screen with its pending and failed rows.
#include "Luvo/News/JyRelatedNewsView.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/LuvoRelatedNewsDataSource.h"
#include "Luvo/News/LuvoRelatedNewsViewController.h"
#include "tests/news/news_fixture.h"

#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"
#include "tests/support/idle_wait.h"

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

using luvo::devserver::kFuncPublishNews;
using luvo::devserver::kFuncRecommendNews;
using luvo::devserver::kFuncUploadPhoto;
using luvo::devserver::Reply;

namespace {

constexpr int kSeedPosts = 26;

RoomNewsUploadInfo pictureUpload()
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(240, 160, 80));
    return RoomNewsUploadInfo{Image::create(picture), {}, {}, {}};
}

std::shared_ptr<UserNewsInfo> newPost(const QString& content)
{
    auto info = std::make_shared<UserNewsInfo>();
    info->newsType = 8;
    info->mediaType = 1;
    info->content = content;
    info->userId = 200001;
    info->nickname = QStringLiteral("Luvo Fan");
    QImage thumb(64, 64, QImage::Format_RGB32);
    thumb.fill(QColor(240, 160, 80));
    info->thumb = thumb;
    return info;
}

struct NoDelegate : RoomNewsUploadDelegate {
    void didUploadStateChanged(RoomNewsObject*) override {}
};

} // namespace

class FeedTest : public NewsTest {
protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        QString error;
        ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
    }
    // Waits for the page request in flight to be answered.
    void waitForPage(LuvoRelatedNewsDataSource& news)
    {
        waitFor([&] { return !news.isLoading(); });
    }
    int sentPage(qsizetype i) { return requests(kFuncRecommendNews).at(i).parameter.value("pageIndex").toInt(); }
    NoDelegate noDelegate;
};

TEST_F(FeedTest, PagesComeInOrderUpToTheLastAndARefreshStartsAgain)
{
    LuvoRelatedNewsDataSource news;
    int replies = 0;
    news.onPageReply = [&](bool ok) { replies += ok ? 1 : 0; };
    ASSERT_TRUE(news.requestListArray(false));
    EXPECT_FALSE(news.requestListArray(false)); // one request at a time
    waitForPage(news);
    EXPECT_EQ(news.rowCount(), 20);
    EXPECT_EQ(news.pageIndex(), 1);
    EXPECT_EQ(news.pageTotal(), 2);

    // The reply's paths are joined to its prefixes.
    const auto first = news.infoAtRow(0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(devServer().port());
    EXPECT_EQ(first->mediaType, 3);
    EXPECT_EQ(first->picUrl, base + "/storage/seed/news/clip.jpg");
    EXPECT_EQ(first->thumbUrl, first->picUrl);
    EXPECT_EQ(first->mediaUrl, base + "/storage/seed/news/clip.mp4");
    EXPECT_EQ(first->portraitUrl, base + "/CDN/output/img/portrait/100101_128.jpg");
    EXPECT_EQ(first->nickname, QStringLiteral("小鹿"));
    EXPECT_EQ(first->commentCount, 13);
    EXPECT_EQ(first->rewardCount, 12082);
    EXPECT_EQ(first->isRecNews, 1);

    ASSERT_TRUE(news.requestListArray(false));
    waitForPage(news);
    EXPECT_EQ(news.rowCount(), kSeedPosts);
    EXPECT_FALSE(news.requestListArray(false)); // past the last page nothing is asked
    EXPECT_EQ(requests(kFuncRecommendNews).size(), 2);

    ASSERT_TRUE(news.requestListArray(true));
    waitForPage(news);
    EXPECT_EQ(news.rowCount(), 20);
    EXPECT_EQ(news.pageIndex(), 1);
    EXPECT_EQ(sentPage(0), 1);
    EXPECT_EQ(sentPage(1), 2);
    EXPECT_EQ(sentPage(2), 1);
    EXPECT_EQ(replies, 3);

    // A failed page leaves the list and the counter; the next attempt asks for the same page.
    devServer().queueFuncReply(QLatin1String(kFuncRecommendNews), Reply::error(200, 6030199, "no"));
    ASSERT_TRUE(news.requestListArray(false));
    waitForPage(news);
    EXPECT_EQ(news.pageIndex(), 1);
    EXPECT_EQ(news.rowCount(), 20);
    ASSERT_TRUE(news.requestListArray(false));
    waitForPage(news);
    EXPECT_EQ(sentPage(4), 2);
    EXPECT_EQ(news.rowCount(), kSeedPosts);
}

TEST_F(FeedTest, ARefreshOvertakesANextPageOnItsWay)
{
    LuvoRelatedNewsDataSource news;
    ASSERT_TRUE(news.requestListArray(false));
    waitForPage(news);
    // Page 2 is answered late; the refresh asked after it is answered at once.
    devServer().queueFuncReply(QLatin1String(kFuncRecommendNews),
                               Reply::success({{"pageTotal", 2}, {"newsList", QJsonArray{QJsonObject{{"newsId", 1}}}}})
                                   .after(std::chrono::milliseconds(400)));
    int replies = 0;
    news.onPageReply = [&](bool) { ++replies; };
    ASSERT_TRUE(news.requestListArray(false));
    // The late reply goes to whichever request reaches the server first: page 2 has to.
    waitFor([&] { return requests(kFuncRecommendNews).size() == 2; });
    ASSERT_TRUE(news.requestListArray(true));
    waitFor([&] { return requests(kFuncRecommendNews).size() == 3 && runUntilIdle(); });
    EXPECT_EQ(replies, 1); // the late page is dropped
    EXPECT_EQ(news.pageIndex(), 1);
    EXPECT_EQ(news.rowCount(), 20);
    EXPECT_NE(news.infoAtRow(0)->newsId, 1);
}

TEST_F(FeedTest, PendingPostsStandOnTopUntilAListReplySaysTheServerHasThem)
{
    LuvoRelatedNewsDataSource news;
    ASSERT_TRUE(news.requestListArray(false));
    waitForPage(news);

    devServer().queueFuncReply(QLatin1String(kFuncUploadPhoto), Reply::error(200, 6030199, "no"));
    auto failed = news.addPendingPost(newPost("failed"), pictureUpload(), &noDelegate);
    EXPECT_EQ(failed->getTimeStamp(), double(Clock::now())); // written now, not in 1970
    waitFor([&] { return failed->getState() == RoomNewsObject::kStateFailed; });
    auto published = news.addPendingPost(newPost("published"), pictureUpload(), &noDelegate);
    waitFor([&] { return published->getState() == RoomNewsObject::kStatePublished; });
    ASSERT_EQ(news.rowCount(), 22);
    EXPECT_EQ(news.publishObjectAtRow(0), published); // newest first
    EXPECT_EQ(news.infoAtRow(1)->content, "failed");
    EXPECT_EQ(news.publishObjectAtRow(2), nullptr);

    // The next page says a pending post was published; its reply takes that row away.
    ASSERT_TRUE(news.requestListArray(false));
    waitForPage(news);
    EXPECT_EQ(requests(kFuncRecommendNews).last().parameter.value("refresh").toInt(), 1);
    EXPECT_EQ(news.publishArray().size(), 1);
    EXPECT_EQ(news.publishObjectAtRow(0), failed);
    // Only a published pending post makes a request say so.
    ASSERT_TRUE(news.requestListArray(true));
    waitForPage(news);
    EXPECT_EQ(requests(kFuncRecommendNews).last().parameter.value("refresh").toInt(), 0);
    EXPECT_EQ(news.infoAtRow(1)->content, QStringLiteral("published")); // now the server's
}

TEST_F(FeedTest, NoticesReachThePendingPostFirstAndZeroCountsChangeNothing)
{
    LuvoRelatedNewsDataSource news;
    ASSERT_TRUE(news.requestListArray(false));
    waitForPage(news);
    const int serverId = news.infoAtRow(0)->newsId;
    auto pending = news.addPendingPost(newPost("mine"), pictureUpload(), &noDelegate);
    waitFor([&] { return pending->getState() == RoomNewsObject::kStatePublished; });
    pending->getNewsInfo()->newsId = serverId; // the same post twice: pending and listed

    const std::shared_ptr<UserNewsInfo> listed = news.infoAtRow(1);
    struct Row {
        int comments, rewards;
        int expectComments, expectRewards;
    };
    listed->commentCount = 5;
    listed->rewardCount = 9;
    const Row rows[] = {{0, 0, 0, 0}, {7, 0, 7, 0}, {0, 3, 7, 3}, {8, 4, 8, 4}};
    for (const Row& row : rows) {
        EXPECT_TRUE(
            news.updateNews({{"newsId", serverId}, {"commentCount", row.comments}, {"rewardCount", row.rewards}}));
        EXPECT_EQ(pending->getNewsInfo()->commentCount, row.expectComments);
        EXPECT_EQ(pending->getNewsInfo()->rewardCount, row.expectRewards);
    }
    EXPECT_EQ(listed->commentCount, 5); // the pending post took them
    EXPECT_TRUE(news.updateNews({{"newsId", news.infoAtRow(2)->newsId}, {"commentCount", 1}}));
    EXPECT_FALSE(news.updateNews({{"newsId", 424242}, {"commentCount", 1}}));

    EXPECT_TRUE(news.deleteNews(serverId));
    EXPECT_TRUE(news.publishArray().isEmpty());
    EXPECT_EQ(news.infoAtRow(0), listed);
    EXPECT_TRUE(news.deleteNews(serverId));
    EXPECT_EQ(news.rowCount(), 19);
    EXPECT_FALSE(news.deleteNews(serverId));
    EXPECT_FALSE(news.deleteNews(0));
}

class FeedScreenTest : public FeedTest {
protected:
    void SetUp() override
    {
        FeedTest::SetUp();
        app.window = window;
        app.me->nickname = QStringLiteral("Luvo Fan");
        app.me->phoneNum = QStringLiteral("13800138000");
    }
};

TEST_F(FeedScreenTest, ShowsPendingAndFailedRowsAboveTheServersPosts)
{
    auto* screen = openScreen(new LuvoRelatedNewsViewController);
    app.nav = screen->navigationController();
    waitFor([&] { return screen->dataSource()->rowCount() == 20 && !screen->dataSource()->isLoading(); });
    settle(300);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 20);

    // Text posts, so both pending rows stand on the first screen.
    auto textPost = [](const QString& content) {
        auto info = newPost(content);
        info->mediaType = 0;
        info->thumb = QImage();
        return info;
    };
    devServer().queueFuncReply(QLatin1String(kFuncPublishNews), Reply::error(200, 6030199, "no"));
    screen->didReadyToUploadUploadInfo(textPost(QStringLiteral("发送失败的动态")), RoomNewsUploadInfo{});
    waitFor([&] { return screen->dataSource()->publishObjectAtRow(0)->getState() == RoomNewsObject::kStateFailed; });
    // The second is held at its publish request while the screenshot is taken.
    devServer().queueFuncReply(QLatin1String(kFuncPublishNews),
                               Reply::error(200, 6030199, "late").after(std::chrono::milliseconds(1500)));
    screen->didReadyToUploadUploadInfo(textPost(QStringLiteral("正在发送的动态[laugh]")), RoomNewsUploadInfo{});
    settle(300);
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 22);
    EXPECT_EQ(screen->dataSource()->publishObjectAtRow(0)->getState(), RoomNewsObject::kStateSending);
    EXPECT_TRUE(showsText(localizedString(QStringLiteral("Sending ..."))));
    EXPECT_TRUE(showsText(localizedString(QStringLiteral("Chongfa"))));
    screenshot("news", "feed_pending_and_failed");
    waitFor([&] { return screen->dataSource()->publishObjectAtRow(0)->getState() == RoomNewsObject::kStateFailed; });

    // A post deleted elsewhere leaves the list.
    const int listed = screen->dataSource()->infoAtRow(2)->newsId;
    NotificationCenter::defaultCenter().post(kUserNewsDeletedNotification, {{"newsId", listed}});
    settle(100);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 21);
}

TEST_F(FeedScreenTest, AUserWithoutABoundPhoneIsAskedToBindOne)
{
    app.me->phoneNum.clear();
    auto* screen = openScreen(new LuvoRelatedNewsViewController);
    app.nav = screen->navigationController();
    waitFor([&] { return !screen->dataSource()->isLoading(); });
    screen->onRightBarButton();
    settle(500);
    ASSERT_NE(screen->noticeView(), nullptr);
    EXPECT_TRUE(showsText(localizedString(QStringLiteral("Publish news need binding iPhone"))));
    screen->hideNoticeView();
    EXPECT_EQ(screen->noticeView(), nullptr);
}

// A host's star over a post in the feed is the one of the host's own record, the one the card and
// the rankings show, not a copy kept beside the seed's posts.
TEST_F(FeedScreenTest, AnAuthorsStarIsTheOneOfTheirOwnRecord)
{
    auto* screen = openScreen(new LuvoRelatedNewsViewController);
    app.nav = screen->navigationController();
    LuvoRelatedNewsDataSource* news = screen->dataSource();
    waitFor([&] { return news->rowCount() == 20 && !news->isLoading(); });
    settle(300);
    const struct {
        int userId;
        const char* nickname;
        int actorLevel;
    } authors[] = {{100101, "小鹿", 12}, {100104, "VIP Lounge", 15}, {100103, "阿杰", 20}};
    for (const auto& author : authors) {
        SCOPED_TRACE(author.nickname);
        int row = -1;
        for (int i = 0; i < news->rowCount() && row < 0; ++i)
            row = news->infoAtRow(i) && news->infoAtRow(i)->userId == author.userId ? i : -1;
        ASSERT_GE(row, 0);
        const IndexPath path = IndexPath::indexPathForRowInSection(row, 0);
        screen->tableView()->scrollToRowAtIndexPath(path, false);
        settle(300);
        TableViewCell* cell = screen->tableView()->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr);
        auto* post = cell->findChild<JyRelatedNewsView*>();
        ASSERT_NE(post, nullptr);
        EXPECT_EQ(post->attentionView()->nameLabel()->text(), QString::fromUtf8(author.nickname));
        const ImagePtr shown = post->attentionView()->actorLevelImageView()->image();
        const ImagePtr expected = LuvoIconManager::getActorLevelIcon(author.actorLevel);
        ASSERT_TRUE(shown && expected);
        EXPECT_EQ(shown->bitmap(), expected->bitmap());
        EXPECT_EQ(news->infoAtRow(row)->actorLevel, author.actorLevel);
    }
    screenshot("news", "feed_author_stars"); // 阿杰's post on top
}
