#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<int> g_timeoutMs{10'000};

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The TLS library's one-time set-up keeps per-thread state of the thread that runs it: done at
// load time on the main thread rather than on whichever worker sends first.
[[maybe_unused]] const bool g_curlInitialised = (initCurlOnce(), true);

struct Transfer {
    const HttpExchangeRequest* request = nullptr;
    HttpExchangeResult* result = nullptr;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->result->body.size() + qint64(bytes) > transfer->request->maxReplyBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    transfer->result->body.append(data, qsizetype(bytes));
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new reply begins (after a redirect or an interim reply): forget the earlier one.
        transfer->result->etag.clear();
        transfer->result->lastModified.clear();
        transfer->result->body.clear();
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return bytes;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "etag")
        transfer->result->etag = value;
    else if (name == "last-modified")
        transfer->result->lastModified = value;
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploadNow)
{
    auto* transfer = static_cast<Transfer*>(user);
    const HttpExchangeRequest& request = *transfer->request;
    if (request.cancelled && request.cancelled->load())
        return 1; // aborts the transfer
    if (request.uploadProgress && uploadTotal > 0)
        request.uploadProgress(double(uploadNow) / double(uploadTotal));
    return 0;
}

// The address, and what every exchange and download allows on the way: http and https only,
// redirects included, at most five of them; no signals (handles live on worker threads).
void setAddress(CURL* curl, const QString& url)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData()); // libcurl keeps a copy
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

} // namespace

int httpTimeoutMs()
{
    return g_timeoutMs.load();
}
void setHttpTimeoutMs(int ms)
{
    g_timeoutMs.store(ms);
}

QString hostUrl(const QString& base, const char* path)
{
    QString url = base;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url + QLatin1String(path);
}

QByteArray urlEncodedForm(const QList<QPair<QString, QString>>& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

namespace {

// The request's body on `curl`: a form, raw bytes or a multipart form. `body` and the returned MIME
// handle (null for the others) must outlive the transfer.
curl_mime* setBody(CURL* curl, const HttpExchangeRequest& request, QByteArray& body)
{
    curl_mime* mime = nullptr;
    switch (request.body) {
    case HttpExchangeRequest::Body::None: break;
    case HttpExchangeRequest::Body::UrlEncodedForm: body = urlEncodedForm(request.formFields); break;
    case HttpExchangeRequest::Body::Raw: body = request.rawBody; break;
    case HttpExchangeRequest::Body::Multipart:
        mime = curl_mime_init(curl);
        for (const HttpFormPart& part : request.multipartParts) {
            curl_mimepart* field = curl_mime_addpart(mime);
            curl_mime_name(field, part.name.toUtf8().constData());
            curl_mime_data(field, part.data.constData(), size_t(part.data.size()));
            if (!part.fileName.isNull()) {
                curl_mime_filename(field, part.fileName.toUtf8().constData());
                curl_mime_type(field,
                               part.contentType.isEmpty() ? "application/octet-stream" : part.contentType.constData());
            }
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
        break;
    }
    if (request.body == HttpExchangeRequest::Body::UrlEncodedForm || request.body == HttpExchangeRequest::Body::Raw) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    if (request.method != "GET" && request.method != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    else if (request.method == "GET" && request.body == HttpExchangeRequest::Body::None)
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    return mime;
}

} // namespace

HttpExchangeResult performHttpExchange(const HttpExchangeRequest& request)
{
    initCurlOnce();
    HttpExchangeResult result;
    if (request.cancelled && request.cancelled->load()) {
        result.error = QStringLiteral("cancelled");
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("cannot create an HTTP handle");
        return result;
    }
    Transfer transfer{&request, &result};
    setAddress(curl, request.url);
    if (!request.followRedirects)
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(httpTimeoutMs()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(httpTimeoutMs()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    curl_slist* headers = nullptr;
    // Bodies go out at once: no "Expect: 100-continue" round trip.
    headers = curl_slist_append(headers, "Expect:");
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).constData());
    QByteArray body;
    curl_mime* mime = setBody(curl, request, body);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.status = int(status);
        result.transportOk = true;
    } else {
        result.error = transfer.tooLarge ? QStringLiteral("reply larger than %1 bytes").arg(request.maxReplyBytes)
                                         : QString::fromUtf8(curl_easy_strerror(code));
        result.body.clear();
        result.status = 0;
    }
    curl_slist_free_all(headers);
    if (mime)
        curl_mime_free(mime);
    curl_easy_cleanup(curl);
    return result;
}

namespace {

struct FileTransfer {
    const HttpDownloadRequest* request = nullptr;
    QFile* file = nullptr;
    qint64 received = 0;
    qint64 expected = -1;
    bool tooLarge = false;
    bool writeFailed = false;
    bool idle = false;
    std::chrono::steady_clock::time_point lastByteAt = std::chrono::steady_clock::now();
};

size_t onFileBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<FileTransfer*>(user);
    const size_t bytes = size * count;
    if (transfer->received + qint64(bytes) > transfer->request->maxBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    if (transfer->file->write(data, qint64(bytes)) != qint64(bytes)) {
        transfer->writeFailed = true;
        return 0;
    }
    transfer->received += qint64(bytes);
    transfer->lastByteAt = std::chrono::steady_clock::now();
    if (transfer->request->progress && bytes > 0)
        transfer->request->progress(transfer->received, transfer->expected);
    return bytes;
}

size_t onFileHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<FileTransfer*>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new reply begins (after a redirect): only the final one's body is kept.
        transfer->expected = -1;
        transfer->received = 0;
        transfer->file->resize(0);
        transfer->file->seek(0);
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
        bool ok = false;
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        if (ok && length >= 0) {
            if (length > transfer->request->maxBytes) {
                transfer->tooLarge = true;
                return 0; // refused before a byte of the body is written
            }
            transfer->expected = length;
        }
    }
    return bytes;
}

int onFileProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<FileTransfer*>(user);
    const HttpDownloadRequest& request = *transfer->request;
    if (request.cancelled && request.cancelled->load())
        return 1;
    // Measured from the last byte (or the start): a server that goes quiet mid-body ends the
    // download, however long a healthy one takes.
    const auto quiet = std::chrono::steady_clock::now() - transfer->lastByteAt;
    if (quiet > std::chrono::milliseconds(request.idleTimeoutMs)) {
        transfer->idle = true;
        return 1;
    }
    return 0;
}

} // namespace

HttpDownloadResult performHttpDownload(const HttpDownloadRequest& request)
{
    initCurlOnce();
    HttpDownloadResult result;
    if (request.cancelled && request.cancelled->load()) {
        result.error = QStringLiteral("cancelled");
        return result;
    }
    const QString partialPath = request.filePath + QStringLiteral(".part");
    QDir().mkpath(QFileInfo(request.filePath).absolutePath());
    QFile file(partialPath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        result.error = QStringLiteral("cannot write %1").arg(partialPath);
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        file.remove();
        result.error = QStringLiteral("cannot create an HTTP handle");
        return result;
    }
    FileTransfer transfer{&request, &file};
    setAddress(curl, request.url);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(httpTimeoutMs()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onFileBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onFileHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onFileProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    result.bytes = transfer.received;
    const bool flushed = file.flush();
    file.close();
    if (code != CURLE_OK) {
        result.error = transfer.tooLarge      ? QStringLiteral("body larger than %1 bytes").arg(request.maxBytes)
                       : transfer.idle        ? QStringLiteral("no data for %1 ms").arg(request.idleTimeoutMs)
                       : transfer.writeFailed ? QStringLiteral("cannot write %1").arg(partialPath)
                                              : QString::fromUtf8(curl_easy_strerror(code));
    } else {
        result.status = int(status);
        if (status != 200)
            result.error = QStringLiteral("HTTP status %1").arg(status);
        else if (transfer.expected >= 0 && transfer.received != transfer.expected)
            result.error = QStringLiteral("body cut short");
        else if (!flushed)
            result.error = QStringLiteral("cannot write %1").arg(partialPath);
        else if (std::rename(QFile::encodeName(partialPath).constData(),
                             QFile::encodeName(request.filePath).constData()) != 0)
            result.error = QStringLiteral("cannot rename to %1").arg(request.filePath);
        else
            result.ok = true;
    }
    if (!result.ok)
        QFile::remove(partialPath);
    return result;
}
