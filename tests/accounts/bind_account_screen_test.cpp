// The bound-accounts screen against the devserver: its rows in each state, binding and unbinding
// QQ and Sina Weibo from it, the guard that keeps one way in, and the phone's unbinding dialog
// when the login is refused.

#include "tests/accounts/platform_fixture.h"

#include "Luvo/Setting/LuvoBindAccountViewController.h"
#include "Luvo/Setting/LuvoSetUnbindPhoneNumView.h"
#include "platform/clock.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"
#include "platform/user_defaults.h"

using luvo::devserver::Platform;
using luvo::devserver::Reply;

class BindAccountScreenTest : public PlatformTest {
protected:
    QString rowText(const char* name) const
    {
        auto* label = window->findChild<Label*>(QString::fromLatin1(name) + "Text");
        return label ? label->text() : QString("<none>");
    }
    LuvoBindAccountViewController* open()
    {
        auto* screen = openScreen(new LuvoBindAccountViewController);
        waitFor([&] { return screen->bindAccounts().has_value(); });
        settle();
        return screen;
    }
};

TEST_F(BindAccountScreenTest, RowsShowTheLinksAndTheTokensHere)
{
    // Nothing linked but the phone.
    auto* screen = open();
    EXPECT_EQ(rowText("btnMaskQQ"), localizedString("Unbound"));
    EXPECT_EQ(rowText("btnMaskPhone"), "13800138000");
    EXPECT_FALSE(window->findChild<Label*>("lblExplaination")->isVisible());
    screenshot("accounts", "bind_accounts_unbound");

    // Linking Sina Weibo from here: the row shows the nickname and the app's share text is posted.
    tap("btnMaskWB");
    answerWeibo("1900000001");
    waitFor([&] { return rowText("btnMaskWB") == "Weibo 1900000001"; });
    EXPECT_EQ(platforms.links(kUserId).value("weibo").toObject().value("uuid"), "1900000001");
    waitFor([&] { return !platforms.posts().isEmpty(); });
    EXPECT_EQ(platforms.posts().last().path, "statuses/update.json");

    // QQ linked on the server, no token here; the phone unbound.
    platforms.setLink(kUserId, 1, "OPENID1", "QQ friend");
    accounts.withAccounts([](auto& all, int&) {
        for (auto& a : all)
            if (a.userId == kUserId)
                a.phoneNum.clear();
    });
    screen = open();
    EXPECT_EQ(rowText("btnMaskQQ"), localizedString("authorization unavailable"));
    EXPECT_EQ(rowText("btnMaskWB"), "Weibo 1900000001");
    EXPECT_EQ(rowText("btnMaskPhone"), localizedString("Unbound"));
    EXPECT_TRUE(window->findChild<Label*>("lblExplaination")->isVisible());
    screenshot("accounts", "bind_accounts_mixed");
    tap("btnMaskQQ");
    settle();
    ASSERT_NE(screen->noticeView(), nullptr);
    EXPECT_EQ(screen->noticeView()->tag(), 101);
    screenshot("accounts", "bind_accounts_reauthorize");
    screen->clickedConfirmButton();
    ASSERT_TRUE(QQLibrary::pendingAuthorize().has_value());
}

TEST_F(BindAccountScreenTest, UnbindKeepsOneWayIn)
{
    signInQQ("OPENID1");
    platforms.setLink(kUserId, 1, "OPENID1", "QQ friend");
    accounts.withAccounts([](auto& all, int&) {
        for (auto& a : all)
            if (a.userId == kUserId)
                a.phoneNum.clear();
    });
    UserDefaults::standardUserDefaults().setIntegerForKey(1, "otherLoginType"); // signed in with QQ
    auto* screen = open();
    EXPECT_EQ(rowText("btnMaskQQ"), "QQ friend");
    screenshot("accounts", "bind_accounts_bound");
    tap("btnMaskQQ");
    settle();
    EXPECT_EQ(screen->noticeView(), nullptr);
    EXPECT_TRUE(showsText(localizedString("Unbound other account, can not unbind")));
    settle(4000);

    // With another way in, the warning notice; confirmed, the link and the token go.
    UserDefaults::standardUserDefaults().setIntegerForKey(-2, "otherLoginType");
    tap("btnMaskQQ");
    settle();
    ASSERT_NE(screen->noticeView(), nullptr);
    EXPECT_EQ(screen->noticeView()->tag(), 1);
    EXPECT_TRUE(screen->noticeView()->isWarning());
    screen->clickedConfirmButton();
    waitFor([&] { return rowText("btnMaskQQ") == localizedString("Unbound"); });
    EXPECT_FALSE(account->tencent->isAuthorized());
    EXPECT_FALSE(platforms.links(kUserId).contains("qq"));

    // A link refused elsewhere: the toast, the row unchanged, no token left.
    platforms.setLink(200002, 1, "OPENID2", "other");
    tap("btnMaskQQ");
    answerQQ("OPENID2");
    waitFor([&] { return showsText(localizedString("QQ already binded")); });
    EXPECT_EQ(rowText("btnMaskQQ"), localizedString("Unbound"));
    EXPECT_FALSE(account->tencent->isAuthorized());
}

TEST_F(BindAccountScreenTest, ThePhoneNumberGoesAfterThePauseAndARefusedLoginTakesTheIndicatorDown)
{
    auto* screen = open();
    tap("btnMaskPhone");
    settle();
    ActionSheet* sheet = nullptr;
    for (ActionSheet* shown : window->findChildren<ActionSheet*>())
        if (shown->isVisible() && !isViewHidden(shown))
            sheet = shown;
    ASSERT_NE(sheet, nullptr);
    Touch::tap(sheet->buttonAtIndex(0));
    settle();
    auto* view = window->findChild<LuvoSetUnbindPhoneNumView*>();
    ASSERT_NE(view, nullptr);
    QPointer<LuvoSetUnbindPhoneNumView> alive(view);
    view->unbindPhoneTextField()->becomeFirstResponder();
    type(QStringLiteral("13800138000"));
    ASSERT_EQ(view->unbindPhoneTextField()->text(), "13800138000");
    ASSERT_TRUE(view->noticeView()->confirmButton()->isEnabled());
    server().queueFuncReply("10001042", Reply::error(200, 30001005, "token"));
    view->noticeView()->confirmButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    drainMainQueue();
    EXPECT_NE(view->loadingView(), nullptr);
    EXPECT_TRUE(server().requestsForFunc("10001042").isEmpty()) << "nothing goes before the pass has run";
    advance(LuvoSetUnbindPhoneNumView::kSendPauseMs);
    waitFor([&] { return !server().requestsForFunc("10001042").isEmpty(); });
    EXPECT_EQ(server().requestsForFunc("10001042").first().parameter.value("phoneNum").toVariant().toLongLong(),
              13800138000LL);
    // The refused login ends the wait: the indicator goes and the dialog stays for later.
    waitFor([&] { return view->loadingView() == nullptr; });
    ASSERT_TRUE(alive);
    EXPECT_EQ(screen->bindAccounts()->at(2).status, BindingInfo::kStatusBound);
    screenshot("accounts", "unbind_phone_refused_login");
}
