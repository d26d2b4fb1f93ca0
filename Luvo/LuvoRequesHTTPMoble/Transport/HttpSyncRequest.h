// The request layer: the only road from the application to the JSON server API, plus a few plain
// URL operations for servers outside it.
//
// Screens do not call it themselves: they send through the typed request call
// (Transport/LuvoRequest.h), which runs requestWithPostObject on the global queue and brings the
// reply back to the main thread while the screen lives:
//
//   auto param = std::make_shared<HttpRequestRoomListParam>();
//   LuvoRequest::send(this, param, [this](const HttpResponseRoomListResult& reply) {
//       showRooms(recordsOf<UserRoomInfo>(reply.roomList));
//   });
//
// Code that already runs on a worker of the global queue (managers, downloads) calls it directly.
// Every operation blocks its thread for one exchange (10 s time-out, no retry) and keeps no
// shared state, so any number may run at once on different threads. A transport failure is a
// null text (0 for the status code, an empty text for the carrier variant); an HTTP error status
// is an ordinary reply whose body comes back as text. The layer never looks into a reply.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class HttpSyncRequest {
public:
    HttpSyncRequest() = delete;

    // Routes the object by its kind (routedExchange): a cached list is a GET of the web host's
    // "/CDN/output" + getUrl(); every other kind is a form post of the single field
    // "parameter" to the main entrance or a payment entrance. A request that must not go out
    // (an encoded one whose text is refused) is not sent at all (null, with the diagnostic lines).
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
};
