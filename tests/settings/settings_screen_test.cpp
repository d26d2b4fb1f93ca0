// The settings list: its two layouts, the rows' routes, the store link, logging out (with a
// password set first where the account has none), the animation switches, feedback and about.
#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"
#include "Luvo/Setting/FeedbackViewController.h"
#include "Luvo/Setting/LuvoAboutMeViewController.h"
#include "Luvo/Setting/LuvoAnimSettingViewController.h"
#include "Luvo/Setting/LuvoBindAccountViewController.h"
#include "Luvo/Setting/LuvoPasswordViewController.h"
#include "Luvo/Setting/LuvoSettingsViewController.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/url_opener.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/scoped_env.h"

using luvo::devserver::Reply;

namespace {

class SettingsScreenTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        UrlOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        UrlOpener::setHandler({});
        SettingsTest::TearDown();
    }
    LuvoSettingsViewController* openSettings()
    {
        auto* screen = openScreen(new LuvoSettingsViewController);
        app.nav = screen->navigationController();
        settle();
        return screen;
    }
    void setCarrier(bool isUnicom, bool is3G)
    {
        web.unicom = std::make_shared<UnicomOrderInfo>();
        web.unicom->isUnicom = isUnicom;
        UserDefaults::standardUserDefaults().setBoolForKey(is3G, QStringLiteral("is3G"));
    }
    ViewController* top(LuvoSettingsViewController* screen)
    {
        return screen->navigationController()->topViewController();
    }
    void tapRow(LuvoSettingsViewController* screen, int row)
    {
        screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), {0, row});
        settle();
    }

    QList<QUrl> opened;
};

// A screen that shows without the navigation bar, as the Me tab does.
class BarlessScreen : public LuvoBaseViewController {
protected:
    void viewWillAppear(bool animated) override
    {
        LuvoBaseViewController::viewWillAppear(animated);
        navigationController()->setNavigationBarHidden(true, animated);
    }
};

TEST_F(SettingsScreenTest, TheLoginButtonSitsUnderTheListOnEveryVisit)
{
    auto* from = openScreen(new BarlessScreen);
    app.nav = from->navigationController();
    settle();
    QList<QRect> placed;
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        auto* settings = new LuvoSettingsViewController;
        from->navigationController()->pushViewController(settings, true);
        settle();
        QWidget* button = shown(QStringLiteral("btnLoging"));
        ASSERT_NE(button, nullptr);
        placed << QRect(button->mapTo(window, QPoint()), button->size());
        // 16 points above the bottom of the screen, which the bar above it has made shorter.
        const int screenBottom = settings->view()->mapTo(window, QPoint(0, settings->view()->height())).y();
        EXPECT_EQ(placed.last().bottom() + 1, screenBottom - 16);
        EXPECT_EQ(screenBottom, window->height());
        screenshot("settings", QStringLiteral("logout_button_visit%1").arg(visit));
        // Back from a screen above it, the button has not moved.
        from->navigationController()->pushViewController(new ViewController, true);
        settle();
        from->navigationController()->popViewController(true);
        settle();
        EXPECT_EQ(QRect(button->mapTo(window, QPoint()), button->size()), placed.last());
        from->navigationController()->popViewController(true);
        settle();
    }
    EXPECT_EQ(placed.value(0), placed.value(1));
}

TEST_F(SettingsScreenTest, TheCarrierLayoutOnlyOnTheCarriersNetwork)
{
    const struct {
        const char* name;
        bool isUnicom;
        bool is3G;
        int rows;
        int firstTopLine;
    } cases[] = {
        {"plain", false, false, 10, JySettingsCell::kTopLineNone},
        {"carrier off its network", true, false, 10, JySettingsCell::kTopLineNone},
        {"other carrier on 3G", false, true, 10, JySettingsCell::kTopLineNone},
        {"carrier", true, true, 11, JySettingsCell::kTopLineFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setCarrier(c.isUnicom, c.is3G);
        auto* screen = openSettings();
        EXPECT_EQ(screen->isUnicomLayout(), c.rows == 11);
        ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), c.rows);
        EXPECT_EQ(screen->topLineStatuses().first(), c.firstTopLine);
        EXPECT_TRUE(screen->texts().first().isNull());
        // Only the last row draws a bottom line.
        for (int row = 0; row < c.rows; ++row) {
            auto* cell = qobject_cast<JySettingsCell*>(screen->tableView()->cellForRowAtIndexPath({0, row}));
            if (cell) {
                EXPECT_EQ(!isViewHidden(cell->bottomLine()), row == c.rows - 1) << row;
            }
        }
        EXPECT_EQ(screen->btnLoging()->titleForState(), localizedString("Logout"));
        screenshot("settings", c.rows == 11 ? "settings_carrier" : "settings_plain");
    }
}

TEST_F(SettingsScreenTest, ReviewModeHidesBindAccountButKeepsTheRows)
{
    app.reviewing = true;
    auto* screen = openSettings();
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(screen->tableView(), {0, 2}), 0);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(screen->tableView(), {0, 3}), 12);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(screen->tableView(), {0, 4}), 45);
    tapRow(screen, 4);
    EXPECT_NE(qobject_cast<LuvoAnimSettingViewController*>(top(screen)), nullptr) << "row 4 keeps its action";
}

TEST_F(SettingsScreenTest, ThePasswordRowFollowsHowTheUserLoggedIn)
{
    const struct {
        bool logined;
        int loginType;
        const char* toast; // nullptr: the password screen opens
    } cases[] = {
        {true, -4, nullptr},
        {true, -3, nullptr},
        {true, -2, nullptr},
        {true, -1, "Can Not Change Pwd Becouse Login By Other Platform"},
        {true, 1, "Can Not Change Pwd Becouse Login By Other Platform"},
        {false, 0, "Not Login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loginType);
        app.logined = c.logined;
        UserDefaults::standardUserDefaults().setIntegerForKey(c.loginType, QStringLiteral("otherLoginType"));
        auto* screen = openSettings();
        tapRow(screen, 1);
        if (c.toast) {
            EXPECT_EQ(top(screen), screen);
            EXPECT_TRUE(showsText(localizedString(QLatin1String(c.toast))));
        } else {
            EXPECT_NE(qobject_cast<LuvoPasswordViewController*>(top(screen)), nullptr);
        }
        advance(4'000);
    }
}

TEST_F(SettingsScreenTest, RowsOpenTheirScreens)
{
    setCarrier(true, true);
    auto* screen = openSettings();
    const struct {
        int row;
        const char* opens;
    } pushed[] = {
        {2, "LuvoBindAccountViewController"}, {4, "LuvoAnimSettingViewController"}, {8, "FeedbackViewController"}};
    for (const auto& c : pushed) {
        SCOPED_TRACE(c.row);
        tapRow(screen, c.row);
        EXPECT_STREQ(top(screen)->metaObject()->className(), c.opens);
        screen->navigationController()->popViewController(false);
        settle();
    }

    // The carrier row loses its new mark for good on the first tap.
    ASSERT_TRUE(window->findChild<QWidget*>("unicomNewTag")->isVisible());
    tapRow(screen, 5);
    EXPECT_EQ(web.calls, QStringList{"unicomOrder"});
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("newUnicomTag")));
    EXPECT_FALSE(window->findChild<QWidget*>("unicomNewTag")->isVisible());

    tapRow(screen, 9);
    EXPECT_THAT(app.calls, testing::Contains(QStringLiteral("checkUpdate 0")));

    // Rows that need a login say so to a guest.
    app.logined = false;
    for (int row : {2, 8}) {
        tapRow(screen, row);
        EXPECT_EQ(top(screen), screen);
    }
    EXPECT_TRUE(showsText(localizedString("Not Login")));
}

TEST_F(SettingsScreenTest, OneStoreLinkServesTheReviewTheUpdateAndTheRoom)
{
    const ScopedSetting storeId("app_store_id", "77");
    const QString base = QStringLiteral("itms-apps://") + Settings::string(QStringLiteral("app_store_host"));
    using Page = LuvoTools::AppStorePage;
    const struct {
        Page page;
        QString path;
    } pages[] = {
        {Page::SoftwareUpdate, "/WebObjects/MZStore.woa/wa/viewSoftwareUpdate?id=77&mt=8"},
        {Page::Software, "/WebObjects/MZStore.woa/wa/viewSoftware?id=77"},
        {Page::UserReviews, "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=77"},
        {Page::App, "/app/id77"},
    };
    for (const auto& c : pages)
        EXPECT_EQ(LuvoTools::appStoreUrl(c.page), QUrl(base + c.path));
    // The update alert takes its page by system version from the same function.
    EXPECT_EQ(LuvoAppDelegate::appStoreUrl(5.1), LuvoTools::appStoreUrl(Page::SoftwareUpdate));
    EXPECT_EQ(LuvoAppDelegate::appStoreUrl(8.0), LuvoTools::appStoreUrl(Page::App));

    auto* screen = openSettings();
    tapRow(screen, 6);
    EXPECT_EQ(opened, QList<QUrl>{LuvoTools::appStoreUrl(Page::App)}); // this stand-in plays 8.x
}

TEST_F(SettingsScreenTest, LogoutAsksFirstAndSetsAPasswordWhereThereIsNone)
{
    const struct {
        int defPwd;
        bool setsPassword;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defPwd);
        app.calls.clear();
        app.logined = true;
        me->defPwd = c.defPwd;
        auto* root = openScreen(new LuvoBaseViewController);
        auto* screen = new LuvoSettingsViewController;
        root->navigationController()->pushViewController(screen, false);
        app.nav = root->navigationController();
        settle();

        // The sheet's note is read whole, not cut short; Cancel keeps the user.
        tap(QStringLiteral("btnLoging"));
        settle();
        auto* note = window->findChild<Label*>(QStringLiteral("actionSheetTitle"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(),
                  localizedString(QStringLiteral(
                      "Exit will not delete any historical data, the next loading can still use the account")));
        EXPECT_NE(note->numberOfLines(), 1);
        EXPECT_LE(note->sizeThatFits({viewFrame(note).width(), 10000}).height(), viewFrame(note).height());
        if (c.defPwd == 0)
            screenshot("settings", "logout_sheet");
        tapSheetButton(1);
        EXPECT_TRUE(app.logined);

        tap(QStringLiteral("btnLoging"));
        settle();
        tapSheetButton(0);
        settle();
        if (c.setsPassword) {
            EXPECT_EQ(app.calls, QStringList{"showSetPasswordView"});
            EXPECT_TRUE(app.logined) << "nothing happens before the password is set";
            EXPECT_EQ(root->navigationController()->topViewController(), screen);
            app.passwordSet();
            settle();
        }
        EXPECT_EQ(app.calls.last(), QStringLiteral("onUserLogout"));
        EXPECT_FALSE(app.logined);
        EXPECT_EQ(root->navigationController()->topViewController(), root);
    }

    // A guest's button opens the login.
    app.calls.clear();
    openSettings();
    tap(QStringLiteral("btnLoging"));
    EXPECT_EQ(app.calls, QStringList{"showLoginView"});
}

TEST_F(SettingsScreenTest, SwitchesOpenShowingTheStoredDefaultsAndStoreTheirInverse)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBoolForKey(true, QStringLiteral("giftAnimationDisabled"));
    defaults.setBoolForKey(false, QStringLiteral("flyAnimationDisabled"));
    auto* screen = openScreen(new LuvoAnimSettingViewController);
    settle();
    EXPECT_FALSE(screen->toggle0()->isOn());
    EXPECT_TRUE(screen->toggle1()->isOn());
    screenshot("settings", "switches");

    tap(QStringLiteral("giftAnimationDisabledSwitch"));
    EXPECT_TRUE(screen->toggle0()->isOn());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("giftAnimationDisabled")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("flyAnimationDisabled"))) << "only the tapped switch";

    tap(QStringLiteral("flyAnimationDisabledSwitch"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flyAnimationDisabled")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("giftAnimationDisabled")));

    // Stored at once, for the next run too.
    defaults.synchronize();
    auto* again = openScreen(new LuvoAnimSettingViewController);
    settle();
    EXPECT_TRUE(again->toggle0()->isOn());
    EXPECT_FALSE(again->toggle1()->isOn());
}

TEST_F(SettingsScreenTest, FeedbackSendsWhatWasTypedAndKeepsItOnRefusal)
{
    auto* root = openSettings();
    root->feedback();
    settle();
    auto* screen = qobject_cast<FeedbackViewController*>(top(root));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->placeholder()->isVisible());

    screen->oPinionBtnPre();
    EXPECT_TRUE(showsText(localizedString("TextFieldEmpty")));
    EXPECT_TRUE(requests("10007001").isEmpty());
    advance(4'000);

    // A refusal keeps the text.
    screen->feedBackTextView()->becomeFirstResponder();
    type(QStringLiteral("  "));
    settle(100);
    EXPECT_FALSE(screen->placeholder()->isVisible());
    screenshot("settings", "feedback");
    devServer().queueFuncReply("10007001", Reply::error(200, 7001001, "refused"));
    screen->oPinionBtnPre();
    waitFor([&] { return showsText(localizedString("Feedback failed")); });
    EXPECT_EQ(screen->feedBackTextView()->text(), QStringLiteral("  "));
    EXPECT_EQ(requests("10007001").first().parameter.value("content").toString(), QStringLiteral("  "))
        << "blanks are sent as typed";

    screen->oPinionBtnPre();
    waitFor([&] { return top(root) == root; });
    settle(100);
    EXPECT_TRUE(showsText(localizedString("FeedbackSuccess")));
    EXPECT_EQ(feedback->received(), (QList<std::pair<int, QString>>{{kLuvofan, QStringLiteral("  ")}}));
}

TEST_F(SettingsScreenTest, AboutShowsTheVersionAndGoesBack)
{
    auto* root = openSettings();
    root->aboutSoftware();
    settle();
    auto* modal = qobject_cast<NavigationController*>(root->navigationController()->presentedViewController());
    ASSERT_NE(modal, nullptr);
    auto* about = qobject_cast<LuvoAboutMeViewController*>(modal->topViewController());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->lblVersion()->text(), QStringLiteral("版本：") + Settings::shortVersion());
    screenshot("settings", "about");
    tap(QStringLiteral("backBtn"));
    settle();
    EXPECT_EQ(root->navigationController()->presentedViewController(), nullptr);
}

} // namespace
