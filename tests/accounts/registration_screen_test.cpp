// The registration screen: its two tabs, the input rules of its fields, the checks a user name and
// password pass in order, user-name registration to the signed-in user and the portraits of the
// users it recommends, and the code request of the phone tab.
#include "tests/accounts/registration_fixture.h"

#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/PWDTextField.h"
#include "Luvo/LoginRegistration/LuvoGetVerificationCodeViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationSuccessViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"

#include "devserver/areas/profile_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"

#include <algorithm>

using luvo::devserver::Reply;

namespace {

enum class Field { Phone, Name, Password };

TextField* fieldOf(LuvoRegistrationViewController* screen, Field field)
{
    switch (field) {
    case Field::Phone: return screen->phoneNumTextField();
    case Field::Name: return screen->nicknameLabel();
    case Field::Password: return screen->pswordLabel();
    }
    return nullptr;
}

} // namespace

TEST_F(RegistrationTest, TheTabsSwapTheirPagesAndMoveTheAgreementLine)
{
    auto* screen = openScreen(new LuvoRegistrationViewController);
    EXPECT_TRUE(screen->phoneNumRegisterButton()->isSelected());
    EXPECT_FALSE(isViewHidden(screen->phoneNumRegisterView()));
    EXPECT_TRUE(isViewHidden(screen->usernameRegisterView()));
    EXPECT_TRUE(screen->phoneNumTextField()->isFirstResponder());
    EXPECT_EQ(viewFrame(screen->licenseView()).y(), LuvoRegistrationViewController::kLicenseYPhone);
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    screenshot(QStringLiteral("accounts"), QStringLiteral("registration_phone_tab"));

    tap(QStringLiteral("usernameRegisterButton"));
    settle(300);
    EXPECT_TRUE(screen->usernameRegisterButton()->isSelected());
    EXPECT_FALSE(screen->phoneNumRegisterButton()->isSelected());
    EXPECT_TRUE(isViewHidden(screen->phoneNumRegisterView()));
    EXPECT_TRUE(screen->nicknameLabel()->isFirstResponder());
    EXPECT_EQ(viewFrame(screen->licenseView()).y(), LuvoRegistrationViewController::kLicenseYUsername);
    EXPECT_EQ(viewFrame(screen->selImageView()).center().x(), viewFrame(screen->usernameRegisterButton()).center().x());
    typeKeys(screen->nicknameLabel(), QStringLiteral("newfan"));
    typeKeys(screen->pswordLabel(), QStringLiteral("secret12"));
    screenshot(QStringLiteral("accounts"), QStringLiteral("registration_username_tab"));

    // The selected tab again changes nothing.
    tap(QStringLiteral("usernameRegisterButton"));
    EXPECT_TRUE(screen->nicknameLabel()->text() == QStringLiteral("newfan"));
    EXPECT_EQ(viewFrame(screen->licenseView()).y(), LuvoRegistrationViewController::kLicenseYUsername);
}

TEST_F(RegistrationTest, InputRules)
{
    struct Case {
        const char* what;
        Field field;
        const char* name;     // the user-name field first holds this
        const char* password; // and the password field this
        const char* keys;     // typed one by one (pasted when `paste`)
        bool paste;
        const char* expected;
        bool enabled; // Next on the phone tab, Submit on the other
    };
    const Case cases[] = {
        {"eleventh digit fills the number", Field::Phone, "", "", "13800000001", false, "13800000001", true},
        {"a 14-digit paste keeps 11", Field::Phone, "", "", "13800000001234", true, "13800000001", true},
        {"a paste with letters is refused whole", Field::Phone, "", "", "138abc", true, "", false},
        {"a letter is refused", Field::Phone, "", "", "1a", false, "1", false},
        {"a space is refused", Field::Phone, "", "", "13 8", false, "138", false},
        {"a newline is refused", Field::Phone, "", "", "13\n8", false, "138", false},
        {"a 17th character cannot be typed", Field::Name, "", "secret12", "abcdefghijklmnopq", false,
         "abcdefghijklmnop", true},
        {"a two-letter name never enables Submit", Field::Name, "", "secret12", "ab", false, "ab", false},
        {"a five-letter password never enables Submit", Field::Password, "newfan", "", "abc12", false, "abc12", false},
        {"a password stops at 16", Field::Password, "newfan", "", "abcdefgh123456789", false, "abcdefgh12345678", true},
        {"a space in the name is refused", Field::Name, "", "secret12", "new fan", false, "newfan", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* screen = openScreen(new LuvoRegistrationViewController);
        if (c.field != Field::Phone)
            tap(QStringLiteral("usernameRegisterButton"));
        screen->nicknameLabel()->setText(QLatin1String(c.name));
        screen->pswordLabel()->setText(QLatin1String(c.password));
        TextField* field = fieldOf(screen, c.field);
        if (c.paste)
            paste(field, QString::fromUtf8(c.keys));
        else
            typeKeys(field, QString::fromUtf8(c.keys));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.expected));
        Button* button = c.field == Field::Phone ? screen->nextButton() : screen->submitButton();
        EXPECT_EQ(button->isEnabled(), c.enabled);
    }
}

TEST_F(RegistrationTest, DeletingADigitOfTheNumberDisablesNext)
{
    auto* screen = openScreen(new LuvoRegistrationViewController);
    typeKeys(screen->phoneNumTextField(), QStringLiteral("13800000001"));
    ASSERT_TRUE(screen->nextButton()->isEnabled());
    screen->phoneNumTextField()->deleteBackward();
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    typeKeys(screen->phoneNumTextField(), QStringLiteral("1"));
    EXPECT_TRUE(screen->nextButton()->isEnabled());
}

TEST_F(RegistrationTest, TheSevenChecksRunInOrder)
{
    ScopedWordLists lists("admin\n", "傻瓜\n");
    struct Case {
        const char* name;
        const char* password;
        const char* toast;
    };
    const Case cases[] = {
        {"123456", "abcdef", "User name cannot be pure Numbers"}, // before the password's checks
        {"newfan", "123456", "Password cannot be pure Numbers"},
        {"newfan", "abcdef", "Password cannot be pure English"},
        {" ab ", "abc123", "Username not long enough."}, // trimmed before the length is counted
        {"myadmin", "abc123", "Username contain bad words."},
        {"我是傻瓜", "abc123", "Username contain bad words."},
        {"new@fan", "abc123", "Username contain illegal character"},
        {"newfan", "abc1", "Password Not Long Enough"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* screen = openScreen(new LuvoRegistrationViewController);
        tap(QStringLiteral("usernameRegisterButton"));
        screen->nicknameLabel()->setText(QString::fromUtf8(c.name));
        screen->pswordLabel()->setText(QLatin1String(c.password));
        screen->submitButton()->setEnabled(true);
        tap(QStringLiteral("submitButton"));
        EXPECT_TRUE(showsText(QLatin1String(c.toast)));
        EXPECT_EQ(screen->nicknameLabel()->text(), QString::fromUtf8(c.name));
        EXPECT_FALSE(screen->nicknameLabel()->isFirstResponder());
        settle(4000);
    }
    EXPECT_TRUE(server().requestsForFunc(luvo::devserver::kFuncRegister).isEmpty());
}

TEST_F(RegistrationTest, AUserNameRegistrationSignsTheTrimmedNameIn)
{
    auto* start = openScreen(new LuvoRegistrationViewController);
    entry().before = start;
    tap(QStringLiteral("usernameRegisterButton"));
    start->nicknameLabel()->setText(QStringLiteral("  newfan  "));
    typeKeys(start->pswordLabel(), QStringLiteral("secret12"));
    tapAndWait(start, QStringLiteral("submitButton"));

    const auto sent = server().requestsForFunc(luvo::devserver::kFuncRegister);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(accounts.unscramble(sent[0].parameter.value("up").toString()), QStringLiteral("u=newfan&p=secret12"));
    // The account name, the stored credential and the remembered name are all the trimmed name.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), QStringLiteral("newfan"));
    EXPECT_EQ(storedCredential(), HttpRequestEncoder::encodeUserNameAndPassword("newfan", "secret12"));
    EXPECT_EQ(storedType(), -2);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().stringForKey("GuestUserId").isNull());
    const auto remembered = LuvoCoreDataManager(account->store.get()).selectAllWithLoginTypeWithUsername(-2, {});
    ASSERT_EQ(remembered.size(), 1);
    EXPECT_EQ(remembered[0].username, QStringLiteral("newfan"));

    ASSERT_TRUE(account->user);
    EXPECT_EQ(account->user->nickname, QStringLiteral("newfan"));
    EXPECT_EQ(account->user->followArray.size(), 4); // the reply's five, cut to the profile screen's four
    EXPECT_EQ(afterLoginCalls(), (QStringList{"registerRemoteNotification", "updateUserView", "updateMsgCount",
                                              "updateDiscoverCount", "xmppLogin", "emojManagerLogin"}));
    settle();
    auto* success = qobject_cast<LuvoRegistrationSuccessViewController*>(topScreen());
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->canInvite(), 1);

    // The new account logs in at the next start.
    EXPECT_EQ(silentLogin(), QList<bool>{true});
}

// The users recommended after a registration show their portraits, as the servers serve them.
TEST_F(RegistrationTest, TheRecommendedUsersShowTheirPortraits)
{
    luvo::devserver::ProfileService profiles(accounts, luvo::devserver::RoomActionsService(accounts),
                                             luvo::devserver::SeatService());
    QString error;
    ASSERT_TRUE(profiles.load({}, &error)) << error.toStdString();
    profiles.install(server());
    auto* start = openScreen(new LuvoRegistrationViewController);
    entry().before = start;
    tap(QStringLiteral("usernameRegisterButton"));
    start->nicknameLabel()->setText(QStringLiteral("newfan"));
    typeKeys(start->pswordLabel(), QStringLiteral("secret12"));
    tapAndWait(start, QStringLiteral("submitButton"));
    settle();
    auto* success = qobject_cast<LuvoRegistrationSuccessViewController*>(topScreen());
    ASSERT_NE(success, nullptr);
    const QList<Button*> avatars = success->avatarButtons();
    ASSERT_EQ(avatars.size(), 4);
    const QImage placeholder = Image::imageNamed(QStringLiteral("bg-1"))->bitmap();
    const auto portraitShown = [&](Button* avatar) {
        const ImagePtr image = avatar->imageForState();
        return image && image->bitmap() != placeholder;
    };
    waitFor([&] { return std::all_of(avatars.begin(), avatars.end(), portraitShown); });
    for (Button* avatar : avatars)
        EXPECT_TRUE(portraitShown(avatar)) << qPrintable(avatar->objectName()) << " shows no portrait";
    settle();
    screenshot(QStringLiteral("accounts"), QStringLiteral("registration_success_portraits"));
}

TEST_F(RegistrationTest, RegistrationRepliesShowTheirMessage)
{
    const std::pair<int, const char*> replies[] = {
        {1020103, "This name is inuse."},
        {1020105, "Registration is full"},
        {1020108, "Limited registration"},
        {1020999, "Registration Failed"},
    };
    for (const auto& [code, toast] : replies) {
        SCOPED_TRACE(code);
        server().queueFuncReply(luvo::devserver::kFuncRegister, Reply::error(200, code, "scripted"));
        auto* screen = openScreen(new LuvoRegistrationViewController);
        tap(QStringLiteral("usernameRegisterButton"));
        typeKeys(screen->nicknameLabel(), QStringLiteral("newfan"));
        typeKeys(screen->pswordLabel(), QStringLiteral("secret12"));
        tapAndWait(screen, QStringLiteral("submitButton"));
        EXPECT_TRUE(showsText(QLatin1String(toast)));
        EXPECT_EQ(topScreen(), screen);
        EXPECT_EQ(storedType(), 0);
        settle(4000);
    }
    // Without a reply.
    server().queueFuncReply(luvo::devserver::kFuncRegister, Reply::dropped());
    auto* screen = openScreen(new LuvoRegistrationViewController);
    tap(QStringLiteral("usernameRegisterButton"));
    typeKeys(screen->nicknameLabel(), QStringLiteral("nightowl")); // a seed account's name
    typeKeys(screen->pswordLabel(), QStringLiteral("secret12"));
    tapAndWait(screen, QStringLiteral("submitButton"));
    EXPECT_TRUE(showsText(QStringLiteral("Registration Failed")));
    // A name the server already has.
    settle(4000);
    tapAndWait(screen, QStringLiteral("submitButton"));
    EXPECT_TRUE(showsText(QStringLiteral("This name is inuse.")));
}

TEST_F(RegistrationTest, ThePhoneTabAsksForACode)
{
    struct Case {
        const char* number;
        std::optional<int> scripted;
        const char* toast; // null: no toast
        bool pushesCodeScreen;
        bool notice;
    };
    const Case cases[] = {
        {"13700000001", std::nullopt, nullptr, true, false},
        {"13800138000", std::nullopt, "The phone number has been registered", false, false}, // a seed account's
        {"13700000002", 1220009, nullptr, false, true},
        {"13700000003", 1220011, "The phone number has not been registered", false, false},
        {"13700000004", 1229999, "Submit Failed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.scripted)
            server().queueFuncReply(luvo::devserver::kFuncSendSms, Reply::error(200, *c.scripted, "scripted"));
        auto* screen = openScreen(new LuvoRegistrationViewController);
        typeKeys(screen->phoneNumTextField(), QLatin1String(c.number));
        const qsizetype before = server().requestCount();
        // Return in the number field acts as Next.
        screen->phoneNumTextField()->pressReturn();
        waitForReply(screen, before);
        settle();
        const auto sent = server().requestsForFunc(luvo::devserver::kFuncSendSms);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last().parameter.value("phoneNum").toInteger(), QString(c.number).toLongLong());
        EXPECT_EQ(sent.last().parameter.value("smsType").toInt(), 8);
        if (c.toast) {
            EXPECT_TRUE(showsText(QLatin1String(c.toast)));
        }
        auto* code = qobject_cast<LuvoGetVerificationCodeViewController*>(topScreen());
        EXPECT_EQ(code != nullptr, c.pushesCodeScreen);
        if (code) {
            EXPECT_EQ(code->smsType(), 8);
            EXPECT_EQ(code->phoneNum(), QString(c.number).toLongLong());
            EXPECT_EQ(registration->outbox().last().phoneNum, QLatin1String(c.number));
        }
        EXPECT_EQ(screen->noticeView() != nullptr, c.notice);
        if (c.notice) {
            EXPECT_TRUE(showsText(QStringLiteral("Phone number registered limit")));
            screen->noticeView()->onConfirmButtonClicked(screen->noticeView()->confirmButton());
            drainMainQueue();
            EXPECT_EQ(screen->noticeView(), nullptr);
        }
        settle(4000);
    }
    EXPECT_TRUE(server().requestsForFunc(luvo::devserver::kFuncRegister).isEmpty());
}
