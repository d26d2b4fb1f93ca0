#include "HttpRequestParam.h"

#include "PaymentRequests.h"

QString cachedListPath(int list, const QString& funcTag,
                       std::initializer_list<std::pair<const char*, int>> pairs)
{
    QString path = QStringLiteral("/M/%1/I/%2/P/").arg(list).arg(funcTag);
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first)
            path += u'_';
        first = false;
        path += QLatin1String(name) + u'-' + QString::number(value);
    }
    return path + QStringLiteral("/json.js");
}

HttpRequestRoute routeOf(const HttpRequestParam& param)
{
    if (dynamic_cast<const HttpRequestCachedCDN*>(&param))
        return HttpRequestRoute::CachedList;
    if (dynamic_cast<const HttpRequestEncodedParam*>(&param))
        return HttpRequestRoute::Encoded;
    // The class tests come first: these two orders inherit the charge mark but go to s0.
    if (dynamic_cast<const HttpRequestPayPalParam*>(&param)
        || dynamic_cast<const HttpRequestWeChatParam*>(&param))
        return HttpRequestRoute::PaymentS0;
    if (dynamic_cast<const HttpRequestPayPalSuccessParam*>(&param))
        return HttpRequestRoute::PaymentS1;
    if (dynamic_cast<const HttpRequestChargeParam*>(&param))
        return HttpRequestRoute::PaymentEntrance;
    return HttpRequestRoute::Main;
}
