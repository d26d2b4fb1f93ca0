#include "Transport/HttpSyncRequest.h"

#include "Transport/DownloadCache.h"

#include "JSON/JSONMapping.h"

#include "platform/diagnostics.h"
#include "platform/settings.h"

namespace {

QString mainEntrance() { return hostUrl(Settings::apiUrl(), "/viHall/entrance"); }

HttpExchangeRequest formPost(const QString& url, const QString& parameter)
{
    HttpExchangeRequest exchange;
    exchange.method = "POST";
    exchange.url = url;
    exchange.body = HttpExchangeRequest::Body::UrlEncodedForm;
    exchange.formFields = {{QStringLiteral("parameter"), parameter}};
    return exchange;
}

HttpExchangeRequest plainExchange(const QString& url, const std::optional<QVariantMap>& fields)
{
    HttpExchangeRequest exchange;
    exchange.url = url;
    if (fields) {
        exchange.method = "POST";
        exchange.body = HttpExchangeRequest::Body::UrlEncodedForm;
        for (auto it = fields->cbegin(); it != fields->cend(); ++it)
            exchange.formFields.append({it.key(), it.value().toString()});
    }
    return exchange;
}

} // namespace

HttpExchangeRequest HttpSyncRequest::cachedListOrMainExchange(const HttpRequestParam& param)
{
    if (const auto* cached = dynamic_cast<const HttpRequestCachedCDN*>(&param)) {
        HttpExchangeRequest exchange;
        exchange.url = hostUrl(Settings::webUrl(), "/CDN/output") + cached->getUrl();
        return exchange;
    }
    return formPost(mainEntrance(), param.getJSONString());
}

std::optional<HttpExchangeRequest> HttpSyncRequest::exchangeForObject(HttpRequestParam& param)
{
    switch (routeOf(param)) {
    case HttpRequestRoute::CachedList:
    case HttpRequestRoute::Main:
        return cachedListOrMainExchange(param);
    case HttpRequestRoute::Encoded: {
        const EncodedRequestText text = dynamic_cast<HttpRequestEncodedParam&>(param).getParam();
        if (text.isRefused()) {
            // A credential is missing: sending a half-signed request would be worse than none.
            LUVO_LOG(QStringLiteral("request %1 not sent: %2 is missing").arg(param.FuncTag, text.text));
            return std::nullopt;
        }
        return formPost(mainEntrance(), text.isSigned() ? text.text : param.getJSONString());
    }
    case HttpRequestRoute::PaymentS0:
        return formPost(hostUrl(Settings::paymentUrl(), "/api8/s0"), param.getJSONString());
    case HttpRequestRoute::PaymentS1:
        return formPost(hostUrl(Settings::paymentUrl(), "/api8/s1"), param.getJSONString());
    case HttpRequestRoute::PaymentEntrance:
        return formPost(hostUrl(Settings::paymentUrl(), "/api8/entrance"), param.getJSONString());
    }
    return std::nullopt;
}

QString HttpSyncRequest::requestWithPostObject(HttpRequestParam& param)
{
    const std::optional<HttpExchangeRequest> exchange = exchangeForObject(param);
    if (!exchange)
        return {};
    const HttpExchangeResult result = performHttpExchange(*exchange);
    if (!result.transportOk) {
        LUVO_LOG("http request failed");
        return {};
    }
    return QString::fromUtf8(result.body);
}

QString HttpSyncRequest::requestWithPostObjectForUnicom(HttpRequestParam& param)
{
    HttpExchangeRequest exchange;
    exchange.method = "POST";
    exchange.url = mainEntrance();
    exchange.body = HttpExchangeRequest::Body::Raw;
    if (auto* encoded = dynamic_cast<HttpRequestEncodedParam*>(&param)) {
        const EncodedRequestText text = encoded->getParam();
        if (text.isRefused())
            return QString(QLatin1String("")); // nothing sent, nothing received
        // The encoded carrier class writes the leading "parameter=" itself.
        exchange.rawBody = (text.isSigned() ? text.text : param.getJSONString()).toUtf8();
    } else {
        exchange.rawBody = "parameter=" + param.getJSONString().toUtf8();
    }
    const HttpExchangeResult result = performHttpExchange(exchange);
    return QString::fromUtf8(result.body.isNull() ? QByteArray("") : result.body);
}

QString HttpSyncRequest::requestURLWithParameter(const QString& url, const std::optional<QVariantMap>& parameter)
{
    const HttpExchangeResult result = performHttpExchange(plainExchange(url, parameter));
    if (!result.transportOk) {
        LUVO_LOG("http request failed");
        return {};
    }
    return QString::fromUtf8(result.body.isNull() ? QByteArray("") : result.body);
}

int HttpSyncRequest::requestStateCodeWithURLAndParam(const QString& url, const std::optional<QVariantMap>& param)
{
    const HttpExchangeResult result = performHttpExchange(plainExchange(url, param));
    if (!result.transportOk) {
        LUVO_LOG("http request failed");
        return 0;
    }
    return result.status;
}

QString HttpSyncRequest::downloadToCacheWithUrl(const QString& url)
{
    return DownloadCache::shared().download(url);
}

QVariant HttpSyncRequest::uploadWithUrlDataParameterProgress(const QString& url, const QByteArray& data,
                                                             const std::optional<QVariantMap>& parameter,
                                                             std::function<void(double)> progress)
{
    HttpExchangeRequest exchange;
    exchange.method = "POST";
    exchange.url = url;
    exchange.body = HttpExchangeRequest::Body::Multipart;
    if (parameter) {
        for (auto it = parameter->cbegin(); it != parameter->cend(); ++it)
            exchange.multipartParts.append({it.key(), it.value().toString().toUtf8(), QString(), {}});
    }
    exchange.multipartParts.append({QStringLiteral("inputFile"), data, QStringLiteral("file"), {}});
    exchange.uploadProgress = std::move(progress);
    const HttpExchangeResult result = performHttpExchange(exchange);
    if (!result.transportOk) {
        LUVO_LOG(QStringLiteral("upload failed with error: %1").arg(result.error));
        return {};
    }
    // The reply may carry the user's data (addresses, tokens): its size is enough to follow it.
    LUVO_LOG(QStringLiteral("upload reply: status %1, %2 bytes").arg(result.status).arg(result.body.size()));
    return JSONValue(QString::fromUtf8(result.body));
}
