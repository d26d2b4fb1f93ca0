/*
 * Keeps a record of what the application asks of WeChat, QQ and Sina Weibo, reads the links that
 * carry their answers, and makes the web requests that follow a QQ or Weibo login. A login stores
 * a random state (WeChat uses the caller's own), and its answer comes back as a link whose scheme
 * is built from the app id or key. The handleOpenURL functions check that link; the QQ and Weibo
 * clients then trade its code for a token through exchange(). When logins are allowed
 * automatically, allowLogin fetches a code and sends the same kind of link through openReturnLink,
 * so both ways meet in the installed handler. The shared state sits in function-local statics
 * without a lock, so calls belong on the main thread, where replies arrive.
 */
#include "platform/outside_platforms.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <deque>

namespace {

// Shared by the static WeChat calls. The lists only grow, in the order of the requests, until
// reset() replaces the whole struct.
struct WeChatState {
    QString appId;
    std::optional<bool> installed; // unset: installed in the developer's run only
    QList<WeChatLibrary::SendMessageRequest> messages;
    QList<WeChatLibrary::AuthRequest> auths;
    QList<WeChatLibrary::PayRequest> pays;
};

WeChatState& weChat()
{
    static WeChatState state;
    return state;
}

// Both sides are needed: the app id becomes the scheme of the answer link, so without one no
// answer could be told apart in handleOpenURL.
bool weChatCanSend()
{
    return !weChat().appId.isEmpty() && WeChatLibrary::isWXAppInstalled();
}

const char* kindName(WeChatLibrary::Response::Kind kind)
{
    switch (kind) {
    case WeChatLibrary::Response::Kind::SendMessage: return "send";
    case WeChatLibrary::Response::Kind::Pay: return "pay";
    case WeChatLibrary::Response::Kind::Auth: return "auth";
    case WeChatLibrary::Response::Kind::Other: break;
    }
    return "other";
}

} // namespace

namespace {
// The developer's run: the platform application allows the login at once (defined below).
void allowLogin(const char* platform, const char* setting, std::function<QUrl(const QString& code)> link);
} // namespace

// --- WeChat ----------------------------------------------------------------------------------------

bool WeChatLibrary::registerApp(const QString& appId)
{
    // An empty id is stored too: it returns false here, and later sends and links are refused
    // until a real id is registered.
    weChat().appId = appId;
    return !appId.isEmpty();
}

QString WeChatLibrary::registeredAppId()
{
    return weChat().appId;
}

bool WeChatLibrary::isWXAppInstalled()
{
    // A value given to setInstalled wins over the setting: after setInstalled(false) WeChat counts
    // as absent even when every login is allowed.
    return weChat().installed.value_or(OutsidePlatformApps::allowsEveryLogin());
}

bool WeChatLibrary::sendReq(const SendMessageRequest& request)
{
    if (!weChatCanSend())
        return false;
    // The request is only recorded. An answer reaches the application separately, as a link given
    // to handleOpenURL.
    weChat().messages << request;
    return true;
}

bool WeChatLibrary::sendReq(const AuthRequest& request)
{
    if (!weChatCanSend())
        return false;
    weChat().auths << request;
    // The state is copied because the reply comes after this call has returned and the caller's
    // request may be gone. It travels in the link and comes back as Response::state.
    if (OutsidePlatformApps::allowsEveryLogin())
        allowLogin("wechat", "weixin_api_url", [state = request.state](const QString& code) {
            return responseUrl(Response::Kind::Auth, 0, code, state);
        });
    return true;
}

bool WeChatLibrary::safeSendReq(const PayRequest& request)
{
    if (!weChatCanSend())
        return false;
    weChat().pays << request;
    return true;
}

bool WeChatLibrary::handleOpenURL(const QUrl& url, Receiver* receiver)
{
    // Login answers come back as "<app id>://oauth?...", the others as "<app id>://resp?...".
    const bool oauth = url.host() == QLatin1String("oauth");
    // QUrl keeps schemes in lower case, so the id must be lowered before comparing: an id "wxAB12"
    // is matched by the scheme "wxab12". Returning false leaves the link for somebody else to try.
    if (weChat().appId.isEmpty() || url.scheme() != weChat().appId.toLower() ||
        (url.host() != QLatin1String("resp") && !oauth))
        return false;
    const QUrlQuery query(url);
    Response response;
    // For an oauth link the host decides the kind and the query's "kind" is ignored. Other links
    // need "send", "pay" or "auth"; with anything else the kind keeps the default that Response
    // gives it.
    const QString kind = oauth ? QStringLiteral("auth") : query.queryItemValue(QStringLiteral("kind"));
    if (kind == QLatin1String("send"))
        response.kind = Response::Kind::SendMessage;
    else if (kind == QLatin1String("pay"))
        response.kind = Response::Kind::Pay;
    else if (kind == QLatin1String("auth"))
        response.kind = Response::Kind::Auth;
    response.errCode = query.queryItemValue(QStringLiteral("errCode")).toInt();
    // Full decoding undoes the encoding done in responseUrl, so a value containing "%", "&" or "="
    // comes back as it was given.
    response.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    response.state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // The link was ours even if nobody listens, so a null receiver drops the answer and the result
    // is still true.
    if (receiver)
        receiver->onResp(response);
    return true;
}

void WeChatLibrary::setInstalled(bool installed)
{
    weChat().installed = installed;
}

QList<WeChatLibrary::SendMessageRequest> WeChatLibrary::sentMessages()
{
    return weChat().messages;
}

QList<WeChatLibrary::AuthRequest> WeChatLibrary::sentAuthRequests()
{
    return weChat().auths;
}

QList<WeChatLibrary::PayRequest> WeChatLibrary::sentPayRequests()
{
    return weChat().pays;
}

// Builds the link that handleOpenURL reads, so the two must change together: scheme, host and the
// names of the query items have to agree. It uses the registered id, so registerApp has to come
// first.
QUrl WeChatLibrary::responseUrl(Response::Kind kind, int errCode, const QString& code, const QString& state)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kind"), QLatin1String(kindName(kind)));
    query.addQueryItem(QStringLiteral("errCode"), QString::number(errCode));
    // A null code is left out, while an empty one is written as "code=". QUrlQuery expects text
    // that is already encoded: a code "a%2Bb" added as it stands would read back as "a+b", but
    // encoded to "a%252Bb" it survives.
    if (!code.isNull())
        query.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    if (!state.isNull())
        query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    QUrl url;
    url.setScheme(weChat().appId.toLower());
    url.setHost(kind == Response::Kind::Auth ? QStringLiteral("oauth") : QStringLiteral("resp"));
    url.setQuery(query);
    return url;
}

void WeChatLibrary::reset()
{
    // Forgets the registered id and the setInstalled choice along with the requests, so
    // registerApp is needed again before the next send.
    weChat() = WeChatState{};
}

// --- The libraries' web exchanges ---------------------------------------------------------------

namespace {

// At most 262144 bytes of a reply are read. A longer JSON text is cut there, fails to parse and
// reaches the caller as nullopt.
constexpr qint64 kMaxReplyBytes = 256 * 1024;

QNetworkAccessManager& network()
{
    // The manager is a child of the application object and dies with it. The QPointer then turns
    // null, and the next call makes a new manager for the application object of that time instead
    // of using a dangling one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(qApp);
    return *manager;
}

// Gives 128 random bits from the system's generator as 32 hex digits. Each half is padded to 16,
// so 0xff becomes "00000000000000ff" and the length never varies.
QString randomState()
{
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    return QString::number(a, 16).rightJustified(16, u'0') + QString::number(b, 16).rightJustified(16, u'0');
}

// `done` hears the reply's JSON object (nullopt: no reply, or not an object) on the main thread.
// The address is never logged: its query carries tokens.
void exchange(const QUrl& url, const QVariantMap& fields, bool post, QObject* context,
              std::function<void(const std::optional<QJsonObject>&)> done)
{
    QUrlQuery form;
    // Values are encoded by hand because QUrlQuery leaves a "+" alone and a form decoder reads it
    // as a space. Base64 pictures contain "+", which has to go out as "%2B".
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        form.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString())));
    QNetworkReply* reply = nullptr;
    if (post) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = network().post(request, form.query(QUrl::FullyEncoded).toUtf8());
    } else {
        QUrl withQuery(url);
        // setQuery replaces the whole query, so an address passed without fields keeps the one it
        // already has.
        if (!fields.isEmpty())
            withQuery.setQuery(form);
        reply = network().get(QNetworkRequest(withQuery));
    }
    // The context is watched by a guard and the connection is tied to the reply. Were it tied to
    // the context, destroying the context would break the connection and the reply would never be
    // deleted. A context that is gone, or null from the start, means `done` is not called.
    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done)] {
        reply->deleteLater();
        if (!guard)
            return;
        std::optional<QJsonObject> object;
        const QByteArray body = reply->read(kMaxReplyBytes);
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(body, &error);
        // A JSON object is handed on even when the request ended in an error: status 400 with
        // {"error_code": 21327} reaches the caller, who needs that code. Only an error without a
        // usable object is logged.
        if (!body.isEmpty() && error.error == QJsonParseError::NoError && json.isObject())
            object = json.object();
        else if (reply->error() != QNetworkReply::NoError)
            // The error text repeats the whole address, query and token included: only codes go out.
            LUVO_LOG(QStringLiteral("outside platform request to %1 failed: error %2, status %3")
                         .arg(reply->url().adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString())
                         .arg(int(reply->error()))
                         .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        done(object);
    });
}

QUrl platformUrl(const char* setting, const QString& path)
{
    QString base = Settings::string(QLatin1String(setting));
    // The paths passed in begin with "/", so trailing slashes of the setting are removed to leave
    // exactly one at the joint.
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path);
}

// Shared by the QQ and Weibo links. Unlike the WeChat link it leaves out empty values as well as
// null ones; the readers get an empty string for a missing item, so a link without "error" counts
// as having none.
QUrl responseLink(const QString& scheme, const QString& host, const QString& path, const QString& code,
                  const QString& state, const QString& error)
{
    QUrlQuery query;
    auto add = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            query.addQueryItem(QLatin1String(name), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("code", code);
    add("state", state);
    add("error", error);
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPath(path);
    url.setQuery(query);
    return url;
}

std::function<bool(const QUrl&)>& returnLinkHandler()
{
    static std::function<bool(const QUrl&)> handler;
    return handler;
}

// Asks the platform application for a code and passes on the link that `link` builds from it.
// Without a reply the code is empty, and the link is still opened so that the waiting login gets
// an answer. The context is qApp, so the request does not depend on the object that began the
// login.
void allowLogin(const char* platform, const char* setting, std::function<QUrl(const QString& code)> link)
{
    exchange(platformUrl(setting, QStringLiteral("/platform-app/code")),
             {{QStringLiteral("platform"), QLatin1String(platform)}}, false, qApp,
             [link = std::move(link)](const std::optional<QJsonObject>& reply) {
                 const QString code = reply ? reply->value(QStringLiteral("code")).toString() : QString();
                 // With no handler installed the link goes nowhere and the login stays unanswered,
                 // so setReturnLinkHandler has to come before the reply.
                 OutsidePlatformApps::openReturnLink(link(code));
             });
}

// Shared by the static QQ calls and by TencentOAuth objects. `pending` holds just the latest
// authorize request, whichever object made it.
struct QQState {
    std::optional<bool> qq; // unset: installed in the developer's run only
    std::optional<bool> qzone;
    int qzoneResult = QQLibrary::kSendSucceed;
    QList<QQLibrary::QZoneNews> news;
    std::optional<QQLibrary::PendingAuthorize> pending;
};

QQState& qq()
{
    static QQState state;
    return state;
}

std::optional<WeiboLibrary::PendingAuthorize>& weiboPending()
{
    static std::optional<WeiboLibrary::PendingAuthorize> pending;
    return pending;
}

qint64 expiryFrom(const QJsonObject& reply)
{
    // expires_in counts seconds and the clock milliseconds: 3600 gives now + 3600000. A missing
    // field, or one that is not a number, counts as 0, so the token expires at once.
    return Clock::now() + qint64(reply.value(QStringLiteral("expires_in")).toDouble()) * 1000;
}

// The text of a number or text field (ids come either way).
QString idText(const QJsonValue& value)
{
    // Going through qint64 keeps a numeric id in plain digits: 1234567890 stays "1234567890",
    // where formatting the double would give "1.23457e+09". Ids are exact up to 2^53.
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

} // namespace

// --- QQ --------------------------------------------------------------------------------------------

bool QQLibrary::isQQInstalled()
{
    return qq().qq.value_or(OutsidePlatformApps::allowsEveryLogin());
}

bool QQLibrary::isQZoneInstalled()
{
    return qq().qzone.value_or(OutsidePlatformApps::allowsEveryLogin());
}

int QQLibrary::sendNewsToQZone(const QZoneNews& news)
{
    // The item is recorded even when the result set by setQZoneResult reports a failure.
    qq().news << news;
    return qq().qzoneResult;
}

void QQLibrary::setInstalled(bool qqInstalled, bool qzoneInstalled)
{
    qq().qq = qqInstalled;
    qq().qzone = qzoneInstalled;
}

QList<QQLibrary::QZoneNews> QQLibrary::qzoneNews()
{
    return qq().news;
}

void QQLibrary::setQZoneResult(int result)
{
    qq().qzoneResult = result;
}

std::optional<QQLibrary::PendingAuthorize> QQLibrary::pendingAuthorize()
{
    return qq().pending;
}

QUrl QQLibrary::responseUrl(const QString& appId, const QString& code, const QString& state, const QString& error)
{
    return responseLink(QStringLiteral("tencent") + appId, QStringLiteral("qzapp"), QStringLiteral("/auth"), code,
                        state, error);
}

void QQLibrary::reset()
{
    // Clears the shared record only. A TencentOAuth object keeps its own state_ and can still
    // accept the link it is waiting for.
    qq() = QQState{};
}

TencentOAuth::TencentOAuth(const QString& appId, Delegate* delegate) : appId_(appId), delegate_(delegate)
{}

bool TencentOAuth::authorize(const QStringList& permissions, bool inSafari)
{
    // Only the login through the QQ application is offered. A refusal leaves an earlier request
    // and its state as they were.
    if (inSafari || !QQLibrary::isQQInstalled())
        return false;
    // Each new request replaces the state, so a link that answers an earlier one no longer
    // matches. The shared copy in `pending` gives what responseUrl needs to build a matching
    // answer.
    state_ = randomState();
    qq().pending = QQLibrary::PendingAuthorize{appId_, state_, permissions};
    if (OutsidePlatformApps::allowsEveryLogin())
        allowLogin("qq", "qq_api_url", [appId = appId_, state = state_](const QString& code) {
            return QQLibrary::responseUrl(appId, code, state, code.isEmpty() ? QStringLiteral("denied") : QString());
        });
    return true;
}

bool TencentOAuth::handleOpenURL(const QUrl& url)
{
    // A link with another scheme or host is refused before state_ is touched, so it does not
    // disturb a login under way.
    if (url.scheme() != QStringLiteral("tencent") + appId_ || url.host() != QLatin1String("qzapp"))
        return false;
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Taken and emptied before the comparison, so one request is used up by one link. If the same
    // link is opened twice, the second finds `expected` empty and is dropped.
    const QString expected = std::exchange(state_, QString());
    qq().pending.reset();
    // A link we did not ask for (or asked for earlier) cannot sign anybody in.
    if (expected.isEmpty() || state != expected) {
        LUVO_LOG("QQ return link dropped: its state is not the one asked with");
        delegate_->tencentDidNotLogin(true);
        return true;
    }
    const QString error = query.queryItemValue(QStringLiteral("error"));
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (!error.isEmpty() || code.isEmpty()) {
        // The flag tells a cancel from a failure: "cancel" gives true, while "denied" or a link
        // without a code gives false.
        delegate_->tencentDidNotLogin(error == QLatin1String("cancel"));
        return true;
    }
    exchangeCode(code);
    return true;
}

// Ends in one of three delegate calls: no JSON reply is a network failure, a reply lacking the
// token or the openid is a failed login, and both together are a login. If this object is
// destroyed first, none of them is made.
void TencentOAuth::exchangeCode(const QString& code)
{
    const QVariantMap fields{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                             {QStringLiteral("client_id"), appId_},
                             {QStringLiteral("code"), code}};
    exchange(platformUrl("qq_api_url", QStringLiteral("/oauth2.0/token")), fields, true, this,
             [this](const std::optional<QJsonObject>& reply) {
                 if (!reply) {
                     delegate_->tencentDidNotNetWork();
                     return;
                 }
                 const QString token = reply->value(QStringLiteral("access_token")).toString();
                 const QString open = reply->value(QStringLiteral("openid")).toString();
                 if (token.isEmpty() || open.isEmpty()) {
                     delegate_->tencentDidNotLogin(false);
                     return;
                 }
                 // The session is complete before the delegate hears of it, because it may ask for
                 // user data straight from tencentDidLogin.
                 accessToken = token;
                 openId = open;
                 expirationDate = expiryFrom(*reply);
                 delegate_->tencentDidLogin();
             });
}

void TencentOAuth::logout()
{
    // The session ends on this side only; no request is sent to the platform. The fields are
    // cleared first, so isSessionValid is already false when the delegate is told.
    accessToken.clear();
    openId.clear();
    expirationDate.reset();
    delegate_->tencentDidLogout();
}

bool TencentOAuth::isSessionValid() const
{
    return !accessToken.isEmpty() && !openId.isEmpty() && expirationDate && *expirationDate > Clock::now();
}

// Common path of the calls that need a session. False means nothing was sent and `answer` will not
// be called; after true it is called once the reply ends, provided this object still lives. Only
// the presence of the token and openid is checked here, not the expiry.
bool TencentOAuth::askWithToken(const char* path, void (Delegate::*answer)(int, const QJsonObject&),
                                const QVariantMap& extra, bool post)
{
    if (accessToken.isEmpty() || openId.isEmpty())
        return false;
    // The session's fields go in after the caller's, so they win over an extra field of the same
    // name.
    QVariantMap fields = extra;
    fields.insert(QStringLiteral("access_token"), accessToken);
    fields.insert(QStringLiteral("oauth_consumer_key"), appId_);
    fields.insert(QStringLiteral("openid"), openId);
    exchange(platformUrl("qq_api_url", QLatin1String(path)), fields, post, this,
             [this, answer](const std::optional<QJsonObject>& reply) {
                 // A missing reply and a reply without a numeric "ret" both become -1. The
                 // delegate then gets an empty object in the first case and the reply itself in
                 // the second.
                 const int ret = reply ? reply->value(QStringLiteral("ret")).toInt(-1) : -1;
                 (delegate_->*answer)(ret, reply.value_or(QJsonObject()));
             });
    return true;
}

bool TencentOAuth::getUserInfo()
{
    return askWithToken("/user/get_user_info", &Delegate::getUserInfoResponse);
}

bool TencentOAuth::getVipRichInfo()
{
    return askWithToken("/user/get_vip_rich_info", &Delegate::getVipRichInfoResponse);
}

bool TencentOAuth::uploadPic(const QImage& picture, const QString& title, const QString& description)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A null picture, or one that cannot be written as PNG, is refused before anything is sent, so
    // uploadPicResponse is not called for it.
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        return false;
    return askWithToken("/photo/upload_pic", &Delegate::uploadPicResponse,
                        {{QStringLiteral("photodesc"), description},
                         {QStringLiteral("title"), title},
                         {QStringLiteral("picture"), QString::fromLatin1(png.toBase64())}},
                        true);
}

bool TencentOAuth::addTencentWeiboPost(const QString& content, const QImage& picture)
{
    QVariantMap fields{{QStringLiteral("content"), content}, {QStringLiteral("format"), QStringLiteral("json")}};
    // A post with a picture uses a different path from one without, but both are answered through
    // addTencentWeiboPostResponse.
    if (picture.isNull())
        return askWithToken("/t/add_t", &Delegate::addTencentWeiboPostResponse, fields, true);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return false;
    fields.insert(QStringLiteral("pic"), QString::fromLatin1(png.toBase64()));
    return askWithToken("/t/add_pic_t", &Delegate::addTencentWeiboPostResponse, fields, true);
}

// --- Sina Weibo ------------------------------------------------------------------------------------

std::optional<WeiboLibrary::PendingAuthorize> WeiboLibrary::pendingAuthorize()
{
    return weiboPending();
}

QUrl WeiboLibrary::responseUrl(const QString& appKey, const QString& code, const QString& state, const QString& error)
{
    return responseLink(QStringLiteral("sinaweibosso.") + appKey, QStringLiteral("response"), {}, code, state, error);
}

void WeiboLibrary::reset()
{
    weiboPending().reset();
}

WeiboClient::WeiboClient(const QString& appKey, const QString& appSecret, const QString& redirectUri,
                         Delegate* delegate)
    : appKey_(appKey), appSecret_(appSecret), redirectUri_(redirectUri), delegate_(delegate)
{}

void WeiboClient::logIn()
{
    // A session that is still valid is reported through the same callback as a new login. No state
    // is made and nothing becomes pending, so no link is expected.
    if (isAuthValid()) {
        Clock::after(0, this, [this] { delegate_->sinaweiboDidLogIn(); });
        return;
    }
    state_ = randomState();
    weiboPending() = WeiboLibrary::PendingAuthorize{appKey_, state_};
    // As with QQ, the key and state are copied so that the reply does not need this object. An
    // empty code is sent as the error "denied", which handleOpenURL reports as a failure and not
    // as a cancel.
    if (OutsidePlatformApps::allowsEveryLogin())
        allowLogin("weibo", "sinaweibo_api_url", [appKey = appKey_, state = state_](const QString& code) {
            return WeiboLibrary::responseUrl(appKey, code, state,
                                             code.isEmpty() ? QStringLiteral("denied") : QString());
        });
}

void WeiboClient::logOut()
{
    accessToken.clear();
    userID.clear();
    userName.clear();
    expirationDate.reset();
    delegate_->sinaweiboDidLogOut();
}

bool WeiboClient::isLoggedIn() const
{
    // The three values are set together in exchangeCode and cleared together in logOut. The expiry
    // only has to exist here; isAuthorizeExpired compares it with the clock.
    return !userID.isEmpty() && !accessToken.isEmpty() && expirationDate.has_value();
}

bool WeiboClient::isAuthorizeExpired() const
{
    // No expiry at all counts as expired. One equal to the present millisecond does not yet.
    return !expirationDate || *expirationDate < Clock::now();
}

bool WeiboClient::isAuthValid() const
{
    return isLoggedIn() && !isAuthorizeExpired();
}

bool WeiboClient::handleOpenURL(const QUrl& url)
{
    // QUrl lowers the scheme that responseUrl builds, so the key is lowered too: "AbC" is matched
    // by "sinaweibosso.abc".
    if (url.scheme() != QStringLiteral("sinaweibosso.") + appKey_.toLower())
        return false;
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Used up by the first link with our scheme, whatever it says; another login needs a new
    // logIn.
    const QString expected = std::exchange(state_, QString());
    weiboPending().reset();
    if (expected.isEmpty() || state != expected) {
        LUVO_LOG("Sina Weibo return link dropped: its state is not the one asked with");
        delegate_->sinaweiboLogInDidCancel();
        return true;
    }
    const QString error = query.queryItemValue(QStringLiteral("error"));
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // "cancel" is tested first because it has its own callback. Any other error is passed on as
    // its text, even if a code came with it, and a link with neither error nor code fails with "no
    // code".
    if (error == QLatin1String("cancel"))
        delegate_->sinaweiboLogInDidCancel();
    else if (!error.isEmpty() || code.isEmpty())
        delegate_->sinaweiboLogInDidFailWithError(error.isEmpty() ? QStringLiteral("no code") : error);
    else
        exchangeCode(code);
    return true;
}

void WeiboClient::exchangeCode(const QString& code)
{
    const QVariantMap fields{{QStringLiteral("client_id"), appKey_},
                             {QStringLiteral("client_secret"), appSecret_},
                             {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                             {QStringLiteral("code"), code},
                             {QStringLiteral("redirect_uri"), redirectUri_}};
    exchange(platformUrl("sinaweibo_api_url", QStringLiteral("/oauth2/access_token")), fields, true, this,
             [this](const std::optional<QJsonObject>& reply) {
                 const QString token = reply ? reply->value(QStringLiteral("access_token")).toString() : QString();
                 // The uid may be a number or text: 42 and "42" both give "42". A missing uid
                 // gives an empty string and fails the login below even if a token came.
                 const QString uid = reply ? idText(reply->value(QStringLiteral("uid"))) : QString();
                 if (token.isEmpty() || uid.isEmpty()) {
                     // The text tells a server that answered without usable values from one that
                     // gave no JSON object at all.
                     delegate_->sinaweiboLogInDidFailWithError(reply ? QStringLiteral("code refused")
                                                                     : QStringLiteral("no reply"));
                     return;
                 }
                 accessToken = token;
                 userID = uid;
                 expirationDate = expiryFrom(*reply);
                 delegate_->sinaweiboDidLogIn();
             });
}

// Sends one call with the session's token; `path` has no leading slash, as "/2/" is put before it.
// `done` gets either the reply object or nullopt with an error text, and is not called if this
// client is destroyed first. The session is not checked beforehand: a refused token shows in the
// reply.
void WeiboClient::requestWithURL(const QString& path, const QVariantMap& params, const QByteArray& method,
                                 const QImage& picture, RequestDone done)
{
    QVariantMap fields = params;
    fields.insert(QStringLiteral("access_token"), accessToken);
    if (!picture.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        fields.insert(QStringLiteral("pic"), QString::fromLatin1(png.toBase64()));
    }
    // The comparison is exact: anything but "POST", including "post", is sent as a GET with the
    // fields in the query.
    exchange(platformUrl("sinaweibo_api_url", QStringLiteral("/2/") + path), fields, method == "POST", this,
             [this, done = std::move(done)](const std::optional<QJsonObject>& reply) {
                 if (!reply) {
                     done(std::nullopt, QStringLiteral("no reply"));
                     return;
                 }
                 // Successful replies carry no error_code, and toInt then gives 0, which passes
                 // both checks below.
                 const int code = reply->value(QStringLiteral("error_code")).toInt();
                 // The platform's codes for a token that was revoked, is unknown or has run out.
                 if (code == 21314 || code == 21315 || code == 21327 || code == 21332) {
                     // The delegate may destroy this client while it handles the refused token.
                     // The guard then keeps `done` from being called, and no member may be used
                     // after the delegate returns. Otherwise the caller gets kTokenRefused, which
                     // sets this case apart from the platform's own error texts.
                     QPointer<WeiboClient> self(this);
                     delegate_->sinaweiboAccessTokenInvalidOrExpired(reply->value(QStringLiteral("error")).toString());
                     if (self)
                         done(std::nullopt, QLatin1String(kTokenRefused));
                     return;
                 }
                 if (code != 0) {
                     done(std::nullopt, reply->value(QStringLiteral("error")).toString());
                     return;
                 }
                 done(reply, QString());
             });
}

// --- The platforms' applications -------------------------------------------------------------------

void OutsidePlatformApps::setReturnLinkHandler(std::function<bool(const QUrl&)> handler)
{
    // One handler serves all the platforms. Setting a new one replaces the last, and an empty
    // function removes it.
    returnLinkHandler() = std::move(handler);
}

bool OutsidePlatformApps::openReturnLink(const QUrl& url)
{
    // False means that no handler is set or that the handler did not take the link.
    return returnLinkHandler() && returnLinkHandler()(url);
}

bool OutsidePlatformApps::allowsEveryLogin()
{
    // Only the exact text "allow" turns this on. The setting is asked at each call, and the answer
    // also stands in for "installed" wherever setInstalled was not used.
    return Settings::string(QStringLiteral("outside_platform_apps")) == QLatin1String("allow");
}
