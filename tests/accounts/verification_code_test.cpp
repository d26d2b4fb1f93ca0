// The code screen: the input rule of the code, the countdown on the clock and what resets it,
// asking for a new code, and the completion of each purpose with the reply codes it knows.
#include "tests/accounts/registration_fixture.h"

#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/PWDTextField.h"
#include "Luvo/LoginRegistration/LuvoEnterPhoneNumViewController.h"
#include "Luvo/LoginRegistration/LuvoGetVerificationCodeViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationSuccessViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationViewController.h"
#include "Luvo/LoginRegistration/LuvoResetPasswordViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "platform/string_table.h"

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"

using luvo::devserver::Reply;
using Code = LuvoGetVerificationCodeViewController;

namespace {

QString titleOf(Button* button)
{
    return button->titleForState();
}

// Looked up at use, not during static initialisation, which runs before the test sets up its environment.
QString regainTitle()
{
    return localizedString(QStringLiteral("Regain verification code"));
}

QString getCodeTitle()
{
    return localizedString(QStringLiteral("Get verification code"));
}

} // namespace

TEST_F(RegistrationTest, TheCodeTakesSixDigitsOnly)
{
    auto* screen = openScreen(new Code(13700000001, 8));
    EXPECT_TRUE(screen->verificationCodeTextField()->isFirstResponder());
    EXPECT_EQ(screen->nextButton()->titleForState(), localizedString(QStringLiteral("Complete")));
    struct Case {
        const char* keys;
        bool paste;
        const char* expected;
        bool enabled;
    };
    const Case cases[] = {
        {"1234567", false, "123456", true}, // the sixth digit enables Next, a seventh cannot be typed
        {"12345678", true, "123456", true}, {"12a4", true, "", false}, // refused whole, never cut to "12"
        {"12 3", false, "123", false},      {"12\n3", false, "123", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        screen->verificationCodeTextField()->setText({});
        screen->nextButton()->setEnabled(false);
        if (c.paste)
            paste(screen->verificationCodeTextField(), QLatin1String(c.keys));
        else
            typeKeys(screen->verificationCodeTextField(), QLatin1String(c.keys));
        EXPECT_EQ(screen->verificationCodeTextField()->text(), QLatin1String(c.expected));
        EXPECT_EQ(screen->nextButton()->isEnabled(), c.enabled);
    }
    screen->verificationCodeTextField()->deleteBackward();
    EXPECT_FALSE(screen->nextButton()->isEnabled());
}

TEST_F(RegistrationTest, TheCountdownIsMeasuredAgainstTheClock)
{
    // Opening the screen lets a second pass: the first tick fixes the end a minute on.
    auto* screen = openScreen(new Code(13700000001, 8));
    EXPECT_EQ(titleOf(screen->gettingVerificationCodeButton()), QStringLiteral("60") + regainTitle());
    EXPECT_EQ(screen->gettingVerificationCodeButton()->titleColorForState(), QColor(Qt::lightGray));
    screenshot(QStringLiteral("accounts"), QStringLiteral("code_counting"));
    // A tap while it counts sends nothing.
    tap(QStringLiteral("gettingVerificationCodeButton"));
    EXPECT_TRUE(server().requestsForFunc(luvo::devserver::kFuncSendSms).isEmpty());

    // Suspended for 30 s: no tick comes, the next one finds 30 s gone.
    ASSERT_NE(screen->countdownTimer(), nullptr);
    screen->countdownTimer()->setFireDate(Clock::now() + 30'000);
    advance(30'000);
    EXPECT_EQ(titleOf(screen->gettingVerificationCodeButton()), QStringLiteral("30") + regainTitle());
    advance(21'000);
    EXPECT_EQ(titleOf(screen->gettingVerificationCodeButton()), QStringLiteral("09") + regainTitle());
    advance(8'000);
    EXPECT_EQ(titleOf(screen->gettingVerificationCodeButton()), QStringLiteral("01") + regainTitle());
    EXPECT_FALSE(screen->timeEnd());
    advance(1'000);
    EXPECT_EQ(titleOf(screen->gettingVerificationCodeButton()), getCodeTitle());
    EXPECT_EQ(screen->gettingVerificationCodeButton()->titleColorForState(), QColor(Qt::black));
    EXPECT_TRUE(screen->timeEnd());
    EXPECT_EQ(screen->countdownTimer(), nullptr);
}

TEST_F(RegistrationTest, ANewCodeRestartsTheCountdownBeforeTheReply)
{
    auto* screen = openScreen(new Code(13700000001, 8));
    advance(61'000);
    ASSERT_TRUE(screen->timeEnd());
    // Answered "Submit Failed": the new countdown goes on.
    server().queueFuncReply(luvo::devserver::kFuncSendSms, Reply::error(200, 1229999, "scripted"));
    tap(QStringLiteral("gettingVerificationCodeButton"));
    EXPECT_EQ(titleOf(screen->gettingVerificationCodeButton()), QStringLiteral("60") + regainTitle());
    EXPECT_FALSE(screen->timeEnd());
    waitForReply(screen, 0);
    EXPECT_TRUE(showsText(QStringLiteral("Submit Failed")));
    EXPECT_FALSE(screen->timeEnd());
    advance(10'000);
    EXPECT_EQ(titleOf(screen->gettingVerificationCodeButton()), QStringLiteral("51") + regainTitle());

    // A real code while counting: sent once, to the outbox.
    advance(60'000);
    const qsizetype before = server().requestCount();
    tap(QStringLiteral("gettingVerificationCodeButton"));
    waitForReply(screen, before);
    ASSERT_EQ(registration->outbox().size(), 1);
    EXPECT_EQ(registration->outbox()[0].smsType, 8);
    EXPECT_FALSE(screen->timeEnd());
}

TEST_F(RegistrationTest, ListedRepliesResetTheCountdown)
{
    struct Case {
        int smsType;
        const char* func;
        int tagCode;
        const char* toast; // null: the limit notice
    };
    const Case cases[] = {
        {8, luvo::devserver::kFuncSendSms, 1220009, nullptr},
        {2, luvo::devserver::kFuncSendSms, 1220011, "The phone number has not been registered"},
        {4, luvo::devserver::kFuncSendSms, 1220012, "The phone number has been registered"},
        {8, luvo::devserver::kFuncRegisterViaPhone, 1310012, "Verify code failed"},
        {8, luvo::devserver::kFuncRegisterViaPhone, 1310103, "The phone number has been registered"},
        {8, luvo::devserver::kFuncRegisterViaPhone, 1310105, "Limit of registered in one hour"},
        {8, luvo::devserver::kFuncRegisterViaPhone, 1310106, "Limit of registered in a day"},
        {2, luvo::devserver::kFuncLookingForPassword, 1290002, "The user has not been binding iPhone"},
        {2, luvo::devserver::kFuncLookingForPassword, 1290009, "Verify code failed"},
        {4, luvo::devserver::kFuncBindingPhone, 1180009, "Verify code failed"},
        {4, luvo::devserver::kFuncBindingPhone, 1180102, "The user has been binding iPhone"},
        {4, luvo::devserver::kFuncBindingPhone, 1180103, "Phone num has been other users binding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tagCode);
        auto* screen = openScreen(new Code(13700000001, c.smsType));
        server().queueFuncReply(QLatin1String(c.func), Reply::error(200, c.tagCode, "scripted"));
        if (QLatin1String(c.func) == QLatin1String(luvo::devserver::kFuncSendSms)) {
            advance(61'000);
            tap(QStringLiteral("gettingVerificationCodeButton"));
        } else {
            typeKeys(screen->verificationCodeTextField(), QStringLiteral("123456"));
            tap(QStringLiteral("nextButton"));
        }
        waitForReply(screen, 0);
        EXPECT_TRUE(screen->timeEnd());
        EXPECT_EQ(titleOf(screen->gettingVerificationCodeButton()), getCodeTitle());
        if (c.toast) {
            EXPECT_TRUE(showsText(QLatin1String(c.toast)));
        } else {
            ASSERT_NE(screen->noticeView(), nullptr);
            EXPECT_TRUE(showsText(QStringLiteral("Phone number registered limit")));
        }
        // A wrong code stays in the field.
        if (QLatin1String(c.func) != QLatin1String(luvo::devserver::kFuncSendSms)) {
            EXPECT_EQ(screen->verificationCodeTextField()->text(), QStringLiteral("123456"));
        }
        settle(4000);
        server().clearRecords();
    }
}

TEST_F(RegistrationTest, AfterAnActivatedGuestIdNoCodeIsSent)
{
    auto* screen = openScreen(new Code(13700000001, 8));
    server().queueFuncReply(luvo::devserver::kFuncRegisterViaPhone, Reply::error(200, 1310102, "scripted"));
    typeKeys(screen->verificationCodeTextField(), QStringLiteral("123456"));
    tapAndWait(screen, QStringLiteral("nextButton"));
    EXPECT_TRUE(screen->isUserIDActivated());
    EXPECT_TRUE(screen->timeEnd());
    settle(4000);
    for (int i = 0; i < 2; ++i) {
        tap(QStringLiteral("gettingVerificationCodeButton"));
        EXPECT_TRUE(showsText(QStringLiteral("User ID has been activated")));
        settle(4000);
    }
    EXPECT_TRUE(server().requestsForFunc(luvo::devserver::kFuncSendSms).isEmpty());
}

TEST_F(RegistrationTest, APhoneRegistrationSignsInAndLogsInAtTheNextStart)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(900123, QStringLiteral("GuestUserId"));
    auto* start = openScreen(new LuvoRegistrationViewController);
    typeKeys(start->phoneNumTextField(), QStringLiteral("13700000001"));
    tapAndWait(start, QStringLiteral("nextButton"));
    settle();
    auto* code = qobject_cast<Code*>(topScreen());
    ASSERT_NE(code, nullptr);
    // A wrong code first: the account is not made.
    typeKeys(code->verificationCodeTextField(),
             QStringLiteral("000000") == lastCode("13700000001") ? QStringLiteral("111111") : QStringLiteral("000000"));
    tapAndWait(code, QStringLiteral("nextButton"));
    EXPECT_TRUE(showsText(QStringLiteral("Verify code failed")));
    EXPECT_EQ(storedType(), 0);
    settle(4000);

    code->verificationCodeTextField()->setText({});
    typeKeys(code->verificationCodeTextField(), lastCode("13700000001"));
    app->calls.clear();
    tapAndWait(code, QStringLiteral("nextButton"));
    const auto sent = server().requestsForFunc(luvo::devserver::kFuncRegisterViaPhone);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].parameter.value("userId").toInt(), 900123);
    EXPECT_EQ(sent[1].parameter.value("phoneNum").toInteger(), 13700000001);

    // The guest id became the account's; the number is its name.
    const auto made = accounts.account(900123);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->phoneNum, QStringLiteral("13700000001"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), QStringLiteral("13700000001"));
    // The stored credential is the number with the password the server made (it keeps only its hash).
    const std::optional<QString> madePair = accounts.unscramble(storedCredential());
    ASSERT_TRUE(madePair && madePair->startsWith(QStringLiteral("u=13700000001&p=")));
    EXPECT_TRUE(made->password.matches(madePair->mid(16)));
    EXPECT_EQ(storedType(), -2);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().stringForKey("GuestUserId").isNull());
    const auto remembered = LuvoCoreDataManager(account->store.get()).selectAllWithLoginTypeWithUsername(-2, {});
    ASSERT_EQ(remembered.size(), 1);
    EXPECT_EQ(remembered[0].username, QStringLiteral("13700000001"));
    EXPECT_EQ(app->calls, (QStringList{"setUserDetailInfo 900123", "registerRemoteNotification", "updateUserView",
                                       "updateMsgCount", "updateDiscoverCount", "xmppLogin", "emojManagerLogin"}));
    settle();
    EXPECT_NE(qobject_cast<LuvoRegistrationSuccessViewController*>(topScreen()), nullptr);

    EXPECT_EQ(silentLogin(), QList<bool>{true});
}

TEST_F(RegistrationTest, RecoveryLogsInAndThenTheNewPasswordHolds)
{
    UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("someoneelse"), QStringLiteral("UserIdentity"));
    auto* entryScreen = new LuvoEnterPhoneNumViewController;
    entryScreen->setSmsType(2);
    openScreen(entryScreen);
    typeKeys(entryScreen->phoneNumTextField(), QStringLiteral("13800138000"));
    tapAndWait(entryScreen, QStringLiteral("nextButton"));
    settle();
    auto* code = qobject_cast<Code*>(topScreen());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->nextButton()->titleForState(), localizedString(QStringLiteral("Next")));
    typeKeys(code->verificationCodeTextField(), lastCode("13800138000"));
    app->calls.clear();
    tapAndWait(code, QStringLiteral("nextButton"));
    settle();

    // Logged in as the number's account, with a credential built from its id.
    ASSERT_TRUE(account->user);
    EXPECT_EQ(account->user->userId, 200001);
    EXPECT_EQ(storedType(), -2);
    // The credential pairs the id with the new password the recovery made: the server keeps only
    // hashes, so it cannot hand the old one back.
    const std::optional<QString> pair = accounts.unscramble(storedCredential());
    ASSERT_TRUE(pair && pair->startsWith(QStringLiteral("u=200001&p=")));
    EXPECT_TRUE(accounts.account(200001)->password.matches(pair->mid(11)));
    EXPECT_FALSE(accounts.account(200001)->password.matches(QStringLiteral("luvo2026")));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), QStringLiteral("200001"));
    EXPECT_EQ(app->calls, (QStringList{"setUserDetailInfo 200001", "registerRemoteNotification", "updateUserView",
                                       "updateMsgCount", "updateDiscoverCount", "xmppLogin", "emojManagerLogin"}));
    auto* reset = qobject_cast<LuvoResetPasswordViewController*>(topScreen());
    ASSERT_NE(reset, nullptr);

    typeKeys(reset->pswordLabel(), QStringLiteral("fresh2027"));
    tapAndWait(reset, QStringLiteral("submitButton"));
    EXPECT_EQ(accounts.account(200001)->password, QStringLiteral("fresh2027"));
    EXPECT_EQ(silentLogin(), QList<bool>{true});
}

TEST_F(RegistrationTest, ABindingReturnsBelowThePhoneEntry)
{
    account->user->userId = 200002;
    account->user->token = QStringLiteral("dev-token-200002");
    struct Case {
        const char* what;
        bool longStack;
        const char* number;
    };
    const Case cases[] = {{"opened from a screen", true, "13600000001"}, {"opened as the root", false, "13600000002"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An account without a number.
        accounts.withAccounts([](std::vector<luvo::devserver::DevAccount>& all, int&) {
            for (auto& a : all) {
                if (a.userId == 200002)
                    a.phoneNum.clear();
            }
        });
        auto* bindEntry = new LuvoEnterPhoneNumViewController;
        bindEntry->setSmsType(4);
        LuvoBaseViewController* below = nullptr;
        if (c.longStack) {
            below = openScreen(new LuvoBaseViewController);
            below->showViewControllerAnimated(bindEntry, false);
        } else {
            openScreen(bindEntry);
        }
        settle();
        typeKeys(bindEntry->phoneNumTextField(), QLatin1String(c.number));
        tapAndWait(bindEntry, QStringLiteral("nextButton"));
        settle();
        auto* code = qobject_cast<Code*>(topScreen());
        ASSERT_NE(code, nullptr);
        typeKeys(code->verificationCodeTextField(), lastCode(QLatin1String(c.number)));
        tapAndWait(code, QStringLiteral("nextButton"));
        settle();
        EXPECT_EQ(account->user->phoneNum, QLatin1String(c.number));
        EXPECT_EQ(accounts.account(200002)->phoneNum, QLatin1String(c.number));
        EXPECT_EQ(topScreen(), c.longStack ? static_cast<ViewController*>(below) : bindEntry);
        EXPECT_TRUE(showsText(QStringLiteral("Phone num binding success")));
        settle(4000);
    }
}
