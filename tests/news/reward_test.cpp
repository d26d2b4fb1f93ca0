// Rewards: the mirrored wheel, the price (cost per unit times the size), the built-in sizes when
// the server's cannot be had, a payment from the one wallet (the balance the server reports, the
// post's new totals announced), a short wallet's recharge prompt, a refused payment; and the top
// 20 (screenshots in build/screenshots/news).
#include "Luvo/News/LuvoRewardTop20ViewController.h"
#include "Luvo/News/RewardView.h"
#include "tests/news/news_fixture.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/PlainPickerView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QJsonArray>
#include <QJsonObject>

using luvo::devserver::kFuncRewardNews;
using luvo::devserver::kFuncRewardPrompts;
using luvo::devserver::kFuncRewardTop20;
using luvo::devserver::Reply;

namespace {

constexpr int kRewardedPost = 7026; // seeded with five rewarders
constexpr int kPlainPost = 7023;

} // namespace

class RewardTest : public NewsTest {
protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        QString error;
        ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
        app.me->money = store->wallet().balance(kMe);
        screen = openScreen(new LuvoBaseViewController);
    }
    RewardView* openPanel(int newsId)
    {
        RewardView::openOver(screen, newsId);
        RewardView* panel = screen->view()->findChildren<RewardView*>().last();
        waitFor([&] { return panel->plainPicker() != nullptr; });
        settle();
        return panel;
    }
    void select(RewardView* panel, int row) { panel->pickerViewDidSelectRowInComponent(panel->plainPicker(), row, 0); }
    LuvoBaseViewController* screen = nullptr;
};

TEST_F(RewardTest, TheWheelIsMirroredAroundTheFirstSize)
{
    const int expected[] = {3, 2, 1, 0, 1, 2, 3};
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(RewardView::sizeIndexForRow(row, 4), expected[row]) << row;
    EXPECT_EQ(RewardView::sizeIndexForRow(0, 1), 0);
}

TEST_F(RewardTest, WithoutTheServersSizesTheBuiltInOnesServe)
{
    const Reply failures[] = {Reply::error(200, 90000400, "refused"),
                              Reply::success({{"rewardList", QJsonArray{}}, {"rewardCost", 50}})};
    for (const Reply& failure : failures) {
        devServer().queueFuncReply(kFuncRewardPrompts, failure);
        RewardView* panel = openPanel(kPlainPost);
        EXPECT_EQ(panel->pickerItems(), LuvoRewardDataSource::builtInSizes());
        EXPECT_EQ(panel->rewardCost(), 10);
        EXPECT_EQ(panel->pickerViewNumberOfRowsInComponent(panel->plainPicker(), 0), 7);
        EXPECT_EQ(panel->pickerViewTitleForRowForComponent(panel->plainPicker(), 3, 0), "x1");
        EXPECT_EQ(panel->lblInfo1()->text(), "捧场:10秀币");
        select(panel, 0);
        EXPECT_EQ(panel->lblInfo1()->text(), "捧场:8880秀币");
        select(panel, 2);
        EXPECT_EQ(panel->pickerIndex(), 1);
        select(panel, 4); // just below the middle: the same size as just above
        EXPECT_EQ(panel->pickerIndex(), 1);
        panel->onBtnMask();
        settle();
        EXPECT_FALSE(RewardView::isRewardViewRunning());
    }
}

TEST_F(RewardTest, APaymentComesFromTheWalletAndAnnouncesThePostsTotals)
{
    RewardView* panel = openPanel(kRewardedPost);
    EXPECT_TRUE(RewardView::isRewardViewRunning());
    EXPECT_EQ(panel->lblInfo2()->text(), "余额:" + LuvoTools::formatDecimalStyleNumber(1200) + "秀币");
    screenshot("news", "reward-panel");
    select(panel, 2); // 66 of the server's five sizes
    EXPECT_EQ(panel->lblInfo1()->text(), "捧场:660秀币");
    QVariantMap announced;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kUserNewsUpdatedNotification,
                                                    [&](const Notification& n) { announced = n.userInfo; });
    panel->onBtnConfirmReward();
    EXPECT_FALSE(panel->btnConfirm()->isEnabled());
    waitFor([&] { return !requests(kFuncRewardNews).isEmpty() && panel->btnAnimation()->isVisible(); });
    panel->onBtnMask(); // the flying count is not cut short
    EXPECT_TRUE(RewardView::isRewardViewRunning());
    settle(2000);
    NotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_EQ(requests(kFuncRewardNews).first().parameter.value("rewardCount").toInt(), 66);
    EXPECT_EQ(store->wallet().balance(kMe), 1200 - 660);
    EXPECT_EQ(app.me->money, store->wallet().balance(kMe));
    // The seeded rewards were 12082 in all.
    EXPECT_EQ(announced, (QVariantMap{{"newsId", kRewardedPost},
                                      {"rewardCount", 12082 + 66},
                                      {"commentCount", int(store->comments(kRewardedPost).size())}}));
    EXPECT_FALSE(RewardView::isRewardViewRunning());
}

TEST_F(RewardTest, AShortWalletOpensTheRechargePromptAndARefusalKeepsTheBalance)
{
    RewardView* panel = openPanel(kPlainPost);
    select(panel, 0); // 1314: more than the 1200 there are
    panel->onBtnConfirmReward();
    waitFor([&] { return topAlert() != nullptr; });
    EXPECT_TRUE(showsText(localizedString("NotEnoughMoney")));
    settle();
    EXPECT_FALSE(RewardView::isRewardViewRunning());
    EXPECT_EQ(store->wallet().balance(kMe), 1200);
    tapAlertButton(0);

    devServer().queueFuncReply(kFuncRewardNews, Reply::error(200, 30001006, "busy"));
    panel = openPanel(kPlainPost);
    panel->onBtnConfirmReward();
    waitFor([&] { return showsText("捧场失败"); });
    settle();
    EXPECT_FALSE(RewardView::isRewardViewRunning());
    EXPECT_EQ(app.me->money, 1200);
}

TEST_F(RewardTest, TheTop20ShowsAtMostTwentyWithMedals)
{
    devServer().queueFuncReply(kFuncRewardTop20, Reply::error(200, 90000400, "refused"));
    auto* top = openScreen(new LuvoRewardTop20ViewController(kRewardedPost));
    waitFor([&] { return showsText(localizedString("Loading Failed")); });
    EXPECT_FALSE(top->tableView()->isVisible()); // nothing to show

    QJsonArray many;
    for (int i = 0; i < 25; ++i)
        many.append(QJsonObject{{"nickname", QStringLiteral("捧场王%1").arg(i + 1)},
                                {"gender", i % 2},
                                {"portrait_path_128", "/p.jpg"},
                                {"richLevel", 3},
                                {"rewardCount", 1000 - i}});
    devServer().queueFuncReply(kFuncRewardTop20,
                               Reply::success({{"pathPrefix", "http://127.0.0.1"}, {"topUserList", many}}));
    top->rewardRewardUserList();
    waitFor([&] { return !top->rewardUserList().isEmpty(); });
    settle();
    EXPECT_TRUE(top->tableView()->isVisible());
    EXPECT_EQ(top->tableView()->numberOfRowsInSection(0), 20);
    struct Case {
        int row;
        bool medal;
        QString rank;
    } cases[] = {{0, true, {}}, {2, true, {}}, {3, false, "4"}};
    for (const Case& c : cases) {
        auto* cell = qobject_cast<RewardTOP20Cell*>(top->tableView()->cellForRowAtIndexPath({0, c.row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->imgNumber()->isVisible(), c.medal) << c.row;
        if (!c.medal) {
            EXPECT_EQ(cell->lblNumber()->text(), c.rank);
        }
    }

    // The seeded post's own list, from the devserver.
    auto* seeded = new LuvoRewardTop20ViewController(kRewardedPost);
    top->navigationController()->pushViewController(seeded, false);
    waitFor([&] { return !seeded->rewardUserList().isEmpty(); });
    settle();
    EXPECT_EQ(seeded->rewardUserList().first().toMap().value("rewardCount").toInt(), 12000);
    screenshot("news", "reward-top20");
}
