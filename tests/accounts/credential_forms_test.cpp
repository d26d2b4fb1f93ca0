// Setting, resetting and changing credentials: the typing and confirm rules, what is stored after
// the server's answer, and that the next silent login still works.
#include "tests/accounts/accounts_fixture.h"

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PWDTextField.h"
#include "Luvo/LoginRegistration/LuvoResetPasswordViewController.h"
#include "Luvo/LoginRegistration/LuvoSetPWDView.h"
#include "Luvo/LoginRegistration/LuvoSettingUserNameView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"

#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/button.h"
#include "platform/uikit/progress.h"

#include <algorithm>
#include <functional>

using namespace luvo::devserver;

namespace {

// Logs the seed account in as the login screen leaves it.
void signIn(FakeAccountEntryPoints& account, const QString& identity)
{
    account.user->userId = 200001;
    account.user->token = QStringLiteral("dev-token-200001");
    UserDefaults::standardUserDefaults().setIntegerForKey(-2, QStringLiteral("otherLoginType"));
    if (!identity.isNull())
        UserDefaults::standardUserDefaults().setObjectForKey(identity, QStringLiteral("UserIdentity"));
    SecretStore::shared().setStringForKey(
        HttpRequestEncoder::encodeUserNameAndPassword(identity.isNull() ? "200001" : identity, "luvo2026"),
        QStringLiteral("LoginUserInfo"));
}

// What a typed change does: whether the field took it, and its text after.
std::pair<bool, QString> typeInto(TextFieldDelegate* form, TextField* field, const QString& before,
                                  const QString& change, bool deletion = false)
{
    field->setText(before);
    const TextRange range = deletion ? TextRange{int(before.size()) - 1, 1} : TextRange{int(before.size()), 0};
    const bool taken = form->textFieldShouldChangeCharactersInRangeReplacementString(field, range, change);
    if (taken)
        field->setText(QString(before).replace(range.location, range.length, change));
    return {taken, field->text()};
}

} // namespace

TEST_F(AccountsTest, ResetScreenTypingAndConfirmRules)
{
    signIn(*account, QStringLiteral("13800138000"));
    auto* screen = openScreen(new LuvoResetPasswordViewController);
    PWDTextField* field = screen->pswordLabel();
    struct Case {
        const char* before;
        const char* change;
        bool deletion;
        bool taken;
        const char* after;
        bool submitEnabled;
    };
    const Case cases[] = {
        {"abc12", " ", false, false, "abc12", false},
        {"abc12", "\n", false, false, "abc12", false},
        {"abc12", "3", false, true, "abc123", true},
        {"abc123", "", true, true, "abc12", false},
        {"abcdefghijklmno", "p", false, false, "abcdefghijklmnop", true},
        {"abcdefghijklmnop", "q", false, false, "abcdefghijklmnop", true},
        {"abcdefghijklmn", "pqrs", false, false, "abcdefghijklmnpq", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "+" + c.change);
        screen->submitButton()->setEnabled(QString::fromLatin1(c.before).size() >= 6);
        const auto [taken, after] =
            typeInto(screen, field, QLatin1String(c.before), QLatin1String(c.change), c.deletion);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(after, QLatin1String(c.after));
        EXPECT_EQ(screen->submitButton()->isEnabled(), c.submitEnabled);
    }

    const std::pair<const char*, const char*> refused[] = {{"12345678", "Password cannot be pure Numbers"},
                                                           {"abcdefgh", "Password cannot be pure English"}};
    for (const auto& [password, message] : refused) {
        field->setText(QLatin1String(password));
        screen->submitButton()->setEnabled(true);
        screen->onSubmitButton();
        EXPECT_TRUE(showsText(localizedString(QLatin1String(message))));
    }
    EXPECT_TRUE(server().requestsForFunc(kFuncSetPassword).isEmpty());
    field->setText(QStringLiteral("newpass88"));
    screenshot(QStringLiteral("accounts"), QStringLiteral("reset_password"));

    server().queueFuncReply(kFuncSetPassword, Reply::error(200, 5, "busy"));
    screen->onSubmitButton();
    waitFor([&] { return !server().requestsForFunc(kFuncSetPassword).isEmpty() && !screen->loadingView(); });
    EXPECT_TRUE(showsText(localizedString("Submit Failed")));
    const QString before = storedCredential();

    screen->submitButton()->setEnabled(true);
    screen->onSubmitButton();
    waitFor([&] { return server().requestsForFunc(kFuncSetPassword).size() == 2 && !screen->loadingView(); });
    EXPECT_NE(storedCredential(), before);
    EXPECT_EQ(storedCredential(), HttpRequestEncoder::encodeUserNameAndPassword("200001", "newpass88"));
    EXPECT_EQ(storedType(), -2);
    // The next start logs in with the id and the new password.
    EXPECT_EQ(silentLogin(), QList<bool>{true});
}

TEST_F(AccountsTest, SetPasswordBuildsTheCredentialFromTheAccountName)
{
    for (const QString& identity : {QStringLiteral("luvofan"), QString()}) {
        SCOPED_TRACE(identity.toStdString());
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("UserIdentity"));
        signIn(*account, identity);
        bool completed = false;
        auto* dialog = new LuvoSetPWDView(QRectF(0, 0, 320, 568), false);
        dialog->setCompleteBlock([&](bool ok) { completed = ok; });
        addSubview(window, dialog);
        dialog->show();
        TextField* field = dialog->noticeView()->passwordField();
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(typeInto(dialog, field, "abcdefghijklmnop", "q").first);
        EXPECT_FALSE(typeInto(dialog, field, "abcde", " ").first);
        field->setText(QStringLiteral("abc12"));
        dialog->textFieldEditchange(field);
        EXPECT_FALSE(dialog->noticeView()->confirmButton()->isEnabled());
        field->setText(QStringLiteral("fresh2026"));
        dialog->textFieldEditchange(field);
        EXPECT_TRUE(dialog->noticeView()->confirmButton()->isEnabled());
        if (identity.isNull())
            screenshot(QStringLiteral("accounts"), QStringLiteral("set_password_dialog"));
        dialog->onBtnConfirm();
        advance(250);
        waitFor([&] { return completed; });
        const QString name = identity.isNull() ? QStringLiteral("200001") : identity;
        EXPECT_EQ(storedCredential(), HttpRequestEncoder::encodeUserNameAndPassword(name, "fresh2026"));
        EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), name);
        EXPECT_EQ(silentLogin(), QList<bool>{true});
    }
}

TEST_F(AccountsTest, RenameChecksThePasswordAndKeepsTheSilentLoginWorking)
{
    signIn(*account, QStringLiteral("luvofan"));
    LuvoCoreDataManager(account->store.get()).saveCoreDataWithLoginTypeWithUsernameWithPassword(-2, "luvofan");
    auto* host = openScreen(new LuvoResetPasswordViewController);
    auto* dialog = new LuvoSettingUserNameView(QRectF(0, 0, 320, 568));
    addSubview(host->view(), dialog);
    dialog->show();
    screenshot(QStringLiteral("accounts"), QStringLiteral("rename_notice"));
    dialog->clickedConfirmButton();
    ASSERT_NE(dialog->tf1(), nullptr);
    const auto confirmEnabled = [&](const char* name, const char* password) {
        dialog->tf1()->setText(QLatin1String(name));
        dialog->tf2()->setText(QLatin1String(password));
        dialog->textFieldEditchange(dialog->tf1());
        return dialog->noticeView()->confirmButton()->isEnabled();
    };
    EXPECT_FALSE(confirmEnabled("1234", "luvo2026"));
    EXPECT_FALSE(confirmEnabled("ab", "luvo2026"));
    EXPECT_FALSE(confirmEnabled("ab1", "luvo2"));
    EXPECT_TRUE(confirmEnabled("ab1", "luvo2026"));
    EXPECT_FALSE(typeInto(dialog, dialog->tf1(), "abcdefghijklmnop", "q").first);

    // A wrong current password is caught here and sends nothing.
    confirmEnabled("luvostar", "wrong999");
    dialog->onBtnChangeUserName();
    advance(250);
    EXPECT_TRUE(showsText(QStringLiteral("密码错误")));
    EXPECT_TRUE(server().requestsForFunc(kFuncResetLoginName).isEmpty());

    confirmEnabled("luvostar", "luvo2026");
    screenshot(QStringLiteral("accounts"), QStringLiteral("rename_form"));
    QPointer<LuvoSettingUserNameView> guard(dialog);
    dialog->onBtnChangeUserName();
    advance(250);
    waitFor([&] { return !guard; });
    const auto sent = server().requestsForFunc(kFuncResetLoginName);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].parameter.value("up").toString(),
              HttpRequestEncoder::encodeUserNameAndPassword("luvofan", "luvo2026"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), QStringLiteral("luvostar"));
    EXPECT_EQ(storedCredential(), HttpRequestEncoder::encodeUserNameAndPassword("luvostar", "luvo2026"));
    const auto remembered =
        LuvoCoreDataManager(account->store.get()).selectAllWithLoginTypeWithUsername(-2, std::nullopt);
    ASSERT_EQ(remembered.size(), 1);
    EXPECT_EQ(remembered[0].username, QStringLiteral("luvostar"));
    EXPECT_EQ(silentLogin(), QList<bool>{true});
}

TEST_F(AccountsTest, RenameRefusalsKeepTheDialogOpen)
{
    signIn(*account, QStringLiteral("luvofan"));
    const std::pair<int, const char*> refusals[] = {
        {1410103, "用户名中包含非法字符"}, {1410007, "用户名已被占用，换一个试试吧！"}, {77, "用户名修改失败"}};
    auto* host = openScreen(new LuvoResetPasswordViewController);
    auto* dialog = new LuvoSettingUserNameView(QRectF(0, 0, 320, 568));
    addSubview(host->view(), dialog);
    dialog->clickedConfirmButton();
    for (const auto& [code, message] : refusals) {
        SCOPED_TRACE(code);
        server().queueFuncReply(kFuncResetLoginName, Reply::error(200, code, "x"));
        dialog->tf1()->setText(QStringLiteral("luvostar"));
        dialog->tf2()->setText(QStringLiteral("luvo2026"));
        const qsizetype before = server().requestsForFunc(kFuncResetLoginName).size();
        dialog->onBtnChangeUserName();
        advance(250);
        waitFor([&] { return server().requestsForFunc(kFuncResetLoginName).size() > before; });
        ASSERT_TRUE(runUntil([&] { return showsText(QString::fromUtf8(message)); }));
        EXPECT_NE(dialog->noticeView(), nullptr);
        EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), QStringLiteral("luvofan"));
        advance(3000);
    }
}

// A token the server no longer takes (the account's login was replaced elsewhere): each dialog's
// spinner goes, its confirm button works again and it says the change failed, beside the one
// invalid-login notice; nothing is stored.
TEST_F(AccountsTest, ARefusedTokenEndsEachDialogsWait)
{
    struct Dialog {
        const char* name;
        const char* funcTag;
        std::function<QWidget*()> open; // the dialog, ready to confirm
        std::function<void(QWidget*)> confirm;
        std::function<LuvoNoticeView*(QWidget*)> notice;
        const char* failure;
    };
    const Dialog dialogs[] = {
        {"set password", kFuncSetPassword,
         [this]() -> QWidget* {
             auto* dialog = new LuvoSetPWDView(QRectF(0, 0, 320, 568), false);
             addSubview(window, dialog);
             dialog->show();
             dialog->noticeView()->passwordField()->setText(QStringLiteral("fresh2026"));
             dialog->textFieldEditchange(dialog->noticeView()->passwordField());
             return dialog;
         },
         [](QWidget* dialog) { static_cast<LuvoSetPWDView*>(dialog)->onBtnConfirm(); },
         [](QWidget* dialog) { return static_cast<LuvoSetPWDView*>(dialog)->noticeView(); }, "Set password failed"},
        {"login name", kFuncResetLoginName,
         [this]() -> QWidget* {
             auto* dialog = new LuvoSettingUserNameView(QRectF(0, 0, 320, 568));
             addSubview(window, dialog);
             dialog->show();
             dialog->clickedConfirmButton();
             dialog->tf1()->setText(QStringLiteral("luvostar"));
             dialog->tf2()->setText(QStringLiteral("luvo2026"));
             dialog->textFieldEditchange(dialog->tf1());
             return dialog;
         },
         [](QWidget* dialog) { static_cast<LuvoSettingUserNameView*>(dialog)->onBtnChangeUserName(); },
         [](QWidget* dialog) { return static_cast<LuvoSettingUserNameView*>(dialog)->noticeView(); }, "用户名修改失败"},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        signIn(*account, QStringLiteral("luvofan"));
        account->user->token = QStringLiteral("dev-token-replaced");
        const QString stored = storedCredential();
        QObject observer;
        int notices = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(kTokenInvalidNotification),
                                                        [&](const Notification&) { ++notices; });
        QWidget* dialog = d.open();
        QPointer<QWidget> alive(dialog);
        ASSERT_TRUE(d.notice(dialog)->confirmButton()->isEnabled());
        const auto spinning = [&] {
            const QList<LoadingView*> views = dialog->findChildren<LoadingView*>();
            return std::any_of(views.begin(), views.end(),
                               [](LoadingView* v) { return v->hud() && !isViewHidden(v->hud()); });
        };
        d.confirm(dialog);
        advance(250);
        waitFor([&] { return notices > 0; });
        settle(1000);
        ASSERT_TRUE(alive) << "the dialog stays for another try";
        EXPECT_EQ(notices, 1);
        EXPECT_FALSE(spinning());
        EXPECT_TRUE(d.notice(dialog)->confirmButton()->isEnabled());
        EXPECT_TRUE(showsText(localizedString(QString::fromUtf8(d.failure))));
        EXPECT_EQ(server().requestsForFunc(d.funcTag).size(), 1);
        EXPECT_EQ(storedCredential(), stored);
        EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), QStringLiteral("luvofan"));
        screenshot(QStringLiteral("accounts"), QStringLiteral("refused_token_%1").arg(&d - dialogs));
        delete dialog;
        server().clearRecords();
        settle(3000);
    }
}
