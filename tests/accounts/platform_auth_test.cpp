// The outside-platform adapters against the devserver's platforms: the user records, the order of
// events for each outcome, the state a return link must carry, the kept tokens and the re-bind check.

#include "tests/accounts/platform_fixture.h"

#include "Luvo/CommonTools/LocalizedFormat.h"
#include "platform/clock.h"
#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <QJsonDocument>

using luvo::devserver::Platform;
using luvo::devserver::Reply;

TEST_F(PlatformTest, UserRecordsTakeEachPlatformsFields)
{
    struct Case {
        Platform platform;
        QJsonObject profile;
        QString expected; // "uuid|name|photo|gender"
    };
    const Case cases[] = {
        {Platform::WeChat,
         {{"nickname", "微信用户"}, {"sex", 2}, {"headimgurl", "http://h/1"}},
         "wx-1|微信用户|http://h/1|0"},
        {Platform::WeChat, {{"nickname", "W"}, {"sex", 1}}, "wx-1|W||1"},
        {Platform::WeChat, {{"nickname", "W"}, {"sex", 0}}, "wx-1|W||1"},
        {Platform::SinaWeibo,
         {{"name", "微博"}, {"gender", "f"}, {"profile_image_url", "http://p/2"}},
         "1900000001|微博|http://p/2|0"},
        {Platform::SinaWeibo, {{"name", "M"}, {"gender", "m"}}, "1900000001|M||1"},
        {Platform::SinaWeibo, {{"name", "N"}, {"gender", "n"}}, "1900000001|N||1"},
        {Platform::QQ, {{"nickname", "Q"}, {"gender", "男"}, {"figureurl_2", "http://q/3"}}, "OPENID1|Q|http://q/3|1"},
        {Platform::QQ, {{"nickname", "Q"}, {"gender", "女"}}, "OPENID1|Q||0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        RecordingAuthDelegate delegate;
        OtherPlatformAuth* auth =
            c.platform == Platform::WeChat      ? static_cast<OtherPlatformAuth*>(account->weixinAuth.get())
            : c.platform == Platform::SinaWeibo ? static_cast<OtherPlatformAuth*>(account->sinaweibo.get())
                                                : account->tencent.get();
        auth->setDelegate(&delegate);
        const QString id = c.platform == Platform::WeChat      ? "wx-1"
                           : c.platform == Platform::SinaWeibo ? "1900000001"
                                                               : "OPENID1";
        platforms.setUser(c.platform, id, c.profile);
        auth->authorize();
        if (c.platform == Platform::WeChat)
            answerWeChat(id);
        else if (c.platform == Platform::SinaWeibo)
            answerWeibo(id);
        else
            answerQQ(id);
        waitForEvents(delegate.events, 2);
        EXPECT_EQ(delegate.events, (QStringList{"authorized", "info " + c.expected}));
        auth->setDelegate(nullptr);
        auth->unAuthorize();
    }

    // The web partners: an empty photo for a null head_url, no name without a username, the type.
    const auto partner = KuaiBoAuth::userInfoRecord(
        QJsonDocument::fromJson(R"({"ok":1,"data":{"uid":77,"client_type":0,"head_url":null}})").object());
    ASSERT_TRUE(partner.has_value());
    EXPECT_EQ(partner->value("uuid"), "77");
    EXPECT_EQ(partner->value("photo").toString(), "");
    EXPECT_FALSE(partner->value("photo").isNull());
    EXPECT_FALSE(partner->contains("name"));
    EXPECT_EQ(partner->value("gender"), 1);
    EXPECT_EQ(partner->value("type"), 0);
    EXPECT_FALSE(KuaiBoAuth::userInfoRecord(QJsonDocument::fromJson(R"({"ok":0,"data":{"uid":1}})").object()));
}

namespace {

// The outcomes' scripts play the user and the servers from the table below.
class PlatformOutcomeTest : public PlatformTest {
public:
    using PlatformTest::answerQQ;
    using PlatformTest::answerWeChat;
    using PlatformTest::answerWeibo;
    using PlatformTest::server;
};

// Stands for "bind " and the localized failure message in the expected events.
const QString kBindFailed = QStringLiteral("bind <Failed to bind>");

struct Outcome {
    const char* name;
    Platform platform;
    bool binding;                         // the delegate links accounts
    void (*script)(PlatformOutcomeTest&); // what the user and the servers do after authorize
    QStringList expected;
};
const Outcome kOutcomes[] = {
    {"weibo sign-in",
     Platform::SinaWeibo,
     false,
     [](PlatformOutcomeTest& t) { t.answerWeibo("1900000001"); },
     {"authorized", "info 1900000001|Weibo 1900000001||1"}},
    {"weibo link",
     Platform::SinaWeibo,
     true,
     [](PlatformOutcomeTest& t) { t.answerWeibo("1900000001"); },
     {"authorized", "info 1900000001|Weibo 1900000001||1", "bound"}},
    {"weibo cancel",
     Platform::SinaWeibo,
     true,
     [](PlatformOutcomeTest& t) { t.answerWeibo("1900000001", "cancel"); },
     {"cancelled"}},
    {"weibo denied",
     Platform::SinaWeibo,
     true,
     [](PlatformOutcomeTest& t) { t.answerWeibo("1900000001", "denied"); },
     {"info nil", kBindFailed}},
    {"weibo code refused",
     Platform::SinaWeibo,
     true,
     [](PlatformOutcomeTest& t) {
         t.server().queuePathReply("/oauth2/access_token", Reply::json({{"error_code", 21325}}, 400));
         t.answerWeibo("1900000001");
     },
     {"info nil", kBindFailed}},
    {"weibo profile fails",
     Platform::SinaWeibo,
     true,
     [](PlatformOutcomeTest& t) {
         t.server().queuePathReply("/2/users/show.json", Reply::raw("busy", "text/plain", 503));
         t.answerWeibo("1900000001");
     },
     {"authorized", "unauthorized", "info nil", kBindFailed}},
    {"qq sign-in",
     Platform::QQ,
     false,
     [](PlatformOutcomeTest& t) { t.answerQQ("OPENID1"); },
     {"authorized", "info OPENID1|QQ OPENID||0"}},
    {"qq link",
     Platform::QQ,
     true,
     [](PlatformOutcomeTest& t) { t.answerQQ("OPENID1"); },
     {"authorized", "info OPENID1|QQ OPENID||0", "bound"}},
    {"qq cancel", Platform::QQ, true, [](PlatformOutcomeTest& t) { t.answerQQ("OPENID1", "cancel"); }, {"cancelled"}},
    {"qq denied",
     Platform::QQ,
     true,
     [](PlatformOutcomeTest& t) { t.answerQQ("OPENID1", "denied"); },
     {"info nil", kBindFailed}},
    {"qq no network",
     Platform::QQ,
     true,
     [](PlatformOutcomeTest& t) {
         t.server().queuePathReply("/oauth2.0/token", Reply::raw("", "text/plain", 502));
         t.answerQQ("OPENID1");
     },
     {"info nil", kBindFailed}},
    {"qq profile refused",
     Platform::QQ,
     true,
     [](PlatformOutcomeTest& t) {
         t.server().queuePathReply("/user/get_user_info", Reply::json({{"ret", 100030}}));
         t.answerQQ("OPENID1");
     },
     {"authorized", "unauthorized", "info nil", kBindFailed}},
    {"wechat sign-in",
     Platform::WeChat,
     false,
     [](PlatformOutcomeTest& t) { t.answerWeChat("wx-9"); },
     {"authorized", "info wx-9|WeChat wx-9||1"}},
    {"wechat cancel", Platform::WeChat, true, [](PlatformOutcomeTest& t) { t.answerWeChat("wx-9", -2); }, {"info nil"}},
    {"wechat token without openid",
     Platform::WeChat,
     true,
     [](PlatformOutcomeTest& t) {
         t.server().queuePathReply("/sns/oauth2/access_token", Reply::json({{"access_token", "t"}}));
         t.answerWeChat("wx-9");
     },
     {"authorized", "info nil"}},
    {"wechat error reply",
     Platform::WeChat,
     true,
     [](PlatformOutcomeTest& t) {
         t.server().queuePathReply("/sns/oauth2/access_token", Reply::json({{"errcode", 40029}}));
         t.answerWeChat("wx-9");
     },
     {"authorized", "info nil"}},
    {"wechat profile not json",
     Platform::WeChat,
     true,
     [](PlatformOutcomeTest& t) {
         t.server().queuePathReply("/sns/userinfo", Reply::raw("<html>", "text/html"));
         t.answerWeChat("wx-9");
     },
     {"authorized", "info nil"}},
};

TEST_F(PlatformOutcomeTest, EachOutcomeSendsItsEventsInOrder)
{
    const QString failed = "bind " + localizedString("Failed to bind");
    for (const Outcome& c : kOutcomes) {
        SCOPED_TRACE(c.name);
        QStringList expected = c.expected;
        expected.replaceInStrings(kBindFailed, failed);
        server().clearRecords();
        OtherPlatformAuth* auth =
            c.platform == Platform::WeChat      ? static_cast<OtherPlatformAuth*>(account->weixinAuth.get())
            : c.platform == Platform::SinaWeibo ? static_cast<OtherPlatformAuth*>(account->sinaweibo.get())
                                                : account->tencent.get();
        RecordingAuthDelegate plain;
        RecordingBindingDelegate binding;
        auth->setDelegate(c.binding ? static_cast<OtherPlatformAuthDelegate*>(&binding) : &plain);
        const QStringList& events = c.binding ? binding.events : plain.events;
        auth->authorize();
        c.script(*this);
        waitForEvents(events, int(expected.size()));
        settle(100); // nothing further arrives
        drainMainQueue();
        EXPECT_EQ(events, expected);
        const qsizetype bindRequests = server().requestsForFunc(luvo::devserver::kFuncBindQQ).size() +
                                       server().requestsForFunc(luvo::devserver::kFuncBindSinaWeibo).size();
        EXPECT_EQ(bindRequests, expected.contains("bound") ? 1 : 0);
        auth->setDelegate(nullptr);
        auth->unAuthorize();
        platforms.setLink(kUserId, 1, {}, {}); // the next link of the same account is fresh
        platforms.setLink(kUserId, 2, {}, {});
    }
}

} // namespace

TEST_F(PlatformTest, ReturnLinksMustCarryTheStateAskedWith)
{
    RecordingBindingDelegate delegate;
    account->sinaweibo->setDelegate(&delegate);
    account->tencent->setDelegate(&delegate);
    account->weixinAuth->setDelegate(&delegate);

    // Forged: another state. The platform's code is never exchanged.
    account->sinaweibo->authorize();
    const auto weibo = WeiboLibrary::pendingAuthorize();
    ASSERT_TRUE(weibo);
    const QString weiboCode = platforms.issueCode(Platform::SinaWeibo, "1900000001");
    EXPECT_TRUE(account->sinaweibo->handleOpenURL(WeiboLibrary::responseUrl(weibo->appKey, weiboCode, "forged")));
    account->tencent->authorize();
    const auto qq = QQLibrary::pendingAuthorize();
    ASSERT_TRUE(qq);
    EXPECT_TRUE(account->tencent->handleOpenURL(
        QQLibrary::responseUrl(qq->appId, platforms.issueCode(Platform::QQ, "OPENID1"), "forged")));
    account->weixinAuth->authorize();
    account->weixinAuth->handleOpenURL(WeChatLibrary::responseUrl(
        WeChatLibrary::Response::Kind::Auth, 0, platforms.issueCode(Platform::WeChat, "wx-1"), "123"));
    drainMainQueue();
    EXPECT_EQ(delegate.events, (QStringList{"cancelled", "cancelled"})); // WeChat drops it silently
    EXPECT_TRUE(server().requestsForPath("/oauth2/access_token").isEmpty());
    EXPECT_TRUE(server().requestsForPath("/oauth2.0/token").isEmpty());
    EXPECT_TRUE(server().requestsForPath("/sns/oauth2/access_token").isEmpty());

    // Replayed: a good link handed over a second time.
    delegate.events.clear();
    account->sinaweibo->authorize();
    const auto again = WeiboLibrary::pendingAuthorize();
    const QUrl good = WeiboLibrary::responseUrl(again->appKey, weiboCode, again->state);
    account->sinaweibo->handleOpenURL(good);
    waitForEvents(delegate.events, 3);
    account->sinaweibo->handleOpenURL(good);
    drainMainQueue();
    EXPECT_EQ(delegate.events.last(), "cancelled");
    EXPECT_EQ(server().requestsForPath("/oauth2/access_token").size(), 1);
}

TEST_F(PlatformTest, TokensAreKeptInTheSecretStoreWithAllFourEntries)
{
    signInWeibo("1900000001");
    const QString stored = SecretStore::shared().stringForKey("SinaWeiboAuthData");
    const QJsonObject record = QJsonDocument::fromJson(stored.toUtf8()).object();
    EXPECT_EQ(record.keys(), (QStringList{"AccessTokenKey", "ExpirationDateKey", "NickNameKey", "UserIDKey"}));
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey("SinaWeiboAuthData").isValid());
    EXPECT_TRUE(SinaWeiboAuth().isAuthValid()); // a new adapter restores it
    // Without caching QQ keeps nothing; with it, the same four entries.
    signInQQ("OPENID1");
    EXPECT_TRUE(SecretStore::shared().stringForKey("TencentAuthData").isNull());
    TencentAuth cached(true);
    cached.tencentOAuth()->accessToken = "t";
    cached.tencentOAuth()->openId = "OPENID1";
    cached.tencentOAuth()->expirationDate = Clock::now() + 60'000;
    cached.storeAuthData();
    EXPECT_TRUE(TencentAuth(true).isAuthValid());
    EXPECT_FALSE(TencentAuth(false).isAuthValid());

    // A record that lacks its nickname is not taken back at all.
    for (const char* key : {"SinaWeiboAuthData", "TencentAuthData"}) {
        SCOPED_TRACE(key);
        QJsonObject partial = QJsonDocument::fromJson(SecretStore::shared().stringForKey(key).toUtf8()).object();
        partial.remove("NickNameKey");
        SecretStore::shared().setStringForKey(QString::fromUtf8(QJsonDocument(partial).toJson()), key);
    }
    EXPECT_FALSE(SinaWeiboAuth().isAuthorized());
    EXPECT_FALSE(TencentAuth(true).isAuthorized());

    // The platform's log-out removes the record.
    account->sinaweibo->unAuthorize();
    EXPECT_TRUE(SecretStore::shared().stringForKey("SinaWeiboAuthData").isNull());
}

TEST_F(PlatformTest, CheckAuthStatusAsksToBindAgainWithTheReason)
{
    struct Case {
        const char* name;
        std::optional<qint64> expiry; // from now; nullopt: never authorised
        bool valid;
        QString title;
    };
    const QString qqName = localizedString("QQ account");
    const Case cases[] = {
        {"valid", 60'000, true, {}},
        {"never authorised", std::nullopt, false,
         luvo_tools_detail::fillFormat(localizedString("unbinded(authorization unavailable)?"), {qqName})},
        {"expired", -1, false,
         luvo_tools_detail::fillFormat(localizedString("unbinded(authorization expired)?"), {qqName})},
        {"ends right now", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TencentAuth qq(false);
        RecordingAuthDelegate delegate;
        qq.setDelegate(&delegate);
        if (c.expiry) {
            qq.tencentOAuth()->accessToken = "t";
            qq.tencentOAuth()->openId = "o";
            qq.tencentOAuth()->expirationDate = Clock::now() + *c.expiry;
        }
        EXPECT_EQ(qq.checkAuthStatus(), c.valid);
        ASSERT_EQ(qq.bindAlert() != nullptr, !c.valid);
        if (c.valid)
            continue;
        EXPECT_EQ(qq.bindAlert()->title(), c.title);
        tapAlertButton(OtherPlatformAuth::kCancelButtonIndex);
        EXPECT_EQ(delegate.events, QStringList{"cancelled"});
        EXPECT_FALSE(qq.checkAuthStatus());
        tapAlertButton(OtherPlatformAuth::kBindButtonIndex);
        EXPECT_TRUE(QQLibrary::pendingAuthorize().has_value()); // authorising
        QQLibrary::reset();
        QQLibrary::setInstalled(true, true);
    }
}

TEST_F(PlatformTest, NoSecretCodeOrTokenReachesTheLog)
{
    CapturedDiagnostics log;
    RecordingAuthDelegate delegate;
    account->sinaweibo->setDelegate(&delegate);
    account->weixinAuth->setDelegate(&delegate);
    // A sign-in whose profile request fails, and one whose code is refused.
    server().queuePathReply("/2/users/show.json", Reply::raw("busy", "text/plain", 503));
    account->sinaweibo->authorize();
    answerWeibo("1900000001");
    waitForEvents(delegate.events, 3);
    server().queuePathReply("/sns/userinfo", Reply::raw("busy", "text/plain", 503));
    account->weixinAuth->authorize();
    answerWeChat("wx-1");
    waitForEvents(delegate.events, 5);

    const QString text = log.text();
    EXPECT_TRUE(text.contains("/2/users/show.json")) << text.toStdString(); // the failure was logged
    QStringList secrets{Settings::string("sinaweibo_app_secret"), Settings::string("weixin_app_secret")};
    for (const auto& request : server().requests()) {
        for (const char* name : {"access_token", "code", "client_secret", "secret"}) {
            const QString key = QLatin1String(name);
            const QString value = request.queryValue(key) + request.formValue(key);
            if (!value.isEmpty())
                secrets << value;
        }
    }
    ASSERT_GE(secrets.size(), 4);
    for (const QString& secret : secrets)
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << "\n" << text.toStdString();
}

TEST_F(PlatformTest, WeChatExchangesLeaveTheMainThreadFree)
{
    RecordingAuthDelegate delegate;
    account->weixinAuth->setDelegate(&delegate);
    platforms.setUser(Platform::WeChat, "wx-2", {{"nickname", "慢"}, {"sex", 1}});
    server().queuePathReply("/sns/oauth2/access_token",
                            Reply::json({{"errcode", 40029}}).after(std::chrono::milliseconds(400)));
    account->weixinAuth->authorize();
    answerWeChat("wx-2");
    // The handler returned while the token request still waits for its answer.
    EXPECT_EQ(delegate.events, QStringList{"authorized"});
    waitForEvents(delegate.events, 2);
    EXPECT_EQ(delegate.events, (QStringList{"authorized", "info nil"}));
}
