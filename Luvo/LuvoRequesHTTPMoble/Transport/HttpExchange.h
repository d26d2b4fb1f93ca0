// One blocking HTTP exchange on libcurl: the single place where the request layer, the download
// cache, the storage client and the collector touch the network.
//
// An exchange never retries and never throws. A transport failure (no connection, refused,
// time-out, a reply larger than allowed, cancelled) comes back with `transportOk` false; any
// HTTP status, error statuses included, is a completed exchange whose body is returned as it came.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// One part of a multipart form: a text field, or a file when `fileName` is not null.
struct HttpFormPart {
    QString name;
    QByteArray data;
    QString fileName;       // null: a text field
    QByteArray contentType; // files only; empty: application/octet-stream
};

struct HttpExchangeRequest {
    enum class Body { None, UrlEncodedForm, Raw, Multipart };

    QByteArray method = "GET";
    QString url;
    Body body = Body::None;
    QList<QPair<QString, QString>> formFields;    // UrlEncodedForm, in order
    QByteArray rawBody;                           // Raw: sent as it stands
    QList<HttpFormPart> multipartParts;           // Multipart, in order
    QList<QPair<QByteArray, QByteArray>> headers; // only what a caller needs (conditional GETs)
    qint64 maxReplyBytes = 16 * 1024 * 1024;      // a longer reply is a transport failure
    std::function<void(double)> uploadProgress;   // fraction of the body sent, 0 to 1; any thread
    // Set by another thread to end the exchange early (it then fails as cancelled).
    std::shared_ptr<std::atomic_bool> cancelled;
    // False: a redirect is the reply (its status and body), not followed. A POST whose server
    // sends it elsewhere has not been accepted, whatever the other address answers.
    bool followRedirects = true;
};

struct HttpExchangeResult {
    bool transportOk = false;
    QString error;  // why the transport failed (for developers)
    int status = 0; // HTTP status of the final reply
    QByteArray body;
    QByteArray etag;         // the final reply's ETag, empty when none
    QByteArray lastModified; // the final reply's Last-Modified, empty when none
};

HttpExchangeResult performHttpExchange(const HttpExchangeRequest& request);

// A GET whose body streams into a file instead of memory (packages of many megabytes). The body
// is written to "<filePath>.part" and renamed over `filePath` only when the whole of it came
// with status 200; on any failure the partial file is removed and `filePath` is left as it was.
struct HttpDownloadRequest {
    QString url;
    QString filePath;
    qint64 maxBytes = 64 * 1024 * 1024; // a longer body (announced or received) fails
    int idleTimeoutMs = 30'000;         // no byte for this long fails; there is no overall limit
    // Bytes received so far and the announced length (-1 when none); only when the count grew.
    // Called on the downloading thread.
    std::function<void(qint64 received, qint64 expected)> progress;
    std::shared_ptr<std::atomic_bool> cancelled;
};

struct HttpDownloadResult {
    bool ok = false; // status 200 and the whole body in `filePath`
    QString error;   // why not (for developers)
    int status = 0;  // HTTP status of the final reply, 0 on a transport failure
    qint64 bytes = 0;
};

HttpDownloadResult performHttpDownload(const HttpDownloadRequest& request);

// The time-out of every exchange: 10 s. Tests shorten it; the application never changes it.
int httpTimeoutMs();
void setHttpTimeoutMs(int ms);

// A configured host address `base` with its trailing "/" dropped, followed by `path` ("/...").
QString hostUrl(const QString& base, const char* path);

// "name=value&..." with names and values UTF-8 and every character except letters, digits and
// "-._~" percent-escaped.
QByteArray urlEncodedForm(const QList<QPair<QString, QString>>& fields);
