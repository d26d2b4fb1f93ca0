// Further stand-ins of the devserver for the transport's users: files served with validators
// (downloads and the remote configuration file), the upload storage service's form upload, and
// the analytics host (collection gate and record upload).
//
//   ConditionalFile config;
//   config.set("{\"a\":1}", "\"v1\"", "Sat, 12 Dec 2026 10:00:00 GMT");
//   devServer().handlePath("/config/config_i_zh_CN.json", config.handler());
//
// Every object here is a cheap handle on shared state: copies see the same state, and every
// method may be called from any thread (handlers run on the server's thread).
#pragma once

#include "devserver/devserver.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace luvo::devserver {

// One file answered to GET with its ETag and Last-Modified, and with 304 and no body to a
// conditional GET that names the current validators.
class ConditionalFile {
public:
    ConditionalFile();
    void set(QByteArray body, QByteArray etag, QByteArray lastModified,
             QByteArray contentType = "application/octet-stream");
    Handler handler() const;
    int bodiesSent() const; // 200 replies so far

private:
    struct State;
    std::shared_ptr<State> state_;
};

// One part of a multipart/form-data body.
struct MultipartPart {
    QString name;
    QString fileName; // null for a text field
    QByteArray data;
};
// The parts of `body` for the Content-Type `contentType`; false when it is not a well-formed
// multipart form.
bool parseMultipartForm(const QByteArray& contentType, const QByteArray& body, QList<MultipartPart>* parts);

// The upload storage service's form upload: a multipart POST with "policy" (Base64 of a JSON
// object with "bucket", "save-key" and "expiration", seconds since 1970), "signature" (the
// lower-case hexadecimal MD5 of policy + "&" + the bucket's form passcode) and the file part
// "file". Answers 200 {"code":200,"message":"ok","url":save-key} or 4xx {"code":..,"message":..}.
//
// A save key is a path inside the storage: "/"-separated names of letters, digits, ".", "_" and
// "-" (none of them "." or ".."), at most kMaxSaveKeyChars long; any other key is refused (400).
// A file over kMaxStoredFileBytes is refused (413), and so is one that would take the files
// stored beyond kMaxStoredBytes.
class StorageService {
public:
    static constexpr qsizetype kMaxSaveKeyChars = 200;
    static constexpr qint64 kMaxStoredFileBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxStoredBytes = 256 * 1024 * 1024;

    struct Upload {
        QString bucket;
        QString saveKey;
        QByteArray data; // empty when the file went to the folder
    };

    StorageService();
    void setPasscode(const QString& bucket, const QString& passcode);
    // Keeps accepted files under `dir` at their save keys instead of in memory.
    void setFolder(const QString& dir);
    Handler handler() const;
    QList<Upload> uploads() const; // accepted uploads, in order
    // The stored file's bytes; null when there is none (or the key is not a storage path).
    QByteArray file(const QString& saveKey) const;

    // The key as a path relative to the storage folder; null when it is not a storage path.
    static QString relativePath(const QString& saveKey);
    // The bytes of `dir`/`relative` when it is a plain file no larger than kMaxStoredFileBytes,
    // reached through no link below `dir`; null otherwise.
    static QByteArray readInside(const QString& dir, const QString& relative);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The analytics host: the gate "/md/LS" (GET, answers the gate status, 200 unless set) and the
// upload "/md/Iphone/" (form POST of "postTimerData", answers the upload status, 200 unless set).
class AnalyticsService {
public:
    static constexpr char kGatePath[] = "/md/LS";
    static constexpr char kUploadPath[] = "/md/Iphone/";

    AnalyticsService();
    void install(DevServer& server) const;
    void setGateStatus(int status);
    void setUploadStatus(int status);
    QStringList uploads() const; // every postTimerData received, in order

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
