// The banner carousel (pages, wrapping, timed turns, taps mapped to the entry shown) and what a
// banner opens.
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/NewMain/home/LuvoBannerScrollView.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "tests/hall/hall_fixture.h"
#include "tests/support/idle_wait.h"

#include <QUrl>

namespace {

class Taps : public LuvoBannerScrollViewDelegate {
public:
    void didClickPageAtIndex(LuvoBannerScrollView* view, int index) override
    {
        pages << index;
        entries << (view->entryAtPage(index) ? view->entryAtPage(index)->activityId : -1);
    }
    QList<int> pages;
    QList<int> entries;
};

std::shared_ptr<ActivityInfo> banner(int id, bool picture = true)
{
    auto entry = std::make_shared<ActivityInfo>();
    entry->activityId = id;
    if (picture)
        entry->topMobileURL = QStringLiteral("http://127.0.0.1:1/b%1.bmp").arg(id);
    return entry;
}

QList<std::shared_ptr<ActivityInfo>> banners(int count)
{
    QList<std::shared_ptr<ActivityInfo>> list;
    for (int i = 0; i < count; ++i)
        list << banner(i + 1);
    return list;
}

class BannerTest : public VirtualClockTest {
protected:
    LuvoBannerScrollView* make(const QList<std::shared_ptr<ActivityInfo>>& list)
    {
        carousel = LuvoBannerScrollView::bannerScrollViewWithFrameWithArray(QRectF(0, 0, 320, 84), list);
        carousel->setParent(&host);
        carousel->setDelegate(&taps);
        return carousel;
    }
    // The pages on the left, in the middle and on the right.
    QList<int> shown() const
    {
        QList<int> pages;
        for (JyButton* view : {carousel->firstView(), carousel->middleView(), carousel->lastView()})
            pages << (view ? view->userData().toInt() : -1);
        return pages;
    }
    void turn()
    {
        advance(5'000);
        advance(1'000); // the scrolling animation
    }
    void swipeTo(qreal x)
    {
        carousel->scrollView()->setContentOffset(QPointF(x, 0));
        carousel->scrollViewDidEndDecelerating(carousel->scrollView());
    }

    QWidget host;
    Taps taps;
    LuvoBannerScrollView* carousel = nullptr;
};

TEST_F(BannerTest, OnePictureNeitherScrollsNorTurns)
{
    make(banners(1));
    EXPECT_TRUE(isViewHidden(carousel->pageControl()));
    EXPECT_EQ(carousel->scrollView()->contentSize(), QSizeF(320, 84));
    EXPECT_FALSE(carousel->isTurnPending());
    EXPECT_EQ(shown(), (QList<int>{0, -1, -1}));
    carousel->handleTap();
    EXPECT_EQ(taps.pages, QList<int>{0});
}

TEST_F(BannerTest, TwoPicturesShowTheOtherOnBothSidesAndToggle)
{
    make(banners(2));
    EXPECT_EQ(shown(), (QList<int>{1, 0, 1}));
    EXPECT_EQ(carousel->scrollView()->contentSize(), QSizeF(960, 84));
    turn();
    EXPECT_EQ(carousel->currentPage(), 1);
    EXPECT_EQ(shown(), (QList<int>{0, 1, 0}));
    swipeTo(0);
    EXPECT_EQ(carousel->currentPage(), 0);
    EXPECT_TRUE(carousel->isTurnPending());
}

TEST_F(BannerTest, FivePicturesWrapBothWaysEveryFiveSeconds)
{
    make(banners(5));
    advance(4'999);
    EXPECT_EQ(carousel->currentPage(), 0);
    advance(1);
    advance(1'000);
    EXPECT_EQ(carousel->currentPage(), 1);
    for (int i = 0; i < 3; ++i)
        turn();
    EXPECT_EQ(carousel->currentPage(), 4);
    EXPECT_EQ(shown(), (QList<int>{3, 4, 0}));
    turn();
    EXPECT_EQ(carousel->currentPage(), 0); // on from the last to the first
    swipeTo(0);
    EXPECT_EQ(carousel->currentPage(), 4); // and back from the first to the last
    swipeTo(640);
    EXPECT_EQ(carousel->currentPage(), 0);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 0);
}

TEST_F(BannerTest, EntriesWithoutAPictureAreSkippedAndATapOpensTheEntryShown)
{
    make({banner(1), banner(2, false), banner(3)});
    EXPECT_EQ(carousel->picUrlArray().size(), 2);
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 2);
    turn();
    carousel->handleTap();
    EXPECT_EQ(taps.entries, QList<int>{3}); // page 1 shows the third entry
    EXPECT_EQ(carousel->entryAtPage(2), nullptr);

    make({banner(1, false)});
    EXPECT_TRUE(carousel->picUrlArray().isEmpty());
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 0);
    EXPECT_FALSE(carousel->isTurnPending());
}

class BannerRouteTest : public HallTest {};

TEST_F(BannerRouteTest, RoutesRoomsContestsAndWebPagesWithCredentialsOnlyForTheOwnHost)
{
    using Kind = LuvoHomeViewController::BannerRoute::Kind;
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(devServer().port());
    const QString lookAlike = QStringLiteral("http://127.0.0.1.example.net:%1").arg(devServer().port());
    const QString otherPort = QStringLiteral("http://127.0.0.1:%1").arg(devServer().port() == 1 ? 2 : 1);
    struct Case {
        QString link;
        int userId;
        Kind kind;
        int id;   // room or contest
        int mode; // room mode
        QString url;
    } cases[] = {
        {web + "/100102", 7, Kind::Room, 100102, 0, {}},
        {web + "/100103?mode=1", 7, Kind::Room, 100103, 1, {}},
        {web + "/m/?matchid=7", 7, Kind::Contest, 7, 0, {}},
        {web + "/a.html", 7, Kind::Web, 0, 0, web + "/a.html?userid=7&token=t%26k"},
        {web + "/a.html?x=1", 7, Kind::Web, 0, 0, web + "/a.html?x=1&userid=7&token=t%26k"},
        {web + "/a.html", 0, Kind::Web, 0, 0, web + "/a.html"},
        {lookAlike + "/a.html", 7, Kind::Web, 0, 0, lookAlike + "/a.html"},
        {otherPort + "/a.html", 7, Kind::Web, 0, 0, otherPort + "/a.html"},
        {web + "@example.net/a.html", 7, Kind::Web, 0, 0, web + "@example.net/a.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const auto route = LuvoHomeViewController::routeForBanner(c.link, c.userId, QStringLiteral("t&k"));
        EXPECT_EQ(route.kind, c.kind);
        if (c.kind == Kind::Room) {
            EXPECT_EQ(route.roomId, c.id);
            EXPECT_EQ(route.roomMode, c.mode);
        } else if (c.kind == Kind::Contest) {
            EXPECT_EQ(route.matchId, c.id);
        } else {
            EXPECT_EQ(route.url, c.url);
        }
    }
}

TEST_F(BannerRouteTest, EachBannerRowTapsThroughItsOwnList)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowNoticeView"));
    auto* hall = openScreen(new LuvoHomeViewController);
    waitFor([&] {
        return hall->dataSource()->bRefreshBanner() && hall->dataSource()->partListArray().size() == 7 &&
               hall->dataSource()->hotPersonListArray().size() == 1;
    });
    drainMainQueue();
    hall->tableView()->reloadData();
    // The top row (banners 1, 2 and 4; 5 has no picture) and the banner plate (3 and 4).
    LuvoBannerScrollView* top = nullptr;
    for (auto* carousel : window->findChildren<LuvoBannerScrollView*>()) {
        if (carousel->picUrlArray().size() == 3)
            top = carousel;
    }
    ASSERT_NE(top, nullptr);
    top->handleTap();
    EXPECT_THAT(app.calls, testing::Contains(QStringLiteral("enterVideoChatRoom 100101")));
}

TEST_F(BannerRouteTest, TurnsShowTheLoadedPicturesAtOnceWithoutAskingForThemAgain)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowNoticeView"));
    auto* hall = openScreen(new LuvoHomeViewController);
    waitFor([&] {
        return hall->dataSource()->bRefreshBanner() && hall->dataSource()->partListArray().size() == 7 &&
               hall->dataSource()->hotPersonListArray().size() == 1;
    });
    drainMainQueue();
    const QList<LuvoBannerScrollView*> carousels = window->findChildren<LuvoBannerScrollView*>();
    ASSERT_FALSE(carousels.isEmpty());
    QStringList paths;
    for (auto* carousel : carousels)
        for (const QString& url : carousel->picUrlArray())
            paths << QUrl(url).path();
    paths.removeDuplicates();
    const auto asked = [&] {
        qsizetype n = 0;
        for (const QString& path : paths)
            n += devServer().requestsForPath(path).size();
        return n;
    };
    // Every page once, then each picture has been asked for once.
    const auto pictured = [](JyButton* view) { return !view || view->currentImage(); };
    for (int turn = 0; turn < 4; ++turn) {
        waitFor([&] {
            drainMainQueue();
            for (auto* carousel : window->findChildren<LuvoBannerScrollView*>())
                if (!pictured(carousel->firstView()) || !pictured(carousel->middleView()) ||
                    !pictured(carousel->lastView()))
                    return false;
            return true;
        });
        advance(5'000);
        advance(1'000);
    }
    const qsizetype before = asked();
    EXPECT_GE(before, paths.size());
    screenshot("hall", "banner_turned");
    // A minute of turns, and the hall's table reloaded (new carousels): nothing is asked again and
    // every turn shows its pictures at once.
    hall->tableView()->reloadData();
    for (int turn = 0; turn < 12; ++turn) {
        advance(5'000);
        advance(1'000);
        for (auto* carousel : window->findChildren<LuvoBannerScrollView*>()) {
            EXPECT_TRUE(pictured(carousel->firstView()) && pictured(carousel->middleView()) &&
                        pictured(carousel->lastView()));
        }
    }
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(asked(), before);
}

} // namespace
