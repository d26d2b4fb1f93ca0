// The phone-number entry of password recovery and phone binding: what each purpose shows, the
// hotline call, and the replies to its code request.
#include "tests/accounts/registration_fixture.h"

#include "Luvo/LoginRegistration/LuvoEnterPhoneNumViewController.h"
#include "Luvo/LoginRegistration/LuvoGetVerificationCodeViewController.h"
#include "Luvo/LoginRegistration/LuvoLoginViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationViewController.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/url_opener.h"

using luvo::devserver::Reply;

namespace {

LuvoEnterPhoneNumViewController* entryFor(int smsType)
{
    auto* screen = new LuvoEnterPhoneNumViewController;
    screen->setSmsType(smsType);
    return screen;
}

} // namespace

TEST_F(RegistrationTest, EachPurposeShowsItsOwnPage)
{
    QList<QUrl> opened;
    UrlOpener::setHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    auto* recovery = openScreen(entryFor(2));
    EXPECT_EQ(recovery->title(), localizedString(QStringLiteral("Looking for password")));
    EXPECT_EQ(recovery->describeLabel()->text(), localizedString(QStringLiteral("Looking for password describe")));
    EXPECT_FALSE(isViewHidden(recovery->hotlineTableView()));
    EXPECT_EQ(recovery->hotlineTableView()->numberOfRowsInSection(0), 1);
    EXPECT_FALSE(recovery->nextButton()->isEnabled());
    typeKeys(recovery->phoneNumTextField(), QStringLiteral("13800138000"));
    EXPECT_TRUE(recovery->nextButton()->isEnabled());
    screenshot(QStringLiteral("accounts"), QStringLiteral("phone_entry_recovery"));
    tap(QStringLiteral("hotlineCell"));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("tel://400-800-6000"))}));

    auto* binding = openScreen(entryFor(4));
    EXPECT_EQ(binding->title(), localizedString(QStringLiteral("Phone num binding")));
    EXPECT_EQ(binding->describeLabel()->text(), localizedString(QStringLiteral("Phone num binding describe")));
    EXPECT_TRUE(isViewHidden(binding->hotlineTableView()));
    typeKeys(binding->phoneNumTextField(), QStringLiteral("1360000"));
    screenshot(QStringLiteral("accounts"), QStringLiteral("phone_entry_binding"));
    UrlOpener::setHandler({});
}

TEST_F(RegistrationTest, CodeRequestRepliesOfThePhoneEntry)
{
    struct Case {
        int smsType;
        const char* number;
        std::optional<int> scripted;
        const char* toast;      // null: none
        const char* noticeText; // null: no notice
        bool pushes;
    };
    const Case cases[] = {
        {2, "13800138000", std::nullopt, nullptr, nullptr, true},
        {2, "13700000009", std::nullopt, "The phone number has not been registered", nullptr, false},
        {4, "13900139000", std::nullopt, "The phone number has been registered", nullptr, false},
        {4, "13600000003", std::nullopt, nullptr, nullptr, true},
        {2, "13800138000", 1220009, nullptr, "Looking for password limit", false},
        {4, "13600000003", 1220009, nullptr, "Phone num binding limit", false},
        {2, "13800138000", 1229999, "Submit Failed", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.smsType << " " << c.number);
        if (c.scripted)
            server().queueFuncReply(luvo::devserver::kFuncSendSms, Reply::error(200, *c.scripted, "scripted"));
        auto* screen = openScreen(entryFor(c.smsType));
        typeKeys(screen->phoneNumTextField(), QLatin1String(c.number));
        tapAndWait(screen, QStringLiteral("nextButton"));
        settle();
        EXPECT_EQ(server().requestsForFunc(luvo::devserver::kFuncSendSms).last().parameter.value("smsType").toInt(),
                  c.smsType);
        if (c.toast) {
            EXPECT_TRUE(showsText(QLatin1String(c.toast)));
        }
        EXPECT_EQ(screen->noticeView() != nullptr, c.noticeText != nullptr);
        if (c.noticeText) {
            EXPECT_TRUE(showsText(QLatin1String(c.noticeText)));
        }
        auto* code = qobject_cast<LuvoGetVerificationCodeViewController*>(topScreen());
        EXPECT_EQ(code != nullptr, c.pushes);
        if (code)
            EXPECT_EQ(code->smsType(), c.smsType);
        else
            EXPECT_EQ(screen->phoneNumTextField()->text(), QLatin1String(c.number));
        settle(4000);
    }
    // The server's own limit: with one code per number and purpose, the second request is refused.
    registration->setSmsLimit(1);
    auto* screen = openScreen(entryFor(2));
    typeKeys(screen->phoneNumTextField(), QStringLiteral("13900139000"));
    tapAndWait(screen, QStringLiteral("nextButton"));
    openScreen(entryFor(2));
    auto* again = qobject_cast<LuvoEnterPhoneNumViewController*>(topScreen());
    ASSERT_NE(again, nullptr);
    typeKeys(again->phoneNumTextField(), QStringLiteral("13900139000"));
    tapAndWait(again, QStringLiteral("nextButton"));
    EXPECT_NE(again->noticeView(), nullptr);
}

TEST_F(RegistrationTest, TheLoginScreenOpensRegistrationAndRecovery)
{
    {
        SCOPED_TRACE("register");
        openScreen(new LuvoLoginViewController);
        tap(QStringLiteral("registerButton"));
        settle();
        EXPECT_NE(qobject_cast<LuvoRegistrationViewController*>(topScreen()), nullptr);
    }
    {
        SCOPED_TRACE("recover");
        openScreen(new LuvoLoginViewController);
        tap(QStringLiteral("forgetPswordButton"));
        settle();
        auto* recovery = qobject_cast<LuvoEnterPhoneNumViewController*>(topScreen());
        ASSERT_NE(recovery, nullptr);
        EXPECT_EQ(recovery->smsType(), 2);
    }
}
