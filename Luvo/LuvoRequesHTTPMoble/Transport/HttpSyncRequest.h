// The request layer: the only road from the application to the JSON server API, plus a few plain
// URL operations for servers outside it.
//
//   Dispatch::global([this] {
//       HttpRequestRoomListParam param;
//       const QString reply = HttpSyncRequest::requestWithPostObject(param);  // null: no reply
//       Dispatch::main(this, [this, reply] { showRooms(reply); });
//   });
//
// Every operation blocks its thread for one exchange (10 s time-out, no retry) and keeps no
// shared state, so any number may run at once on different threads. A transport failure is a
// null text (0 for the status code, an empty text for the carrier variant); an HTTP error status
// is an ordinary reply whose body comes back as text. The layer never looks into a reply.
#pragma once

#include "Request/HttpRequestParam.h"
#include "Transport/HttpExchange.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class HttpSyncRequest {
public:
    HttpSyncRequest() = delete;

    // Routes the object by its kind (routeOf): a cached list is a GET of the web host's
    // "/CDN/output" + getUrl(); every other kind is a form post of the single field
    // "parameter" to the main entrance or a payment entrance. An encoded request whose text
    // is refused is not sent at all (null, with the diagnostic lines).
    static QString requestWithPostObject(HttpRequestParam& param);
    // The carrier form: "parameter=<JSON>" unescaped (or an encoded object's own text) as the
    // whole body to the main entrance; the reply bytes as text, empty when nothing came back.
    static QString requestWithPostObjectForUnicom(HttpRequestParam& param);

    // GET of `url` without fields, else a form post of every field (values by their text form).
    static QString requestURLWithParameter(const QString& url, const std::optional<QVariantMap>& parameter);
    // The same exchange; the HTTP status, 0 on a transport failure.
    static int requestStateCodeWithURLAndParam(const QString& url, const std::optional<QVariantMap>& param);
    // The local path of the shared download cache's copy of `url`: asked for with a conditional
    // GET on every call, kept across restarts, and given from the cache when the load fails.
    // Null when there is neither a fresh nor a cached copy.
    static QString downloadToCacheWithUrl(const QString& url);
    // A multipart post: `data` as the file part "inputFile", each field as a text part; the reply
    // parsed as JSON. An invalid QVariant on a transport failure.
    static QVariant uploadWithUrlDataParameterProgress(const QString& url, const QByteArray& data,
                                                       const std::optional<QVariantMap>& parameter,
                                                       std::function<void(double)> progress);

    // The exchange requestWithPostObject would run for `param`; nullopt when it must not go out.
    // The asynchronous form builds its exchanges with the same pieces.
    static std::optional<HttpExchangeRequest> exchangeForObject(HttpRequestParam& param);
    // "/CDN/output" + getUrl() on the web host, or the main entrance with "parameter" = JSON.
    static HttpExchangeRequest cachedListOrMainExchange(const HttpRequestParam& param);
};
