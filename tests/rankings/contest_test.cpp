// The contests: the list's pages, the details' relayout of the ranking area and the period buttons,
// the period lines, the sign-up button, the period ranking's pages, the score row and pop-up, and
// what the description may do.
#include "Luvo/NewMain/home/CompetitionDetailCell.h"
#include "Luvo/NewMain/home/LuvoCompetitionAreaViewController.h"
#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"
#include "Luvo/NewMain/home/LuvoCompetitionRankingViewController.h"
#include "Luvo/NewMain/home/ShowResultView.h"
#include "devserver/areas/contest_handlers.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/rankings/rankings_fixture.h"

#include <QDateTime>
#include <QTimeZone>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gmock/gmock.h>

#include <memory>

using luvo::devserver::Reply;
namespace dev = luvo::devserver;

namespace {

// Drives the contest screens against the test devserver and checks both what they show and what
// they ask for. A test may queue replies, which must be done before the action that sends the
// request; otherwise the devserver answers from its seed. It then opens a screen, waits until the
// request count and the loading state show that the reply has been handled, and compares frames,
// texts and recorded parameters. Requests add up over a test, so the waits work with totals, often
// a count taken beforehand plus one. The helpers at the top build reply JSON and read the ranking
// rows back from the drawn screen.
QJsonObject play(int playId, const QString& title, int stat, int rise)
{
    return {{"playId", playId}, {"matchId", 7},    {"playTitle", title},
            {"playStat", stat}, {"interval", 300}, {"endTime", 1'700'500'000'000.0},
            {"riseCount", rise}};
}

// Builds a ranking with places 1 to count in order, user ids from 100101, scores falling by one
// from 90 and room modes alternating between 0 and 1. The second entry is therefore user 100102
// with mode 1, which the row selection check relies on. A count of 0 gives an empty list.
QJsonArray entries(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"userId", 100101 + i},
                                {"rank", i + 1},
                                {"nickname", QStringLiteral("P%1").arg(i + 1)},
                                {"totalScore", 90.0 - i},
                                {"roomMode", i % 2}});
    return list;
}

// The ranking rows `table` shows now, top to bottom: each row's place (the crown's is 1), its score,
// the score as drawn, and the points of the row left blank between the score's last mark and the
// next mark to its right (the detail button's picture).
struct ShownRow {
    int rank = 0;
    QString score;
    // Compared with score to tell whether the text was drawn in one piece: a cut or wrapped score
    // gives a different list.
    QStringList drawn;
    int gapAfterScore = -1;
};

// Across the score's height, the blank columns between the score's drawn end and what follows.
int gapAfterScore(CompetitionDetailCell* cell)
{
    // Scaled to the cell's size in points, because a grab on a high-density screen has more pixels
    // than points while the label's rectangle is in points.
    const QImage row = cell->grab().toImage().scaled(cell->size());
    const QRect score(cell->lblFloatPoints()->mapTo(cell, QPoint(0, 0)), cell->lblFloatPoints()->size());
    // The background is sampled one pixel inside the label's top left corner, so this corner must
    // be free of text.
    const QRgb blank = row.pixel(score.left() + 1, score.top() + 1);
    // A column counts as inked if one pixel in it, over the score's height, differs from the
    // background by more than 24 grey levels. Fainter traces, such as the soft edges of letters,
    // pass as blank.
    const auto inked = [&](int x) {
        for (int y = score.top(); y <= score.bottom(); ++y)
            if (qAbs(qGray(row.pixel(x, y)) - qGray(blank)) > 24)
                return true;
        return false;
    };
    // Walks left from the label's right edge to the last inked column. A label without ink ends
    // the walk at its left edge.
    int end = score.right();
    while (end > score.left() && !inked(end))
        --end;
    while (end + 1 < row.width() && inked(end + 1)) // a mark running on past the label's edge
        ++end;
    // If nothing follows the score, next stops at the row's width and the result is the distance
    // to the edge. With the last ink in column 120 and the next in column 126, the result is 5.
    int next = end + 1;
    while (next < row.width() && !inked(next))
        ++next;
    return next - end - 1;
}
// Reads the rows by where they stand, since the order of a widget's children says nothing about
// their place on the screen. Hidden cells and those scrolled out of the table are left out, while
// a cell only partly inside it still counts.
QList<ShownRow> shownRows(TableView* table)
{
    QList<std::pair<int, CompetitionDetailCell*>> cells;
    for (CompetitionDetailCell* cell : table->findChildren<CompetitionDetailCell*>()) {
        const QRect place(cell->mapTo(table, QPoint(0, 0)), cell->size());
        if (cell->isVisibleTo(table) && table->rect().intersects(place))
            cells.append({place.top(), cell});
    }
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ShownRow> rows;
    for (const auto& [top, cell] : cells) {
        const QString rank = cell->lblRank()->text();
        rows.append({rank.isEmpty() ? 1 : rank.toInt(), cell->lblFloatPoints()->text(),
                     cell->lblFloatPoints()->drawnLines(), gapAfterScore(cell)});
    }
    return rows;
}

// Adds to the rankings fixture the steps that the details tests share: opening the page, waiting
// for its ranking and reading where the period buttons stand.
class ContestTest : public RankingsTest {
protected:
    // Fills in just the contest id and the sign-up flag, so whatever else the page shows must come
    // from the server. It does not wait for the ranking; callers do that before they read the
    // layout.
    LuvoCompetitionDetailsViewController* openDetails(int matchId, int canEnter = 0)
    {
        auto info = std::make_shared<CompetitionInfo>();
        info->matchId = matchId;
        info->canEnter = canEnter;
        auto* screen = openScreen(new LuvoCompetitionDetailsViewController(info));
        return screen;
    }
    // The ranking reply has been laid out.
    void waitForRanking(LuvoCompetitionDetailsViewController* screen, qsizetype replies)
    {
        // `replies` is the total of ranking requests in this test so far, not the number for this
        // page. The count alone would be too early, as it says that the request went out and not
        // that the reply was laid out; the area's height and the absent loading view cover that.
        waitFor([&] {
            return requests(dev::kFuncPeriodMatchPlayResult).size() == replies && screen->rankAreaHeight() > 0 &&
                   screen->loadingView() == nullptr;
        });
        // Lets work still waiting on the main queue run before the caller reads frames.
        drainMainQueue();
    }
    // Gives the tops in the order of the tags. A missing button is left out, so a comparison with
    // a list of two fails instead of reading the frame of a null widget.
    QList<qreal> playButtonTops(LuvoCompetitionDetailsViewController* screen)
    {
        QList<qreal> tops;
        for (int tag : {500001, 500002})
            if (QWidget* button = viewWithTag(screen->tabContainer(), tag))
                tops << viewFrame(button).y();
        return tops;
    }
};

TEST_F(ContestTest, TheListPagesFiveAtATimeOneRequestAtATimeAndStopsAtTheTotal)
{
    auto* screen = openScreen(new LuvoCompetitionAreaViewController);
    waitFor([&] { return screen->competitionList().size() == 5; });
    drainMainQueue();
    EXPECT_EQ(screen->totalCount(), 7);
    // Showing the last row twice while its page is out asks once.
    screen->tableViewWillDisplayCellForRowAtIndexPath(screen->menu(), nullptr,
                                                      IndexPath::indexPathForRowInSection(4, 0));
    screen->tableViewWillDisplayCellForRowAtIndexPath(screen->menu(), nullptr,
                                                      IndexPath::indexPathForRowInSection(4, 0));
    // The footer is there while the next page is on its way and must be gone once the list is
    // complete, which is checked further down.
    EXPECT_NE(screen->menu()->tableFooterView(), nullptr);
    // Waits for the end of the request as well as for the rows. Otherwise the next call could be
    // ignored because a request is still running, and the stop at the total would go untested.
    waitFor([&] { return screen->competitionList().size() == 7 && !screen->isRequesting(); });
    screen->tableViewWillDisplayCellForRowAtIndexPath(screen->menu(), nullptr,
                                                      IndexPath::indexPathForRowInSection(6, 0));
    drainMainQueue();
    const QList<dev::Request> pages = requests(dev::kFuncCompetitionList);
    // One request is the first load and the other answers the doubled call for row 4. Row 6 is the
    // last of 7, so showing it asks for nothing.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].parameter.value("start").toInt(), 0);
    // In these requests `offset` carries the page size and `start` the position: the first page is
    // 0 and 5, and the second starts at 5.
    EXPECT_EQ(pages[0].parameter.value("offset").toInt(), 5);
    EXPECT_EQ(pages[1].parameter.value("start").toInt(), 5);
    EXPECT_EQ(screen->menu()->tableFooterView(), nullptr);
    EXPECT_THAT(screen->competitionList().first()->matchBanner.toStdString(),
                ::testing::EndsWith("/CDN/output/img/match/8.bmp"));
    // The banners the devserver draws replace the placeholder.
    const ImagePtr placeholder = Image::imageNamed(QStringLiteral("news_img_placeholder.png"));
    // Back at the top and drained, so that visibleCells gives the rows laid out there and not
    // those from before the scroll.
    screen->menu()->setContentOffset(QPointF(0, 0));
    drainMainQueue();
    const std::vector<TableViewCell*> shown = screen->menu()->visibleCells();
    ASSERT_FALSE(shown.empty());
    for (TableViewCell* row : shown) {
        auto* card = qobject_cast<UICompetitionAreaTableViewCell*>(row);
        ASSERT_NE(card, nullptr);
        // The image must be both present and different from the placeholder, as a card may hold
        // either nothing or the placeholder until its banner has arrived.
        waitFor([&] { return card->imgViewBanner->image() && card->imgViewBanner->image() != placeholder; });
        EXPECT_EQ(card->imgViewBanner->image()->bitmap().size(), QSize(300, 110));
    }
    screenshot("discover", "contest_list");

    // The wording depends on both fields. A running contest (stat 1) invites to sign up only when
    // canEnter is set, while one not yet started invites even with canEnter at 0. The ended
    // contest gets the paler colour.
    struct Case {
        int stat, canEnter;
        const char* text;
        QColor colour;
    };
    for (const Case& c :
         {Case{0, 0, "比赛未开始，点击报名", QColor(71, 71, 71)},
          Case{1, 1, "比赛进行中，点击报名", QColor(71, 71, 71)}, Case{1, 0, "比赛进行中", QColor(71, 71, 71)},
          Case{2, 1, "比赛结束，查看排名", QColor(197, 197, 197)}}) {
        CompetitionInfo info;
        info.matchStat = c.stat;
        info.canEnter = c.canEnter;
        const auto [text, colour] = LuvoCompetitionAreaViewController::statusOf(info);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(colour, c.colour);
    }
    // A card opens its contest with the whole record.
    screen->tableViewDidSelectRowAtIndexPath(screen->menu(), IndexPath::indexPathForRowInSection(1, 0));
    settle();
    auto* details =
        qobject_cast<LuvoCompetitionDetailsViewController*>(screen->navigationController()->topViewController());
    ASSERT_NE(details, nullptr);
    // Row 0 holds contest 8, as its banner shows, so row 1 is contest 7. Finding canEnter at 1
    // shows that the list's record was handed over, not just the id.
    EXPECT_EQ(details->competitionInfo()->matchId, 7);
    EXPECT_EQ(details->competitionInfo()->canEnter, 1);
}

// Opens a new page for each case and checks that the heights add up from top to bottom: the
// subtitle, the ranking area, then the period buttons.
TEST_F(ContestTest, TheRankingAreaLaysOutByTotalAndRiseCountAndRefreshesKeepThePeriodButtonsInPlace)
{
    // rankTotal is the number of places the server reports, shown the number of entries it sends
    // and rise the first period's riseCount. The button is expected when rankTotal exceeds shown,
    // the footer when rise falls on one of the places shown.
    struct Case {
        int rankTotal, shown, rise;
        qreal tableHeight;
        bool footer, button;
    };
    // A row is 65 points high and the footer below the last riser 20. Ten rows make 650, or 670
    // with a rise of 3. With a rise of 12 the footer would come after a row that is not shown, so
    // the height stays at 650.
    const Case cases[] = {
        {10, 10, 0, 650, false, false}, {11, 10, 0, 650, false, true},  {10, 10, 3, 670, true, false},
        {11, 10, 3, 670, true, true},   {11, 10, 12, 650, false, true}, {3, 3, 3, 3 * 65 + 20, true, false},
        {0, 0, 3, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("total %1 rise %2").arg(c.rankTotal).arg(c.rise).toStdString());
        // Requests of the earlier cases are still counted, so this page's ranking is number before
        // + 1.
        const qsizetype before = requests(dev::kFuncPeriodMatchPlayResult).size();
        devServer().queueFuncReply(
            dev::kFuncPlayList,
            Reply::success({{"matchTitle", "新秀大赛"},
                            {"matchDetail", "<p>x</p>"},
                            {"playList", QJsonArray{play(71, "初赛", 1, c.rise), play(72, "复赛", 0, 0),
                                                    play(73, "决赛", 2, 0)}}}));
        devServer().queueFuncReply(dev::kFuncPeriodMatchPlayResult,
                                   Reply::success({{"rankTotal", c.rankTotal}, {"rankList", entries(c.shown)}}));
        auto* screen = openDetails(7);
        waitForRanking(screen, before + 1);
        const qreal subtitleBottom = viewFrame(screen->lblRecentPlaySubtitle()).bottom();
        EXPECT_EQ(screen->rankList().size(), c.shown);
        if (c.shown == 0) {
            // Without entries the picture takes the table's place, and the area is exactly as high
            // as the picture.
            EXPECT_FALSE(isViewHidden(screen->imgNoPerson()));
            EXPECT_TRUE(isViewHidden(screen->tabView()));
            EXPECT_EQ(screen->rankAreaHeight(), viewFrame(screen->imgNoPerson()).height());
        } else {
            EXPECT_FALSE(isViewHidden(screen->tabView()));
            EXPECT_EQ(viewFrame(screen->tabView()).height(), c.tableHeight);
            // The button's height counts only where the button is expected, so a hidden button
            // must leave no gap above the period buttons.
            EXPECT_EQ(screen->rankAreaHeight(),
                      c.tableHeight + (c.button ? viewFrame(screen->btnViewRanking()).height() : 0));
        }
        EXPECT_EQ(!isViewHidden(screen->btnViewRanking()), c.button);
        bool footer = false;
        // Each entry is a section of its own with a single row 0, which is why the space below the
        // last riser can be a section footer. The loop finds out whether there is one at all.
        for (int s = 0; s < c.shown; ++s)
            footer = footer || screen->tableViewHeightForFooterInSection(screen->tabView(), s) > 0;
        EXPECT_EQ(footer, c.footer);
        if (c.footer) {
            // Sections count from 0, so with a rise of 3 the footer belongs to section 2.
            EXPECT_EQ(screen->tableViewHeightForFooterInSection(screen->tabView(), c.rise - 1), 20);
        }
        // The first button starts right where the ranking area ends and the second one is 41
        // points lower. The same 41, taken twice, closes the sum for the container's height below.
        const QList<qreal> expected{subtitleBottom + screen->rankAreaHeight(),
                                    subtitleBottom + screen->rankAreaHeight() + 41};
        EXPECT_EQ(playButtonTops(screen), expected);
        EXPECT_EQ(viewFrame(screen->tabContainer()).height(), subtitleBottom + 2 * 41 + screen->rankAreaHeight());

        // The steps below run for the one case that has both a footer and a button with three
        // risers, where a refresh has the most to put back in place.
        if (c.rankTotal == 11 && c.rise == 3) {
            // Highlighted rows: the first three.
            auto* row2 = static_cast<CompetitionDetailCell*>(
                screen->tabView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 2)));
            // Section 3 holds the fourth place, the first one outside a rise of 3.
            auto* row3 = static_cast<CompetitionDetailCell*>(
                screen->tabView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 3)));
            ASSERT_NE(row2, nullptr);
            ASSERT_NE(row3, nullptr);
            EXPECT_EQ(row2->lblFloatPoints()->textColor(), QColor(96, 184, 234));
            EXPECT_NE(row3->lblFloatPoints()->textColor(), QColor(96, 184, 234));
            // Two refreshes: the area is cleared before each is laid out.
            for (int i = 0; i < 2; ++i) {
                // Queued before the press that sends the request. The reply repeats the total and
                // the entries already shown, so a shift of the buttons could only come from the
                // refresh itself.
                devServer().queueFuncReply(dev::kFuncPeriodMatchPlayResult,
                                           Reply::success({{"rankTotal", 11}, {"rankList", entries(10)}}));
                screen->onBtnRefreshRanking();
                // The page's own load was before + 1, so the two refreshes are before + 2 and
                // before + 3.
                waitForRanking(screen, before + 2 + i);
            }
            EXPECT_EQ(playButtonTops(screen), expected);
            // A row enters its contestant's room with its mode.
            screen->tableViewDidSelectRowAtIndexPath(screen->tabView(), IndexPath::indexPathForRowInSection(0, 1));
            // Section 1 is the second entry built by entries(): user 100101 + 1 with mode 1 % 2 =
            // 1.
            EXPECT_EQ(app.calls.last(), "enterVideoChatRoom 100102");
            EXPECT_EQ(app.roomExtra.value("roomMode").toInt(), 1);
        }
    }
}

TEST_F(ContestTest, ThePeriodLineNamesTheIntervalAndTheEndInTheCalendarYear)
{
    const QTimeZone zone("Asia/Shanghai");
    // Gives the moment as milliseconds since 1970, in the double that endTime takes. The zone is
    // fixed to that of the expected texts, so the result does not depend on the machine's own
    // zone.
    const auto at = [&](int y, int m, int d, int h, int min) {
        return double(QDateTime(QDate(y, m, d), QTime(h, min), zone).toMSecsSinceEpoch());
    };
    // The text names the year only if the period ends in another one, so the cases are built from
    // the clock's current year. A fixed year would make them fail as soon as it had passed.
    const int year = QDateTime::fromMSecsSinceEpoch(Clock::now(), zone).date().year();
    struct Case {
        int interval, stat;
        double end;
        QString text;
    };
    // An interval of 60 is given in seconds and longer ones in whole minutes, rounded down: 61
    // becomes 1 minute and 150 becomes 2. With stat 2 the interval is dropped and the text says
    // that the period is over.
    const Case cases[] = {
        {60, 1, at(year, 12, 20, 20, 0), "排名每60秒更新一次，12月20日20:00截止"},
        {61, 1, at(year, 12, 20, 20, 0), "排名每1分钟更新一次，12月20日20:00截止"},
        {150, 0, at(year, 12, 20, 20, 0), "排名每2分钟更新一次，12月20日20:00截止"},
        {60, 2, at(year, 12, 20, 20, 0), "本场比赛已于12月20日20:00结束"},
        // 30 and 31 December belong to the calendar year, whatever week they fall in.
        {60, 1, at(year, 12, 30, 20, 0), "排名每60秒更新一次，12月30日20:00截止"},
        {60, 1, at(year, 12, 31, 9, 5), "排名每60秒更新一次，12月31日09:05截止"},
        {60, 1, at(year + 1, 1, 5, 10, 0), QStringLiteral("排名每60秒更新一次，%1年1月5日10:00截止").arg(year + 1)},
    };
    for (const Case& c : cases) {
        PlayInfo info;
        info.interval = c.interval;
        info.playStat = c.stat;
        info.endTime = c.end;
        EXPECT_EQ(LuvoCompetitionDetailsViewController::formatSubTitle(info), c.text);
    }
}

// Three visits follow each other in one test: a guest, a user who has signed up, and a guest who
// logs in later. They share the login state and the list of requests, so the order matters.
TEST_F(ContestTest, TheSignUpButtonFollowsTheLoginAndTheServersAnswer)
{
    // A guest on an open contest: "报名" at once, without asking.
    auto* guest = openDetails(7, 1);
    // The period list has arrived by then, so finding no sign-up query means that none was sent
    // with the page's load, not that the test looked too early.
    waitFor([&] { return !guest->playList().isEmpty(); });
    EXPECT_EQ(rightTitle(guest), "报名");
    EXPECT_TRUE(requests(dev::kFuncUserEnter).isEmpty());
    // For a guest the button leads to the login view instead of signing up.
    guest->onBtnSignup();
    EXPECT_THAT(app.calls, ::testing::Contains("showLoginView"));

    // Signed up already: "已报名", disabled.
    logIn();
    // Must be queued before the page opens, because with a user logged in the page asks for the
    // sign-up state by itself.
    devServer().queueFuncReply(dev::kFuncUserEnter, Reply::success({{"isEnter", 1}}));
    auto* signedUp = openDetails(7, 1);
    waitFor([&] { return !rightTitle(signedUp).isEmpty(); });
    EXPECT_EQ(rightTitle(signedUp), "已报名 (off)");

    // Opened from a link: no button; once a user logs in elsewhere and the screen shows again,
    // the state is asked and the button comes.
    setCurrentUserProvider({});
    // Reset together with the provider above, so that the third visit starts as a guest again
    // after the second one's login.
    app.logined = false;
    auto* linked = openDetails(7);
    waitFor([&] { return !linked->playList().isEmpty(); });
    EXPECT_EQ(rightTitle(linked), "");
    // The second visit has already asked once, so the query caused by the page's return is
    // recognised as this count plus one.
    const qsizetype asked = requests(dev::kFuncUserEnter).size();
    logIn();
    // Covering the page with an empty screen and uncovering it makes it appear again without
    // building a new one, so its earlier state is kept.
    linked->navigationController()->pushViewController(new ViewController, false);
    settle();
    linked->navigationController()->popViewController(false);
    settle();
    waitFor([&] { return requests(dev::kFuncUserEnter).size() == asked + 1 && !rightTitle(linked).isEmpty(); });
    EXPECT_EQ(rightTitle(linked), "报名");
}

// Whichever way a request fails, the toast must come, the loading view must go and the page must
// stay as it was: empty if the period list failed, with the old places if the ranking failed.
TEST_F(ContestTest, AFailedPeriodListOrRankingToastsAndKeepsWhatThePageShowed)
{
    struct Case {
        const char* name;
        Reply reply;
    };
    // In the first case a reply arrives but carries a code in place of the result; in the second
    // there is nothing to read at all.
    const Case failures[] = {
        {"a refusal", Reply::json({{"TagCode", 2220099}})},
        {"no reply", Reply::dropped()},
    };
    const QString failed = localizedString(QStringLiteral("Loading Failed"));
    // The period list: no page, no ranking asked.
    for (const Case& c : failures) {
        SCOPED_TRACE(std::string("period list: ") + c.name);
        // Gives the toast of the case before time to go. If it were still showing, the wait below
        // would end on the old text before this case's failure had been handled.
        settle(5000);
        const qsizetype rankings = requests(dev::kFuncPeriodMatchPlayResult).size();
        devServer().queueFuncReply(dev::kFuncPlayList, c.reply);
        auto* screen = openDetails(7);
        waitFor([&] { return showsText(failed); });
        EXPECT_EQ(screen->loadingView(), nullptr);
        EXPECT_TRUE(screen->playList().isEmpty());
        EXPECT_TRUE(isViewHidden(screen->tabContainer()));
        // Gives a ranking request that was wrongly started the chance to go out before the count
        // is compared.
        drainMainQueue();
        EXPECT_EQ(requests(dev::kFuncPeriodMatchPlayResult).size(), rankings);
    }
    // The ranking, first and refreshed: the shown places, the area and the period buttons stay.
    settle(5000);
    const qsizetype before = requests(dev::kFuncPeriodMatchPlayResult).size();
    auto* screen = openDetails(7);
    waitForRanking(screen, before + 1);
    const ImagePtr placeholder = Image::imageNamed(QStringLiteral("jy_bg"));
    // Waits for the real banner, so that the screenshot does not show the placeholder.
    waitFor([&] { return screen->imgMatchBanner()->image() && screen->imgMatchBanner()->image() != placeholder; });
    settle();
    screenshot("discover", "contest_details");
    // Taken once, before the first failure. Both failing refreshes are compared with this state,
    // so a small change left by the first would show up too.
    const auto shown = screen->rankList();
    const qreal area = screen->rankAreaHeight();
    const QList<qreal> tops = playButtonTops(screen);
    ASSERT_FALSE(shown.isEmpty());
    for (const Case& c : failures) {
        SCOPED_TRACE(std::string("ranking: ") + c.name);
        settle(5000);
        devServer().queueFuncReply(dev::kFuncPeriodMatchPlayResult, c.reply);
        screen->onBtnRefreshRanking();
        waitFor([&] { return showsText(failed); });
        EXPECT_EQ(screen->loadingView(), nullptr);
        EXPECT_EQ(screen->rankList(), shown);
        EXPECT_EQ(screen->rankAreaHeight(), area);
        EXPECT_EQ(playButtonTops(screen), tops);
        EXPECT_FALSE(isViewHidden(screen->tabView()));
    }
}

// A pull asks for the first page again, but the entries on screen may only be replaced by a reply
// that succeeded. With ten entries loaded first, a list emptied too early would be noticed.
TEST_F(ContestTest, AFailedPeriodRankingPageKeepsTheEntriesAndEndsThePull)
{
    auto period = std::make_shared<PlayInfo>();
    period->playId = 71;
    period->playTitle = QStringLiteral("初赛");
    period->playStat = 1;
    auto* screen = new LuvoCompetitionRankingViewController;
    screen->setPlayInfo(period);
    openScreen(screen);
    waitFor([&] { return requests(dev::kFuncPeriodMatchPlayResult).size() == 1 && !screen->isRequesting(); });
    drainMainQueue();
    const auto loaded = screen->rankingListArray();
    ASSERT_EQ(loaded.size(), 10);
    const QString failed = localizedString(QStringLiteral("Loading Failed"));
    for (Reply reply : {Reply::json({{"TagCode", 2220099}}), Reply::dropped()}) {
        settle(5000);
        const qsizetype before = requests(dev::kFuncPeriodMatchPlayResult).size();
        devServer().queueFuncReply(dev::kFuncPeriodMatchPlayResult, reply);
        screen->refreshTableHeaderDidTriggerRefresh(screen->headerView());
        // Must hold straight after the trigger, while the reply is still out, and be false again
        // after the failure; otherwise the header would go on showing a refresh that is over.
        EXPECT_TRUE(screen->refreshTableHeaderDataSourceIsLoading(screen->headerView()));
        waitFor([&] { return showsText(failed); });
        // One pull makes one request, so a failure is not tried again by itself.
        EXPECT_EQ(requests(dev::kFuncPeriodMatchPlayResult).size(), before + 1);
        EXPECT_FALSE(screen->refreshTableHeaderDataSourceIsLoading(screen->headerView()));
        EXPECT_EQ(screen->rankingListArray(), loaded);
        EXPECT_EQ(screen->tableView()->tableFooterView(), nullptr);
    }
}

// The seed's contests as a user meets them: each ranking lists its places best first, one after
// another, and every score shows whole in its row, apart from the detail button's picture, in the
// details and down the full ranking.
TEST_F(ContestTest, TheSeedsRankingsListBestFirstWithEveryScoreWhole)
{
    int lastRank = 0; // the last place seen so far
    // Checks the rows in view and carries lastRank from call to call, so that a place skipped
    // between two scroll positions fails. The top row may be one already seen or the next new one:
    // with lastRank at 8, a top row of 5 passes, since min(5, 9) is 5, but 10 is compared with 9
    // and fails. At the very start it must be 1.
    const auto checkRows = [&](TableView* table) {
        const QList<ShownRow> rows = shownRows(table);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << i << " of those shown, rank " << rows[i].rank);
            if (i == 0)
                EXPECT_EQ(rows[i].rank, lastRank == 0 ? 1 : std::min(rows[i].rank, lastRank + 1));
            else
                EXPECT_EQ(rows[i].rank, rows[i - 1].rank + 1);
            EXPECT_EQ(rows[i].drawn, QStringList{rows[i].score}) << "the score is cut";
            // Nothing right after the score reads as its continuation (an ellipsis).
            EXPECT_GE(rows[i].gapAfterScore, 5) << "the detail button's picture touches the score";
            lastRank = std::max(lastRank, rows[i].rank);
        }
    };
    struct Case {
        int matchId;
        int places; // in the details
    };
    for (const Case c : {Case{8, 2}, Case{7, 10}}) {
        SCOPED_TRACE(testing::Message() << "contest " << c.matchId);
        // Without this, the top row of the second contest would be checked as a continuation of
        // the first and not as place 1.
        lastRank = 0;
        const qsizetype before = requests(dev::kFuncPeriodMatchPlayResult).size();
        auto* details = openDetails(c.matchId);
        waitForRanking(details, before + 1);
        settle();
        checkRows(details->tabView());
        EXPECT_EQ(lastRank, c.places);
        screenshot("discover", QStringLiteral("contest_%1_details").arg(c.matchId));
    }

    // The full ranking of the first period, scrolled to its end.
    auto period = std::make_shared<PlayInfo>();
    period->playId = 71;
    period->playTitle = QStringLiteral("初赛");
    period->playStat = 1;
    period->riseCount = 3;
    auto* ranking = new LuvoCompetitionRankingViewController;
    ranking->setPlayInfo(period);
    openScreen(ranking);
    lastRank = 0;
    TableView* table = ranking->tableView();
    // Ends when place 25 has been seen. The limit of 40 steps stops the loop if further pages do
    // not come, and the check after it then fails.
    for (int step = 0; step < 40 && lastRank < 25; ++step) {
        // Scrolling down can start the load of the next page, so the rows are read only when no
        // request is running.
        waitFor([&] { return !ranking->isRequesting(); });
        settle();
        checkRows(table);
        if (step == 0)
            screenshot("discover", "contest_full_ranking");
        // Moves on by half a view, so that neighbouring views overlap and no place is passed over.
        // The cap is worked out anew in each step, because the table gets longer as pages arrive.
        table->setContentOffset(QPointF(0, std::min(table->contentOffset().y() + viewBounds(table).height() / 2,
                                                    table->maximumContentOffset().y())));
    }
    EXPECT_EQ(lastRank, 25);
}

// Loads a period of 25 places page by page, goes back to the first page with a refresh, and then
// opens an ended period for comparison.
TEST_F(ContestTest, ThePeriodRankingPagesByTenHighlightsTheRisersAndRefreshesToTheFirstPage)
{
    auto period = std::make_shared<PlayInfo>();
    period->playId = 71;
    period->playTitle = QStringLiteral("初赛");
    period->playStat = 1;
    period->riseCount = 12;
    auto* screen = new LuvoCompetitionRankingViewController;
    screen->setPlayInfo(period);
    screen->setIntervalTime(QStringLiteral("排名每5分钟更新一次"));
    openScreen(screen);
    ASSERT_NE(screen->headerView(), nullptr);
    // Each pass waits for its page and then shows the last loaded row, which asks for the next
    // one. The loaded counts are 10, 20 and 25, so in the third pass the same call finds the list
    // complete and must send nothing.
    for (int page = 1; page <= 3; ++page) {
        waitFor([&] { return requests(dev::kFuncPeriodMatchPlayResult).size() == page && !screen->isRequesting(); });
        drainMainQueue();
        const int loaded = int(screen->rankingListArray().size());
        screen->tableViewWillDisplayCellForRowAtIndexPath(screen->tableView(), nullptr,
                                                          IndexPath::indexPathForRowInSection(0, loaded - 1));
    }
    // A fourth request, had one been started, would be recorded by now and break the count of 3.
    drainMainQueue();
    const QList<dev::Request> pages = requests(dev::kFuncPeriodMatchPlayResult);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[1].parameter.value("start").toInt(), 10);
    EXPECT_EQ(pages[2].parameter.value("start").toInt(), 20);
    EXPECT_EQ(screen->rankingListArray().size(), 25);
    // With 12 risers the footer follows section 11, which arrived with the second page. Section 9,
    // the last of the first page, has none. The height here is 22, against 20 on the details page.
    EXPECT_EQ(screen->tableViewHeightForFooterInSection(screen->tableView(), 11), 22);
    EXPECT_EQ(screen->tableViewHeightForFooterInSection(screen->tableView(), 9), 0);
    EXPECT_EQ(screen->endTimeLabel()->text(), "排名每5分钟更新一次");
    screenshot("discover", "contest_period_ranking");

    // A refresh keeps only the first page.
    screen->refreshTableHeaderDidTriggerRefresh(screen->headerView());
    // Request 4 is the refresh. Ten entries afterwards mean that its page replaced the 25 and was
    // not added to them.
    waitFor([&] { return requests(dev::kFuncPeriodMatchPlayResult).size() == 4 && !screen->isRequesting(); });
    EXPECT_EQ(screen->rankingListArray().size(), 10);
    EXPECT_EQ(requests(dev::kFuncPeriodMatchPlayResult).last().parameter.value("start").toInt(), 0);

    // An ended period offers no pull.
    auto ended = std::make_shared<PlayInfo>();
    ended->playId = 51;
    ended->playStat = 2;
    auto* over = new LuvoCompetitionRankingViewController;
    over->setPlayInfo(ended);
    openScreen(over);
    EXPECT_EQ(over->headerView(), nullptr);
}

TEST_F(ContestTest, TheScoreRowAndItsPopUpRoundTheirOwnWayAndTheMaskCloses)
{
    CompetitionDetailCell cell(QStringLiteral("x"), QRectF(0, 0, 300, 65), nullptr);
    cell.setPoints(87.456f);
    EXPECT_EQ(cell.lblFloatPoints()->text(), "87.46分");
    cell.setRank(1);
    EXPECT_NE(cell.imgViewCrown(), nullptr);
    EXPECT_EQ(cell.lblRank()->text(), "");
    // Set on the cell that just had rank 1, so this also shows that the crown goes and the number
    // comes back when a cell is used for another place.
    cell.setRank(5);
    EXPECT_EQ(cell.imgViewCrown(), nullptr);
    EXPECT_EQ(cell.lblRank()->text(), "5");
    EXPECT_EQ(viewBackgroundColor(cell.lblRank()), QColor(204, 204, 204));
    cell.setRank(3);
    EXPECT_EQ(viewBackgroundColor(cell.lblRank()), QColor(96, 184, 234));
    EXPECT_TRUE(cell.setDetailBtnTag(6003));
    // A refused tag must leave the button as it was, so the tag read back next is still 6003.
    EXPECT_FALSE(cell.setDetailBtnTag(5999));
    EXPECT_EQ(viewTag(cell.btnDetail()), 6003);

    auto* screen = openDetails(7);
    waitForRanking(screen, 1);
    auto* row = static_cast<CompetitionDetailCell*>(
        screen->tabView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0)));
    ASSERT_NE(row, nullptr);
    // The seed's first contestant: 60 + 20 + 7.456.
    EXPECT_EQ(row->lblFloatPoints()->text(), "87.46分");
    row->onBtnDetail(row->btnDetail());
    settle();
    auto* popup = screen->view()->findChild<ShowResultView*>();
    ASSERT_NE(popup, nullptr);
    // The row's button keeps its pressed picture as long as the pop-up is open and gets the normal
    // one back when the mask is pressed.
    EXPECT_EQ(row->btnDetail()->currentImage(), Image::imageNamed("more_icon_pressed"));
    EXPECT_EQ(popup->raterScore()->text(), "7.5分");
    EXPECT_EQ(popup->labelTitle()->text(), screen->rankList().first()->nickname);
    EXPECT_EQ(popup->ticketCount()->text(), "(1280票)");
    screenshot("discover", "contest_result_popup");
    popup->onBtnMask(popup->btnMask());
    // Drained first, so that a removal still waiting on the main queue is done before the search
    // for the pop-up.
    drainMainQueue();
    EXPECT_EQ(screen->view()->findChild<ShowResultView*>(), nullptr);
    EXPECT_EQ(row->btnDetail()->currentImage(), Image::imageNamed("more_icon_normal"));
}

// The rank badge is 25 points wide: two-digit ranks are drawn whole in a smaller size of its font
// (not below 14), one digit in the full 20.
TEST_F(ContestTest, TwoDigitRanksAreDrawnWholeInTheirBadge)
{
    // Covers both sides of the step from one digit to two, and the highest two-digit numbers. The
    // ranks have gaps, so the page must draw the rank it was sent and not the row's position.
    const QList<int> ranks{1, 3, 9, 10, 98, 99};
    QJsonArray list;
    for (int i = 0; i < ranks.size(); ++i) {
        // Takes the last entry of a list of i + 1, which keeps user ids and scores distinct, and
        // changes only its rank. For i = 4 that is user 100105 with rank 98.
        QJsonObject entry = entries(i + 1).last().toObject();
        entry["rank"] = ranks[i];
        list.append(entry);
    }
    // The total equals the number of entries sent, so the page has no reason to ask for more.
    devServer().queueFuncReply(dev::kFuncPeriodMatchPlayResult,
                               Reply::success({{"rankTotal", ranks.size()}, {"rankList", list}}));
    auto period = std::make_shared<PlayInfo>();
    period->playId = 71;
    period->playTitle = QStringLiteral("初赛");
    period->playStat = 1;
    period->riseCount = 3;
    auto* screen = new LuvoCompetitionRankingViewController;
    screen->setPlayInfo(period);
    screen->setIntervalTime(QStringLiteral("排名每5分钟更新一次"));
    openScreen(screen);
    waitFor([&] { return requests(dev::kFuncPeriodMatchPlayResult).size() == 1 && !screen->isRequesting(); });
    drainMainQueue();
    ASSERT_EQ(screen->rankingListArray().size(), ranks.size());
    for (int section = 0; section < ranks.size(); ++section) {
        const int rank = ranks[section];
        if (rank == 1)
            continue; // the crown
        SCOPED_TRACE(rank);
        auto* row = static_cast<CompetitionDetailCell*>(
            screen->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, section)));
        ASSERT_NE(row, nullptr);
        const Label* badge = row->lblRank();
        const QFont font = badge->drawnFont();
        EXPECT_EQ(badge->drawnLines(), QStringList{QString::number(rank)});
        // Measured in the font the badge was really drawn with, as the full size would give too
        // large a width for a text that was shrunk to fit.
        EXPECT_LE(textWidth(badge->drawnLines().value(0), font), viewFrame(badge).width());
        EXPECT_GE(font.pixelSize(), 14);
        // Holds in both directions: 9 must have the full 20, and 10 must have less.
        EXPECT_EQ(font.pixelSize() == 20, rank < 10);
    }
    screenshot("discover", "contest_two_digit_ranks");
}

// One page goes through three stages: the script, folding and unfolding, and the links. The links
// come last because they put other screens on top of it.
TEST_F(ContestTest, TheDescriptionRunsNoScriptFoldsAndUnfoldsAndItsLinksTakeTheContestRoad)
{
    // The first paragraph shows whether the script ran, since it would change "plain" to "ran".
    // The others make the text long enough to go on below the folded box, which the wait after
    // unfolding depends on.
    devServer().queueFuncReply(
        dev::kFuncPlayList,
        Reply::success({{"matchTitle", "新秀大赛"},
                        {"matchDetail", "<p id='t'>plain</p><p>新人主播报名参赛，初赛前十晋级复赛。</p>"
                                        "<p>复赛前三进入决赛。</p><p>决赛按得分排名。</p><p>奖励：</p>"
                                        "<p>第一名：专属座驾。</p><p>第二名：勋章一枚。</p>"
                                        "<script>document.getElementById('t').textContent='ran'</script>"},
                        {"playList", QJsonArray{play(71, "初赛", 1, 3)}}}));
    devServer().queueFuncReply(dev::kFuncPeriodMatchPlayResult,
                               Reply::success({{"rankTotal", 11}, {"rankList", entries(10)}}));
    auto* screen = openDetails(7);
    waitForRanking(screen, 1);
    // The engine answers every text request it has not answered yet when the page goes (after
    // this test's body), so the answer is kept where it outlives the body.
    const auto text = std::make_shared<QString>();
    // The text comes back through a callback, so each round asks again and lets waiting work run.
    // An answer given before the page has loaded is empty and does not end the wait.
    waitFor([&] {
        screen->webMatchDetail()->engineView()->page()->toPlainText([text](const QString& value) { *text = value; });
        drainMainQueue();
        return !text->isEmpty();
    });
    EXPECT_TRUE(text->trimmed().startsWith("plain\n")) << text->toStdString();
    EXPECT_FALSE(text->contains("ran"));

    // The page is drawn some frames after its text is there, and again after the box grows: text
    // drawn as far down as `fromY` (box points) says the frame for the current size is in.
    const auto paintedFrom = [&](int fromY) {
        const QImage box = screen->webMatchDetail()->grab().toImage();
        // The grab may have more pixels than the box has points, so fromY is converted first: at a
        // scale of 2, point 100 is pixel row 200. Looking at every second pixel each way keeps the
        // repeated polling short.
        const qreal scale = box.height() / viewFrame(screen->webMatchDetail()).height();
        for (int y = int(fromY * scale); y < box.height(); y += 2)
            for (int x = 0; x < box.width(); x += 2)
                if (qGray(box.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    waitFor([&] { return paintedFrom(0); });
    // Kept whole, so that folding again can be checked for position and width as well as for
    // height.
    const QRectF folded = viewFrame(screen->webContainer());
    screenshot("discover", "contest_details_folded");

    // Unfolding grows the box to the screen less 75 points and moves what lies below by as much.
    const qreal tabTop = viewFrame(screen->tabContainer()).y();
    tap("btnViewMore");
    settle(300);
    const qreal open = viewBounds(screen->view()).height() - 75;
    EXPECT_EQ(viewFrame(screen->webContainer()).height(), open);
    // A view 575 points high gives an open box of 500. If the folded box was 200 high, everything
    // below it moves down by 300.
    EXPECT_EQ(viewFrame(screen->tabContainer()).y(), tabTop + open - folded.height());
    EXPECT_EQ(screen->btnViewMore()->titleForState(), "点击收回");
    // Text below the folded height can only be there once the larger box has been drawn, so the
    // screenshot does not catch the old frame.
    waitFor([&] { return paintedFrom(int(folded.height())); });
    screenshot("discover", "contest_details_open");
    // The button now lies below the screen's edge: scrolled to, as a finger would.
    screen->scrollView()->scrollRectToVisible(viewFrame(screen->webContainer()), false);
    settle(0);
    tap("btnViewMore");
    settle(300);
    EXPECT_EQ(viewFrame(screen->webContainer()), folded);
    EXPECT_EQ(viewFrame(screen->tabContainer()).y(), tabTop);
    EXPECT_EQ(screen->btnViewMore()->titleForState(), "查看更多");

    // Links: a contest opens its details here; nothing loads inside the box.
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(devServer().port());
    // False tells the web view not to load the address. The page acts on it itself, here by
    // opening the details of the contest named in matchid.
    EXPECT_FALSE(screen->webViewShouldStartLoadWithRequest(screen->webMatchDetail(), QUrl(web + "/m/?matchid=8"),
                                                           WebViewNavigationType::LinkClicked, true));
    settle();
    auto* other =
        qobject_cast<LuvoCompetitionDetailsViewController*>(screen->navigationController()->topViewController());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->competitionInfo()->matchId, 8);
    // A path that is just a number is taken as a user id and enters that user's room.
    EXPECT_FALSE(screen->webViewShouldStartLoadWithRequest(screen->webMatchDetail(), QUrl(web + "/100101"),
                                                           WebViewNavigationType::LinkClicked, true));
    EXPECT_EQ(app.calls.last(), "enterVideoChatRoom 100101");
    // Refused like the others, so a link in the description cannot run script in the page either.
    EXPECT_FALSE(screen->webViewShouldStartLoadWithRequest(screen->webMatchDetail(), QUrl("javascript:alert(1)"),
                                                           WebViewNavigationType::LinkClicked, true));
    // An outside address is refused even when no link was clicked, for instance if the page tried
    // to move on by itself.
    EXPECT_FALSE(screen->webViewShouldStartLoadWithRequest(screen->webMatchDetail(), QUrl("http://elsewhere.test/"),
                                                           WebViewNavigationType::Other, false));
}

} // namespace
