// The family home page's header and hosts, the host tile, the banner's one turn, and the leader
// and honour screens it opens.
#include "Luvo/Family/ActorButton.h"
#include "Luvo/Family/FamilyActorListCell.h"
#include "Luvo/Family/HonorView.h"
#include "Luvo/Family/LuvoFamilyHonorViewController.h"
#include "Luvo/Family/LuvoFamilyLeadersViewController.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/family/family_fixture.h"

class FamilyHomeTest : public FamilyTest {};

TEST_F(FamilyHomeTest, TheLeaderStripScrollsFromTheFifthDeputyOn)
{
    struct Case {
        int familyId;
        int avatars;
        qreal contentWidth;
    };
    const Case cases[] = {{kNoDeputies, 1, 320}, {kFourDeputies, 5, 320}, {kRichFamily, 6, 355}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.familyId);
        LuvoFamilyDetailsViewController* home = openHome(c.familyId);
        const QList<Button*> leaders = home->leaderButtons();
        ASSERT_EQ(leaders.size(), c.avatars);
        EXPECT_EQ(viewFrame(leaders.first()).x(), 25);
        if (c.avatars > 1) {
            EXPECT_EQ(viewFrame(leaders.at(1)).x(), 100);
        }
        EXPECT_EQ(home->leaderScrollView()->contentSize().width(), c.contentWidth);
    }
}

TEST_F(FamilyHomeTest, HostsComeThreeToARowTwelveAPage)
{
    struct Case {
        int familyId;
        int rows;
        bool emptyPicture;
    };
    // The rich family's rows are checked below: its pages follow one another while the last row shows.
    const Case cases[] = {{kFourDeputies, 3, false}, {kNoHosts, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.familyId);
        LuvoFamilyDetailsViewController* home = openHome(c.familyId);
        EXPECT_EQ(home->tableView()->numberOfRowsInSection(0), c.rows);
        EXPECT_EQ(home->emptyImageView() != nullptr, c.emptyPicture);
    }
    // Four hosts: the second host row shows only its left tile.
    LuvoFamilyDetailsViewController* home = openHome(kFourDeputies);
    home->tableView()->scrollToRowAtIndexPath(IndexPath::indexPathForRowInSection(2, 0), false);
    settle();
    auto* row = qobject_cast<FamilyActorListCell*>(
        home->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(2, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(shown(row->button(0)));
    EXPECT_FALSE(shown(row->button(1)));
    EXPECT_FALSE(shown(row->button(2)));
    // A tap enters the host's room.
    home->onActorBtnClicked(row->button(0));
    EXPECT_TRUE(app.calls.contains(QStringLiteral("enterVideoChatRoom %1").arg(330053)));
    EXPECT_EQ(app.roomExtra.value("roomMode").toInt(), 0);
    // The rich family: while the last row shows the next twelve are asked for, one page at a time,
    // each from where the list ends, until all 25 are in.
    LuvoFamilyDetailsViewController* rich = openHome(kRichFamily);
    for (int i = 0; i < 4 && rich->source()->hasMoreActors(); ++i) {
        const int last = rich->tableView()->numberOfRowsInSection(0) - 1;
        for (int twice = 0; twice < 2; ++twice)
            rich->tableViewWillDisplayCellForRowAtIndexPath(rich->tableView(), nullptr,
                                                            IndexPath::indexPathForRowInSection(last, 0));
        settleRequests();
    }
    QList<int> starts;
    for (const auto& request : devServer().requestsForFunc(QLatin1String(luvo::devserver::kFuncFamilyActorList)))
        if (request.parameter.value("familyId").toInt() == kRichFamily)
            starts << request.parameter.value("start").toInt();
    EXPECT_EQ(starts, (QList<int>{0, 12, 24}));
    EXPECT_EQ(rich->source()->actors().size(), 25);
    EXPECT_EQ(rich->tableView()->numberOfRowsInSection(0), 10);
    screenshot(QStringLiteral("family"), QStringLiteral("home_hosts"));
}

TEST_F(FamilyHomeTest, AHostTileShowsOnlyTheNewAndStarBadgesAndNoRestingPicture)
{
    struct Case {
        int icon, liveType;
        QString badge, live;
    };
    const Case cases[] = {{3, 1, "home_new_bg", "home_play_icon"},
                          {6, 3, "home_star_bg", "home_live_icon"},
                          {9, 2, "", "home_shoot_icon"},
                          {0, 0, "", ""}};
    ActorButton tile(QRectF(0, 0, 96, 72));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        auto room = std::make_shared<UserRoomInfo>();
        room->icon = c.icon;
        room->liveType = c.liveType;
        tile.setContentWithInfo(room);
        EXPECT_EQ(!isViewHidden(tile.badgeImageView()), !c.badge.isEmpty());
        if (!c.badge.isEmpty()) {
            EXPECT_EQ(tile.badgeImageName(), c.badge);
        }
        EXPECT_EQ(!isViewHidden(tile.liveImageView()), !c.live.isEmpty());
        if (!c.live.isEmpty()) {
            EXPECT_EQ(tile.liveImageName(), c.live);
        }
    }
}

TEST_F(FamilyHomeTest, TheBannerShowsTheNoticeOnceAndADragStopsIt)
{
    LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
    FamilyTopInfoView* banner = home->topInfoView();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->scrollView()->contentOffset().x(), 0);
    advance(5000);
    settle(500);
    EXPECT_EQ(banner->scrollView()->contentOffset().x(), 320);
    EXPECT_EQ(banner->pageControl()->currentPage(), 1);
    EXPECT_TRUE(banner->isTimerRunning());
    EXPECT_LE(viewFrame(banner->noticeLabel()).height(), 60);
    advance(4500);
    settle(500);
    EXPECT_EQ(banner->scrollView()->contentOffset().x(), 0);
    EXPECT_FALSE(banner->isTimerRunning());
    advance(20000);
    EXPECT_EQ(banner->scrollView()->contentOffset().x(), 0);

    LuvoFamilyDetailsViewController* dragged = openHome(kRichFamily);
    dragged->topInfoView()->scrollViewWillBeginDragging(dragged->topInfoView()->scrollView());
    advance(10000);
    EXPECT_EQ(dragged->topInfoView()->scrollView()->contentOffset().x(), 0);
    EXPECT_FALSE(dragged->topInfoView()->isTimerRunning());
}

TEST_F(FamilyHomeTest, LeadersAndHonoursShowWhatTheHomePageHolds)
{
    LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
    home->onLeadersBtnClicked();
    settle();
    auto* leaders = qobject_cast<LuvoFamilyLeadersViewController*>(home->navigationController()->topViewController());
    ASSERT_NE(leaders, nullptr);
    EXPECT_EQ(leaders->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(leaders->tableView()->numberOfRowsInSection(1), 5);
    screenshot(QStringLiteral("family"), QStringLiteral("leaders"));
    leaders->tableViewDidSelectRowAtIndexPath(leaders->tableView(), IndexPath::indexPathForRowInSection(0, 0));
    EXPECT_TRUE(app.calls.contains("showNameCard 310001"));
    home->navigationController()->popViewController(false);
    settle();

    home->onHonorBtnClicked();
    settle();
    auto* honor = qobject_cast<LuvoFamilyHonorViewController*>(home->navigationController()->topViewController());
    ASSERT_NE(honor, nullptr);
    const QList<HonorView*> tiles = honor->tiles();
    ASSERT_EQ(tiles.size(), 6);
    // Family 1: no consumption place (0), a medal place of -1, member place 1.
    EXPECT_EQ(tiles.at(0)->rankLabel()->text(), QStringLiteral("暂未上榜"));
    EXPECT_EQ(tiles.at(1)->rankLabel()->text(), QStringLiteral("第1名"));
    EXPECT_EQ(tiles.at(2)->rankLabel()->text(), QStringLiteral("暂未上榜"));
    screenshot(QStringLiteral("family"), QStringLiteral("honour"));
}

TEST_F(FamilyHomeTest, OfflineTheListAndTheHomePageAskNothingAndSaySo)
{
    Reachability::setStatus(NetworkStatus::NotReachable);
    auto* list = openScreen(new LuvoFamilyListViewController);
    settleRequests();
    EXPECT_EQ(requestCount(luvo::devserver::kFuncFamilyList), 0);
    EXPECT_TRUE(showsText(localizedString("NoNetwork")));
    EXPECT_TRUE(list->families()->families().isEmpty());

    auto* home = new LuvoFamilyDetailsViewController;
    home->setFamilyId(kRichFamily);
    openScreen(home);
    settleRequests();
    EXPECT_EQ(requestCount(luvo::devserver::kFuncFamilyInfo), 0);
    EXPECT_EQ(home->topInfoView(), nullptr);

    // Back online, a home page loads; offline again, its further hosts wait.
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    LuvoFamilyDetailsViewController* rich = openHome(kRichFamily);
    const int asked = requestCount(luvo::devserver::kFuncFamilyActorList);
    const qsizetype hosts = rich->source()->actors().size();
    Reachability::setStatus(NetworkStatus::NotReachable);
    rich->tableViewWillDisplayCellForRowAtIndexPath(
        rich->tableView(), nullptr,
        IndexPath::indexPathForRowInSection(rich->tableView()->numberOfRowsInSection(0) - 1, 0));
    settleRequests();
    EXPECT_EQ(requestCount(luvo::devserver::kFuncFamilyActorList), asked);
    EXPECT_EQ(rich->source()->actors().size(), hosts);
}

TEST_F(FamilyHomeTest, AFailedFamilyRecordLeavesThePageBareAndAsksNothingMore)
{
    const struct {
        const char* name;
        luvo::devserver::Reply reply;
    } failures[] = {{"refused", luvo::devserver::Reply::error(200, 7, "busy")},
                    {"no reply", luvo::devserver::Reply::dropped()}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        devServer().clearRecords();
        settle(4000); // the last toast has gone
        devServer().queueFuncReply(QLatin1String(luvo::devserver::kFuncFamilyInfo), failure.reply);
        auto* home = new LuvoFamilyDetailsViewController;
        home->setFamilyId(kRichFamily);
        openScreen(home);
        settleRequests();
        EXPECT_EQ(requestCount(luvo::devserver::kFuncFamilyInfo), 1);
        EXPECT_TRUE(showsText(localizedString("Loading Failed")));
        EXPECT_EQ(home->topInfoView(), nullptr);
        EXPECT_TRUE(home->leaderButtons().isEmpty());
        EXPECT_EQ(requestCount(luvo::devserver::kFuncFamilyActorList), 0);
        EXPECT_EQ(requestCount(luvo::devserver::kFuncMyFamilyInfo), 0);
    }
}
