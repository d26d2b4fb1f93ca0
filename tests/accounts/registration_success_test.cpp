// The after-registration profile: the recommended users and their ticks, the nickname rule, the
// checks of Enter, and what Enter sends and where it leaves to.
#include "tests/accounts/registration_fixture.h"

#include "Luvo/LoginRegistration/LuvoRegistrationSuccessViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

using luvo::devserver::Reply;
using Success = LuvoRegistrationSuccessViewController;

namespace {

constexpr int kNewUser = 300500;

} // namespace

class RegistrationSuccessTest : public RegistrationTest {
protected:
    void SetUp() override
    {
        RegistrationTest::SetUp();
        luvo::devserver::DevAccount a;
        a.userId = kNewUser;
        a.username = QStringLiteral("newfan");
        a.password = QStringLiteral("secret12");
        a.token = QStringLiteral("dev-token-%1").arg(kNewUser);
        a.user = {{"nickname", "newfan"}, {"gender", 1}};
        accounts.addAccount(a);
        auto& me = *account->user;
        me.userId = kNewUser;
        me.token = a.token;
        me.nickname = QStringLiteral("newfan");
        me.gender = 1;
        me.city = 7;
        const std::pair<int, const char*> recommended[] = {
            {100101, "小鹿"}, {100102, "Aria"}, {100103, "星河"}, {100104, "Milo"}, {100105, "晚风"}};
        for (const auto& [id, name] : recommended) {
            auto user = std::make_shared<UserInfo>();
            user->userId = id;
            user->nickname = QString::fromUtf8(name);
            me.followArray.append(recordVariant(user));
        }
    }

    // The success screen pushed over `before`, as a registration leaves it.
    Success* openOver(LuvoBaseViewController* before)
    {
        entry().before = before;
        auto* success = new Success;
        before->showViewControllerAnimated(success, false);
        settle();
        return success;
    }

    QList<luvo::devserver::Request> profileRequests()
    {
        return server().requestsForFunc(luvo::devserver::kFuncUpdateMyInfo) +
               server().requestsForFunc(luvo::devserver::kFuncUpdateInfoAfterRegister);
    }
};

TEST_F(RegistrationSuccessTest, FourOfFiveSuggestionsShowAndTicksKeepTheirOrder)
{
    auto* screen = openOver(openScreen(new LuvoBaseViewController));
    EXPECT_EQ(screen->userIdLabel()->text(), QString::number(kNewUser));
    EXPECT_EQ(screen->nicknameField()->text(), QStringLiteral("newfan"));
    EXPECT_TRUE(screen->maleButton()->isSelected());
    EXPECT_FALSE(screen->femaleButton()->isSelected());
    const QList<Button*> avatars = screen->avatarButtons();
    ASSERT_EQ(avatars.size(), 4);
    QList<qreal> xs;
    for (Button* avatar : avatars)
        xs << viewFrame(avatar).x();
    EXPECT_EQ(xs, (QList<qreal>{10, 86, 162, 238}));
    EXPECT_EQ(account->user->followArray.size(), 4);
    screenshot(QStringLiteral("accounts"), QStringLiteral("registration_success_suggestions"));

    tap(QStringLiteral("avatarButton1"));
    tap(QStringLiteral("tickButton1"));
    EXPECT_TRUE(screen->selectedArray().isEmpty());
    tap(QStringLiteral("avatarButton2"));
    tap(QStringLiteral("tickButton0"));
    EXPECT_EQ(screen->selectedArray(), (QList<int>{100103, 100101}));
    screenshot(QStringLiteral("accounts"), QStringLiteral("registration_success_ticked"));

    tapAndWait(screen, QStringLiteral("enterButton"));
    settle();
    const auto sent = profileRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].funcTag, QLatin1String(luvo::devserver::kFuncUpdateInfoAfterRegister));
    EXPECT_EQ(sent[0].parameter.value("followedIds").toString(), QStringLiteral("100103,100101"));
    EXPECT_EQ(sent[0].parameter.value("gender").toInt(), 1);
    EXPECT_EQ(sent[0].parameter.value("city").toInt(), 7);
    EXPECT_FALSE(sent[0].parameter.contains("nickname")); // unchanged
    EXPECT_EQ(account->user->followCount, 2);
}

TEST_F(RegistrationSuccessTest, TheNicknameRule)
{
    account->user->nickname.clear(); // the field starts empty
    auto* screen = openOver(openScreen(new LuvoBaseViewController));
    TextField* field = screen->nicknameField();
    ASSERT_TRUE(field->text().isEmpty());
    typeKeys(field, QStringLiteral("ab"));
    EXPECT_FALSE(screen->enterButton()->isEnabled());
    typeKeys(field, QStringLiteral("c"));
    EXPECT_TRUE(screen->enterButton()->isEnabled());
    typeKeys(field, QStringLiteral("defghijkl"));
    EXPECT_EQ(field->text(), QStringLiteral("abcdefghij")); // an eleventh character cannot be typed
    typeKeys(field, QStringLiteral(" "));
    EXPECT_EQ(field->text(), QStringLiteral("abcdefghij"));
    for (int i = 0; i < 7; ++i)
        field->deleteBackward();
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    EXPECT_TRUE(screen->enterButton()->isEnabled());
    field->deleteBackward();
    EXPECT_FALSE(screen->enterButton()->isEnabled());
    // The invitation field takes anything.
    typeKeys(screen->inviterField(), QStringLiteral("a b"));
    EXPECT_EQ(screen->inviterField()->text(), QStringLiteral("a b"));
}

TEST_F(RegistrationSuccessTest, EnterChecksTheNameAndTheInvitation)
{
    ScopedWordLists lists("admin\n", "");
    struct Case {
        const char* nickname;
        const char* inviter;
        const char* toast;
    };
    const Case cases[] = {
        {" ab ", "", "Nickname length invalid"},
        {"theadmin", "", "Username contain bad words."},
        {"newfan", "300500", "Own ID as the invitation code is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        auto* screen = openOver(openScreen(new LuvoBaseViewController));
        screen->nicknameField()->setText(QLatin1String(c.nickname));
        screen->inviterField()->setText(QLatin1String(c.inviter));
        screen->enterButton()->setEnabled(true);
        tap(QStringLiteral("enterButton"));
        EXPECT_TRUE(showsText(QLatin1String(c.toast)));
        EXPECT_EQ(topScreen(), screen);
        settle(4000);
    }
    EXPECT_TRUE(profileRequests().isEmpty());
}

TEST_F(RegistrationSuccessTest, NothingChangedSendsNothingAndReturnsToTheStart)
{
    auto* start = openScreen(new LuvoBaseViewController);
    auto* middle = new LuvoBaseViewController;
    start->showViewControllerAnimated(middle, false);
    settle();
    entry().before = middle;
    auto* screen = new Success;
    middle->showViewControllerAnimated(screen, false);
    settle();
    tap(QStringLiteral("enterButton"));
    settle();
    EXPECT_TRUE(profileRequests().isEmpty());
    EXPECT_EQ(topScreen(), middle);
    EXPECT_TRUE(app->calls.contains("showTaskRewardViewAfterRegistration"));
}

TEST_F(RegistrationSuccessTest, AChangedProfileIsWrittenOnlyWhenTheServerTakesIt)
{
    auto* screen = openOver(openScreen(new LuvoBaseViewController));
    screen->nicknameField()->setText(QStringLiteral("Fanny"));
    tap(QStringLiteral("femaleButton"));
    EXPECT_FALSE(screen->maleButton()->isSelected());
    tapAndWait(screen, QStringLiteral("enterButton"));
    settle();
    const auto sent = profileRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].parameter.value("nickname").toString(), QStringLiteral("Fanny"));
    EXPECT_EQ(sent[0].parameter.value("gender").toInt(), 0);
    EXPECT_EQ(account->user->nickname, QStringLiteral("Fanny"));
    EXPECT_EQ(account->user->gender, 0);
    EXPECT_NE(topScreen(), screen);
}

TEST_F(RegistrationSuccessTest, ATakenNicknameKeepsAnOldOneOrStays)
{
    struct Case {
        const char* what;
        const char* oldNickname;
        bool leaves;
    };
    const Case cases[] = {{"with an old nickname", "newfan", true}, {"without one", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        account->user->nickname = QLatin1String(c.oldNickname);
        auto* screen = openOver(openScreen(new LuvoBaseViewController));
        tap(QStringLiteral("tickButton3"));
        screen->nicknameField()->setText(QStringLiteral("夜猫子")); // a seed account's nickname
        screen->enterButton()->setEnabled(true);
        server().clearRecords();
        tapAndWait(screen, QStringLiteral("enterButton"));
        // The refusal shows on the profile screen, before it goes on with the follows and leaves.
        EXPECT_TRUE(showsText(QStringLiteral("Nickname repeat")));
        if (c.leaves)
            waitFor([&] { return !server().requestsForFunc(luvo::devserver::kFuncUpdateInfoAfterRegister).isEmpty(); });
        drainMainQueue();
        settle();
        EXPECT_EQ(account->user->nickname, QLatin1String(c.oldNickname));
        EXPECT_EQ(topScreen() != screen, c.leaves);
        EXPECT_EQ(server().requestsForFunc(luvo::devserver::kFuncUpdateInfoAfterRegister).size(), c.leaves ? 1 : 0);
        settle(4000);
    }
}

// A token the server no longer takes: the profile counts as written and the screen leaves, with
// the invalid-login alert as its one message and no follow request after it (the server would
// refuse that token again).
TEST_F(RegistrationSuccessTest, ARefusedTokenLeavesWithoutTheFollows)
{
    auto* screen = openOver(openScreen(new LuvoBaseViewController));
    tap(QStringLiteral("tickButton3"));
    screen->nicknameField()->setText(QStringLiteral("Fanny"));
    account->user->token = QStringLiteral("a-token-from-before");
    tapAndWait(screen, QStringLiteral("enterButton"));
    drainMainQueue();
    settle();
    EXPECT_EQ(server().requestsForFunc(luvo::devserver::kFuncUpdateMyInfo).size(), 1);
    EXPECT_TRUE(server().requestsForFunc(luvo::devserver::kFuncUpdateInfoAfterRegister).isEmpty());
    EXPECT_NE(topScreen(), screen);
    EXPECT_TRUE(app->calls.contains("showTaskRewardViewAfterRegistration"));
    EXPECT_FALSE(showsText(QStringLiteral("Nickname repeat")));
}

TEST_F(RegistrationSuccessTest, FromTheLoginScreenTheModalFlowIsDismissed)
{
    auto* root = openScreen(new LuvoBaseViewController);
    auto* flowRoot = new LuvoBaseViewController;
    root->showModalViewControllerAnimated(flowRoot, false);
    settle();
    entry().loginShowing = true;
    auto presented = [&] {
        return root->presentedViewController() ? root->presentedViewController()
                                               : root->navigationController()->presentedViewController();
    };
    ASSERT_NE(presented(), nullptr);
    auto* screen = new Success;
    flowRoot->showViewControllerAnimated(screen, false);
    settle();
    tap(QStringLiteral("enterButton"));
    settle();
    EXPECT_EQ(presented(), nullptr);
}
