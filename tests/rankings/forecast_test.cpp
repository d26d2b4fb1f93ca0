// The show forecast: grouping by date and year, paging by the last start, subscriptions, where a
// show leads, and the hall's strip that opens it.
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/NewMain/home/JyForecastCell.h"
#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"
#include "Luvo/NewMain/home/LuvoForecastViewController.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/rankings/rankings_fixture.h"

#include <QDateTime>
#include <QTimeZone>

#include <gmock/gmock.h>

using luvo::devserver::Reply;
namespace dev = luvo::devserver;

namespace {

// Drives the forecast screen against the local devserver on a virtual clock. A test builds shows
// with show() and day(), hands them to open() as the first page, then calls the screen's table and
// button handlers directly and compares its sections, the requests the devserver recorded and the
// calls the app object logged. Replies are queued before the action that triggers the request, and
// waitFor() must see the result before it is checked. The tests share the screen pointer, which
// open() fills.
class ForecastTest : public RankingsTest {
protected:
    // Milliseconds of the local day `days` from the virtual today, at `hour`.
    static double day(int days, int hour = 20)
    {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::now());
        // Adds calendar days and then sets the hour, rather than adding 86'400'000 ms per day, so
        // the show keeps its local hour across a change of clocks.
        return double(QDateTime(now.date().addDays(days), QTime(hour, 0)).toMSecsSinceEpoch());
    }
    static QJsonObject show(int actId, double start, const QJsonObject& more = {})
    {
        QJsonObject entry{{"actId", actId},     {"actTitle", QStringLiteral("节目%1").arg(actId)},
                          {"startTime", start}, {"actStatus", 0},
                          {"isSub", 0},         {"actRoom", "100101"},
                          {"roomMode", 0}};
        // QJsonObject::insert replaces an existing key, so a test overrides a default by naming
        // it: {"actStatus", 1} turns the 0 above into 1, and a new key such as actUrl is simply
        // added.
        for (auto it = more.begin(); it != more.end(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    }
    LuvoForecastViewController* open(const QJsonArray& firstPage)
    {
        // Queued before the screen opens, because opening it sends the first request. pathPrefix
        // is what relative picture paths in actList are joined to.
        devServer().queueFuncReply(dev::kFuncForecast,
                                   Reply::success({{"pathPrefix", "http://p"}, {"actList", firstPage}}));
        screen = openScreen(new LuvoForecastViewController);
        // The recorded request alone doesn't show that the reply was handled, so the wait also
        // needs the loading view gone. Exactly one request is expected from opening.
        waitFor([&] { return requests(dev::kFuncForecast).size() == 1 && screen->loadingView() == nullptr; });
        drainMainQueue();
        return screen;
    }
    QStringList headers() const
    {
        QStringList out;
        // The first element of a section is its header, a list of one or two texts, and the rest
        // are shows, hence size() - 1. A header of date and year with two shows reads
        // "01月02日|2031年 x2" if next year is 2031.
        for (const QVariantList& section : screen->actionsInSections())
            out << section.first().toStringList().join('|') + QStringLiteral(" x%1").arg(section.size() - 1);
        return out;
    }

    // Null until open() has run, so a test calls open() before touching it.
    LuvoForecastViewController* screen = nullptr;
};

TEST_F(ForecastTest, ShowsGroupByDateAndANewYearStartsWithItsYearLine)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::now());
    const int nextYear = now.date().year() + 1;
    // 2 January is neither today nor tomorrow even when the virtual today is 31 December, so its
    // header is a plain date.
    const double newYear = double(QDateTime(QDate(nextYear, 1, 2), QTime(20, 0)).toMSecsSinceEpoch());
    // Show 5 starts an hour after show 4 and shares its day; show 6 starts 24 hours after show 4
    // and opens a section of its own. That section is in the same year as the one before it, so it
    // carries no year line.
    open({show(1, day(0, 21)), show(2, day(0, 22), {{"actBanner", "/b.bmp"}}), show(3, day(1)), show(4, newYear),
          show(5, newYear + 3'600'000), show(6, newYear + 86'400'000)});
    EXPECT_EQ(headers(),
              (QStringList{"今天 x2", "明天 x1", QStringLiteral("01月02日|%1年 x2").arg(nextYear), "01月03日 x1"}));
    TableView* table = screen->tableView();
    // The arguments are row, then section, and row 0 is the header. A header with a year line is
    // 43 high against 30 without; show 2, at row 2 of today, has a banner and takes 135 against 71
    // for a show without one.
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, IndexPath::indexPathForRowInSection(0, 2)), 43);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, IndexPath::indexPathForRowInSection(0, 0)), 30);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, IndexPath::indexPathForRowInSection(2, 0)), 135);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, IndexPath::indexPathForRowInSection(1, 0)), 71);
    // allActions() is flat and has no headers, so index 1 is show 2. Its "/b.bmp" has been joined
    // to the reply's pathPrefix.
    EXPECT_EQ(screen->allActions().at(1).toMap().value("actBanner").toString(), "http://p/b.bmp");
    // Fewer than ten: the list ends.
    EXPECT_FALSE(screen->hasMore());
    EXPECT_EQ(table->tableFooterView(), screen->lblNoMore());
    EXPECT_EQ(screen->lblNoMore()->text(), "没有更多了");
}

TEST_F(ForecastTest, APageOfTenAsksAfterTheLastStartAndAPageOfThreeEndsTheList)
{
    QJsonArray ten;
    // One show per day gives ten sections of a header and one show, so below last is 9 and lastRow
    // is 1.
    for (int i = 0; i < 10; ++i)
        ten.append(show(i + 1, day(1 + i)));
    open(ten);
    EXPECT_TRUE(screen->hasMore());
    EXPECT_EQ(requests(dev::kFuncForecast).first().parameter.value("startTime").toDouble(), 0);
    EXPECT_EQ(requests(dev::kFuncForecast).first().parameter.value("count").toInt(), 10);
    QJsonArray three;
    for (int i = 0; i < 3; ++i)
        three.append(show(20 + i, day(20 + i)));
    // Must be queued before the row is displayed, since displaying the last row is what sends the
    // second request.
    devServer().queueFuncReply(dev::kFuncForecast, Reply::success({{"actList", three}}));
    const int last = int(screen->actionsInSections().size()) - 1;
    const int lastRow = int(screen->actionsInSections().at(last).size()) - 1;
    screen->tableViewWillDisplayCellForRowAtIndexPath(screen->tableView(), nullptr,
                                                      IndexPath::indexPathForRowInSection(lastRow, last));
    // The same row is reported twice while the first request is still out. The second report must
    // not ask again, which the count of two requests below confirms.
    screen->tableViewWillDisplayCellForRowAtIndexPath(screen->tableView(), nullptr,
                                                      IndexPath::indexPathForRowInSection(lastRow, last));
    waitFor([&] { return screen->allActions().size() == 13; });
    drainMainQueue();
    ASSERT_EQ(requests(dev::kFuncForecast).size(), 2);
    // The tenth show (i = 9) starts at day(10). The next page asks from one millisecond later, so
    // that show isn't asked for a second time.
    EXPECT_EQ(requests(dev::kFuncForecast).last().parameter.value("startTime").toDouble(), day(10) + 1);
    EXPECT_FALSE(screen->hasMore());
    EXPECT_EQ(screen->tableView()->tableFooterView(), screen->lblNoMore());
    // Three shows are fewer than the ten asked for, so hasMore() is false and a displayed row
    // sends nothing more.
    screen->tableViewWillDisplayCellForRowAtIndexPath(screen->tableView(), nullptr,
                                                      IndexPath::indexPathForRowInSection(0, last));
    drainMainQueue();
    EXPECT_EQ(requests(dev::kFuncForecast).size(), 2);
}

TEST_F(ForecastTest, ASubscriptionChangesOnlyWhenTheServerTakesIt)
{
    // Needed first, as a tap on the subscribe button without a user leads to the login view
    // instead of a request.
    logIn();
    open({show(1, day(1)), show(2, day(1), {{"actStatus", 1}, {"actRoom", "100101,100102,100104"}})});
    auto* row = static_cast<JyForecastCell*>(
        screen->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(1, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->btnEnter()->titleForState(), "开播通知");
    screenshot("discover", "forecast");

    // The queued failure serves one request only. The first tap gets it and must leave isSub at 0;
    // the second tap is answered by the devserver itself and sets isSub to 1.
    devServer().queueFuncReply(dev::kFuncSubscribe, Reply::json({{"TagCode", 2220099}}));
    screen->onCellButton(row->btnEnter());
    waitFor([&] { return showsText("订阅失败"); });
    EXPECT_EQ(screen->allActions().first().toMap().value("isSub").toInt(), 0);
    advance(3'000);
    screen->onCellButton(row->btnEnter());
    waitFor([&] { return screen->allActions().first().toMap().value("isSub").toInt() == 1; });
    EXPECT_EQ(requests(dev::kFuncSubscribe).last().parameter.value("actId").toInt(), 1);
    drainMainQueue();
    // Fetched again after the change, because the table may give out a different cell than the one
    // held before.
    row = static_cast<JyForecastCell*>(
        screen->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(1, 0)));
    EXPECT_EQ(row->btnEnter()->titleForState(), "已订阅");
    // The same button on a subscribed show cancels it, through the separate unsubscribe function.
    screen->onCellButton(row->btnEnter());
    waitFor([&] { return screen->allActions().first().toMap().value("isSub").toInt() == 0; });
    EXPECT_EQ(requests(dev::kFuncUnsubscribe).size(), 1);

    // Live: one of the three rooms, the same for the same seed.
    auto* live = static_cast<JyForecastCell*>(
        screen->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(2, 0)));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->btnEnter()->titleForState(), "进入房间");
    QStringList entered;
    // Seed 1 stands first and last, so comparing the first and last entry below compares two draws
    // from the same seed, with five other seeds in between.
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 1u}) {
        screen->setRandomSeed(seed);
        screen->onCellButton(live->btnEnter());
        entered << app.calls.last();
    }
    for (const QString& call : entered)
        EXPECT_THAT(call.toStdString(), ::testing::AnyOf("enterVideoChatRoom 100101", "enterVideoChatRoom 100102",
                                                         "enterVideoChatRoom 100104"));
    EXPECT_EQ(entered.first(), entered.last());

    // A guest's subscription goes to the login first.
    setCurrentUserProvider({});
    app.logined = false;
    screen->onCellButton(row->btnEnter());
    EXPECT_EQ(app.calls.last(), "showLoginView");
}

TEST_F(ForecastTest, AShowFollowsItsLinkOrEntersOneOfItsRooms)
{
    // The links point at the local devserver, so opening a page needs no outside network.
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(devServer().port());
    // Show 2's link names room 100103 and mode 1, while its own fields keep the defaults 100101
    // and 0. The room and mode entered therefore prove that the link wins over the fields. Show 4
    // has no link and a single room, so there is no random choice.
    open({show(1, day(1), {{"actUrl", web + "/m/?matchid=7"}}), show(2, day(1), {{"actUrl", web + "/100103?mode=1"}}),
          show(3, day(1), {{"actUrl", web + "/activity/party.html"}}),
          show(4, day(1), {{"actRoom", "100104"}, {"roomMode", 1}})});
    NavigationController* nav = screen->navigationController();
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), IndexPath::indexPathForRowInSection(1, 0));
    settle();
    auto* details = qobject_cast<LuvoCompetitionDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->competitionInfo()->matchId, 7);
    // Brings the forecast back to the top, so a later check of topViewController() can't be met by
    // this page.
    nav->popViewController(false);
    settle();
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), IndexPath::indexPathForRowInSection(2, 0));
    EXPECT_EQ(app.calls.last(), "enterVideoChatRoom 100103");
    EXPECT_EQ(app.roomExtra.value("roomMode").toInt(), 1);
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), IndexPath::indexPathForRowInSection(3, 0));
    settle();
    auto* page = qobject_cast<LuvoWebViewController*>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "活动详情");
    nav->popViewController(false);
    settle();
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), IndexPath::indexPathForRowInSection(4, 0));
    EXPECT_EQ(app.calls.last(), "enterVideoChatRoom 100104");
    EXPECT_EQ(app.roomExtra.value("roomMode").toInt(), 1);
    // A header row does nothing.
    const qsizetype calls = app.calls.size();
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), IndexPath::indexPathForRowInSection(0, 0));
    EXPECT_EQ(app.calls.size(), calls);
}

TEST_F(ForecastTest, AnEmptyForecastSaysSoAndTheHallsStripOpensTheForecast)
{
    open({});
    EXPECT_TRUE(isViewHidden(screen->tableView()));
    EXPECT_EQ(screen->lblNoMore()->text(), "暂无活动预告");
    EXPECT_FALSE(isViewHidden(screen->lblNoMore()));

    // A second screen with its own navigation controller. From here the forecast under test is the
    // local one pushed by the hall, while the fixture's screen still points at the empty one. No
    // reply is queued for it.
    auto* hall = openScreen(new LuvoHomeViewController);
    hall->onTimeLineClicked();
    settle();
    auto* forecast = qobject_cast<LuvoForecastViewController*>(hall->navigationController()->topViewController());
    ASSERT_NE(forecast, nullptr);
    // The devserver's own shows: the first page of ten from today on.
    waitFor([&] { return forecast->allActions().size() == 10; });
    drainMainQueue();
    screenshot("discover", "forecast_devserver");
}

} // namespace
