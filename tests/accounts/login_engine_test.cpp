// The login engine: the reply table in both modes, the silent re-login from each kind of stored
// login, and the web login page's hook.
#include "tests/accounts/accounts_fixture.h"

#include "Luvo/LoginRegistration/LuvoLoginViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"

#include <QJsonObject>

using luvo::devserver::Reply;
using namespace luvo::devserver;

namespace {

const QString kName = QStringLiteral("luvofan");
const QString kPassword = QStringLiteral("luvo2026");
const QString kQQId = QStringLiteral("qq-openid-200003");
const QStringList kAfterLogin = {"registerRemoteNotification", "updateUserView", "updateMsgCount",
                                 "updateDiscoverCount",        "xmppLogin",      "emojManagerLogin"};

enum class Kind { Account, QQ };

struct ReplyCase {
    const char* what;
    Kind kind;
    std::optional<Reply> scripted; // nullopt: the account server answers
    bool succeeds;
    const char* toast; // interactive mode's message, or nullptr
    bool registers;    // interactive mode sends the outside-platform registration
};

void forget()
{
    for (const char* key : {"otherLoginType", "UserIdentity", "username", "GuestUserId", "areaId"})
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(key));
    for (const char* key : {"LoginUserInfo", "otherLoginUuid"})
        SecretStore::shared().removeObjectForKey(QLatin1String(key));
}

std::vector<ReplyCase> replyCases()
{
    return {
        {"account success", Kind::Account, std::nullopt, true, nullptr, false},
        {"QQ success", Kind::QQ, std::nullopt, true, nullptr, false},
        {"1030102", Kind::Account, Reply::error(200, 1030102, "x"), false, "UsernamePasswordError", false},
        {"1070103 to an account", Kind::Account, Reply::error(200, 1070103, "x"), false, "UsernamePasswordError",
         false},
        {"1070103 to QQ", Kind::QQ, Reply::error(200, 1070103, "x"), false, nullptr, true},
        {"1130104", Kind::Account, Reply::error(200, 1130104, "x"), false, "UsernamePasswordError", false},
        {"another code", Kind::Account, Reply::error(200, 4242, "x"), false, "Login Failed", false},
        {"no reply", Kind::Account, Reply::dropped(), false, "Login Failed", false},
        {"not JSON", Kind::QQ, Reply::raw("<html>busy</html>", "text/html"), false, "Login Failed", false},
        {"a JSON array", Kind::Account, Reply::raw("[0]", "application/json"), false, "Login Failed", false},
    };
}

const char* funcOf(Kind kind)
{
    return kind == Kind::Account ? kFuncAccountLogin : kFuncPlatformLogin;
}

} // namespace

TEST_F(AccountsTest, InteractiveLoginFollowsTheReplyTable)
{
    for (const ReplyCase& c : replyCases()) {
        SCOPED_TRACE(c.what);
        forget();
        app->calls.clear();
        UserDefaults::standardUserDefaults().setIntegerForKey(900001, QStringLiteral("GuestUserId"));
        if (c.scripted)
            server().queueFuncReply(QLatin1String(funcOf(c.kind)), *c.scripted);
        const qsizetype registrations = server().requestsForFunc(kFuncPlatformRegister).size();
        LuvoLoginViewController* screen = nullptr;
        if (c.kind == Kind::Account) {
            screen = loginWithForm(kName, kPassword);
        } else {
            screen = openScreen(new LuvoLoginViewController);
            const qsizetype before = server().requestCount();
            screen->otherPlatformDidAutherized(account->tencent.get());
            screen->otherPlatformDidAutherizedWithUserInfo(
                account->tencent.get(),
                QVariantMap{{"uuid", kQQId}, {"name", "QQ Friend"}, {"photo", "http://p/1.jpg"}, {"gender", 1}});
            waitFor([&] { return server().requestCount() > before + (c.registers ? 1 : 0) && !screen->loadingView(); });
        }
        // The reply is handled on the main queue after the request: wait for its outcome.
        runUntil([&] { return c.toast ? showsText(localizedString(QLatin1String(c.toast))) : app->calls.size() >= 7; });
        const bool registered = server().requestsForFunc(kFuncPlatformRegister).size() > registrations;
        EXPECT_EQ(registered, c.registers);
        if (c.toast) {
            EXPECT_TRUE(showsText(localizedString(QLatin1String(c.toast))));
        }
        if (c.succeeds || c.registers) {
            const int type = c.kind == Kind::Account ? -2 : 1;
            EXPECT_EQ(storedType(), type);
            EXPECT_EQ(storedCredential(), c.kind == Kind::Account
                                              ? HttpRequestEncoder::encodeUserNameAndPassword(kName, kPassword)
                                              : HttpRequestEncoder::encodeUuid(kQQId));
            EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"),
                      c.kind == Kind::Account ? kName : QString());
            EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey("GuestUserId").isValid(), !c.registers);
            ASSERT_GE(app->calls.size(), 7);
            EXPECT_TRUE(app->calls.first().startsWith("setUserDetailInfo ")) << app->calls.first().toStdString();
            EXPECT_NE(app->calls.first(), QStringLiteral("setUserDetailInfo 0"));
            EXPECT_EQ(app->calls.mid(1), kAfterLogin);
        } else {
            // Nothing is stored and nobody is logged in.
            EXPECT_EQ(storedType(), 0);
            EXPECT_TRUE(storedCredential().isNull());
            EXPECT_TRUE(app->calls.isEmpty()) << app->calls.join(",").toStdString();
        }
    }
}

TEST_F(AccountsTest, SilentLoginAnswersOnceByTheReplyTable)
{
    for (const ReplyCase& c : replyCases()) {
        SCOPED_TRACE(c.what);
        forget();
        app->calls.clear();
        if (c.kind == Kind::Account) {
            storeAccountLogin(-2, kName, kPassword);
        } else {
            UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("otherLoginType"));
            SecretStore::shared().setStringForKey(HttpRequestEncoder::encodeUuid(kQQId),
                                                  QStringLiteral("LoginUserInfo"));
        }
        const QString stored = storedCredential();
        if (c.scripted)
            server().queueFuncReply(QLatin1String(funcOf(c.kind)), *c.scripted);
        const qsizetype registrations = server().requestsForFunc(kFuncPlatformRegister).size();
        EXPECT_EQ(silentLogin(), QList<bool>{c.succeeds});
        // A silent login never registers and never rewrites the stored login.
        EXPECT_EQ(server().requestsForFunc(kFuncPlatformRegister).size(), registrations);
        EXPECT_EQ(storedCredential(), stored);
        if (c.succeeds) {
            EXPECT_EQ(app->calls.mid(1), kAfterLogin);
            EXPECT_GT(account->user->userId, 0);
            EXPECT_FALSE(account->user->token.isEmpty());
        } else {
            EXPECT_TRUE(app->calls.isEmpty());
        }
    }
}

TEST_F(AccountsTest, SilentLoginSendsTheStoredLogin)
{
    struct Case {
        const char* what;
        int type;
        const char* secret; // LoginUserInfo in the secret store
        const char* legacy; // LoginUserInfo or otherLoginUuid left in user defaults by an earlier version
        const char* func;
        const char* field;
        QString expected;
    };
    const QString up = HttpRequestEncoder::encodeUserNameAndPassword(kName, kPassword);
    const QString uuid = HttpRequestEncoder::encodeUuid(kQQId);
    const Case cases[] = {
        {"type -2", -2, "up", nullptr, kFuncAccountLogin, "up", up},
        {"type -3", -3, "up", nullptr, kFuncAccountLogin, "up", up},
        {"type -4", -4, "up", nullptr, kFuncAccountLogin, "up", up},
        {"legacy credential in user defaults", -2, nullptr, "LoginUserInfo", kFuncAccountLogin, "up", up},
        {"QQ from LoginUserInfo", 1, "uuid", nullptr, kFuncPlatformLogin, "uuid", uuid},
        {"QQ from otherLoginUuid", 1, nullptr, "otherLoginUuid", kFuncPlatformLogin, "uuid", uuid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setIntegerForKey(c.type, QStringLiteral("otherLoginType"));
        const QString value = QLatin1String(c.field) == QLatin1String("up") ? up : uuid;
        if (c.secret)
            SecretStore::shared().setStringForKey(value, QStringLiteral("LoginUserInfo"));
        if (c.legacy)
            defaults.setObjectForKey(QLatin1String(c.legacy) == QLatin1String("otherLoginUuid") ? kQQId : value,
                                     QLatin1String(c.legacy));
        EXPECT_EQ(silentLogin(), QList<bool>{true});
        const auto sent = server().requestsForFunc(QLatin1String(c.func));
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last().parameter.value(QLatin1String(c.field)).toString(), c.expected);
        if (c.legacy) {
            // Moved to the secret store, gone from user defaults.
            EXPECT_FALSE(defaults.objectForKey(QLatin1String(c.legacy)).isValid());
            EXPECT_FALSE(SecretStore::shared().stringForKey(QLatin1String(c.legacy)).isNull());
        }
    }
}

TEST_F(AccountsTest, SilentLoginCopiesTheOlderNameKey)
{
    storeAccountLogin(-2, kName, kPassword);
    UserDefaults::standardUserDefaults().setObjectForKey(kName, QStringLiteral("username"));
    EXPECT_EQ(silentLogin(), QList<bool>{true});
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("UserIdentity"), kName);
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("username"), kName);
}

TEST_F(AccountsTest, ALogoutDuringASilentLoginDropsIt)
{
    storeAccountLogin(-2, kName, kPassword);
    server().queueFuncReply(kFuncAccountLogin,
                            Reply::success({{"userId", 200001}, {"token", "t"}}).after(std::chrono::milliseconds(300)));
    RecordingAutoLogin recorder;
    auto* login = new LuvoLoginViewController(&recorder);
    login->setDelegate(&recorder);
    login->autoLogin();
    ASSERT_TRUE(runUntil([&] { return !server().requestsForFunc(kFuncAccountLogin).isEmpty(); }));
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("otherLoginType"));
    ASSERT_TRUE(runUntil([&] { return !recorder.answers.isEmpty(); }));
    drainMainQueue();
    EXPECT_EQ(recorder.answers, QList<bool>{false});
    ASSERT_NE(account->user, nullptr);
    EXPECT_EQ(account->user->userId, 0);
    EXPECT_FALSE(app->calls.contains("xmppLogin"));
}

TEST_F(AccountsTest, WebLoginHookTakesOnlyTheApiHostsLoginPath)
{
    const QUrl api(Settings::apiUrl());
    const QString base = api.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
    const QString lookAlike = QStringLiteral("http://%1.evil.example:%2").arg(api.host()).arg(api.port());
    struct Case {
        QString url;
        bool mainFrame;
        QString id; // null: the navigation goes ahead
    };
    const Case cases[] = {
        {base + "/viHall/gml?x=1&id=abc123456&t=2", true, "abc123456"},
        {base + "/viHall/gml?id=abc123456", true, "abc123456"},
        {base + "/viHall/gml?x=1&id=abc123456&t=2", false, {}},
        {base + "/viHall/gmlx?id=abc123456", true, {}},
        {base + "/other?next=/viHall/gml&id=abc123456", true, {}},
        {lookAlike + "/viHall/gml?id=abc123456", true, {}},
        {QStringLiteral("http://%1:%2/viHall/gml?id=abc123456").arg(api.host()).arg(api.port() + 1), true, {}},
        {QStringLiteral("https://%1:%2/viHall/gml?id=abc123456").arg(api.host()).arg(api.port()), true, {}},
        {base + "/viHall/gml?x=1", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(LuvoLoginViewController::webLoginAccountId(QUrl(c.url), c.mainFrame), c.id);
    }

    auto* screen = openScreen(new LuvoLoginViewController);
    EXPECT_FALSE(screen->webViewShouldStartLoadWithRequest(nullptr, QUrl(base + "/viHall/gml?x=1&id=abc123456&t=2"),
                                                           WebViewNavigationType::LinkClicked, true));
    EXPECT_EQ(screen->myInfo()->nickname, QStringLiteral("User123456"));
    EXPECT_EQ(screen->myInfo()->gender, 1);
    ASSERT_TRUE(runUntil([&] { return !server().requestsForFunc(kFuncPlatformLogin).isEmpty(); }));
    const auto sent = server().requestsForFunc(kFuncPlatformLogin).last().parameter;
    EXPECT_EQ(sent.value("loginType").toInt(), 16);
    EXPECT_EQ(sent.value("uuid").toString(), HttpRequestEncoder::encodeUuid("abc123456"));
}

TEST_F(AccountsTest, OutsidePlatformRecordsThatCannotBeStoredAreRefused)
{
    auto* screen = openScreen(new LuvoLoginViewController);
    const qsizetype before = server().requestCount();
    screen->otherPlatformDidAutherizedWithUserInfo(account->kuaibo.get(), QVariantMap{{"uuid", "kb-1"}, {"type", 3}});
    EXPECT_TRUE(showsText(localizedString("Login Failed")));
    screen->otherPlatformDidAutherizedWithUserInfo(account->tencent.get(), std::nullopt);
    drainMainQueue();
    EXPECT_EQ(server().requestCount(), before);

    // The partner types 0 to 2 log in as types 3 to 5; a subclass of the partner counts too.
    screen->otherPlatformDidAutherizedWithUserInfo(account->kuaiwan.get(), QVariantMap{{"uuid", "kw-1"}, {"type", 2}});
    ASSERT_TRUE(runUntil([&] { return !server().requestsForFunc(kFuncPlatformLogin).isEmpty(); }));
    EXPECT_EQ(server().requestsForFunc(kFuncPlatformLogin).last().parameter.value("loginType").toInt(), 5);
}
