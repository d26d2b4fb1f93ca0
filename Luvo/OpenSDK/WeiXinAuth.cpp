#include "Luvo/OpenSDK/WeiXinAuth.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "platform/dispatch.h"
#include "platform/settings.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace {

std::optional<QJsonObject> getJson(const QString& path, const QList<std::pair<QString, QString>>& fields)
{
    QString base = Settings::string(QStringLiteral("weixin_api_url"));
    while (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + path);
    QUrlQuery query;
    for (const auto& [name, value] : fields)
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    const QString reply = HttpSyncRequest::requestURLWithParameter(url.toString(QUrl::FullyEncoded), std::nullopt);
    if (reply.isNull())
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(reply.toUtf8());
    if (!json.isObject())
        return std::nullopt;
    return json.object();
}

} // namespace

WeiXinAuth::WeiXinAuth() : weixin_(std::make_unique<LuvoWXAPI>())
{
    weixin_->setDelegate(this);
}

WeiXinAuth::~WeiXinAuth() = default;

void WeiXinAuth::authorize()
{
    if (weixin_->isWXAppInstalled())
        weixin_->sendAuthRequest();
}

bool WeiXinAuth::handleOpenURL(const QUrl& url)
{
    return weixin_->handleOpenURL(url);
}

std::optional<QJsonObject> WeiXinAuth::fetchUserInfo(const QString& code)
{
    const auto token = getJson(QStringLiteral("/sns/oauth2/access_token"),
                               {{QStringLiteral("appid"), Settings::string(QStringLiteral("weixin_app_id"))},
                                {QStringLiteral("secret"), Settings::string(QStringLiteral("weixin_app_secret"))},
                                {QStringLiteral("code"), code},
                                {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}});
    // An error reply parses as JSON too; only a token with its account counts.
    const QString accessToken = token ? token->value(QStringLiteral("access_token")).toString() : QString();
    const QString openid = token ? token->value(QStringLiteral("openid")).toString() : QString();
    if (accessToken.isEmpty() || openid.isEmpty())
        return std::nullopt;
    const auto info = getJson(QStringLiteral("/sns/userinfo"),
                              {{QStringLiteral("access_token"), accessToken}, {QStringLiteral("openid"), openid}});
    if (!info || info->value(QStringLiteral("openid")).toString().isEmpty())
        return std::nullopt;
    return info;
}

QVariantMap WeiXinAuth::userInfoRecord(const QJsonObject& reply)
{
    QVariantMap record;
    auto copy = [&](const char* from, const char* to) {
        if (reply.contains(QLatin1String(from)))
            record.insert(QLatin1String(to), reply.value(QLatin1String(from)).toVariant().toString());
    };
    copy("openid", "uuid");
    copy("nickname", "name");
    copy("headimgurl", "photo");
    record.insert(QStringLiteral("gender"), reply.value(QStringLiteral("sex")).toInt() == 2 ? 0 : 1);
    return record;
}

void WeiXinAuth::didWXAuthCompleted(const WeChatLibrary::Response& response)
{
    if (response.kind != WeChatLibrary::Response::Kind::Auth || response.errCode != 0) {
        sendUserInfo(std::nullopt);
        return;
    }
    sendDidAutherized();
    QPointer<WeiXinAuth> self(this);
    const QString code = response.code;
    Dispatch::global([self, code] {
        const std::optional<QJsonObject> info = fetchUserInfo(code);
        Dispatch::main([self, info] {
            if (self)
                self->sendUserInfo(info ? std::optional<QVariantMap>(userInfoRecord(*info)) : std::nullopt);
        });
    });
}
