// The carrier data-plan screen: its layout for every plan state in both variants, the page its
// button opens and what it says instead when it cannot open one.
#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"

#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_test_kit.h"

#include <QApplication>
#include <QUrlQuery>

#include <ctime>

namespace {

enum class Layout { Order, Fail, OrderDay, CheckDay, Subscribe, Unsubscribe };

} // namespace

class UnicomOrderTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        app.window = window;
        web.unicom = std::make_shared<UnicomOrderInfo>();
    }

    LuvoUnicomOrderViewController* open(int state, int variant)
    {
        web.unicom->setState(state);
        auto* screen = new LuvoUnicomOrderViewController;
        screen->setType(variant);
        openScreen(screen);
        settle();
        return screen;
    }
    bool showsText(const QString& text) const
    {
        for (Label* label : window->findChildren<Label*>()) {
            if (label->isVisible() && label->text() == text)
                return true;
        }
        return false;
    }

    FakeEntryPoints app;
    FakeWebEntryPoints web;
};

// What each layout shows: the button's title, where the rules start and which block shows.
TEST_F(UnicomOrderTest, EveryStateAndVariantHasItsLayout)
{
    struct Expected {
        QString title;
        qreal ruleTop;
        bool order, deadline, unsubscribe, enabled;
    };
    const auto expected = [](Layout layout) -> Expected {
        switch (layout) {
        case Layout::Order:
        case Layout::Fail: return {"立即订购", 119, true, false, false, true};
        case Layout::OrderDay: return {"立即订购", 45, true, false, false, true};
        case Layout::CheckDay: return {"已订购", 45, false, true, false, false};
        case Layout::Subscribe: return {"退订（次月生效）", 95, false, false, true, true};
        case Layout::Unsubscribe: return {"续订", 95, false, false, true, true};
        }
        return {};
    };
    const struct {
        int state;
        Layout monthly;
        Layout day;
    } table[] = {{0, Layout::Order, Layout::OrderDay},
                 {1, Layout::Subscribe, Layout::Subscribe},
                 {2, Layout::Unsubscribe, Layout::Unsubscribe},
                 {3, Layout::Order, Layout::CheckDay},
                 {4, Layout::Fail, Layout::Fail},
                 {7, Layout::Order, Layout::Order},
                 {-1, Layout::Order, Layout::Order}};
    for (const auto& row : table) {
        for (int variant : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("state %1 variant %2").arg(row.state).arg(variant).toStdString());
            auto* screen = open(row.state, variant);
            const Expected e = expected(variant == 1 ? row.day : row.monthly);
            EXPECT_EQ(screen->orderButton()->titleForState(ControlStateNormal), e.title);
            EXPECT_EQ(viewFrame(screen->ruleView()).y(), e.ruleTop);
            EXPECT_EQ(!isViewHidden(screen->orderView()), e.order);
            EXPECT_EQ(!isViewHidden(screen->DeadlineView()), e.deadline);
            EXPECT_EQ(!isViewHidden(screen->UnsubscribeView()), e.unsubscribe);
            EXPECT_EQ(screen->orderButton()->isEnabled(), e.enabled);
            EXPECT_TRUE(isViewHidden(screen->rule2View()));
        }
    }
    // The greeting of the ordering layout, and the state sentences.
    EXPECT_EQ(open(3, 0)->numbLabel()->text(), QStringLiteral("亲爱的联通用户"));
    screenshot("accounts", "unicom_order");
    EXPECT_EQ(open(1, 0)->stateLabel()->text(), QStringLiteral("亲爱的联通用户，您已经订购了！"));
    screenshot("accounts", "unicom_subscribed");
    EXPECT_EQ(open(2, 1)->stateLabel()->text(), QStringLiteral("您已经退订了，流量包本月有效！"));
}

TEST_F(UnicomOrderTest, TheDayPackagesEndShowsInTheDevicesZone)
{
    const ScopedEnv zone("TZ", "Asia/Shanghai");
    tzset();
    web.unicom->Deadline = 1420041600000.0; // 2015-01-01 00:00 in Shanghai
    auto* screen = open(3, 1);
    EXPECT_EQ(screen->Deadline()->text(), QStringLiteral("2015年01月01日 00:00"));
    screenshot("accounts", "unicom_day_package");
}

TEST_F(UnicomOrderTest, OffTheCellularNetworkTheButtonOnlyHints)
{
    const struct {
        int state;
        QString hint;
    } cases[] = {{1, "退订直播流量包需要切换至3G网络"},
                 {0, "订购直播流量包需要切换至3G网络"},
                 {3, "订购直播流量包需要切换至3G网络"}};
    web.unicom->setUsermob(QStringLiteral("18600000000"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto* screen = open(c.state, 0);
        NavigationController* nav = screen->navigationController();
        tap(QStringLiteral("orderButton"));
        settle(500);
        EXPECT_TRUE(showsText(c.hint));
        EXPECT_EQ(nav->viewControllers().size(), 1) << "nothing opens";
        settle(4000);
    }
}

TEST_F(UnicomOrderTest, TheButtonLeadsToTheRightCarrierPage)
{
    const ScopedSetting base("unicom_url", "http://10.0.0.5:8090/video");
    const ScopedSetting back("unicom_order_callback_url", "http://luvo.test/cb?a=1&b=2");
    const QString backEncoded = QStringLiteral("http%3A%2F%2Fluvo.test%2Fcb%3Fa%3D1%26b%3D2");
    const struct {
        const char* name;
        QString usermob;
        int state;
        int variant;
        QString title;
        QString url;
    } cases[] = {
        {"monthly order", "18600000000", 0, 0, "订购确认",
         "http://10.0.0.5:8090/video/order.do?syncurl=" + backEncoded +
             "&cpid=luqz&userid=18600000000&callback=" + backEncoded},
        {"unsubscribe", "18600000000", 1, 0, "退订确认",
         "http://10.0.0.5:8090/video/cancelOrder.do?syncurl=" + backEncoded +
             "&cpid=luqz&userid=18600000000&callback=" + backEncoded + "&type=0"},
        {"day package, even subscribed", "18600000000", 1, 1, "订购确认",
         "http://10.0.0.5:8090/video/order.do?syncurl=" + backEncoded + "&cpid=luqz&userid=18600000000&callback=" +
             backEncoded + "&apptype=web&type=0&spid=90311&ordertype=0&videoid=8802&videoname=luvolive"},
        {"no number yet", "", 0, 0, "联通登录",
         "http://10.0.0.5:8090/video/smsNumber.do?url=" + backEncoded + "&cpid=luqz"},
        {"a number that is no number", "186&cpid=x", 0, 0, "联通登录",
         "http://10.0.0.5:8090/video/smsNumber.do?url=" + backEncoded + "&cpid=luqz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.unicom = std::make_shared<UnicomOrderInfo>();
        if (!c.usermob.isEmpty())
            web.unicom->setUsermob(c.usermob);
        auto* screen = open(c.state, c.variant);
        const auto page = screen->orderPage();
        EXPECT_EQ(page.title, c.title);
        EXPECT_EQ(page.url, c.url);
    }
}
