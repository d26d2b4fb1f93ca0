// The login form: remembered names and their drop-down, the outside-platform row, the login
// button's state, and what the form looks like.
#include "tests/accounts/accounts_fixture.h"

#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/LoginRegistration/LuvoLoginViewController.h"

#include "platform/outside_platforms.h"
#include "platform/uikit/button.h"

namespace {

QStringList listedNames(AutocompletionTableView* list)
{
    QStringList names;
    for (const UsernameLoginType& entry : list->dropdownListArray())
        names << entry.username;
    return names;
}

} // namespace

TEST_F(AccountsTest, SixLoginsKeepTheFiveNewestNames)
{
    const std::pair<const char*, const char*> logins[] = {
        {"luvofan", "luvo2026"},  {"13800138000", "luvo2026"}, {"200001", "luvo2026"},
        {"nightowl", "owl12345"}, {"13900139000", "owl12345"}, {"200002", "owl12345"},
    };
    for (const auto& [name, password] : logins) {
        advance(1000); // each login a second later
        loginWithForm(QLatin1String(name), QLatin1String(password));
        ASSERT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), QLatin1String(name));
    }
    auto* screen = openScreen(new LuvoLoginViewController);
    EXPECT_EQ(screen->nicknameLabel()->text(), QStringLiteral("200002"));
    EXPECT_FALSE(isViewHidden(screen->nicknameLabel()));
    EXPECT_TRUE(isViewHidden(screen->nicknameLabel2()));
    EXPECT_EQ(listedNames(screen->autoCompleterTableView()),
              (QStringList{"200002", "13900139000", "nightowl", "200001", "13800138000"}));
    // No password is kept with a remembered name.
    EXPECT_TRUE(screen->pswordLabel()->text().isEmpty());
}

TEST_F(AccountsTest, TheDropDownListsAndDeletesRememberedNames)
{
    LuvoCoreDataManager store(account->store.get());
    for (const char* name : {"cc", "bb", "aa"}) {
        advance(1000);
        store.saveCoreDataWithLoginTypeWithUsernameWithPassword(-2, QLatin1String(name));
    }
    auto* screen = openScreen(new LuvoLoginViewController);
    AutocompletionTableView* list = screen->autoCompleterTableView();
    EXPECT_EQ(screen->nicknameLabel()->text(), QStringLiteral("aa"));
    EXPECT_FALSE(screen->isSelectedDropDownBtn());
    EXPECT_TRUE(isViewHidden(list));

    tap(QStringLiteral("dropDownButton"));
    EXPECT_TRUE(screen->isSelectedDropDownBtn());
    EXPECT_FALSE(isViewHidden(list));
    EXPECT_EQ(viewFrame(list).height(), 120); // three rows, capped
    EXPECT_EQ(viewFrame(list).y(), viewFrame(screen->nicknameLabel()).bottom());
    screenshot(QStringLiteral("accounts"), QStringLiteral("login_dropdown_open"));

    // A name chosen fills the field and leaves the password alone.
    screen->pswordLabel()->setText(QStringLiteral("typed"));
    list->tableViewDidSelectRowAtIndexPath(list, {0, 1});
    EXPECT_EQ(screen->nicknameLabel()->text(), QStringLiteral("bb"));
    EXPECT_EQ(screen->pswordLabel()->text(), QStringLiteral("typed"));
    EXPECT_TRUE(isViewHidden(list));

    // Deleting the name in the field clears it; the list shrinks to two rows.
    tap(QStringLiteral("dropDownButton"));
    list->deleteButtonClicked(1);
    ASSERT_NE(list->noticeView(), nullptr);
    screenshot(QStringLiteral("accounts"), QStringLiteral("login_delete_question"));
    list->noticeView()->onConfirmButtonClicked(list->noticeView()->confirmButton());
    drainMainQueue();
    EXPECT_EQ(listedNames(list), (QStringList{"aa", "cc"}));
    EXPECT_TRUE(screen->nicknameLabel()->text().isEmpty());
    EXPECT_EQ(viewFrame(list).height(), 88);
    EXPECT_FALSE(isViewHidden(list));

    // Cancel keeps the name.
    list->deleteButtonClicked(0);
    list->noticeView()->onCancelButtonClicked(list->noticeView()->cancelButton());
    drainMainQueue();
    EXPECT_EQ(listedNames(list).size(), 2);

    // Deleting the last names switches to the plain field without arrow.
    for (int i = 0; i < 2; ++i) {
        list->deleteButtonClicked(0);
        list->noticeView()->onConfirmButtonClicked(list->noticeView()->confirmButton());
        drainMainQueue();
    }
    EXPECT_TRUE(listedNames(list).isEmpty());
    EXPECT_TRUE(isViewHidden(screen->nicknameLabel()));
    EXPECT_FALSE(isViewHidden(screen->nicknameLabel2()));
    EXPECT_TRUE(isViewHidden(screen->dropDownButton()));
    EXPECT_TRUE(isViewHidden(list));
    EXPECT_EQ(viewFrame(list).height(), 0);
}

TEST_F(AccountsTest, WithoutRememberedNamesOnlyThePlainFieldShows)
{
    auto* screen = openScreen(new LuvoLoginViewController);
    EXPECT_TRUE(isViewHidden(screen->nicknameLabel()));
    EXPECT_FALSE(isViewHidden(screen->nicknameLabel2()));
    EXPECT_TRUE(isViewHidden(screen->dropDownButton()));
    screen->dropDownButtonClicked();
    EXPECT_FALSE(screen->isSelectedDropDownBtn());

    // Login is offered only with both texts.
    EXPECT_FALSE(screen->loginButton()->isEnabled());
    screen->nicknameLabel2()->becomeFirstResponder();
    type(QStringLiteral("luvofan"));
    EXPECT_FALSE(screen->loginButton()->isEnabled());
    screen->pswordLabel()->becomeFirstResponder();
    type(QStringLiteral("x"));
    EXPECT_TRUE(screen->loginButton()->isEnabled());
    screen->nicknameLabel2()->setText({});
    screen->textFieldEditchange(screen->nicknameLabel2());
    EXPECT_FALSE(screen->loginButton()->isEnabled());
    screen->pswordLabel()->resignFirstResponder();
    screen->nicknameLabel2()->setText(QStringLiteral("luvofan"));
    screen->pswordLabel()->setText({});
    screenshot(QStringLiteral("accounts"), QStringLiteral("login_plain"));
}

TEST_F(AccountsTest, OutsidePlatformRowHoldsTheInstalledPlatforms)
{
    struct Case {
        bool qq, weixin;
        qreal width;
        QStringList buttons;
    };
    const Case cases[] = {
        {false, false, 41, {"otherLoginButton2"}},
        {true, false, 99, {"otherLoginButton0", "otherLoginButton2"}},
        {true, true, 157, {"otherLoginButton0", "otherLoginButton1", "otherLoginButton2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QQLibrary::setInstalled(c.qq, false);
        WeChatLibrary::setInstalled(c.weixin);
        auto* screen = openScreen(new LuvoLoginViewController);
        const QRectF row = viewFrame(screen->otherLoginView());
        EXPECT_EQ(row.width(), c.width);
        EXPECT_EQ(row.x(), (320 - c.width) / 2);
        QStringList names;
        for (QWidget* button : subviews(screen->otherLoginView()))
            names << button->objectName();
        EXPECT_EQ(names, c.buttons);
        if (c.qq && c.weixin) {
            LuvoCoreDataManager(account->store.get()).saveCoreDataWithLoginTypeWithUsernameWithPassword(-2, "luvofan");
            screen = openScreen(new LuvoLoginViewController);
            screenshot(QStringLiteral("accounts"), QStringLiteral("login_remembered"));
        }
    }
    QQLibrary::reset();
    WeChatLibrary::reset();
}

TEST_F(AccountsTest, PlatformButtonsStartThatPlatformsLogin)
{
    WeiboLibrary::reset();
    auto* screen = openScreen(new LuvoLoginViewController);
    EXPECT_EQ(account->sinaweibo->delegate(), screen); // while the screen shows
    tap(QStringLiteral("otherLoginButton2"));
    const auto pending = WeiboLibrary::pendingAuthorize();
    ASSERT_TRUE(pending.has_value());
    account->sinaweibo->handleOpenURL(WeiboLibrary::responseUrl(pending->appKey, {}, pending->state, "cancel"));
    Reachability::setStatus(NetworkStatus::NotReachable);
    tap(QStringLiteral("otherLoginButton2"));
    EXPECT_FALSE(WeiboLibrary::pendingAuthorize().has_value());
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
}
