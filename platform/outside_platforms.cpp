#include "platform/outside_platforms.h"

#include <QUrlQuery>

#include <deque>

namespace {

struct WeChatState {
    QString appId;
    bool installed = false;
    QList<WeChatLibrary::SendMessageRequest> messages;
    QList<WeChatLibrary::AuthRequest> auths;
    QList<WeChatLibrary::PayRequest> pays;
};

WeChatState& weChat()
{
    static WeChatState state;
    return state;
}

bool weChatCanSend()
{
    return !weChat().appId.isEmpty() && weChat().installed;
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

struct QQState {
    bool qq = false;
    bool qzone = false;
    QList<QQLibrary::QZoneShare> shares;
};

QQState& qq()
{
    static QQState state;
    return state;
}

struct WeiboState {
    bool valid = false;
    std::function<void(bool)> authorizing;
    QList<WeiboLibrary::Status> statuses;
    std::deque<std::function<void(bool)>> sending;
};

WeiboState& weibo()
{
    static WeiboState state;
    return state;
}

} // namespace

// --- WeChat ----------------------------------------------------------------------------------------

bool WeChatLibrary::registerApp(const QString& appId)
{
    weChat().appId = appId;
    return !appId.isEmpty();
}

QString WeChatLibrary::registeredAppId()
{
    return weChat().appId;
}

bool WeChatLibrary::isWXAppInstalled()
{
    return weChat().installed;
}

bool WeChatLibrary::sendReq(const SendMessageRequest& request)
{
    if (!weChatCanSend())
        return false;
    weChat().messages << request;
    return true;
}

bool WeChatLibrary::sendReq(const AuthRequest& request)
{
    if (!weChatCanSend())
        return false;
    weChat().auths << request;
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
    if (weChat().appId.isEmpty() || url.scheme() != weChat().appId.toLower() || url.host() != QLatin1String("resp"))
        return false;
    const QUrlQuery query(url);
    Response response;
    const QString kind = query.queryItemValue(QStringLiteral("kind"));
    if (kind == QLatin1String("send"))
        response.kind = Response::Kind::SendMessage;
    else if (kind == QLatin1String("pay"))
        response.kind = Response::Kind::Pay;
    else if (kind == QLatin1String("auth"))
        response.kind = Response::Kind::Auth;
    response.errCode = query.queryItemValue(QStringLiteral("errCode")).toInt();
    response.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    response.state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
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

QUrl WeChatLibrary::responseUrl(Response::Kind kind, int errCode, const QString& code, const QString& state)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kind"), QLatin1String(kindName(kind)));
    query.addQueryItem(QStringLiteral("errCode"), QString::number(errCode));
    if (!code.isNull())
        query.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    if (!state.isNull())
        query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    QUrl url;
    url.setScheme(weChat().appId.toLower());
    url.setHost(QStringLiteral("resp"));
    url.setQuery(query);
    return url;
}

void WeChatLibrary::reset()
{
    weChat() = WeChatState{};
}

// --- QQ --------------------------------------------------------------------------------------------

bool QQLibrary::isQQInstalled()
{
    return qq().qq;
}

bool QQLibrary::isQZoneInstalled()
{
    return qq().qzone;
}

void QQLibrary::shareToQZone(const QZoneShare& share)
{
    qq().shares << share;
}

void QQLibrary::setInstalled(bool qqInstalled, bool qzoneInstalled)
{
    qq().qq = qqInstalled;
    qq().qzone = qzoneInstalled;
}

QList<QQLibrary::QZoneShare> QQLibrary::shares()
{
    return qq().shares;
}

void QQLibrary::reset()
{
    qq() = QQState{};
}

// --- Sina Weibo ------------------------------------------------------------------------------------

bool WeiboLibrary::isAuthValid()
{
    return weibo().valid;
}

void WeiboLibrary::authorize(std::function<void(bool)> done)
{
    if (auto earlier = std::exchange(weibo().authorizing, std::move(done)))
        earlier(false); // one login page at a time: the older one is closed
}

void WeiboLibrary::sendStatus(const Status& status, std::function<void(bool)> done)
{
    weibo().statuses << status;
    weibo().sending.push_back(std::move(done));
}

void WeiboLibrary::logOut()
{
    weibo().valid = false;
}

void WeiboLibrary::setAuthValid(bool valid)
{
    weibo().valid = valid;
}

bool WeiboLibrary::authorizePending()
{
    return bool(weibo().authorizing);
}

bool WeiboLibrary::answerAuthorize(bool granted)
{
    auto done = std::exchange(weibo().authorizing, {});
    if (!done)
        return false;
    if (granted)
        weibo().valid = true;
    done(granted);
    return true;
}

QList<WeiboLibrary::Status> WeiboLibrary::statuses()
{
    return weibo().statuses;
}

bool WeiboLibrary::answerSend(bool sent)
{
    if (weibo().sending.empty())
        return false;
    auto done = std::move(weibo().sending.front());
    weibo().sending.pop_front();
    if (done)
        done(sent);
    return true;
}

void WeiboLibrary::reset()
{
    weibo() = WeiboState{};
}
