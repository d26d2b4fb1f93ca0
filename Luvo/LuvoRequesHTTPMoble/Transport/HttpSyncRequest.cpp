#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpRequestRouting.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/diagnostics.h"

namespace {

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

QString HttpSyncRequest::requestWithPostObject(HttpRequestParam& param)
{
    const std::optional<HttpExchangeRequest> exchange = routedExchange(param);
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
    const std::optional<HttpExchangeRequest> exchange = routedExchange(param, HttpRequestForm::Carrier);
    if (!exchange)
        return QString(QLatin1String("")); // nothing sent, nothing received
    const HttpExchangeResult result = performHttpExchange(*exchange);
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
