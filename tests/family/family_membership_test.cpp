// The user's relation to a family on the home page: the bar's right side and the medal panel by
// relation, joining, quitting, and the medal bought from the one wallet.
#include "Luvo/Common/LuvoProfileNotifications.h"
#include "platform/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/family/family_fixture.h"
#include "tests/support/idle_wait.h"

using Bar = LuvoFamilyDetailsViewController::BarItem;
using luvo::devserver::kMemberStateApplied;
using luvo::devserver::kMemberStateMember;

namespace {

enum class Panel { None, Buy, Renew, Permanent };

struct Relation {
    const char* name;
    int userId;      // 0: a guest
    int familyId;    // the user's family in the server's table (0: none)
    int memberState; // 0: no relation
    int memberGrade;
    bool host;
    Bar bar;
    Panel panel;
};

} // namespace

class FamilyMembershipTest : public FamilyTest {
protected:
    Panel panelOf(LuvoFamilyDetailsViewController* home)
    {
        if (!home->isMedalViewAdded() || !shown(home->myMedalView()))
            return Panel::None;
        if (!shown(home->medalBuyBtn()))
            return Panel::Permanent;
        return home->medalBuyBtn()->titleForState() == QStringLiteral("续费") ? Panel::Renew : Panel::Buy;
    }
    // The home page pushed over a plain root, so that leaving it pops.
    LuvoFamilyDetailsViewController* pushHome(int familyId)
    {
        auto* root = openScreen(new LuvoBaseViewController);
        app.nav = root->navigationController();
        auto* home = new LuvoFamilyDetailsViewController;
        home->setFamilyId(familyId);
        root->navigationController()->pushViewController(home, false);
        waitFor([&] { return home->source()->familyInfo()->familyId == familyId; });
        settleRequests();
        return home;
    }
};

TEST_F(FamilyMembershipTest, TheBarAndTheMedalPanelFollowTheRelation)
{
    const Relation relations[] = {
        {"guest", 0, 0, 0, 0, false, Bar::Join, Panel::None},
        {"outsider", kLuvofan, 0, 0, 0, false, Bar::Join, Panel::None},
        {"member elsewhere", kLuvofan, 4, kMemberStateMember, 1, false, Bar::Join, Panel::None},
        {"pending here", kLuvofan, kRichFamily, kMemberStateApplied, 0, false, Bar::Join, Panel::None},
        {"member without medal", kLuvofan, kRichFamily, kMemberStateMember, 1, false, Bar::Quit, Panel::Buy},
        {"member wearing the medal", kNightowl, kRichFamily, kMemberStateMember, 1, false, Bar::Quit, Panel::Renew},
        {"grade 2", kQQFriend, kRichFamily, kMemberStateMember, 2, false, Bar::None, Panel::Permanent},
        {"host member", kLuvofan, kRichFamily, kMemberStateMember, 1, true, Bar::Quit, Panel::Permanent},
    };
    for (const Relation& relation : relations) {
        SCOPED_TRACE(relation.name);
        logInAs(relation.userId);
        if (relation.userId)
            families->setMembership(relation.userId, relation.familyId, relation.memberState, relation.memberGrade);
        if (relation.host)
            me->actorTag = 1;
        LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
        EXPECT_EQ(home->barItem(), relation.bar);
        EXPECT_EQ(panelOf(home), relation.panel);
        const qreal top = home->topViewBaseHeight();
        EXPECT_EQ(top, 288);
        const qreal header =
            home->tableViewHeightForRowAtIndexPath(home->tableView(), IndexPath::indexPathForRowInSection(0, 0));
        EXPECT_EQ(header, relation.panel == Panel::None ? top : top + viewFrame(home->myMedalView()).height() + 10);
        if (relation.panel != Panel::None)
            screenshot(QStringLiteral("family"),
                       QStringLiteral("home_%1").arg(QString::fromLatin1(relation.name).replace(' ', '_')));
    }
}

TEST_F(FamilyMembershipTest, AFailedRelationRequestLeavesTheItemUsable)
{
    devServer().queueFuncReply(QLatin1String(luvo::devserver::kFuncMyFamilyInfo), luvo::devserver::Reply::dropped());
    LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
    EXPECT_EQ(home->myFamilyInfo(), nullptr);
    // Before the relation came the page shows no item; a later request finds it usable.
    home->requestMyFamilyInfo();
    settleRequests();
    EXPECT_EQ(home->barItem(), Bar::Join);
    EXPECT_TRUE(home->isBarItemEnabled());
    devServer().queueFuncReply(QLatin1String(luvo::devserver::kFuncMyFamilyInfo), luvo::devserver::Reply::dropped());
    home->requestMyFamilyInfo();
    settleRequests();
    EXPECT_EQ(home->barItem(), Bar::Join);
    EXPECT_TRUE(home->isBarItemEnabled());
}

TEST_F(FamilyMembershipTest, JoiningAnswersEachCodeWithItsToast)
{
    struct Case {
        const char* name;
        int familyId, memberState; // the user's relation before the tap
        const char* toast;
        int requests; // join requests sent
        int stateAfter;
    };
    const Case cases[] = {
        {"outsider", 0, 0, "申请已发送，请等待审核", 1, kMemberStateApplied},
        {"member elsewhere", 4, kMemberStateMember, "您已是追光家族的成员", 1, kMemberStateMember},
        {"pending here", kRichFamily, kMemberStateApplied, "已发送加入申请，请等待审核", 0, kMemberStateApplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        families->setMembership(kLuvofan, c.familyId, c.memberState, 0);
        devServer().clearRecords();
        LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
        home->onJoinFamilyBtnClicked();
        settleRequests();
        EXPECT_TRUE(showsText(QString::fromUtf8(c.toast)));
        EXPECT_EQ(requestCount(luvo::devserver::kFuncJoinFamily), c.requests);
        EXPECT_EQ(families->memberState(kLuvofan), c.stateAfter);
        EXPECT_TRUE(home->isBarItemEnabled());
        advance(3000);
    }
}

TEST_F(FamilyMembershipTest, APendingApplicationElsewhereIsNamedAndGivesWay)
{
    families->setMembership(kLuvofan, kNoDeputies, kMemberStateApplied, 0);
    LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
    home->onJoinFamilyBtnClicked();
    settle();
    ASSERT_NE(home->noticeView(), nullptr);
    EXPECT_EQ(home->noticeView()->tag(), LuvoFamilyDetailsViewController::kJoinInsteadTag);
    EXPECT_TRUE(showsText(QStringLiteral("您已申请加入星河家族，确定取消之前的申请吗？")));
    EXPECT_EQ(requestCount(luvo::devserver::kFuncJoinFamily), 0);
    home->clickedConfirmButton();
    settleRequests();
    EXPECT_EQ(families->familyOf(kLuvofan), kRichFamily);
    EXPECT_EQ(families->memberState(kLuvofan), kMemberStateApplied);
    // A second tap: the local record says pending here.
    home->onJoinFamilyBtnClicked();
    settle();
    EXPECT_EQ(requestCount(luvo::devserver::kFuncJoinFamily), 1);
}

TEST_F(FamilyMembershipTest, FivePricesMakeTwoRowsAndThePriceFollowsTheSelection)
{
    logInAs(kNightowl);
    LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
    ASSERT_EQ(panelOf(home), Panel::Renew);
    tap(QStringLiteral("medalBuyBtn")); // the panel's own button opens the purchase
    settle();
    const QList<Button*> periods = home->periodButtons();
    ASSERT_EQ(periods.size(), 5);
    // Sorted by period: 1, 3, 6, 12, 24 months; the fifth starts the second row.
    EXPECT_EQ(periods.at(4)->titleForState(), QStringLiteral("24个月"));
    EXPECT_EQ(viewFrame(periods.at(4)).topLeft(), QPointF(10, 44));
    EXPECT_EQ(viewFrame(periods.at(3)).topLeft(), QPointF(193, 5));
    for (int i = 0; i < periods.size(); ++i)
        EXPECT_EQ(periods.at(i)->isSelected(), i == 0) << i;
    EXPECT_EQ(home->priceLabel()->text(), QStringLiteral("价格：9000秀币"));
    home->onPeriodBtnClicked(periods.at(3));
    EXPECT_TRUE(periods.at(3)->isSelected());
    EXPECT_FALSE(periods.at(0)->isSelected());
    EXPECT_EQ(home->priceLabel()->text(), QStringLiteral("价格：90000秀币"));
    screenshot(QStringLiteral("family"), QStringLiteral("purchase_dialog"));
}

TEST_F(FamilyMembershipTest, APurchaseTakesTheBalanceTheServerReports)
{
    logInAs(kNightowl);
    const qint64 rich = (qint64(1) << 31) + 100000; // beyond 32 bits
    wallet->setBalance(kNightowl, rich);
    LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
    home->onMedalBuyBtnClicked();
    settle();
    home->onPeriodBtnClicked(home->periodButtons().at(1)); // 3 months, 25000
    home->clickedConfirmButton();
    settleRequests();
    EXPECT_EQ(wallet->balance(kNightowl), rich - 25000);
    EXPECT_EQ(me->money, rich - 25000);
    const QList<luvo::devserver::Request> buys =
        devServer().requestsForFunc(QLatin1String(luvo::devserver::kFuncBuyFamilyMedal));
    ASSERT_EQ(buys.size(), 1);
    EXPECT_EQ(buys.first().parameter.value("period").toInt(), 3);
    EXPECT_EQ(buys.first().parameter.value("medalId").toInt(), 7);
    // The panel refreshed: 30 days left before, three months more now.
    EXPECT_EQ(home->medalValidityLabel()->text(), QStringLiteral("剩余120天"));
}

TEST_F(FamilyMembershipTest, AShortBalanceOffersRechargeOrLogin)
{
    logInAs(kNightowl);
    wallet->setBalance(kNightowl, 100);
    for (bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "logged out meanwhile");
        app.calls.clear();
        LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
        home->onMedalBuyBtnClicked();
        settle();
        home->clickedConfirmButton();
        settleRequests();
        ASSERT_NE(home->noticeView(), nullptr);
        EXPECT_EQ(home->noticeView()->tag(), LuvoFamilyDetailsViewController::kRechargeTag);
        EXPECT_TRUE(showsText(QStringLiteral("余额不足，请先充值")));
        app.logined = loggedIn;
        home->clickedConfirmButton();
        EXPECT_TRUE(app.calls.contains(loggedIn ? "showRechargeView" : "showLoginView"));
        EXPECT_EQ(wallet->balance(kNightowl), 100);
        app.logined = true;
    }
}

TEST_F(FamilyMembershipTest, TheServerRefusesAMedalToANonMember)
{
    wallet->setBalance(kLuvofan, 1000000);
    LuvoFamilyHomeDataSource source(kRichFamily);
    int code = -2;
    source.requestBuyMedal(1, 7, [&](int c, qint64) { code = c; });
    waitFor([&] { return code != -2; });
    EXPECT_EQ(code, luvo::devserver::kTagCodeNotFamilyMember);
    EXPECT_EQ(wallet->balance(kLuvofan), 1000000);
}

TEST_F(FamilyMembershipTest, QuittingWithAMedalWarnsPostsOnceAndLeaves)
{
    logInAs(kNightowl);
    LuvoFamilyDetailsViewController* home = pushHome(kRichFamily);
    EXPECT_EQ(home->medalValidityLabel()->text(), QStringLiteral("剩余30天"));
    EXPECT_EQ(home->medalBuyBtn()->titleForState(), QStringLiteral("续费"));
    int posts = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(kUserMedalUpdatedNotification),
                                                    [&](const Notification&) { ++posts; });
    home->actionSheetClickedButtonAtIndex(nullptr, 1); // cancel
    EXPECT_EQ(home->noticeView(), nullptr);
    home->actionSheetClickedButtonAtIndex(nullptr, 0);
    settle();
    ASSERT_NE(home->noticeView(), nullptr);
    EXPECT_TRUE(showsText(QStringLiteral("确定退出鹿群家族吗？退出后家族徽章立即失效")));
    NavigationController* nav = home->navigationController();
    home->clickedConfirmButton();
    settleRequests();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(families->memberState(kNightowl), 0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    NotificationCenter::defaultCenter().removeObserver(&observer);
}
