/*
 * Issues upload tickets, confirms uploaded pictures and serves the stored files back over HTTP. A
 * ticket request records a fresh save key with its user; the client then sends the file to the
 * storage service, and a confirmation checks that record against what the storage holds. The
 * public methods forward to one shared state, whose mutex guards the ticket map, the picture
 * counter and the server pointer. Loading supplies the bucket names and the storage folder, and
 * does so without that mutex, so it belongs before any request is handled.
 */
#include "devserver/areas/upload_handlers.h"

#include "devserver/core/endpoints.h"
#include "devserver/core/parameters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <map>
#include <mutex>
#include <optional>

namespace luvo::devserver {

namespace {

constexpr qint64 kMaxSeedFileBytes = 64 * 1024;
// The picture type of a user's head picture.
constexpr int kHeadPicture = 0;

// What confirm() needs to know about a key given out earlier: whose it is, and whether it was
// given for a picture.
struct Ticket {
    int userId = 0;
    QString bucket;
    bool picture = false;
};

} // namespace

struct UploadService::State {
    State(AccountService a, QString seed, QString dir)
        : accounts(std::move(a)), seedDir(std::move(seed)), folder(std::move(dir))
    {}

    std::mutex mutex;
    AccountService accounts;
    QString seedDir;
    QString folder;
    // Set only when no folder was given. It lives in the shared state because its destructor
    // removes the folder, which must outlast every copy of the handle.
    std::unique_ptr<QTemporaryDir> ownFolder;
    StorageService storage;
    QString pictureBucket;
    QString fileBucket;
    std::map<QString, Ticket> tickets; // by save key
    int nextPictureId = 1;
    // Not owned, and null until install() sets it; domain() dereferences it, so the server must
    // outlive request handling.
    DevServer* server = nullptr; // the one installed on, for the tickets' domain

    // A fresh key in the month's folder for the extension; null when the extension is not one.
    static QString freshKey(const QString& extension)
    {
        // One dot and one to eight letters or digits: ".jpg" passes, while "jpg", ".tar.gz" and
        // anything with a slash give a null key. The client's text therefore cannot add folders to
        // the path.
        static const QRegularExpression usable(QStringLiteral("^\\.[A-Za-z0-9]{1,8}$"));
        if (!usable.match(extension).hasMatch())
            return {};
        // For ".JPG" in December 2026 this gives "/2026/12/", 32 hex digits and ".jpg". The month
        // is taken in UTC.
        return QStringLiteral("/%1/%2%3")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy/MM")),
                 QUuid::createUuid().toString(QUuid::Id128), extension.toLower());
    }

    Reply ticket(const Request& request, bool picture, const QString& domain)
    {
        return accounts.withSignedInAccount(request, [&](const DevAccount&) {
            const QString key = freshKey(request.parameter.value(QLatin1String("localUrl")).toString());
            if (key.isNull())
                return Reply::error(200, kTagCodeBadRequest, QStringLiteral("no usable extension"));
            const QString bucket = picture ? pictureBucket : fileBucket;
            std::lock_guard lock(mutex);
            // File tickets are recorded too, with picture false, which is how confirm() refuses
            // their keys.
            tickets[key] = Ticket{intParameter(request.parameter, "userId"), bucket, picture};
            QJsonObject fields{
                {QStringLiteral("domain"), domain}, {QStringLiteral("bucket"), bucket}, {QStringLiteral("url"), key}};
            if (picture)
                fields.insert(QStringLiteral("thumbUrl"), key + QLatin1String(kThumbnailSuffix));
            return Reply::success(fields);
        });
    }

    Reply confirm(const Request& request, const QString& domain)
    {
        const int userId = intParameter(request.parameter, "userId");
        const QString key = request.parameter.value(QLatin1String("url")).toString();
        // Carries the outcome out of the callback, so that the portrait is written after the mutex
        // is released.
        bool confirmed = false;
        Reply reply = accounts.withSignedInAccount(request, [&](const DevAccount&) {
            std::lock_guard lock(mutex);
            const auto it = tickets.find(key);
            if (it == tickets.end() || !it->second.picture || it->second.userId != userId || storage.file(key).isNull())
                return Reply::error(200, kTagCodeNotFound, QStringLiteral("no such upload"));
            confirmed = true;
            // The ticket stays in the map, so confirming the same key again succeeds with a new
            // id.
            return Reply::success({{QStringLiteral("pictureId"), nextPictureId++}});
        });
        // A confirmed head picture is the user's portrait from now on, in every size the storage
        // serves it (the sizes are the picture itself here): logins and profiles answer it.
        if (confirmed && intParameter(request.parameter, "pictureType", -1) == kHeadPicture) {
            // The domain ends without a slash and the key starts with one, so they join directly.
            // A request without a picture type reads as -1 and never gets here, since 0 would mean
            // a head picture.
            const QString url = domain + key;
            accounts.withAccount(userId, [&](DevAccount& a) {
                a.user.insert(QStringLiteral("portrait_path_128"), url + QLatin1String("!128"));
                a.user.insert(QStringLiteral("portrait_path_256"), url + QLatin1String("!256"));
                a.user.insert(QStringLiteral("portrait_path_1280"), url + QLatin1String("!1280"));
                a.user.insert(QStringLiteral("portrait_path_original"), url);
            });
        }
        return reply;
    }

    // A stored file, else a seeded one; a thumbnail is the picture itself.
    Reply serve(const Request& request) const
    {
        if (request.method != "GET" && request.method != "HEAD")
            return Reply::error(405, kTagCodeMethodNotAllowed, QStringLiteral("files take GET only"));
        // Dropping one character less than the prefix keeps the slash that keys start with:
        // "/storage/2026/12/a.jpg" becomes "/2026/12/a.jpg".
        QString key = request.path.sliced(qstrlen(kStoredFilesPrefix) - 1);
        // The thumbnail and the sized forms ("!128", "!256", "!1280") are the picture itself.
        if (const qsizetype form = key.lastIndexOf(u'!'); form > key.lastIndexOf(u'/'))
            key.truncate(form);
        // Stored files come first, so an upload hides a seeded file at the same path.
        QByteArray data = storage.file(key);
        if (data.isNull())
            data = StorageService::readInside(seedDir + QLatin1String("/uploads"), StorageService::relativePath(key));
        if (data.isNull())
            return Reply::error(404, kTagCodeNotFound, QStringLiteral("no such file"));
        static const QMimeDatabase types;
        return Reply::raw(data, types.mimeTypeForFileNameAndData(key, data).name().toLatin1());
    }
};

UploadService::UploadService(AccountService accounts, const QString& seedDir, const QString& folder)
    : state_(std::make_shared<State>(std::move(accounts),
                                     seedDir.isEmpty() ? DevServerOptions::defaultSeedDir() : seedDir, folder))
{}

// On failure the reason goes to error, which must not be null, and whatever was set before the
// failing step stays set.
bool UploadService::load(QString* error)
{
    State& s = *state_;
    QFile file(s.seedDir + QLatin1String("/uploads.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSeedFileBytes) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    // Malformed JSON yields an empty object here, so it is reported below as a missing bucket.
    const QJsonObject seed = QJsonDocument::fromJson(file.read(kMaxSeedFileBytes)).object();
    for (const QJsonValue& value : seed.value(QLatin1String("buckets")).toArray()) {
        const QJsonObject bucket = value.toObject();
        const QString name = bucket.value(QLatin1String("name")).toString();
        const QString use = bucket.value(QLatin1String("for")).toString();
        // Every listed bucket gets its passcode, whatever its use; if two share a use, the later
        // one is given out in tickets.
        s.storage.setPasscode(name, bucket.value(QLatin1String("passcode")).toString());
        if (use == QLatin1String("pictures"))
            s.pictureBucket = name;
        else if (use == QLatin1String("files"))
            s.fileBucket = name;
    }
    if (s.pictureBucket.isEmpty() || s.fileBucket.isEmpty()) {
        *error = QStringLiteral("%1 names no bucket for pictures or for files").arg(file.fileName());
        return false;
    }
    if (s.folder.isEmpty()) {
        s.ownFolder = std::make_unique<QTemporaryDir>();
        if (!s.ownFolder->isValid()) {
            *error = QStringLiteral("no temporary folder for the uploads");
            return false;
        }
        s.folder = s.ownFolder->path();
    }
    if (!QDir().mkpath(s.folder)) {
        *error = QStringLiteral("cannot make the uploads folder %1").arg(s.folder);
        return false;
    }
    s.storage.setFolder(s.folder);
    return true;
}

void UploadService::install(DevServer& server) const
{
    {
        // The pointer is set before the endpoints are registered, so no handler can find it null.
        std::lock_guard lock(state_->mutex);
        state_->server = &server;
    }
    static constexpr Endpoint<UploadService> kEndpoints[] = {
        {On::Func, kFuncUploadPhoto, &UploadService::pictureTicket},
        {On::Func, kFuncUploadFile, &UploadService::fileTicket},
        {On::Func, kFuncUploadConfirm, &UploadService::confirm},
        {On::PathPrefix, kStoredFilesPrefix, &UploadService::serve},
    };
    const DevServer::Service service = server.service(QStringLiteral("UploadService"));
    registerEndpoints(service, *this, kEndpoints);
    // The storage service's own form upload.
    service.handlePath(QLatin1String(kStorageUploadPath), state_->storage.handler());
}

// Takes the mutex itself, which is not recursive, so it must not be called with the mutex held.
QString UploadService::domain() const
{
    DevServer* server = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        server = state_->server;
    }
    return server->httpUrl(QLatin1String(kStoredFilesPrefix)).toString(QUrl::StripTrailingSlash);
}

Reply UploadService::pictureTicket(const Request& request) const
{
    // The domain is worked out as an argument, before State::ticket() locks the same mutex.
    return state_->ticket(request, true, domain());
}

Reply UploadService::fileTicket(const Request& request) const
{
    return state_->ticket(request, false, domain());
}

Reply UploadService::confirm(const Request& request) const
{
    return state_->confirm(request, domain());
}

Reply UploadService::serve(const Request& request) const
{
    return state_->serve(request);
}

StorageService UploadService::storage() const
{
    return state_->storage;
}

// Empty until load() has run, unless a folder was given to the constructor.
QString UploadService::folder() const
{
    return state_->folder;
}

} // namespace luvo::devserver
