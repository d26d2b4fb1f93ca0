// The family rankings: each reply filed under the ranking and period it asked for, empty replies
// keeping the stored list, retry, and the rich ranking after the menu.
#include "Luvo/Common/LuvoRankCell.h"
#include "Luvo/Family/LuvoFamilyRankingViewController.h"
#include "tests/family/family_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

using namespace std::chrono_literals;
using Period = LuvoFamilyRankingViewController::Period;

class FamilyRankingTest : public FamilyTest {
protected:
    LuvoFamilyRankingViewController* openRanking()
    {
        auto* ranking = new LuvoFamilyRankingViewController;
        ranking->setFamilyId(kRichFamily);
        openScreen(ranking);
        app.nav = ranking->navigationController();
        waitFor([&] { return !ranking->rankings()->list(0, Period::Today).isEmpty(); });
        settleRequests();
        return ranking;
    }
    static luvo::devserver::Reply rankReply(const QStringList& names)
    {
        QJsonArray list;
        int id = 1;
        for (const QString& name : names)
            list.append(QJsonObject{{"userId", id++}, {"nickname", name}, {"portrait_path_128", "p.png"}});
        return luvo::devserver::Reply::success({{"pathPrefix", "http://127.0.0.1:1/families"}, {"roomList", list}});
    }
};

TEST_F(FamilyRankingTest, RepliesLandInTheSlotTheyAskedForWhateverTheirOrder)
{
    LuvoFamilyRankingViewController* ranking = openRanking();
    const QString rank = QLatin1String(luvo::devserver::kFuncFamilyRankList);
    // The week's answer comes after the month's, whichever request reaches the server first.
    devServer().handleFunc(rank, [](const luvo::devserver::Request& request) {
        if (request.parameter.value("slotType").toInt() == 1)
            return rankReply({"week"}).after(800ms);
        return rankReply({"month", "month 2"});
    });
    ranking->onWeekRankButtonClicked(ranking->periodButton(Period::Week));
    ranking->onMonthRankButtonClicked(ranking->periodButton(Period::Month));
    waitFor([&] { return !ranking->rankings()->list(0, Period::Week).isEmpty(); });
    settleRequests();
    EXPECT_EQ(ranking->rankings()->list(0, Period::Week).first()->nickname, "week");
    EXPECT_EQ(ranking->rankings()->list(0, Period::Month).size(), 2);
    // The table shows the period chosen last.
    EXPECT_EQ(ranking->rankingTableView()->numberOfRowsInSection(0), 2);
    ASSERT_EQ(devServer().requestsForFunc(rank).size(), 3);
    // Tapping the selected tab again sends nothing.
    ranking->onMonthRankButtonClicked(ranking->periodButton(Period::Month));
    settleRequests();
    EXPECT_EQ(devServer().requestsForFunc(rank).size(), 3);
}

TEST_F(FamilyRankingTest, AnEmptyReplyKeepsTheListAndAFailureOffersRetry)
{
    LuvoFamilyRankingViewController* ranking = openRanking();
    const int stored = int(ranking->rankings()->list(0, Period::Today).size());
    ASSERT_GT(stored, 0);
    const QString rank = QLatin1String(luvo::devserver::kFuncFamilyRankList);
    devServer().queueFuncReply(rank, rankReply({}));
    ranking->onWeekRankButtonClicked(ranking->periodButton(Period::Week));
    settleRequests();
    devServer().queueFuncReply(rank, rankReply({}));
    ranking->onTodayRankButtonClicked(ranking->periodButton(Period::Today));
    settleRequests();
    EXPECT_TRUE(shown(ranking->noRecordLabel()));
    EXPECT_FALSE(shown(ranking->rankingTableView()));
    EXPECT_EQ(ranking->rankings()->list(0, Period::Today).size(), stored);

    devServer().queueFuncReply(rank, luvo::devserver::Reply::dropped());
    ranking->onMonthRankButtonClicked(ranking->periodButton(Period::Month));
    settleRequests();
    EXPECT_FALSE(shown(ranking->rankingTableView()));
    EXPECT_TRUE(showsText(QStringLiteral("加载失败")));
    ranking->onRetryButtonTaped(nullptr);
    settleRequests();
    EXPECT_TRUE(shown(ranking->rankingTableView()));
    EXPECT_EQ(devServer().requestsForFunc(rank).last().parameter.value("slotType").toInt(), 2);
    EXPECT_FALSE(ranking->rankings()->list(0, Period::Month).isEmpty());
}

TEST_F(FamilyRankingTest, TheMenuSwitchesToTheRichRankingWithItsIcons)
{
    LuvoFamilyRankingViewController* ranking = openRanking();
    ranking->onWeekRankButtonClicked(ranking->periodButton(Period::Week));
    settleRequests();
    ranking->onMenuButtonClicked();
    settle();
    EXPECT_TRUE(ranking->isMenuShown());
    screenshot(QStringLiteral("family"), QStringLiteral("ranking_menu"));
    ranking->tableViewDidSelectRowAtIndexPath(ranking->menuTableView(), IndexPath::indexPathForRowInSection(1, 0));
    settleRequests();
    EXPECT_FALSE(ranking->isMenuShown());
    EXPECT_EQ(ranking->rankType(), 1);
    EXPECT_TRUE(ranking->periodButton(Period::Today)->isSelected());
    EXPECT_EQ(ranking->naviTitleButton()->titleForState(), QStringLiteral("家族富豪TOP10"));
    const auto params = devServer().requestsForFunc(QLatin1String(luvo::devserver::kFuncFamilyRankList));
    EXPECT_EQ(params.last().parameter.value("rankType").toInt(), 1);
    ASSERT_GT(ranking->rankingTableView()->numberOfRowsInSection(0), 0);
    auto* cell = qobject_cast<LuvoRankCell*>(
        ranking->rankingTableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->richLevelImageView()->image() != nullptr);
    EXPECT_TRUE(cell->actorLevelImageView()->image() == nullptr);
    screenshot(QStringLiteral("family"), QStringLiteral("ranking_rich"));
    // The rich ranking's super period is empty on the server.
    ranking->onSuperRankButtonClicked(ranking->periodButton(Period::Super));
    settleRequests();
    EXPECT_TRUE(shown(ranking->noRecordLabel()));
}
