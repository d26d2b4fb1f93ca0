// The outside platforms as the devserver plays them: the web interfaces of WeChat ("/sns/..."),
// Sina Weibo ("/oauth2/access_token", "/2/...") and QQ ("/oauth2.0/token", "/user/...",
// "/photo/upload_pic"), the web partners' login page and profile endpoint ("/m/qvodurladapter/..."),
// and the account server's links to them: bind QQ (10001014) and Sina Weibo (10001015), unbind
// (10001016, 10001017), the list (10001043), the QQ VIP report (10001027) and the phone's unbinding
// (10001042).
//
// The platforms' own applications (which hand the login code back by a return link) are the
// client stand-ins' business: a test plays the user there and asks this service for the code the
// platform would give (issueCode). Codes are good once; tokens until expireTokens.
//
//   OutsidePlatformService platforms(accounts);
//   platforms.install(devServer());
//   platforms.setUser(Platform::SinaWeibo, "1900000001", {{"name", "Weibo Fan"}, {"gender", "f"}});
//   const QString code = platforms.issueCode(Platform::SinaWeibo, "1900000001");
//
// Bind replies: 0; 1140103 / 1150103 when this account already has that QQ / Sina Weibo account;
// 1140102 / 1150102 when another account has it; 30001005 token not valid. The phone's unbinding:
// 0, 10010401 when the number sent is not the bound one. Platform errors: WeChat
// {"errcode": 40029} for a bad code, 42001 for an expired token; Sina Weibo {"error_code": 21325}
// for a bad code, 21327 for an expired token; QQ {"ret": 100019} / {"ret": 100014}.
// A cheap handle on shared state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace luvo::devserver {
inline constexpr int kTagCodeNotTheBoundPhone = 10010401;
} // namespace luvo::devserver
#include <optional>

namespace luvo::devserver {

inline constexpr char kFuncBindQQ[] = "10001014";
inline constexpr char kFuncBindSinaWeibo[] = "10001015";
inline constexpr char kFuncUnbindQQ[] = "10001016";
inline constexpr char kFuncUnbindSinaWeibo[] = "10001017";
inline constexpr char kFuncGetBindAccount[] = "10001043";
inline constexpr char kFuncUnbindPhone[] = "10001042";
inline constexpr char kFuncQQVipInfo[] = "10001027";

inline constexpr int kTagCodeQQBoundHere = 1140103;
inline constexpr int kTagCodeQQBoundElsewhere = 1140102;
inline constexpr int kTagCodeWeiboBoundHere = 1150103;
inline constexpr int kTagCodeWeiboBoundElsewhere = 1150102;

inline constexpr char kPartnerLoginPath[] = "/m/qvodurladapter/login.php";
inline constexpr char kPartnerProfilePath[] = "/m/qvodurladapter/profile.php";
inline constexpr char kPartnerCallbackPath[] = "/extra";

enum class Platform { WeChat, SinaWeibo, QQ, Partner };

// One post or upload a platform accepted (or refused).
struct PlatformPost {
    Platform platform = Platform::SinaWeibo;
    QString path;   // "statuses/update.json", "statuses/upload.json", "upload_pic", "t/add_t", "t/add_pic_t"
    QString userId; // the platform account
    QString text;   // the status or post, or the picture's title
    bool hasPicture = false;
};

class OutsidePlatformService {
public:
    explicit OutsidePlatformService(AccountService accounts);
    void install(DevServer& server) const;
    // For the developer's run: "/platform-app/code?platform=wechat|weibo|qq" hands out a code for
    // that platform's demo account, as its application would when the user allows the login.
    void installDemoApplications(DevServer& server) const;

    // A platform account's profile, as the platform's user-info reply gives it (the id fields are
    // added). Unknown accounts get a plain profile.
    void setUser(Platform platform, const QString& userId, const QJsonObject& profile) const;
    // The code the platform's application hands back when the user allows the login.
    QString issueCode(Platform platform, const QString& userId) const;
    // Every token of the platform given so far stops working.
    void expireTokens(Platform platform);
    // The token the partner login page gives for a partner account (what its form does).
    QString issuePartnerToken(const QString& userId) const;
    // Lifetime of the tokens given from now on, in seconds (default 7200).
    void setTokenLifetime(int seconds);

    QList<PlatformPost> posts() const;
    // The links of an account: {"qq": {"uuid", "nickname"}, "weibo": {...}}.
    QJsonObject links(int userId) const;
    void setLink(int userId, int type, const QString& uuid, const QString& nickname);
    // The VIP expiry times reported, by user.
    QList<std::pair<int, double>> vipReports() const;

private:
    // The endpoints, in the order install() registers them; `type` is the platform's link type.
    Reply demoCode(const Request& request) const;
    Reply weChatToken(const Request& request) const;
    Reply weChatUser(const Request& request) const;
    Reply weiboToken(const Request& request) const;
    Reply weiboUser(const Request& request) const;
    Reply weiboPost(const Request& request) const;
    Reply qqToken(const Request& request) const;
    Reply qqAnswer(const Request& request, const std::function<QJsonObject(const QString& id)>& answer) const;
    Reply qqUser(const Request& request) const;
    Reply qqVip(const Request& request) const;
    Reply qqUploadPicture(const Request& request) const;
    Reply tencentWeiboPost(const Request& request) const;
    Reply partnerLogin(const Request& request) const;
    Reply partnerCallback(const Request& request) const;
    Reply partnerProfile(const Request& request) const;
    Reply bindQQ(const Request& request) const;
    Reply unbindQQ(const Request& request) const;
    Reply bindWeibo(const Request& request) const;
    Reply unbindWeibo(const Request& request) const;
    Reply bind(const Request& request, int type) const;
    Reply unbind(const Request& request, int type) const;
    Reply boundAccounts(const Request& request) const;
    Reply unbindPhone(const Request& request) const;
    Reply reportQQVip(const Request& request) const;

    struct State;
    AccountService accounts_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
