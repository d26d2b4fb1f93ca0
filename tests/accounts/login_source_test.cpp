// The login screen's data source against the devserver's account server, without widgets: what a
// login's reply means for each kind of login, and a registration's reply turned into the new
// user's records, whole or in part.
#include "tests/accounts/accounts_fixture.h"

#include "Luvo/LoginRegistration/LuvoLoginSource.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

using namespace luvo::devserver;
using Outcome = LuvoLoginSource::Outcome;

namespace {

constexpr int kAccountLogin = -2;
constexpr int kQQLogin = 1;

std::shared_ptr<HttpRequestUnifiedLoginParam> loginParam(int loginType)
{
    auto param = std::make_shared<HttpRequestUnifiedLoginParam>();
    param->loginType = loginType;
    if (loginType == kAccountLogin) {
        param->username = QStringLiteral("luvofan");
        param->psword = QStringLiteral("luvo2026");
    } else {
        param->uuid = QStringLiteral("qq-openid-200003");
    }
    return param;
}

} // namespace

TEST_F(AccountsTest, LoginSourceSortsEachReplyByTheKindOfLogin)
{
    struct Case {
        const char* what;
        int loginType;
        std::optional<Reply> reply; // none: the account server answers
        Outcome outcome;
        int tagCode;
    };
    const Case cases[] = {
        {"account success", kAccountLogin, std::nullopt, Outcome::Success, 0},
        {"QQ success", kQQLogin, std::nullopt, Outcome::Success, 0},
        {"wrong password", kAccountLogin, Reply::error(200, 1030102, "x"), Outcome::WrongPassword, 1030102},
        {"unknown account", kAccountLogin, Reply::error(200, 1070103, "x"), Outcome::WrongPassword, 1070103},
        {"unknown QQ user", kQQLogin, Reply::error(200, 1070103, "x"), Outcome::NotRegistered, 1070103},
        {"refused QQ user", kQQLogin, Reply::error(200, 1130104, "x"), Outcome::WrongPassword, 1130104},
        {"another code", kQQLogin, Reply::error(200, 4242, "x"), Outcome::Failed, 4242},
        {"dropped", kAccountLogin, Reply::dropped(), Outcome::NoReply, LuvoRequest::kNoReply},
        {"not JSON", kQQLogin, Reply::raw("<html>busy</html>", "text/html"), Outcome::NoReply, LuvoRequest::kNoReply},
    };
    LuvoLoginSource source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reply)
            server().queueFuncReply(
                QLatin1String(c.loginType == kAccountLogin ? kFuncAccountLogin : kFuncPlatformLogin), *c.reply);
        std::optional<std::pair<Outcome, int>> answered;
        QVariantMap reply;
        source.login(loginParam(c.loginType), [&](Outcome outcome, int tagCode, const QVariantMap& r) {
            answered = {outcome, tagCode};
            reply = r;
        });
        waitFor([&] { return answered.has_value(); });
        EXPECT_EQ(answered->first, c.outcome);
        EXPECT_EQ(answered->second, c.tagCode);
        if (c.outcome == Outcome::Success) {
            EXPECT_GT(jsonInt(reply.value(QStringLiteral("userId"))), 0);
        }
    }
}

TEST_F(AccountsTest, LoginSourceTurnsARegistrationIntoTheNewUsersRecords)
{
    const QJsonArray rooms{QJsonObject{{"userId", 100101}, {"nickname", "小鹿"}, {"portrait_path_128", "http://p/1"}},
                           QJsonValue("not a room"), QJsonObject{{"userId", "100102"}, {"nickname", "夜莺"}}};
    const QJsonObject recommended{{"roomList", rooms}};
    struct Case {
        const char* what;
        std::optional<Reply> reply; // none: the account server registers the user
        bool answered;              // false: the registration failed
        QList<int> follow;          // the recommended hosts kept, in order
        bool loggedIn;
        int canInvite;
    };
    const Case cases[] = {
        {"registered", std::nullopt, true, {}, true, 0},
        {"no login in the reply",
         Reply::success({{"getRecommendedListResult", recommended}, {"canInvite", 1}}),
         true,
         {100101, 100102},
         false,
         1},
        {"a login that is no object", Reply::success({{"loginResult", "x"}}), true, {}, false, 0},
        {"refused", Reply::error(200, 4242, "x"), false, {}, false, 0},
        {"dropped", Reply::dropped(), false, {}, false, 0},
    };
    LuvoLoginSource source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reply)
            server().queueFuncReply(QLatin1String(kFuncPlatformRegister), *c.reply);
        auto param = std::make_shared<HttpRequestOpenPlatformRegisterParam>();
        param->uuid = QStringLiteral("qq-openid-new-%1").arg(&c - cases);
        param->openPlatform = kQQLogin;
        param->nickname = QStringLiteral("QQ Friend");
        bool done = false;
        std::optional<LuvoLoginSource::Registration> registration;
        source.registration(param, [&](const std::optional<LuvoLoginSource::Registration>& r) {
            registration = r;
            done = true;
        });
        waitFor([&] { return done; });
        ASSERT_EQ(registration.has_value(), c.answered);
        if (!registration)
            continue;
        QList<int> follow;
        for (const QVariant& record : registration->followArray)
            follow << recordCast<UserInfo>(record)->userId;
        if (c.reply) {
            EXPECT_EQ(follow, c.follow);
        } else {
            EXPECT_FALSE(follow.isEmpty()) << "the seed's recommended hosts";
        }
        EXPECT_EQ(registration->loginResult.has_value(), c.loggedIn);
        if (c.loggedIn) {
            EXPECT_GT(jsonInt(registration->loginResult->value(QStringLiteral("userId"))), 0);
        }
        EXPECT_EQ(registration->canInvite, c.canInvite);
    }
}
