#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpRequestRouting.h"

#include "platform/diagnostics.h"
#include "platform/settings.h"

namespace {

HttpExchangeRequest formPost(const QString& url, const QString& parameter)
{
    HttpExchangeRequest exchange;
    exchange.method = "POST";
    exchange.url = url;
    exchange.body = HttpExchangeRequest::Body::UrlEncodedForm;
    exchange.formFields = {{QStringLiteral("parameter"), parameter}};
    return exchange;
}

std::optional<HttpExchangeRequest> carrierExchange(HttpRequestParam& param)
{
    HttpExchangeRequest exchange;
    exchange.method = "POST";
    exchange.url = mainEntranceUrl();
    exchange.body = HttpExchangeRequest::Body::Raw;
    if (routeOf(param) == HttpRequestRoute::Encoded) {
        const EncodedRequestText text = param.encodedText();
        if (text.isRefused()) {
            LUVO_LOG(QStringLiteral("request %1 not sent: %2 is missing").arg(param.FuncTag, text.text));
            return std::nullopt;
        }
        // The encoded carrier class writes the leading "parameter=" itself.
        exchange.rawBody = (text.isSigned() ? text.text : param.getJSONString()).toUtf8();
    } else {
        exchange.rawBody = "parameter=" + param.getJSONString().toUtf8();
    }
    return exchange;
}

} // namespace

QString mainEntranceUrl()
{
    return hostUrl(Settings::apiUrl(), "/viHall/entrance");
}

std::optional<HttpExchangeRequest> routedExchange(HttpRequestParam& param, HttpRequestForm form)
{
    if (form == HttpRequestForm::Carrier)
        return carrierExchange(param);
    switch (routeOf(param)) {
    case HttpRequestRoute::CachedList: {
        HttpExchangeRequest exchange;
        exchange.url = hostUrl(Settings::webUrl(), "/CDN/output") + param.cdnPath();
        return exchange;
    }
    case HttpRequestRoute::Main: return formPost(mainEntranceUrl(), param.getJSONString());
    case HttpRequestRoute::Encoded: {
        const EncodedRequestText text = param.encodedText();
        if (text.isRefused()) {
            // A credential is missing: sending a half-signed request would be worse than none.
            LUVO_LOG(QStringLiteral("request %1 not sent: %2 is missing").arg(param.FuncTag, text.text));
            return std::nullopt;
        }
        return formPost(mainEntranceUrl(), text.isSigned() ? text.text : param.getJSONString());
    }
    case HttpRequestRoute::PaymentS0:
        return formPost(hostUrl(Settings::paymentUrl(), "/api8/s0"), param.getJSONString());
    case HttpRequestRoute::PaymentS1:
        return formPost(hostUrl(Settings::paymentUrl(), "/api8/s1"), param.getJSONString());
    case HttpRequestRoute::PaymentEntrance:
        return formPost(hostUrl(Settings::paymentUrl(), "/api8/entrance"), param.getJSONString());
    case HttpRequestRoute::Undeclared: break;
    }
    LUVO_LOG(QStringLiteral("request %1 not sent: %2 declares no kind of its own")
                 .arg(param.FuncTag, QString::fromLatin1(param.metaObject()->className())));
    return std::nullopt;
}
