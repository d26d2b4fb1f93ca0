// The gift resource cache against the devserver's gift pictures: lookups (one download, then the
// cached copy; a cached answer before the call returns), and the weekly refresh on virtual time
// (when it is due, what it queues, Wi-Fi with its progress view, the mobile network's question,
// pausing and resuming against the first count).
#include "Luvo/Common/ProgressView.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/RoomGifts/GiftResourceManager.h"
#include "platform/dispatch.h"
#include "platform/reachability.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/progress.h"
#include "platform/user_defaults.h"
#include "tests/gifts/gifts_fixture.h"

#include <QThread>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using luvo::devserver::Reply;

constexpr double kWeek = GiftResourceManager::kRefreshIntervalSeconds;

struct RecordingDelegate : GiftResourceManagerDelegate {
    int finished = 0;
    void updateDidFinished() override { ++finished; }
};

class GiftResourceCacheTest : public GiftsTest {
protected:
    void TearDown() override
    {
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        GiftsTest::TearDown();
    }

    static double lastUpdate()
    {
        return UserDefaults::standardUserDefaults().doubleForKey(QStringLiteral("giftLastUpdateTime"));
    }
    static void setLastUpdate(double seconds)
    {
        UserDefaults::standardUserDefaults().setDoubleForKey(seconds, QStringLiteral("giftLastUpdateTime"));
    }
    static double nowSeconds() { return double(now()) / 1000.0; }

    // Downloads these pictures into the cache, as earlier visits would have.
    void cache(const QList<QPair<int, QString>>& pictures)
    {
        for (const auto& [id, file] : pictures)
            ASSERT_FALSE(DownloadCache::shared().download(pictureUrl(id, file)).isNull());
    }
    int requestsFor(int giftId, const QString& file)
    {
        return int(devServer().requestsForPath(QStringLiteral("/CDN/output/gift/%1/").arg(giftId) + file).size());
    }

    // A manager whose last refresh lies a week and a second back, its check done.
    GiftResourceManager* checkedDueManager()
    {
        setLastUpdate(nowSeconds() - kWeek - 1);
        GiftResourceManager* manager = GiftResourceManager::getInstance();
        manager->check();
        EXPECT_TRUE(Dispatch::waitForGlobal(10'000));
        drainMainQueue(); // the gift list's reply is read on the main thread
        return manager;
    }
    float shownProgress(GiftResourceManager* manager)
    {
        ProgressView* view = manager->updateView();
        return view && view->getProgressView() ? view->getProgressView()->progress() : -1;
    }
};

TEST_F(GiftResourceCacheTest, LookupsDownloadOnceThenAnswerFromTheCache)
{
    const QString url = pictureUrl(1001, QStringLiteral("icon.png"));
    GiftResourceManager* manager = GiftResourceManager::getInstance();
    QObject owner; // the room that asks
    QString first, second;
    std::thread worker([&] {
        first = manager->getFilePathSync(url);
        second = manager->getFilePathSync(url);
    });
    worker.join();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(second, first);
    EXPECT_EQ(requestsFor(1001, QStringLiteral("icon.png")), 1);
    EXPECT_EQ(gifts.bodiesSent(QStringLiteral("1001"), QStringLiteral("icon.png")), 1);

    // A cached file comes back at once, on the calling thread, before the call returns.
    bool returned = false;
    QString cachedAnswer;
    QThread* answeredOn = nullptr;
    manager->getFilePathAsyncOnComplete(url, &owner, [&](const QString& path) {
        EXPECT_FALSE(returned);
        cachedAnswer = path;
        answeredOn = QThread::currentThread();
    });
    returned = true;
    EXPECT_EQ(cachedAnswer, first);
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_EQ(requestsFor(1001, QStringLiteral("icon.png")), 1);

    // An uncached one downloads in the background and arrives on the main queue; a failure gives none.
    struct Case {
        QString url;
        bool found;
    };
    const Case cases[] = {{pictureUrl(1002, QStringLiteral("anim.gif")), true},
                          {base() + QStringLiteral("/CDN/output/gift/404/icon.png"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.url));
        bool called = false;
        QString answer = QStringLiteral("unset");
        manager->getFilePathAsyncOnComplete(c.url, &owner, [&](const QString& path) {
            called = true;
            answer = path;
            EXPECT_TRUE(Dispatch::isMainThread());
        });
        EXPECT_FALSE(called);
        ASSERT_TRUE(runUntil([&] { return called; }));
        EXPECT_EQ(!answer.isNull(), c.found);
    }
    std::thread failing(
        [&] { first = manager->getFilePathSync(base() + QStringLiteral("/CDN/output/gift/404/a.gif")); });
    failing.join();
    EXPECT_TRUE(first.isNull());
}

TEST_F(GiftResourceCacheTest, RefreshIsDueAWeekAfterTheLast)
{
    struct Row {
        const char* name;
        double secondsBack; // < 0: nothing stored
        bool due;
    };
    const Row rows[] = {
        {"first start", -1, false},
        {"a week less a second", kWeek - 1, false},
        {"a week and a second", kWeek + 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("giftLastUpdateTime"));
        if (row.secondsBack >= 0)
            setLastUpdate(nowSeconds() - row.secondsBack);
        GiftResourceManager* manager = GiftResourceManager::getInstance();
        EXPECT_EQ(manager->bNeedUpdate(), row.due);
        if (row.secondsBack < 0) {
            EXPECT_EQ(lastUpdate(), nowSeconds()); // stamped: the first refresh comes a week later
        }
        GiftResourceManager::releaseInstance();
    }
}

TEST_F(GiftResourceCacheTest, OnlyCachedPicturesAreRefreshed)
{
    // Nothing cached: nothing queued, and the room connects at once.
    GiftResourceManager* manager = checkedDueManager();
    EXPECT_EQ(manager->totalCount(), 0);
    EXPECT_FALSE(manager->update(window));
    EXPECT_EQ(devServer().requestsForFunc(QStringLiteral("10009002")).size(), 1);
    GiftResourceManager::releaseInstance();

    // A failed list request queues nothing and leaves the refresh due.
    devServer().queueFuncReply(QStringLiteral("10009002"), Reply::error(200, 5, QStringLiteral("busy")));
    cache({{1001, QStringLiteral("icon.png")}});
    manager = checkedDueManager();
    EXPECT_EQ(manager->totalCount(), 0);
    EXPECT_TRUE(manager->bNeedUpdate());
    GiftResourceManager::releaseInstance();

    cache({{1002, QStringLiteral("anim.gif")}, {2001, QStringLiteral("small.png")}});
    manager = checkedDueManager();
    EXPECT_EQ(manager->totalCount(), 3);
    EXPECT_EQ(manager->queuedCount(), 3);
    // A second check while the queue holds the downloads asks nothing.
    manager->check();
    EXPECT_TRUE(Dispatch::waitForGlobal(10'000));
    EXPECT_EQ(devServer().requestsForFunc(QStringLiteral("10009002")).size(), 3);
}

TEST_F(GiftResourceCacheTest, WiFiRefreshShowsProgressThenTellsTheRoom)
{
    cache({{1001, QStringLiteral("icon.png")},
           {1001, QStringLiteral("small.png")},
           {1002, QStringLiteral("icon.png")},
           {1002, QStringLiteral("small.png")},
           {2001, QStringLiteral("icon.png")},
           {2001, QStringLiteral("small.png")}});
    // The first four answers wait, so the pause surely finds two downloads not yet started; the
    // last one waits again after the resume, so the bar can be read in between.
    for (const auto& [id, file] : QList<QPair<int, QString>>{{1001, QStringLiteral("icon.png")},
                                                             {1001, QStringLiteral("small.png")},
                                                             {1002, QStringLiteral("icon.png")},
                                                             {1002, QStringLiteral("small.png")},
                                                             {2001, QStringLiteral("small.png")}})
        devServer().queuePathReply(QStringLiteral("/CDN/output/gift/%1/").arg(id) + file,
                                   Reply::raw("x", "image/bmp").after(std::chrono::milliseconds(400)));
    GiftResourceManager* manager = checkedDueManager();
    ASSERT_EQ(manager->totalCount(), 6);

    RecordingDelegate room;
    ASSERT_TRUE(manager->update(window));
    manager->setDelegate(&room);
    ASSERT_NE(manager->updateView(), nullptr);
    EXPECT_EQ(shownProgress(manager), 0.0f);

    // The back button: four downloads go on, two wait; no delegate call comes.
    manager->pause();
    EXPECT_EQ(manager->updateView(), nullptr);
    EXPECT_EQ(manager->delegate(), nullptr);
    ASSERT_TRUE(runUntil([&] { return manager->queuedCount() == 2; }));
    drainMainQueue();
    EXPECT_EQ(room.finished, 0);
    EXPECT_TRUE(manager->bNeedUpdate());

    // The next room resumes where it stopped, the bar measured against the first six.
    RecordingDelegate nextRoom;
    ASSERT_TRUE(manager->update(window));
    manager->setDelegate(&nextRoom);
    ASSERT_TRUE(runUntil([&] {
        drainMainQueue();
        return std::abs(shownProgress(manager) - float(1.0 - 1.0 / 6.0)) < 1e-4;
    }));
    settle(200);
    screenshot(QStringLiteral("gifts"), QStringLiteral("progress_view"));
    ASSERT_TRUE(runUntil([&] { return nextRoom.finished == 1; }));
    EXPECT_EQ(room.finished, 0);
    EXPECT_FALSE(manager->bNeedUpdate());
    EXPECT_EQ(manager->updateView(), nullptr);
    // Stamped when the last picture came in, which may be before the settle above ended.
    EXPECT_NEAR(lastUpdate(), nowSeconds(), 1);
    EXPECT_EQ(requestsFor(2001, QStringLiteral("icon.png")), 2); // the first download and the refresh
    EXPECT_FALSE(manager->update(window));
}

TEST(GiftRefreshProgressTest, NeverDividesByZero)
{
    struct Row {
        int count, total;
        float progress;
    };
    for (const Row& row : {Row{0, 0, 0}, Row{3, 0, 0}, Row{6, 6, 0}, Row{3, 6, 0.5f}, Row{0, 6, 1}, Row{7, 6, 0}}) {
        SCOPED_TRACE(testing::Message() << row.count << " of " << row.total);
        EXPECT_EQ(GiftResourceManager::progressForCount(row.count, row.total), row.progress);
    }
}

TEST_F(GiftResourceCacheTest, MobileNetworkAsksFirst)
{
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer == 0 ? "A Later Date" : "Immediately Update");
        cache({{1001, QStringLiteral("icon.png")}});
        GiftResourceManager* manager = checkedDueManager();
        ASSERT_EQ(manager->totalCount(), 1);
        RecordingDelegate room;
        const int requestsBefore = requestsFor(1001, QStringLiteral("icon.png"));
        ASSERT_TRUE(manager->update(window));
        manager->setDelegate(&room);
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->title(), QStringLiteral("礼物资源需要更新"));
        EXPECT_EQ(topAlert()->buttonTitleAtIndex(0), QStringLiteral("以后再说"));
        advance(7LL * 24 * 3600 * 1000); // the question waits; time moves on
        const double answeredAt = nowSeconds();
        tapAlertButton(answer);
        ASSERT_TRUE(runUntil([&] {
            drainMainQueue();
            return room.finished == 1;
        }));
        // Stamped when answered (the alert's fading out moves the clock on a little).
        EXPECT_NEAR(lastUpdate(), answeredAt, 1);
        EXPECT_FALSE(manager->bNeedUpdate());
        // Put off: the download never runs in this process; accepted: it ran.
        EXPECT_EQ(manager->queuedCount(), answer == 0 ? 1 : 0);
        EXPECT_EQ(requestsFor(1001, QStringLiteral("icon.png")), requestsBefore + answer);
        EXPECT_FALSE(manager->update(window));
        GiftResourceManager::releaseInstance();
    }
}

} // namespace
