/*
 * Holds three independent HTTP services and the multipart parser that one of them uses. The first
 * serves a single body and answers 304 when a request repeats its validator; the second accepts
 * signed form uploads into memory or a folder; the third records posted values and answers with
 * preset statuses. Each keeps its state behind a shared pointer that its request handlers hold
 * too, so setters still take effect after registration, and a mutex guards that state. An upload
 * passes through parsing, signature, expiry, path and size checks in turn before it is stored, and
 * file() finds it again by the same path rule.
 */
#include "devserver/areas/extra_handlers_http.h"

#include "devserver/core/endpoints.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <mutex>

namespace luvo::devserver {

namespace {

// The status goes out twice, as the HTTP status and as "code" in the body. A null url leaves the
// field out.
Reply storageReply(int status, const QString& message, const QString& url = {})
{
    QJsonObject object{{"code", status}, {"message", message}};
    if (!url.isNull())
        object.insert("url", url);
    return Reply::json(object, status);
}

// `name` must be lower case, since only the header's side is lowered for the comparison; the value
// keeps its case. An absent parameter gives a null array.
QByteArray headerParameter(const QByteArray& header, const QByteArray& name)
{
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        // Matching from the start of the piece keeps names apart: looking for "name" in
        // `form-data; name="file"; filename="a.png"` finds "file" and cannot hit "filename=".
        if (piece.toLower().startsWith(name + '=')) {
            QByteArray value = piece.mid(name.size() + 1);
            // The length test stops a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

// ---- ConditionalFile ------------------------------------------------------------------------

struct ConditionalFile::State {
    mutable std::mutex mutex;
    QByteArray body;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray contentType;
    // Counts full replies, not 304s, so a caller can tell whether the body was sent again.
    int bodiesSent = 0;
};

ConditionalFile::ConditionalFile() : state_(std::make_shared<State>())
{}

// The four values change under one lock, so no request sees a new body with an old validator. An
// empty etag or lastModified turns that validator off; the count of bodies goes on.
void ConditionalFile::set(QByteArray body, QByteArray etag, QByteArray lastModified, QByteArray contentType)
{
    std::lock_guard lock(state_->mutex);
    state_->body = std::move(body);
    state_->etag = std::move(etag);
    state_->lastModified = std::move(lastModified);
    state_->contentType = std::move(contentType);
}

int ConditionalFile::bodiesSent() const
{
    std::lock_guard lock(state_->mutex);
    return state_->bodiesSent;
}

Handler ConditionalFile::handler() const
{
    return [state = state_](const Request& request) {
        std::lock_guard lock(state->mutex);
        // Sent with both the 304 and the full reply.
        QList<Header> validators;
        if (!state->etag.isEmpty())
            validators.append({"ETag", state->etag});
        if (!state->lastModified.isEmpty())
            validators.append({"Last-Modified", state->lastModified});
        // If-None-Match wins over If-Modified-Since when both are sent.
        bool current = false;
        // A header that is present but differs settles the matter: with ETag "v2", a request
        // carrying "v1" and the right date still gets the full body. Both comparisons are of exact
        // text, so the same date written another way does not match.
        if (request.hasHeader("If-None-Match"))
            current = !state->etag.isEmpty() && request.header("If-None-Match") == state->etag;
        else if (request.hasHeader("If-Modified-Since"))
            current = !state->lastModified.isEmpty() && request.header("If-Modified-Since") == state->lastModified;
        if (current) {
            Reply reply = Reply::raw({}, {}, 304);
            reply.headers = validators;
            return reply;
        }
        ++state->bodiesSent;
        Reply reply = Reply::raw(state->body, state->contentType, 200);
        reply.headers = validators;
        return reply;
    };
}

// ---- Multipart forms ------------------------------------------------------------------------

bool parseMultipartForm(const QByteArray& contentType, const QByteArray& body, QList<MultipartPart>* parts)
{
    // On false the list may still hold the parts read before the failure, so callers should use it
    // only after true.
    parts->clear();
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return false;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    // Text before the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return false;
    // At the top of each turn `pos` stands on the first dash of a delimiter. What follows the
    // delimiter decides: "--" ends the form, a line break opens a part, and anything else fails
    // the parse.
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return true; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return false;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return false;
        const QByteArray head = body.mid(pos, headEnd - pos);
        const qsizetype dataStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data. With
        // boundary XX and "hi\r\n--XX--" at dataStart, `next` is dataStart + 2, the data is "hi",
        // and next + 2 puts `pos` on the dashes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return false;
        MultipartPart part;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.toLower().startsWith("content-disposition:"))
                continue;
            part.name = QString::fromUtf8(headerParameter(trimmed, "name"));
            // fileName stays null without this parameter, which is how the storage handler tells a
            // file from a plain field.
            if (trimmed.toLower().contains("filename="))
                part.fileName = QString::fromUtf8(headerParameter(trimmed, "filename"));
        }
        part.data = body.mid(dataStart, next - dataStart);
        parts->append(part);
        pos = next + 2;
    }
}

// ---- StorageService -------------------------------------------------------------------------

namespace {

// Whether no existing part of `dir`/`relative` below `dir` is a link.
bool noLinkBelow(const QString& dir, const QString& relative)
{
    // Grows the path one part at a time: for "a/b" it looks at dir/a, then dir/a/b. `dir` itself
    // is not checked and may be a link.
    QString path = dir;
    for (const QString& part : relative.split(u'/')) {
        path += u'/' + part;
        const QFileInfo info(path);
        // Must come before exists(), which follows links and would report a dangling one as
        // missing.
        if (info.isSymLink())
            return false;
        // Nothing can exist below a missing part, so the rest need not be looked at.
        if (!info.exists())
            return true;
    }
    return true;
}

} // namespace

struct StorageService::State {
    mutable std::mutex mutex;
    QMap<QString, QString> passcodes;
    // In order of arrival; `data` is empty for uploads that were written to a folder.
    QList<Upload> uploads;
    QString folder;
    // A running total of accepted bytes. Overwriting a key does not lower it; only a failed write
    // is taken back.
    qint64 storedBytes = 0;

    // Writes the file at its key under the folder; false when that cannot be done safely.
    bool store(const QString& relative, const QByteArray& data) const
    {
        // Checked before mkpath() so that no directory is made through a link, and again after it
        // in case the tree changed in between.
        if (!noLinkBelow(folder, relative))
            return false;
        const QString path = folder + u'/' + relative;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !noLinkBelow(folder, relative))
            return false;
        // Written beside and renamed over: a link put in its place is replaced, never followed.
        QSaveFile out(path);
        // A short write returns before commit(), and QSaveFile then drops its temporary file and
        // leaves an earlier file as it was.
        return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
    }
};

// Turns a save key into a path below the folder, or null when refused. "/img/a.png" and
// "img/a.png" both give "img/a.png", while "a//b", "a/", "/" and "../x" give null. An accepted
// result is never empty.
QString StorageService::relativePath(const QString& saveKey)
{
    if (saveKey.isEmpty() || saveKey.size() > kMaxSaveKeyChars)
        return {};
    const QStringList parts = QStringView(saveKey).sliced(saveKey.startsWith(u'/') ? 1 : 0).toString().split(u'/');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
        for (const QChar c : part) {
            const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                                 c == u'.' || c == u'_' || c == u'-';
            if (!allowed)
                return {};
        }
    }
    return parts.join(u'/');
}

// Null means there is nothing to read: a bad path, a link, no regular file or one over the size
// limit. An empty file gives an empty but non-null array, so callers must test isNull().
QByteArray StorageService::readInside(const QString& dir, const QString& relative)
{
    if (dir.isEmpty() || relative.isEmpty() || !noLinkBelow(dir, relative))
        return {};
    QFile file(dir + u'/' + relative);
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxStoredFileBytes || !file.open(QIODevice::ReadOnly))
        return {};
    // The read is capped as well, in case the file grew after its size was taken.
    QByteArray data = file.read(kMaxStoredFileBytes);
    return data.isNull() ? QByteArray("") : data;
}

// Uploads already held in memory are not moved, and file() looks only in the folder once one is
// set.
void StorageService::setFolder(const QString& dir)
{
    std::lock_guard lock(state_->mutex);
    state_->folder = dir;
}

QByteArray StorageService::file(const QString& saveKey) const
{
    const QString relative = relativePath(saveKey);
    std::lock_guard lock(state_->mutex);
    if (relative.isNull())
        return {};
    if (!state_->folder.isEmpty())
        return readInside(state_->folder, relative);
    // Searched from the newest, since a repeated key appends another entry and the latest upload
    // should win. Keys are compared in their cleaned form, so a leading slash makes no difference.
    for (auto it = state_->uploads.crbegin(); it != state_->uploads.crend(); ++it) {
        if (relativePath(it->saveKey) == relative)
            return it->data.isNull() ? QByteArray("") : it->data;
    }
    return {};
}

StorageService::StorageService() : state_(std::make_shared<State>())
{}

// A bucket without a passcode here has its uploads refused as unknown.
void StorageService::setPasscode(const QString& bucket, const QString& passcode)
{
    std::lock_guard lock(state_->mutex);
    state_->passcodes.insert(bucket, passcode);
}

QList<StorageService::Upload> StorageService::uploads() const
{
    std::lock_guard lock(state_->mutex);
    return state_->uploads;
}

Handler StorageService::handler() const
{
    return [state = state_](const Request& request) {
        if (request.method != "POST")
            return storageReply(405, "method not allowed");
        QList<MultipartPart> parts;
        if (!parseMultipartForm(request.header("Content-Type"), request.body, &parts))
            return storageReply(400, "not a multipart form");
        QByteArray policy, signature, file;
        bool haveFile = false;
        // If a field is repeated, the last one counts. haveFile is kept apart from the data so
        // that an empty file is still accepted.
        for (const MultipartPart& part : parts) {
            if (part.name == "policy")
                policy = part.data;
            else if (part.name == "signature")
                signature = part.data;
            else if (part.name == "file" && !part.fileName.isNull()) {
                file = part.data;
                haveFile = true;
            }
        }
        if (policy.isEmpty() || signature.isEmpty() || !haveFile)
            return storageReply(400, "policy, signature and file are required");
        // A policy that does not decode to a JSON object leaves the terms empty and is refused
        // below for its missing bucket.
        const QJsonObject terms = QJsonDocument::fromJson(QByteArray::fromBase64(policy)).object();
        const QString bucket = terms.value("bucket").toString();
        const QString saveKey = terms.value("save-key").toString();
        const qint64 expiration = qint64(terms.value("expiration").toDouble());
        std::lock_guard lock(state->mutex);
        const auto passcode = state->passcodes.constFind(bucket);
        if (bucket.isEmpty() || saveKey.isEmpty() || passcode == state->passcodes.cend())
            return storageReply(400, "unknown bucket or no save key");
        // The signature covers the policy's Base64 text exactly as sent, not the decoded JSON: the
        // MD5 of policy, "&" and passcode, in lower-case hex.
        const QByteArray expected =
            QCryptographicHash::hash(policy + '&' + passcode->toUtf8(), QCryptographicHash::Md5).toHex();
        if (signature != expected)
            return storageReply(401, "signature does not match");
        // Counted in seconds, with the current second still accepted. A missing expiration reads
        // as 0 and so has expired.
        if (expiration < QDateTime::currentSecsSinceEpoch())
            return storageReply(401, "policy expired");
        const QString relative = relativePath(saveKey);
        if (relative.isNull())
            return storageReply(400, "the save key is no storage path");
        if (file.size() > kMaxStoredFileBytes || state->storedBytes + file.size() > kMaxStoredBytes)
            return storageReply(413, "file too large");
        // Counted before the write and taken back if it fails, so a failed upload uses up none of
        // the total.
        state->storedBytes += file.size();
        if (!state->folder.isEmpty()) {
            if (!state->store(relative, file)) {
                state->storedBytes -= file.size();
                return storageReply(500, "cannot store the file");
            }
            // The file on disk is the copy that file() reads, so the record keeps just the bucket
            // and the key.
            file.clear();
        }
        state->uploads.append({bucket, saveKey, file});
        return storageReply(200, "ok", saveKey);
    };
}

// ---- AnalyticsService -----------------------------------------------------------------------

struct AnalyticsService::State {
    mutable std::mutex mutex;
    int gateStatus = 200;
    int uploadStatus = 200;
    QStringList uploads;

    // Answers any method with the preset status and an empty body.
    Reply gate(const Request&)
    {
        std::lock_guard lock(mutex);
        return Reply::raw({}, "text/plain", gateStatus);
    }
    Reply upload(const Request& request)
    {
        if (request.method != "POST")
            return Reply::raw({}, "text/plain", 405);
        std::lock_guard lock(mutex);
        // A value refused with another status is not recorded, so if the client sends it again
        // after a failure it appears once.
        if (uploadStatus == 200)
            uploads.append(request.formValue(u"postTimerData"));
        return Reply::raw({}, "text/plain", uploadStatus);
    }
};

AnalyticsService::AnalyticsService() : state_(std::make_shared<State>())
{}

void AnalyticsService::setGateStatus(int status)
{
    std::lock_guard lock(state_->mutex);
    state_->gateStatus = status;
}

void AnalyticsService::setUploadStatus(int status)
{
    std::lock_guard lock(state_->mutex);
    state_->uploadStatus = status;
}

QStringList AnalyticsService::uploads() const
{
    std::lock_guard lock(state_->mutex);
    return state_->uploads;
}

void AnalyticsService::install(DevServer& server) const
{
    // The table points at methods of State, and registration gets the shared pointer, so this
    // handle need not outlive the server.
    static constexpr StateEndpoint<State> kEndpoints[] = {
        {On::Path, kGatePath, &State::gate},
        {On::Path, kUploadPath, &State::upload},
    };
    registerEndpoints(server.service(QStringLiteral("AnalyticsService")), state_, kEndpoints);
}

} // namespace luvo::devserver
