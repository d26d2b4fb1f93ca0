/*
 * Answers the HTTP calls a client makes to sign in with, read from and post to outside platforms,
 * and the account server's calls that tie those platform accounts to a user. Control enters
 * through the tables in install() and installDemoApplications(), which map a path or function
 * number to a member. A login runs in order: issueCode() stores a code, a token handler trades it
 * for a token, and the user and post handlers accept that token until expireTokens(). The partner
 * login skips the code and stores its own token. Codes, tokens, profiles, links and recorded posts
 * sit in one State behind one mutex, so tests can prepare and inspect what the handlers use.
 */
#include "devserver/areas/outside_platform_handlers.h"

#include "devserver/core/endpoints.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>

#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

// These numbers are the keys of State::links and also go out as "type" in the boundAccounts()
// reply, so changing one changes what the client reads.
constexpr int kBindQQ = 1;
constexpr int kBindWeibo = 2;

// Makes codes and tokens. It touches no shared state, so it may be called with or without the
// lock.
QString randomText(int length)
{
    // The array has 62 characters and a terminating zero, so sizeof is 63. bounded() leaves out
    // its upper limit, so 63 - 1 gives indexes 0 to 61 and the zero is never picked.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return text;
}

// Also turns double quotes into entities, which the login page needs because it puts the values
// inside quoted attributes.
QString htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// A field of the query or of the form, whichever the client used.
QString field(const Request& request, const char* name)
{
    // The form wins. The test is for null and not for empty, so a form value that is empty but not
    // null is returned as it is, without a look at the query.
    const QString key = QLatin1String(name);
    const QString fromForm = request.formValue(key);
    return fromForm.isNull() ? request.queryValue(key) : fromForm;
}

// The endpoint tables name no host, so the path alone decides which platform answers:
// "/oauth2/access_token" is Sina Weibo's and "/oauth2.0/token" is QQ's.
constexpr char kWeChatTokenPath[] = "/sns/oauth2/access_token";
constexpr char kWeChatUserPath[] = "/sns/userinfo";
constexpr char kWeiboTokenPath[] = "/oauth2/access_token";
constexpr char kWeiboUserPath[] = "/2/users/show.json";
constexpr char kWeiboUpdatePath[] = "/2/statuses/update.json";
constexpr char kWeiboUploadPath[] = "/2/statuses/upload.json";
constexpr char kQQTokenPath[] = "/oauth2.0/token";
constexpr char kQQUserPath[] = "/user/get_user_info";
constexpr char kQQVipPath[] = "/user/get_vip_rich_info";
constexpr char kQQUploadPicturePath[] = "/photo/upload_pic";
constexpr char kTencentWeiboPostPath[] = "/t/add_t";
constexpr char kTencentWeiboPicturePostPath[] = "/t/add_pic_t";
constexpr char kDemoCodePath[] = "/platform-app/code";

// The platforms' applications `make run` plays, each with one account.
struct DemoApplication {
    // Compared exactly with the "platform" value of the query in demoCode().
    const char* name;
    Platform platform;
    // The platform account. setUser() and issueCode() must get the same id, or the token would
    // lead to an account without the demo profile.
    const char* id;
    // Built on demand because a QJsonObject cannot be a member of a constexpr table. QQ is the
    // default case, so a new platform in the table needs a case of its own here to avoid getting
    // QQ's fields.
    QJsonObject profile() const
    {
        switch (platform) {
        case Platform::WeChat: return {{"nickname", "微信小鹿"}, {"sex", 2}};
        case Platform::SinaWeibo: return {{"name", "微博小鹿"}, {"gender", "f"}};
        default: return {{"nickname", "QQ小鹿"}, {"gender", "男"}};
        }
    }
};
constexpr DemoApplication kDemoApplications[] = {
    {"wechat", Platform::WeChat, "o-wx-demo0001"},
    {"weibo", Platform::SinaWeibo, "1900000001"},
    {"qq", Platform::QQ, "8F3A2C1D9E7B"},
};

} // namespace

// The helper methods below do not lock. Their callers hold the mutex across the whole request, so
// a code is taken and its token stored in one step. The mutex is not recursive: code that holds it
// must not call a public method that locks, such as issueCode() or posts().
struct OutsidePlatformService::State {
    struct Token {
        Platform platform;
        QString userId;
        // Set by expireTokens(). The record stays in the map, and owner() refuses it from then on.
        bool expired = false;
    };
    // The outside account tied to a user. bind() compares the uuid; the nickname is only shown
    // back.
    struct Link {
        QString uuid;
        QString nickname;
    };

    mutable std::mutex mutex;
    // Only the "expires_in" number in the token replies. No clock is checked against it: a token
    // stops working through expireTokens().
    int tokenLifetime = 7200;
    std::map<std::pair<int, QString>, QJsonObject> users; // by platform and account
    // Code to platform and account. An entry leaves the map when takeCode() accepts it.
    std::map<QString, std::pair<Platform, QString>> codes;
    std::map<QString, Token> tokens;
    // The value is the account alone when issuePartnerToken() made it, and the account, a line
    // break and the client type when the login form did. partnerProfile() reads both forms.
    std::map<QString, QString> partnerTokens; // token -> account
    // The inner map is keyed by type, so a user has at most one link of each type.
    std::map<int, std::map<int, Link>> links; // user -> type -> link
    QList<PlatformPost> posts;
    QList<std::pair<int, double>> vipReports;

    // An unknown account gives an empty object, which the callers then fill with a default name.
    QJsonObject user(Platform platform, const QString& id) const
    {
        const auto it = users.find({int(platform), id});
        return it != users.end() ? it->second : QJsonObject{};
    }
    // The account of a live token of the platform; null when refused.
    QString owner(Platform platform, const QString& token) const
    {
        // A token counts only for the platform that gave it: a QQ token sent to a Weibo path is
        // refused like an unknown one. Callers take an empty result as the refusal, so an account
        // id must not be empty.
        const auto it = tokens.find(token);
        if (it == tokens.end() || it->second.platform != platform || it->second.expired)
            return {};
        return it->second.userId;
    }
    // Spends a code. A code sent to the wrong platform is refused but stays in the map, so the
    // right platform can still take it.
    std::optional<QString> takeCode(Platform platform, const QString& code)
    {
        const auto it = codes.find(code);
        if (code.isEmpty() || it == codes.end() || it->second.first != platform)
            return std::nullopt;
        // Copied before the erase, which destroys the entry the iterator points to.
        const QString id = it->second.second;
        codes.erase(it);
        return id;
    }
    // Sina Weibo's refusal of a request without a live token; else `id` is the token's account.
    std::optional<Reply> weiboRefusal(const Request& request, QString* id) const
    {
        *id = owner(Platform::SinaWeibo, field(request, "access_token"));
        // The caller returns the refusal at once, so past that point `id` is known not to be
        // empty.
        if (id->isEmpty())
            return Reply::json({{"error_code", 21327}, {"error", "expired_token"}}, 401);
        return std::nullopt;
    }
    // Adds a token beside the earlier ones of the same account, which keep working.
    QString newToken(Platform platform, const QString& userId)
    {
        const QString token = randomText(32);
        tokens[token] = Token{platform, userId};
        return token;
    }
};

OutsidePlatformService::OutsidePlatformService(AccountService accounts)
    : accounts_(std::move(accounts)), state_(std::make_shared<State>())
{}

// Replaces the whole stored profile, with no merging of fields. The account need not exist before,
// and tokens already given show the new profile at the next request.
void OutsidePlatformService::setUser(Platform platform, const QString& userId, const QJsonObject& profile) const
{
    std::lock_guard lock(state_->mutex);
    state_->users[{int(platform), userId}] = profile;
}

// Does not check that the account has a profile; the user handlers make up a name for one without.
QString OutsidePlatformService::issueCode(Platform platform, const QString& userId) const
{
    std::lock_guard lock(state_->mutex);
    const QString code = randomText(24);
    state_->codes[code] = {platform, userId};
    return code;
}

// Stores the account without a client type, so partnerProfile() reports 0 unless the profile set
// for the account has its own "client_type".
QString OutsidePlatformService::issuePartnerToken(const QString& userId) const
{
    std::lock_guard lock(state_->mutex);
    const QString token = randomText(24);
    state_->partnerTokens[token] = userId;
    return token;
}

// Codes not yet spent are left alone, so a client can get a fresh token after this. Partner tokens
// are in another map and are not touched.
void OutsidePlatformService::expireTokens(Platform platform)
{
    std::lock_guard lock(state_->mutex);
    for (auto& [token, record] : state_->tokens) {
        if (record.platform == platform)
            record.expired = true;
    }
}

void OutsidePlatformService::setTokenLifetime(int seconds)
{
    std::lock_guard lock(state_->mutex);
    state_->tokenLifetime = seconds;
}

QList<PlatformPost> OutsidePlatformService::posts() const
{
    std::lock_guard lock(state_->mutex);
    // Returns a copy made under the lock, so the caller can read it while requests add more posts.
    return state_->posts;
}

// Looks the user up with find() and not with [], so asking about an unknown user adds no entry.
QJsonObject OutsidePlatformService::links(int userId) const
{
    std::lock_guard lock(state_->mutex);
    QJsonObject result;
    const auto it = state_->links.find(userId);
    if (it == state_->links.end())
        return result;
    // A type other than kBindQQ is reported as "weibo", so these keys fit only the two types that
    // the bind handlers use.
    for (const auto& [type, link] : it->second)
        result.insert(type == kBindQQ ? QStringLiteral("qq") : QStringLiteral("weibo"),
                      QJsonObject{{QStringLiteral("uuid"), link.uuid}, {QStringLiteral("nickname"), link.nickname}});
    return result;
}

// Overwrites the user's link of that type without the search bind() makes for another holder, so a
// test can put any starting state in place.
void OutsidePlatformService::setLink(int userId, int type, const QString& uuid, const QString& nickname)
{
    std::lock_guard lock(state_->mutex);
    state_->links[userId][type] = {uuid, nickname};
}

QList<std::pair<int, double>> OutsidePlatformService::vipReports() const
{
    std::lock_guard lock(state_->mutex);
    return state_->vipReports;
}

// Stores the profiles first, so a code from demoCode() leads to a filled-in account. It is
// separate from install(), which registers the platforms' paths that the code is then sent to.
void OutsidePlatformService::installDemoApplications(DevServer& server) const
{
    for (const DemoApplication& demo : kDemoApplications)
        setUser(demo.platform, QLatin1String(demo.id), demo.profile());
    static constexpr Endpoint<OutsidePlatformService> kDemo[] = {
        {On::Path, kDemoCodePath, &OutsidePlatformService::demoCode},
    };
    registerEndpoints(server.service(QStringLiteral("OutsidePlatformService")), *this, kDemo);
}

// Takes no lock itself, since issueCode() does. Each request makes a new code: "?platform=qq"
// gives one for the QQ entry of the table, and a name not in the table gets 404.
Reply OutsidePlatformService::demoCode(const Request& request) const
{
    for (const DemoApplication& demo : kDemoApplications) {
        if (request.queryValue(u"platform") == QLatin1String(demo.name))
            return Reply::json({{"code", issueCode(demo.platform, QLatin1String(demo.id))}});
    }
    return Reply::json({{"error", "unknown platform"}}, 404);
}

// Two pairs of paths share a handler: weiboPost() and tencentWeiboPost() each serve the form with
// a picture and the one without, and tell them apart in the recorded path.
void OutsidePlatformService::install(DevServer& server) const
{
    // The table stands inside the member function because the handlers it points to are private.
    // On::Path entries match a web path, On::Func entries a function number of the account server.
    static constexpr Endpoint<OutsidePlatformService> kEndpoints[] = {
        // WeChat
        {On::Path, kWeChatTokenPath, &OutsidePlatformService::weChatToken},
        {On::Path, kWeChatUserPath, &OutsidePlatformService::weChatUser},
        // Sina Weibo
        {On::Path, kWeiboTokenPath, &OutsidePlatformService::weiboToken},
        {On::Path, kWeiboUserPath, &OutsidePlatformService::weiboUser},
        {On::Path, kWeiboUpdatePath, &OutsidePlatformService::weiboPost},
        {On::Path, kWeiboUploadPath, &OutsidePlatformService::weiboPost},
        // QQ
        {On::Path, kQQTokenPath, &OutsidePlatformService::qqToken},
        {On::Path, kQQUserPath, &OutsidePlatformService::qqUser},
        {On::Path, kQQVipPath, &OutsidePlatformService::qqVip},
        {On::Path, kQQUploadPicturePath, &OutsidePlatformService::qqUploadPicture},
        {On::Path, kTencentWeiboPostPath, &OutsidePlatformService::tencentWeiboPost},
        {On::Path, kTencentWeiboPicturePostPath, &OutsidePlatformService::tencentWeiboPost},
        // Web partners
        {On::Path, kPartnerLoginPath, &OutsidePlatformService::partnerLogin},
        {On::Path, kPartnerCallbackPath, &OutsidePlatformService::partnerCallback},
        {On::Path, kPartnerProfilePath, &OutsidePlatformService::partnerProfile},
        // The account server's links
        {On::Func, kFuncBindQQ, &OutsidePlatformService::bindQQ},
        {On::Func, kFuncUnbindQQ, &OutsidePlatformService::unbindQQ},
        {On::Func, kFuncBindSinaWeibo, &OutsidePlatformService::bindWeibo},
        {On::Func, kFuncUnbindSinaWeibo, &OutsidePlatformService::unbindWeibo},
        {On::Func, kFuncGetBindAccount, &OutsidePlatformService::boundAccounts},
        {On::Func, kFuncUnbindPhone, &OutsidePlatformService::unbindPhone},
        {On::Func, kFuncQQVipInfo, &OutsidePlatformService::reportQQVip},
    };
    registerEndpoints(server.service(QStringLiteral("OutsidePlatformService")), *this, kEndpoints);
}

// Reads code and secret from the query, while the Weibo and QQ token handlers read the form.
Reply OutsidePlatformService::weChatToken(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    // The code is taken before the secret is looked at, so a request with a good code and no
    // secret is refused and the code is spent. Any secret that is not empty is accepted.
    const auto id = state_->takeCode(Platform::WeChat, request.queryValue(u"code"));
    if (!id || request.queryValue(u"secret").isEmpty())
        return Reply::json({{"errcode", 40029}, {"errmsg", "invalid code"}});
    return Reply::json({{"access_token", state_->newToken(Platform::WeChat, *id)},
                        {"expires_in", state_->tokenLifetime},
                        {"refresh_token", randomText(32)},
                        {"openid", *id},
                        {"scope", "snsapi_userinfo"}});
}

Reply OutsidePlatformService::weChatUser(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    const QString id = state_->owner(Platform::WeChat, request.queryValue(u"access_token"));
    // The empty test is needed beside the comparison: a refused token and a missing "openid" are
    // both empty and would otherwise match.
    if (id.isEmpty() || id != request.queryValue(u"openid"))
        return Reply::json({{"errcode", 42001}, {"errmsg", "access_token expired"}});
    QJsonObject profile = state_->user(Platform::WeChat, id);
    // Inserted after the stored profile is read, so the real account id replaces an "openid" that
    // setUser() may have put there.
    profile.insert(QStringLiteral("openid"), id);
    if (!profile.contains(QStringLiteral("nickname")))
        profile.insert(QStringLiteral("nickname"), QStringLiteral("WeChat ") + id);
    return Reply::json(profile);
}

// Like WeChat's exchange, but a refusal has HTTP status 400 as well as an error code in the body.
Reply OutsidePlatformService::weiboToken(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    const auto id = state_->takeCode(Platform::SinaWeibo, request.formValue(u"code"));
    if (!id || request.formValue(u"client_secret").isEmpty())
        return Reply::json({{"error_code", 21325}, {"error", "invalid_grant"}}, 400);
    return Reply::json({{"access_token", state_->newToken(Platform::SinaWeibo, *id)},
                        {"expires_in", state_->tokenLifetime},
                        {"uid", *id}});
}

Reply OutsidePlatformService::weiboUser(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    QString id;
    if (auto refused = state_->weiboRefusal(request, &id))
        return *refused;
    // The profile is that of the "uid" asked for, which need not be the token's own account. An
    // account without a stored profile still gets an answer, named "Weibo " and its id.
    const QString asked = request.queryValue(u"uid");
    QJsonObject profile = state_->user(Platform::SinaWeibo, asked);
    if (asked.isEmpty())
        return Reply::json({{"error_code", 20003}, {"error", "user does not exist"}}, 400);
    profile.insert(QStringLiteral("idstr"), asked);
    if (!profile.contains(QStringLiteral("name")))
        profile.insert(QStringLiteral("name"), QStringLiteral("Weibo ") + asked);
    return Reply::json(profile);
}

// A post, with or without a picture.
Reply OutsidePlatformService::weiboPost(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    QString id;
    if (auto refused = state_->weiboRefusal(request, &id))
        return *refused;
    // An empty status is recorded too, unlike in tencentWeiboPost().
    const QString status = request.formValue(u"status");
    // For "/2/statuses/upload.json" the recorded path is "statuses/upload.json". The picture
    // itself is not kept, only whether the field had content.
    state_->posts << PlatformPost{Platform::SinaWeibo, request.path.mid(3) /* after "/2/" */, id, status,
                                  !request.formValue(u"pic").isEmpty()};
    // The id is the length of the list after the append. The list is shared by the platforms, so
    // after one QQ upload the first Weibo post gets id 2.
    return Reply::json({{"id", state_->posts.size()}, {"text", status}});
}

// The "openid" given here must come back with each later question, because qqAnswer() compares it
// with the token's account.
Reply OutsidePlatformService::qqToken(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    const auto id = state_->takeCode(Platform::QQ, request.formValue(u"code"));
    if (!id)
        return Reply::json({{"ret", 100019}, {"msg", "code refused"}});
    return Reply::json({{"access_token", state_->newToken(Platform::QQ, *id)},
                        {"expires_in", state_->tokenLifetime},
                        {"openid", *id}});
}

// QQ's questions need a live token and its openid; the answer gets "ret" 0 unless it says otherwise.
Reply OutsidePlatformService::qqAnswer(const Request& request,
                                       const std::function<QJsonObject(const QString& id)>& answer) const
{
    // Held while `answer` runs, so the callbacks below use state_ directly and must not lock
    // again.
    std::lock_guard lock(state_->mutex);
    const QString id = state_->owner(Platform::QQ, field(request, "access_token"));
    // Without the empty test, a refused token sent with no "openid" would pass, since both sides
    // would be empty.
    if (id.isEmpty() || id != field(request, "openid"))
        return Reply::json({{"ret", 100014}, {"msg", "token expired"}});
    QJsonObject reply = answer(id);
    // A "ret" the answer already has is kept. This lets tencentWeiboPost() report its own error,
    // and lets a profile stored with a "ret" play a failure in qqUser().
    if (!reply.contains(QStringLiteral("ret")))
        reply.insert(QStringLiteral("ret"), 0);
    return Reply::json(reply);
}

Reply OutsidePlatformService::qqUser(const Request& request) const
{
    return qqAnswer(request, [&](const QString& id) {
        QJsonObject profile = state_->user(Platform::QQ, id);
        // The made-up name uses the first six characters of the id: "8F3A2C1D9E7B" without a
        // nickname becomes "QQ 8F3A2C".
        if (!profile.contains(QStringLiteral("nickname")))
            profile.insert(QStringLiteral("nickname"), QStringLiteral("QQ ") + id.left(6));
        return profile;
    });
}

Reply OutsidePlatformService::qqVip(const Request& request) const
{
    return qqAnswer(request, [&](const QString& id) {
        const QJsonObject profile = state_->user(Platform::QQ, id);
        QJsonObject vip;
        // Each of the four keys is sent as a number. One that is missing from the profile, or is
        // not a number there, becomes 0, so the demo account answers with four zeros.
        for (const char* key : {"qq_vip_end", "qq_year_vip_end", "qq_haohua_end", "qq_zuanhuang_end"})
            vip.insert(QLatin1String(key), profile.value(QLatin1String(key)).toDouble());
        return vip;
    });
}

Reply OutsidePlatformService::qqUploadPicture(const Request& request) const
{
    return qqAnswer(request, [&](const QString& id) {
        // Appended before the reply is built, so the number in the picture's name counts this
        // upload: the first post in the list gives "pic1_s.jpg".
        state_->posts << PlatformPost{Platform::QQ, QStringLiteral("upload_pic"), id, request.formValue(u"title"),
                                      !request.formValue(u"picture").isEmpty()};
        return QJsonObject{
            {"small_url", QStringLiteral("http://127.0.0.1/qzone/pic%1_s.jpg").arg(state_->posts.size())}};
    });
}

// A Tencent Weibo post, with or without a picture: "errcode" 0 beside "ret" 0 when it was taken.
Reply OutsidePlatformService::tencentWeiboPost(const Request& request) const
{
    return qqAnswer(request, [&](const QString& id) {
        const QString content = request.formValue(u"content");
        // Nothing is recorded for an empty post, and qqAnswer() leaves the "ret" 1 in place.
        if (content.isEmpty())
            return QJsonObject{{"ret", 1}, {"errcode", 4}, {"msg", "content empty"}};
        state_->posts << PlatformPost{Platform::QQ, request.path.mid(1) /* "t/add_t", "t/add_pic_t" */, id, content,
                                      !request.formValue(u"pic").isEmpty()};
        // qqAnswer() adds the "ret" 0. The id is the list's length, sent as text here and as a
        // number in weiboPost().
        return QJsonObject{
            {"errcode", 0}, {"msg", "ok"}, {"data", QJsonObject{{"id", QString::number(state_->posts.size())}}}};
    });
}

// A GET shows the form and a POST signs in. The page carries "callback" and "client_type" in
// hidden fields, so they arrive in the query the first time and in the form the second, which is
// why field() reads them. The password is not checked.
Reply OutsidePlatformService::partnerLogin(const Request& request) const
{
    const QString callback = field(request, "callback");
    const QString clientType = field(request, "client_type");
    if (request.method == "POST") {
        const QString user = request.formValue(u"username");
        if (user.isEmpty() || callback.isEmpty())
            return Reply::raw("missing field", "text/plain", 400);
        const QString token = randomText(24);
        {
            // Only the insertion needs the lock; the rest works on the request and local values.
            std::lock_guard lock(state_->mutex);
            // The line break separates the two values for partnerProfile(): account "fan01" with
            // client type "5" is stored as "fan01", a line break and "5".
            state_->partnerTokens[token] = user + QLatin1Char('\n') + clientType;
        }
        Reply reply = Reply::raw("", "text/html", 302);
        // A callback that already has a query is continued with "&". So "/extra" becomes
        // "/extra?token=...&client_type=5", and "/extra?a=1" becomes
        // "/extra?a=1&token=...&client_type=5".
        const QString target = callback + (callback.contains(u'?') ? u'&' : u'?') + QStringLiteral("token=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(token)) + QStringLiteral("&client_type=") +
                               clientType;
        reply.headers << Header{"Location", target.toUtf8()};
        return reply;
    }
    // The three values go in with one arg() call, which replaces the markers in a single pass.
    // With chained calls, a "%2" or "%3" inside the callback would be taken for a marker and
    // replaced as well.
    const QString page =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width\"><title>Partner login</title></head>"
                       "<body style=\"font-family:sans-serif;background:#fff;margin:16px\">"
                       "<h3>合作账号登录</h3><form id=\"login\" method=\"post\" action=\"%1\">"
                       "<input type=\"hidden\" name=\"callback\" value=\"%2\">"
                       "<input type=\"hidden\" name=\"client_type\" value=\"%3\">"
                       "<p><input id=\"username\" name=\"username\" placeholder=\"账号\" style=\"width:90%\"></p>"
                       "<p><input type=\"password\" name=\"password\" placeholder=\"密码\" style=\"width:90%\"></p>"
                       "<p><button id=\"loginButton\" type=\"submit\">登录</button></p></form></body></html>")
            .arg(QLatin1String(kPartnerLoginPath), htmlEscaped(callback), htmlEscaped(clientType));
    return Reply::raw(page.toUtf8(), "text/html; charset=utf-8");
}

// A plain page to land on after the redirect. It ignores the token in its address, which therefore
// stays unspent for partnerProfile().
Reply OutsidePlatformService::partnerCallback(const Request&) const
{
    return Reply::raw("<html><body>signed in</body></html>", "text/html");
}

// Trades a partner token for the account's data, with "ok" 1, or "ok" 0 for a token that is
// unknown or already used.
Reply OutsidePlatformService::partnerProfile(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->partnerTokens.find(request.formValue(u"token"));
    if (it == state_->partnerTokens.end())
        return Reply::json({{"ok", 0}, {"msg", "token refused"}});
    // Split before the erase, because the text belongs to the entry being removed.
    const QStringList parts = it->second.split(u'\n');
    state_->partnerTokens.erase(it); // good once
    const QString user = parts.value(0);
    QJsonObject data = state_->user(Platform::Partner, user);
    data.insert(QStringLiteral("uid"), user);
    if (!data.contains(QStringLiteral("username")))
        data.insert(QStringLiteral("username"), user);
    // The stored profile's value goes before the one from the login form. A token without a client
    // type has no second part, and value(1) then gives an empty string, which toInt() turns into
    // 0.
    if (!data.contains(QStringLiteral("client_type")))
        data.insert(QStringLiteral("client_type"), parts.value(1).toInt());
    // Sent as an explicit null, so the key is present in the reply even without a picture.
    if (!data.contains(QStringLiteral("head_url")))
        data.insert(QStringLiteral("head_url"), QJsonValue::Null);
    return Reply::json({{"ok", 1}, {"data", data}});
}

// Ties the outside account to the signed-in user unless someone already holds it. With user 7
// holding QQ account "A", a bind of "A" by user 9 gets 1140102 and by user 7 again 1140103.
Reply OutsidePlatformService::bind(const Request& request, int type) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const QString uuid = request.parameter.value(QStringLiteral("uuid")).toString();
        // One lock covers the search and the insertion below, so two requests at the same time
        // cannot both find the uuid free.
        std::lock_guard lock(state_->mutex);
        for (const auto& [userId, byType] : state_->links) {
            // Only links of the same type are compared, so a QQ and a Weibo account may have equal
            // uuids.
            const auto link = byType.find(type);
            if (link == byType.end() || link->second.uuid != uuid)
                continue;
            const bool here = userId == me.userId;
            const int code = type == kBindQQ ? (here ? kTagCodeQQBoundHere : kTagCodeQQBoundElsewhere)
                                             : (here ? kTagCodeWeiboBoundHere : kTagCodeWeiboBoundElsewhere);
            return Reply::error(200, code, QStringLiteral("already bound"));
        }
        // Replaces the user's earlier link of this type, if there was one, without asking for an
        // unbind first.
        state_->links[me.userId][type] = {uuid, request.parameter.value(QStringLiteral("nickname")).toString()};
        return Reply::success();
    });
}

// Succeeds also when there was no such link. The [] may leave an empty entry for the user, which
// bind() and links() treat as no link.
Reply OutsidePlatformService::unbind(const Request& request, int type) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        state_->links[me.userId].erase(type);
        return Reply::success();
    });
}

Reply OutsidePlatformService::bindQQ(const Request& request) const
{
    return bind(request, kBindQQ);
}

Reply OutsidePlatformService::unbindQQ(const Request& request) const
{
    return unbind(request, kBindQQ);
}

Reply OutsidePlatformService::bindWeibo(const Request& request) const
{
    return bind(request, kBindWeibo);
}

Reply OutsidePlatformService::unbindWeibo(const Request& request) const
{
    return unbind(request, kBindWeibo);
}

// Lists the links by rising type, QQ (1) before Weibo (2), then the phone.
Reply OutsidePlatformService::boundAccounts(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        QJsonArray bound;
        {
            std::lock_guard lock(state_->mutex);
            for (const auto& [type, link] : state_->links[me.userId])
                bound.append(QJsonObject{{"type", type}, {"nickname", link.nickname}});
        }
        // The phone number comes from the account and not from State::links, so it is added apart,
        // after the lock is released.
        if (!me.phoneNum.isEmpty())
            bound.append(QJsonObject{{"type", -4}, {"phoneNum", me.phoneNum}});
        return Reply::success({{"boundAccounts", bound}});
    });
}

// The unbind-phone view of the settings ends a phone link the same way, once the user typed the
// bound number again.
Reply OutsidePlatformService::unbindPhone(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const QJsonValue typed = request.parameter.value(QStringLiteral("phoneNum"));
        // The number may come as JSON text or as a JSON number. Going through qint64 keeps the
        // digits: 13800000000 as a double would print as "1.38e+10". A missing value becomes "0".
        const QString number = typed.isString() ? typed.toString() : QString::number(qint64(typed.toDouble()));
        // The empty test comes first, because an empty text would otherwise equal the number of an
        // account that has none.
        if (me.phoneNum.isEmpty() || number != me.phoneNum)
            return Reply::error(200, kTagCodeNotTheBoundPhone, QStringLiteral("not the bound number"));
        // `me` is read-only here, so the change goes through withAccount(). Afterwards
        // boundAccounts() no longer lists the phone.
        accounts_.withAccount(me.userId, [](DevAccount& a) { a.phoneNum.clear(); });
        return Reply::success();
    });
}

Reply OutsidePlatformService::reportQQVip(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        // Each report is appended, so a user who reports twice appears twice, in order of arrival.
        // A missing "expireTime" is recorded as 0.
        state_->vipReports << std::pair{me.userId, request.parameter.value(QStringLiteral("expireTime")).toDouble()};
        return Reply::success();
    });
}

} // namespace luvo::devserver
