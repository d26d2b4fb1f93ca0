// The Me tab in the root tab bar against the devserver: the header by login state and invisible
// mode, the invisible switch with its one-time notice, the rows and their doors, the pull-down
// stretch and the task icon's hops.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/NameCard/JyMeCell.h"
#include "Luvo/NameCard/JyTaskIcon.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NameCard/LuvoMyFollowController.h"
#include "Luvo/NameCard/LuvoServiceViewController.h"
#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/touch.h"
#include "platform/user_defaults.h"
#include "tests/namecard/profiles_fixture.h"
#include "tests/support/idle_wait.h"

#include <QRegularExpression>

using luvo::devserver::Reply;

namespace {

QString loc(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

class MeTabTest : public ProfilesTest {
protected:
    void SetUp() override
    {
        ProfilesTest::SetUp();
        UserDefaults::standardUserDefaults().removeObjectForKey(LuvoMeViewController::kYinshenPromptShowedKey);
        UserDefaults::standardUserDefaults().removeObjectForKey(JyTaskIcon::kClickedKey);
        // The actions the tab asks the collector to record (its page views aside).
        LuvoDataCollector::setActionObserver([this](int actionId, const QObject* page, const QVariant&) {
            if (page && page == meTab && actionId != LuvoDataCollector::kActionPageView)
                collected << actionId;
        });
    }
    void TearDown() override
    {
        LuvoDataCollector::setActionObserver({});
        ProfilesTest::TearDown();
    }
    // The tab bar of the application with the Me tab as its fourth tab, shown.
    LuvoMeViewController* openMeTab()
    {
        tabs = new TabBarController;
        std::vector<ViewController*> controllers;
        for (int i = 0; i < 3; ++i)
            controllers.push_back(new NavigationController(new ViewController));
        meTab = new LuvoMeViewController;
        auto* nav = new NavigationController(meTab);
        nav->setTabBarItem(new TabBarItem(loc("Me"), {}, {}, 3));
        controllers.push_back(nav);
        tabs->setViewControllers(controllers);
        openRoot(tabs);
        tabs->setSelectedIndex(3);
        app.nav = nav;
        settle(300);
        return meTab;
    }
    QString tabTitle() const { return tabs->viewControllers().at(3)->tabBarItem()->title(); }
    // What the tab bar shows under the Me tab's picture.
    QString tabBarTitle() const { return tabs->tabBar()->buttonAtIndex(3)->currentTitle(); }
    bool shown(const QWidget* view) const { return view && !isViewHidden(view); }
    void tapRow(int row)
    {
        meTab->tableViewDidSelectRowAtIndexPath(meTab->tabViewBtns(), IndexPath::indexPathForRowInSection(row, 0));
        settle(600);
    }
    ViewController* top() const { return meTab->navigationController()->topViewController(); }

    TabBarController* tabs = nullptr;
    LuvoMeViewController* meTab = nullptr;
    QList<int> collected;
};

TEST_F(MeTabTest, HeaderByLoginStateAndInvisibleMode)
{
    struct Row {
        const char* name;
        bool logined;
        int userId, gender, mysType;
        const char* path256;
        qint64 money;
        const char* login;    // the nickname button's title
        const char* recharge; // rechargeContent
        const char* amount;   // lblAmount
        const char* placeholder;
        const char* picture; // the address asked for
        bool yinshenShown, yinshenSelected, badge;
        const char* yinshenTitle;
        const char* tab;
    };
    const QString moneyLine = loc("Money") + ":";
    const Row rows[] = {
        {"logged out", false, 0, 0, 0, "", 0, "登录／注册", "First Charge Award", "", "unkonwnHeadIcon.png", "", false,
         false, false, "", "Me"},
        {"no right to hide", true, kLuvofan, 1, 0, "http://p/256", 1200, "Luvo Fan", nullptr, "1,200",
         "man_default.png", "http://p/256", false, false, false, "", "Me"},
        {"visible", true, kLuvofan, 0, 1, "http://p/256", 0, "Luvo Fan", nullptr, "0", "woman_default.png",
         "http://p/256", true, false, false, "隐身", "Me"},
        {"invisible", true, kLuvofan, 1, 2, "http://p/256", 0, "Luvo Fan", nullptr, "0", "man_default.png",
         "http://p/256", true, true, true, "退出隐身", "神秘人"},
        {"no 256 picture", true, kLuvofan, 1, 0, "", 0, "Luvo Fan", nullptr, "0", "man_default.png", "http://p/128",
         false, false, false, "", "Me"},
        {"id 0", true, 0, 1, 0, "http://p/256", 0, "Luvo Fan", nullptr, "0", "unkonwnHeadIcon.png", "http://p/256",
         false, false, false, "", "Me"},
        {"balance above 2^31", true, kLuvofan, 1, 0, "http://p/256", 3'000'000'000LL, "Luvo Fan", nullptr,
         "3,000,000,000", "man_default.png", "http://p/256", false, false, false, "", "Me"},
    };
    openMeTab();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logInAs(row.logined ? kLuvofan : 0);
        me->userId = row.userId;
        me->gender = row.gender;
        me->mysType = row.mysType;
        me->portrait_path_256 = QString::fromLatin1(row.path256);
        me->portrait_path_128 = QStringLiteral("http://p/128");
        me->money = row.money;
        meTab->updateUserView();
        EXPECT_EQ(meTab->btnLoginAndReg()->currentTitle(), row.logined ? QString::fromUtf8(row.login) : loc(row.login));
        EXPECT_EQ(meTab->rechargeContent()->text(), row.recharge ? loc(row.recharge) : moneyLine);
        // Grouping follows the locale; the digits are the whole 64-bit amount.
        EXPECT_EQ(meTab->lblAmount()->text().remove(QRegularExpression("[^0-9]")),
                  QString::fromLatin1(row.amount).remove(','));
        EXPECT_EQ(meTab->lblAmount()->text(), row.logined ? LuvoTools::formatDecimalStyleNumber(row.money) : QString());
        EXPECT_EQ(meTab->headPlaceholder(), QString::fromLatin1(row.placeholder));
        // The placeholder stands until the picture comes: it is a picture of the package.
        EXPECT_TRUE(meTab->btnHeadIcon()->backgroundImageForState()) << row.placeholder;
        EXPECT_EQ(meTab->headPictureUrl(), QString::fromLatin1(row.picture));
        EXPECT_EQ(shown(meTab->btnYinshen()), row.yinshenShown);
        EXPECT_EQ(meTab->btnYinshen()->isSelected(), row.yinshenSelected);
        EXPECT_EQ(shown(meTab->imgYinshenIcon()), row.badge);
        if (row.yinshenShown) {
            EXPECT_EQ(meTab->btnYinshen()->currentTitle(), loc(row.yinshenTitle));
        }
        EXPECT_EQ(tabTitle(), loc(row.tab));
        EXPECT_EQ(tabBarTitle(), loc(row.tab));
    }
}

TEST_F(MeTabTest, InvisibleSwitchShowsItsNoticeOnceThenToasts)
{
    logInWithRecord(kNightowl); // seeded invisible
    openMeTab();
    EXPECT_TRUE(meTab->btnYinshen()->isSelected());
    screenshot("profiles", "me_tab_invisible");

    struct Step {
        const char* name;
        std::optional<Reply> reply;
        int mysTypeAfter;
        const char* toast; // "" for the notice
    };
    const Step steps[] = {
        {"leave invisible", std::nullopt, 1, "退出隐身成功"},
        {"hide: the notice", std::nullopt, 2, ""},
        {"leave again", std::nullopt, 1, "退出隐身成功"},
        {"hide: a toast now", std::nullopt, 2, "设置隐身成功"},
        {"leaving refused", Reply::error(200, 9, "no"), 2, "退出隐身失败"},
        {"leave", std::nullopt, 1, "退出隐身成功"},
        {"hiding unanswered", Reply::dropped(), 1, "设置隐身失败"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        settle(4000); // earlier toasts have gone
        if (step.reply)
            devServer().queueFuncReply(QStringLiteral("10005057"), *step.reply);
        Touch::tap(meTab->btnYinshen());
        ASSERT_TRUE(runUntilIdle());
        settle(300);
        EXPECT_EQ(me->mysType, step.mysTypeAfter);
        EXPECT_EQ(meTab->btnYinshen()->isSelected(), step.mysTypeAfter == 2);
        EXPECT_EQ(tabTitle(), loc(step.mysTypeAfter == 2 ? "神秘人" : "Me"));
        EXPECT_EQ(tabBarTitle(), tabTitle());
        auto* notice = visible<LuvoNoticeView>(QStringLiteral("yinshenNotice"));
        if (*step.toast) {
            EXPECT_EQ(notice, nullptr);
            EXPECT_TRUE(showsText(loc(step.toast)));
        } else {
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(showsText(loc("启动神秘人身份")));
            Touch::tap(notice->confirmButton());
            settle(600);
            EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(LuvoMeViewController::kYinshenPromptShowedKey),
                      1);
        }
    }
    EXPECT_EQ(requests("10005057").size(), 7);
}

TEST_F(MeTabTest, RowsOpenTheirScreensThroughTheDoors)
{
    logInWithRecord(kLuvofan);
    openMeTab();
    screenshot("profiles", "me_tab");
    TableView* list = meTab->tabViewBtns();
    ASSERT_EQ(list->dataSource()->tableViewNumberOfRowsInSection(list, 0), 10);
    for (int row : {0, 2, 6}) {
        EXPECT_TRUE(meTab->rowText(row).isNull());
        EXPECT_EQ(meTab->tableViewHeightForRowAtIndexPath(list, IndexPath::indexPathForRowInSection(row, 0)), 12);
    }
    EXPECT_EQ(meTab->tableViewHeightForRowAtIndexPath(list, IndexPath::indexPathForRowInSection(1, 0)), 45);

    struct Row {
        int row;
        const char* call;        // the door or entry point called, "" for none
        const char* pushedClass; // the screen on top afterwards, "" for the tab itself
        QList<int> collected;    // the collector's actions
    };
    const Row rows[] = {
        {0, "", "", {}},
        {1, "enterVideoChatRoom 200001", "", {38}},
        {3, "makeLookedHistoryViewController 1 观看历史", "", {}},
        {4, "makeMyGroupViewController", "", {}},
        {5, "", "LuvoMyFollowController", {29}},
        {7, "makeSettingsViewController", "", {23}},
        {8, "", "LuvoServiceViewController", {30}},
        {9, "", "LuvoWebViewController", {31}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        app.calls.clear();
        collected.clear();
        tapRow(row.row);
        EXPECT_EQ(app.calls, *row.call ? QStringList{QString::fromUtf8(row.call)} : QStringList{});
        EXPECT_EQ(collected, row.collected);
        if (*row.pushedClass) {
            ASSERT_NE(top(), meTab);
            EXPECT_STREQ(top()->metaObject()->className(), row.pushedClass);
            meTab->navigationController()->popViewController(false);
            settle(300);
        }
        EXPECT_EQ(top(), meTab);
    }

    app.calls.clear();
    collected.clear();
    Touch::tap(window->findChild<Button*>("rechargeBtnMask"));
    settle(300);
    EXPECT_EQ(app.calls, QStringList{"showRechargeView"});
    EXPECT_EQ(collected, QList<int>{26});
}

TEST_F(MeTabTest, LoginGatedRowsKeepTheBarHiddenAndReviewModeDropsTheLastRow)
{
    logInAs(0);
    openMeTab();
    NavigationController* nav = meTab->navigationController();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    screenshot("profiles", "me_tab_logged_out");
    for (int row : {1, 4, 5}) {
        SCOPED_TRACE(row);
        app.calls.clear();
        collected.clear();
        tapRow(row);
        EXPECT_TRUE(collected.isEmpty());
        EXPECT_FALSE(meTab->needShowNavBarWhenDisappear());
        EXPECT_EQ(top(), meTab);
        if (AlertView* alert = topAlert())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        settle(300);
    }
    app.calls.clear();
    Touch::tap(meTab->btnHeadIcon());
    settle(300);
    EXPECT_EQ(app.calls, QStringList{"showLoginView"});
    EXPECT_FALSE(meTab->needShowNavBarWhenDisappear());
    app.calls.clear();
    Touch::tap(window->findChild<Button*>("rechargeBtnMask"));
    settle(300);
    EXPECT_EQ(app.calls, QStringList{"showLoginView"});
    EXPECT_TRUE(collected.isEmpty());

    // History needs no login.
    app.calls.clear();
    tapRow(3);
    EXPECT_EQ(app.calls, QStringList{"makeLookedHistoryViewController 1 " + loc("观看历史")});

    app.reviewing = true;
    tabs->setSelectedIndex(0);
    tabs->setSelectedIndex(3);
    settle(300);
    TableView* list = meTab->tabViewBtns();
    EXPECT_EQ(list->dataSource()->tableViewNumberOfRowsInSection(list, 0), 9);
    EXPECT_FALSE(shown(meTab->taskPannel()));
    EXPECT_FALSE(shown(meTab->rechargePannel()));
    EXPECT_FALSE(shown(meTab->imgDashLine()));
}

TEST_F(MeTabTest, HeadPictureOpensTheOwnCardAndPullingStretchesTheHeader)
{
    logInWithRecord(kLuvofan);
    openMeTab();
    Touch::tap(meTab->btnHeadIcon());
    settle(600);
    auto* card = qobject_cast<LuvoNameCardViewController*>(top());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->userId(), 0);
    EXPECT_TRUE(meTab->needShowNavBarWhenDisappear());
    meTab->navigationController()->popViewController(false);
    settle(600);

    const QRectF head = viewFrame(meTab->btnHeadIcon());
    const qreal bg = meTab->originalBGHeight();
    meTab->tabViewBtns()->setContentOffset({0, -100});
    const QRectF pulled = viewFrame(meTab->btnHeadIcon());
    EXPECT_DOUBLE_EQ(pulled.width(), head.width() + 70);
    EXPECT_DOUBLE_EQ(pulled.height(), head.height() + 70);
    EXPECT_DOUBLE_EQ(pulled.center().x(), head.center().x());
    EXPECT_DOUBLE_EQ(pulled.top(), head.top());
    EXPECT_DOUBLE_EQ(viewFrame(meTab->imgBG()).height(), bg + 100);
    EXPECT_DOUBLE_EQ(viewFrame(meTab->imgYinshenIcon()).right(), pulled.right());

    meTab->tabViewBtns()->setContentOffset({0, 30});
    EXPECT_DOUBLE_EQ(viewFrame(meTab->btnHeadIcon()).top(), head.top() - 30);
    EXPECT_DOUBLE_EQ(viewFrame(meTab->btnHeadIcon()).width(), head.width());
    EXPECT_DOUBLE_EQ(viewFrame(meTab->imgBG()).y(), -30);
}

// The tab bar controller gives the tab the room above its bar, so the list scrolled to its end
// shows its last row on the bar, with no blank strip between them.
TEST_F(MeTabTest, TheListScrolledToItsEndTouchesTheTabBar)
{
    logInWithRecord(kLuvofan);
    openMeTab();
    TableView* list = meTab->tabViewBtns();
    const QRectF bar = convertRect(viewBounds(tabs->tabBar()), tabs->tabBar(), window);
    EXPECT_DOUBLE_EQ(convertRect(viewBounds(list), list, window).bottom(), bar.top());

    list->setContentOffset(list->maximumContentOffset());
    settle(300);
    screenshot("profiles", "me_tab_end");
    const int last = list->dataSource()->tableViewNumberOfRowsInSection(list, 0) - 1;
    TableViewCell* cell = list->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(last, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(convertRect(viewBounds(cell), cell, window).bottom(), bar.top());
}

TEST_F(MeTabTest, TaskIconHopsEveryThreeSecondsUntilThePanelIsTapped)
{
    logInWithRecord(kLuvofan);
    openMeTab();
    JyTaskIcon* icon = meTab->taskIcon();
    const qreal rest = icon->restFrame().top();
    // A fresh hop from the start of a period.
    icon->startAnimation();
    for (int i = 0; i < JyTaskIcon::kFrameCount; ++i) {
        SCOPED_TRACE(i);
        const qint64 at = i * JyTaskIcon::kHopDurationMs / (JyTaskIcon::kFrameCount - 1);
        const qint64 previous = i == 0 ? 0 : (i - 1) * JyTaskIcon::kHopDurationMs / (JyTaskIcon::kFrameCount - 1);
        Clock::advance(at - previous);
        EXPECT_DOUBLE_EQ(icon->lift(), JyTaskIcon::kHeights[size_t(i)] / 16.0);
        EXPECT_DOUBLE_EQ(viewFrame(icon).top(), rest - icon->lift());
    }
    EXPECT_EQ(icon->lift(), 0);
    EXPECT_FALSE(icon->isHopping());
    Clock::advance(JyTaskIcon::kRestartMs - JyTaskIcon::kHopDurationMs - 1);
    EXPECT_FALSE(icon->isHopping());
    Clock::advance(1 + 130);
    EXPECT_TRUE(icon->isHopping());
    EXPECT_GT(icon->lift(), 0);

    app.calls.clear();
    collected.clear();
    Touch::tap(window->findChild<Button*>("taskBtnMask"));
    settle(300);
    EXPECT_EQ(app.calls, QStringList{"makeTaskListViewController"});
    EXPECT_EQ(collected, QList<int>{27});
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(JyTaskIcon::kClickedKey), 1);
    EXPECT_FALSE(icon->isHopping());
    EXPECT_FALSE(icon->isRestartPending());
    icon->startAnimation(); // shown again: still for good
    Clock::advance(JyTaskIcon::kRestartMs * 2);
    EXPECT_EQ(icon->lift(), 0);
    EXPECT_FALSE(icon->isHopping());
}

} // namespace
