// The first-recharge offer: the server's check, the offer and reward dialogs, the prize and the
// set-password offer that follows it for accounts that may have no password.
#include "tests/accounts/recharge_fixture.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LoginRegistration/LuvoSetPWDView.h"

#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"

#include <QJsonArray>

#include <algorithm>

using luvo::devserver::Reply;

namespace {

QJsonArray rewards(int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list << QJsonObject{{"icon", ""}, {"desc", QStringLiteral("Reward %1").arg(i + 1)}};
    return list;
}

} // namespace

class FirstRechargeTest : public RechargeTest {
protected:
    FirstRechargeManager* manager() { return FirstRechargeManager::sharedInstance(); }
    void check()
    {
        const qsizetype before = server().requestsForFunc(luvo::devserver::kFuncCharged).size();
        manager()->checkFirstRecharge();
        waitFor([&] { return server().requestsForFunc(luvo::devserver::kFuncCharged).size() == before + 1; });
        idle();
    }
    QWidget* content() const { return window->findChild<QWidget*>(QStringLiteral("firstRechargeContent")); }
    LuvoSetPWDView* setPasswordView() const { return window->findChild<LuvoSetPWDView*>(); }
    // A purchase credited by the server, so the prize is earned.
    void recharge()
    {
        PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
        buy(QStringLiteral("com.luvo.vevav.60"));
        waitFor([&] { return unfinished().isEmpty(); });
        idle();
    }
};

TEST_F(FirstRechargeTest, TheServersCheckDecidesAndBringsTheRewards)
{
    purchases->setRewards(rewards(2));
    check();
    EXPECT_TRUE(manager()->isFirstRecharge());
    EXPECT_EQ(manager()->rewards().size(), 2);

    recharge(); // the server now knows a recharge; its answer is kept for the login
    purchases->setRewards(rewards(3));
    check();
    EXPECT_FALSE(manager()->isFirstRecharge());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("isCharged")));
    EXPECT_EQ(manager()->rewards().size(), 2) << "a recharged user's reply changes no rewards";

    server().queueFuncReply(luvo::devserver::kFuncCharged, Reply::dropped());
    check();
    EXPECT_FALSE(manager()->isFirstRecharge());
}

TEST_F(FirstRechargeTest, TheOfferGrowsWithItsRewards)
{
    auto* screen = openScreen(new LuvoBaseViewController);
    const struct {
        int rewards;
        qreal height;
    } cases[] = {{0, 58}, {1, 126}, {3, 262}, {5, 262}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rewards);
        QVariantList list;
        for (const QJsonValue& v : rewards(c.rewards))
            list << v.toObject().toVariantMap();
        manager()->updateFirstRechargeRewards(list);
        manager()->showFirstRechargeViewIsNotEnoughMoney(screen->view(), true);
        settle();
        ASSERT_NE(content(), nullptr);
        EXPECT_EQ(viewFrame(content()).height(), c.height);
        if (c.rewards == 3)
            screenshot("accounts", "first_recharge_offer");
        manager()->hideNoticeView();
    }
}

// The seed's rewards name pictures the server has: each row of the offer shows its own, not the
// grey of a picture that never came.
TEST_F(FirstRechargeTest, TheSeedsRewardsShowTheirPictures)
{
    auto* screen = openScreen(new LuvoBaseViewController);
    check();
    ASSERT_EQ(manager()->rewards().size(), 3);
    manager()->showFirstRechargeViewIsNotEnoughMoney(screen->view(), false);
    settle();
    std::vector<ImageView*> icons;
    for (int i = 0; i < 3; ++i) {
        auto* row = window->findChild<QWidget*>(QStringLiteral("reward%1").arg(i));
        ASSERT_NE(row, nullptr);
        auto* icon = row->findChild<ImageView*>();
        ASSERT_NE(icon, nullptr);
        icons.push_back(icon);
    }
    waitFor(
        [&] { return std::all_of(icons.begin(), icons.end(), [](ImageView* v) { return v->image() != nullptr; }); });
    EXPECT_NE(icons[0]->image()->bitmap().pixel(10, 10), icons[1]->image()->bitmap().pixel(10, 10))
        << "each reward its own picture";
    screenshot("accounts", "first_recharge_offer_pictures");
    manager()->hideNoticeView();
}

TEST_F(FirstRechargeTest, TheOffersButtonOpensTheRechargeScreen)
{
    auto* screen = openScreen(new LuvoBaseViewController);
    manager()->showFirstRechargeViewIsNotEnoughMoney(screen->view(), true);
    settle();
    ASSERT_NE(manager()->noticeView(), nullptr);
    ASSERT_NE(manager()->noticeView()->titleBand(), nullptr);
    EXPECT_EQ(manager()->noticeView()->titleBand()->text(), localizedString(QStringLiteral("Insufficient Balance")));
    Touch::tap(manager()->noticeView()->confirmButton());
    settle();
    EXPECT_THAT(app->calls, testing::ElementsAre("showRechargeView"));
    EXPECT_EQ(content(), nullptr);
}

TEST_F(FirstRechargeTest, ReceiveCollectsThePrizeUnlessTheTaskListDoes)
{
    // The offer's VIP item given as the mall gives it: the reply names the membership's prop.
    purchases->setPrizeItemGrant(
        [](int, const QJsonObject& item) { return item.value("shopItem").toInt() == 1 ? kPropIdVip : 0; });
    recharge();
    auto* screen = openScreen(new LuvoBaseViewController);
    manager()->updateFirstRechargeRewards({QVariantMap{{"icon", ""}, {"desc", "VIP"}}});

    purchaseApp->taskListOnTop = true;
    manager()->showFirstRechargeRewardView(screen->view());
    settle();
    Touch::tap(manager()->noticeView()->confirmButton());
    settle();
    EXPECT_THAT(app->calls, testing::Contains(QStringLiteral("drawFirstChargeReward")));
    EXPECT_TRUE(server().requestsForFunc(luvo::devserver::kFuncCollectPrize).isEmpty());

    purchaseApp->taskListOnTop = false;
    int infoChanged = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(kMyInfoChangedNotification),
                                                    [&](const Notification&) { ++infoChanged; });
    const qint64 before = me->money;
    manager()->showFirstRechargeRewardView(screen->view());
    settle();
    screenshot("accounts", "first_recharge_reward");
    Touch::tap(manager()->noticeView()->confirmButton());
    waitFor([&] { return showsText(localizedString(QStringLiteral("Successful collection spree"))); });
    const auto sent = server().requestsForFunc(luvo::devserver::kFuncCollectPrize);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().parameter.value("taskId").toInt(), FirstRechargeManager::kFirstRechargeTaskId);
    EXPECT_EQ(me->money, before + 100);
    EXPECT_TRUE(me->isVip()) << "at once, without a new login";
    EXPECT_EQ(infoChanged, 1);
    EXPECT_EQ(setPasswordView(), nullptr) << "an account login with its own password";
}

// After an outside-platform login the set-password dialog follows the collection, even a failed one.
TEST_F(FirstRechargeTest, AnOutsideLoginIsOfferedAPassword)
{
    const struct {
        const char* name;
        int loginType;
        int defPwd;
        bool earned;
        bool offered;
    } cases[] = {{"outside login, prize collected", 1, 0, true, true},
                 {"outside login, collection failed", 20, 0, false, true},
                 {"server's own password", -2, 1, false, true},
                 {"account login", -2, 0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standardUserDefaults().setIntegerForKey(c.loginType, QStringLiteral("otherLoginType"));
        me->defPwd = c.defPwd;
        if (c.earned)
            server().queueFuncReply(luvo::devserver::kFuncCollectPrize,
                                    Reply::success({{"getMoney", 10}, {"getVip", 7}}));
        auto* screen = openScreen(new LuvoBaseViewController);
        manager()->showFirstRechargeRewardView(screen->view());
        settle();
        Touch::tap(manager()->noticeView()->confirmButton());
        const QString expected =
            c.earned ? localizedString(QStringLiteral("Successful collection spree"))
                     : localizedString(QStringLiteral("Collection spree fails\nplease wait to receive the task list"));
        waitFor([&] { return showsText(expected); });
        EXPECT_EQ(setPasswordView() != nullptr, c.offered);
        if (c.offered && c.loginType == 1)
            screenshot("accounts", "set_password_offer");
        delete setPasswordView();
        settle(4000);
    }
}

TEST_F(FirstRechargeTest, OfflineTheRewardDialogStays)
{
    auto* screen = openScreen(new LuvoBaseViewController);
    manager()->showFirstRechargeRewardView(screen->view());
    settle();
    Reachability::setStatus(NetworkStatus::NotReachable);
    Touch::tap(manager()->noticeView()->confirmButton());
    settle();
    EXPECT_NE(manager()->noticeView(), nullptr);
    EXPECT_TRUE(server().requestsForFunc(luvo::devserver::kFuncCollectPrize).isEmpty());
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
}
