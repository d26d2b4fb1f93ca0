// Changing the password against the account server, and unbinding the phone from the bound-accounts
// screen against the outside-platform server.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"
#include "Luvo/Setting/LuvoBindAccountViewController.h"
#include "Luvo/Setting/LuvoPasswordViewController.h"
#include "Luvo/Setting/LuvoSetUnbindPhoneNumView.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/settings/settings_fixture.h"

using luvo::devserver::Reply;

namespace {

constexpr char kChangePassword[] = "40000008";

class PasswordTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        storeLogin(QStringLiteral("luvo2026"));
    }
    void storeLogin(const QString& password)
    {
        LuvoStoredLogin::store(LuvoStoredLogin::kLoginTypeAccount,
                               HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("luvofan"), password),
                               QStringLiteral("luvofan"));
    }
    LuvoPasswordViewController* open()
    {
        auto* root = openScreen(new LuvoBaseViewController);
        app.nav = root->navigationController();
        auto* screen = new LuvoPasswordViewController;
        root->navigationController()->pushViewController(screen, false);
        settle();
        return screen;
    }
    void enter(LuvoPasswordViewController* screen, const QString& oldPassword, const QString& newPassword)
    {
        screen->oldPasswordTextField()->setText(oldPassword);
        screen->newPasswordTextField()->setText(newPassword);
        screen->PasswordChangeVi();
    }
};

TEST_F(PasswordTest, WhatIsTypedIsCheckedBeforeAnythingIsSent)
{
    const struct {
        int defPwd;
        const char* oldPassword;
        const char* newPassword;
        const char* toast;
    } cases[] = {
        {0, "", "abc123", "TextFieldEmpty"},
        {0, "luvo2026", "", "TextFieldEmpty"},
        {0, "luvo2027", "abc123", "WrongOldPwd"},
        {0, "luvo2026", "abc12", "Password Not Long Enough"},
        {0, "luvo2026", "abcdefgh123456789", "Password Not Long Enough"},
        {0, "luvo2026", "123456", "Password cannot be pure Numbers"},
        {0, "luvo2026", "abcdef", "Password cannot be pure English"},
        {1, "", "abc12", "Password Not Long Enough"},
        {1, "", "abcdefgh123456789", "Password Not Long Enough"},
        {1, "", "123456", "Password cannot be pure Numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.oldPassword) + " / " + c.newPassword);
        me->defPwd = c.defPwd;
        auto* screen = open();
        enter(screen, QLatin1String(c.oldPassword), QLatin1String(c.newPassword));
        EXPECT_TRUE(showsText(localizedString(QLatin1String(c.toast))));
        advance(4'000);
    }
    drainMainQueue();
    EXPECT_TRUE(requests(kChangePassword).isEmpty());
}

TEST_F(PasswordTest, AChangeGoesToTheSecretStoreAndTheNextChangeAsksForIt)
{
    // Six and sixteen characters; the second change is checked against the first one's password.
    const std::pair<QString, QString> changes[] = {{"luvo2026", "abc123"}, {"abc123", "abcdefgh12345678"}};
    for (const auto& [old, password] : changes) {
        SCOPED_TRACE(password.size());
        auto* screen = open();
        enter(screen, old, password);
        const QString stored = HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("luvofan"), password);
        waitFor([&] { return LuvoStoredLogin::loginUserInfo() == stored; });
        settle();
        EXPECT_TRUE(showsText(localizedString("PwdChangeSuccess")));
        EXPECT_NE(app.nav->topViewController(), screen) << "the screen left";
        EXPECT_EQ(LuvoStoredLogin::loginType(), -2);
        EXPECT_EQ(accounts.account(kLuvofan)->password, password);
        advance(4'000);
    }
    // The credential is never left in the user defaults.
    EXPECT_TRUE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("LoginUserInfo")).isNull());
    // The old password of the first change no longer passes here.
    auto* screen = open();
    enter(screen, QStringLiteral("luvo2026"), QStringLiteral("xyz789"));
    EXPECT_TRUE(showsText(localizedString("WrongOldPwd")));
}

TEST_F(PasswordTest, APasswordOfAnyCharactersIsKeptAsTyped)
{
    // Characters that mean something in the credential's "u=..&p=.." text, in a URL or in markup,
    // other scripts, a blank, and characters outside the basic plane (two UTF-16 units each: the
    // eight of the last count as sixteen). Each change is checked against the one before it.
    const QString passwords[] = {
        QStringLiteral("a&p=b1&u=x"),
        QStringLiteral("密码abc123"),
        QStringLiteral("p@ss w0rd"),
        QStringLiteral("a%2Fb+c=1?#"),
        QStringLiteral("\"'<b>;1a\\"),
        QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                          "abc1"),
        QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                          "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"),
    };
    QString old = QStringLiteral("luvo2026");
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        auto* screen = open();
        enter(screen, old, password);
        const QString stored = HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("luvofan"), password);
        waitFor([&] { return LuvoStoredLogin::loginUserInfo() == stored; });
        EXPECT_EQ(accounts.account(kLuvofan)->password, password);
        settle();
        advance(4'000);
        old = password;
    }
}

TEST_F(PasswordTest, AnAccountWithoutItsOwnPasswordSetsOneWithoutTheOldField)
{
    me->defPwd = 1;
    auto* screen = open();
    EXPECT_TRUE(isViewHidden(screen->oldPasswordTextField()));
    EXPECT_EQ(viewFrame(screen->newPasswordTextField()).top(), 20);
    EXPECT_EQ(viewFrame(screen->btnShowHidePassword()).top(), viewFrame(screen->newPasswordTextField()).bottom() + 15);
    screenshot("settings", "password_without_old");
    enter(screen, QString(), QStringLiteral("abc12345"));
    waitFor([&] { return me->defPwd == 0; });
    EXPECT_EQ(accounts.account(kLuvofan)->password, QStringLiteral("abc12345"));
}

TEST_F(PasswordTest, TheServerRefusesACredentialThatIsNotTheAccounts)
{
    // The secret store holds a credential of a password the account never had.
    storeLogin(QStringLiteral("forged99"));
    auto* screen = open();
    screen->PasswordShowPre();
    enter(screen, QStringLiteral("forged99"), QStringLiteral("abc123"));
    screenshot("settings", "password");
    waitFor([&] { return showsText(localizedString("Failed to change password")); });
    ASSERT_EQ(requests(kChangePassword).size(), 1);
    const QJsonObject sent = requests(kChangePassword).first().parameter;
    EXPECT_FALSE(sent.contains("oldpwd")) << "the typed old password is never sent";
    EXPECT_EQ(accounts.account(kLuvofan)->password, QStringLiteral("luvo2026"));
    EXPECT_EQ(screen->navigationController()->topViewController(), screen) << "the screen stays";
    EXPECT_EQ(screen->newPasswordTextField()->text(), QStringLiteral("abc123"));
}

// --- Unbinding the phone ---------------------------------------------------------------------------

class UnbindPhoneTest : public SettingsTest {
protected:
    LuvoSetUnbindPhoneNumView* openUnbind()
    {
        screen = openScreen(new LuvoBindAccountViewController);
        waitFor([&] { return screen->bindAccounts().has_value(); });
        settle();
        tap(QStringLiteral("btnMaskPhone"));
        settle();
        tapSheetButton(0);
        settle();
        auto* view = window->findChild<LuvoSetUnbindPhoneNumView*>();
        return view;
    }
    LuvoBindAccountViewController* screen = nullptr;
};

TEST_F(UnbindPhoneTest, OnlyDigitsAreTypedAndUnbindNeedsSome)
{
    LuvoSetUnbindPhoneNumView* view = openUnbind();
    ASSERT_NE(view, nullptr);
    LuvoNoticeView* dialog = view->noticeView();
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    TextField* field = view->unbindPhoneTextField();
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{" ", false}, {"\n", false}, {"a", false}, {"1a", false}, {"138 0013", false}, {"13800", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(view->textFieldShouldChangeCharactersInRangeReplacementString(field, {0, 0}, QLatin1String(c.typed)),
                  c.accepted);
    }
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    field->becomeFirstResponder();
    type(QStringLiteral("138"));
    EXPECT_EQ(field->text(), QStringLiteral("138"));
    for (int i = 0; i < 3; ++i)
        field->deleteBackward();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(dialog->confirmButton()->isEnabled()) << "an empty field cannot unbind";
}

TEST_F(UnbindPhoneTest, TheServerUnbindsOnlyTheBoundNumber)
{
    LuvoSetUnbindPhoneNumView* view = openUnbind();
    ASSERT_NE(view, nullptr);
    QPointer<LuvoSetUnbindPhoneNumView> alive(view);
    view->unbindPhoneTextField()->becomeFirstResponder();
    type(QStringLiteral("13900139000"));
    settle();
    screenshot("settings", "unbind");

    // Another number: the server refuses it, the dialog stays.
    view->noticeView()->confirmButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    advance(LuvoSetUnbindPhoneNumView::kSendPauseMs);
    waitFor([&] { return showsText(localizedString("Enter a correct phone num")); });
    EXPECT_EQ(accounts.account(kLuvofan)->phoneNum, QStringLiteral("13800138000"));
    ASSERT_TRUE(alive);

    // No answer, and another refusal: "Failed to unbind", still open.
    for (const Reply& reply : {Reply::dropped(), Reply::error(200, 10010499, "busy")}) {
        advance(4'000);
        devServer().queueFuncReply("10001042", reply);
        view->noticeView()->confirmButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        advance(LuvoSetUnbindPhoneNumView::kSendPauseMs);
        waitFor([&] { return showsText(localizedString("Failed to unbind")); });
        ASSERT_TRUE(alive);
    }
    EXPECT_EQ(screen->bindAccounts()->at(2).status, BindingInfo::kStatusBound);

    advance(4'000);
    view->unbindPhoneTextField()->setText(QString());
    view->unbindPhoneTextField()->becomeFirstResponder();
    type(QStringLiteral("13800138000"));
    view->noticeView()->confirmButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    advance(LuvoSetUnbindPhoneNumView::kSendPauseMs);
    waitFor([&] { return !alive; });
    EXPECT_TRUE(showsText(localizedString("Remove phone num binding success")));
    EXPECT_TRUE(me->phoneNum.isEmpty());
    EXPECT_TRUE(accounts.account(kLuvofan)->phoneNum.isEmpty());
    EXPECT_EQ(screen->bindAccounts()->at(2).status, BindingInfo::kStatusUnbound);
}

TEST_F(UnbindPhoneTest, CancelRemovesTheViewWithoutTheCompletion)
{
    LuvoSetUnbindPhoneNumView* view = openUnbind();
    ASSERT_NE(view, nullptr);
    QPointer<LuvoSetUnbindPhoneNumView> alive(view);
    view->noticeView()->cancelButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
    EXPECT_FALSE(alive);
    EXPECT_EQ(screen->bindAccounts()->at(2).status, BindingInfo::kStatusBound);
    EXPECT_TRUE(requests("10001042").isEmpty());
}

} // namespace
