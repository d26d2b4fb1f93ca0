#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/StorageFormClient.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/epoch_time.h"
#include "platform/sandbox.h"
#include "platform/user_defaults.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

namespace {

constexpr qint64 kMaxUploadFileBytes = 64 * 1024 * 1024;

QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

void setCurrentUser(HttpRequestParam& param)
{
    const CurrentUserCredentials user = currentUserCredentials();
    param.userId = user.userId;
    param.token = user.token;
}

// The ticket reply as a map, or nullopt when nothing came back.
std::optional<QVariantMap> replyMap(const QString& reply)
{
    if (reply.isNull())
        return std::nullopt;
    return JSONValue(reply).toMap();
}

QString text(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

// `callback` as one that does nothing once `owner` is gone (read on the main thread, where
// every callback runs).
template <class... Args>
std::function<void(Args...)> whileAlive(const QPointer<QObject>& owner, std::function<void(Args...)> callback)
{
    if (!callback)
        return {};
    return [owner, callback = std::move(callback)](Args... args) {
        if (owner)
            callback(args...);
    };
}

// The ticket's fields when the server granted the upload. Otherwise the upload ends here: with
// `error`, or, for a caller that handles a token the server no longer accepts, with `tokenInvalid`.
std::optional<QVariantMap> grantedTicket(const QString& reply, const char* what, const LuvoUploadTools::Failure& error,
                                         const std::optional<LuvoUploadTools::Failure>& tokenInvalid)
{
    std::optional<QVariantMap> dic = replyMap(reply);
    if (!dic) {
        if (error)
            error();
        return std::nullopt;
    }
    const int tagCode = jsonInt(dic->value(QStringLiteral("TagCode")));
    if (tokenInvalid && tagCode == kTagCodeTokenInvalid) {
        if (*tokenInvalid)
            (*tokenInvalid)();
        return std::nullopt;
    }
    if (tagCode != 0) {
        LUVO_LOG(QStringLiteral("%1 error: %2").arg(QLatin1String(what)).arg(tagCode));
        if (error)
            error();
        return std::nullopt;
    }
    return dic;
}

// A storage client for the ticket's bucket that reports progress and failure to the caller.
std::shared_ptr<StorageFormClient> storageClientFor(const QVariantMap& ticket,
                                                    const LuvoUploadTools::Progress& progress,
                                                    const LuvoUploadTools::Failure& error)
{
    auto client = std::make_shared<StorageFormClient>();
    client->setBucket(text(ticket, "bucket"));
    client->progressBlocker = progress;
    client->failBlocker = [error](const QString&) {
        if (error)
            error();
    };
    return client;
}

using TicketUpload = std::function<void(const QVariantMap& ticket, const std::shared_ptr<StorageFormClient>& client)>;

// Asks for an upload ticket (from the background thread it is called on); back on the main thread,
// a granted ticket goes to `upload` with a storage client for its bucket. A refused one ends the
// upload as grantedTicket does.
void requestTicketThenUpload(const QPointer<QObject>& owner, HttpRequestParam& ticket, const char* what,
                             const LuvoUploadTools::Progress& progress, const LuvoUploadTools::Failure& error,
                             const std::optional<LuvoUploadTools::Failure>& tokenInvalid, const TicketUpload& upload)
{
    setCurrentUser(ticket);
    const QString reply = HttpSyncRequest::requestWithPostObject(ticket);
    Dispatch::main([=] {
        if (!owner)
            return;
        const std::optional<QVariantMap> dic = grantedTicket(reply, what, error, tokenInvalid);
        if (!dic)
            return;
        upload(*dic, storageClientFor(*dic, progress, error));
    });
}

} // namespace

QString LuvoUploadTools::appendingPathComponent(const QString& base, const QString& component)
{
    QString joined = base + QLatin1Char('/') + component;
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    joined.replace(slashes, QStringLiteral("/"));
    if (joined.size() > 1 && joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    return joined;
}

void LuvoUploadTools::uyUploadPic(QObject* ownerObject, const QImage& image, int picType, Failure tokenInvalid,
                                  Progress progress,
                                  std::function<void(int, const QString&, const QString&)> completion, Failure error)
{
    const QPointer<QObject> owner(ownerObject);
    tokenInvalid = whileAlive(owner, std::move(tokenInvalid));
    progress = whileAlive(owner, std::move(progress));
    completion = whileAlive(owner, std::move(completion));
    error = whileAlive(owner, std::move(error));
    Dispatch::global([=] {
        const QByteArray jpeg = jpegOf(image);
        HttpRequestNewUploadPhotoParam ticket;
        ticket.pictureType = picType;
        ticket.localUrl = QStringLiteral(".jpg");
        requestTicketThenUpload(owner, ticket, "uploadPhoto", progress, error, tokenInvalid,
                                [=](const QVariantMap& dic, const auto& client) {
                                    const QString domain = text(dic, "domain");
                                    const QString url = text(dic, "url");
                                    const QString thumbUrl = text(dic, "thumbUrl");
                                    client->successBlocker = [=](const QVariantMap&) {
                                        Dispatch::global([=] {
                                            HttpRequestNewUploadSuccessParam confirm;
                                            setCurrentUser(confirm);
                                            confirm.pictureType = picType;
                                            confirm.url = url;
                                            const QString confirmReply =
                                                HttpSyncRequest::requestWithPostObject(confirm);
                                            Dispatch::main([=] {
                                                const std::optional<QVariantMap> answer = replyMap(confirmReply);
                                                if (answer && jsonInt(answer->value(QStringLiteral("TagCode"))) == 0) {
                                                    if (completion)
                                                        completion(jsonInt(answer->value(QStringLiteral("pictureId"))),
                                                                   appendingPathComponent(domain, url),
                                                                   appendingPathComponent(domain, thumbUrl));
                                                } else if (error) {
                                                    error();
                                                }
                                            });
                                        });
                                    };
                                    client->uploadFile(jpeg, url);
                                });
    });
}

void LuvoUploadTools::uyUploadNewsPic(QObject* ownerObject, const std::variant<QImage, QString>& source, int fileType,
                                      const QString& extension, Progress progress,
                                      std::function<void(const QString&, const QString&, const QString&)> completion,
                                      Failure error)
{
    const QPointer<QObject> owner(ownerObject);
    progress = whileAlive(owner, std::move(progress));
    completion = whileAlive(owner, std::move(completion));
    error = whileAlive(owner, std::move(error));
    Dispatch::global([=] {
        QByteArray bytes;
        if (const auto* image = std::get_if<QImage>(&source)) {
            bytes = jpegOf(*image);
        } else {
            QFile file(std::get<QString>(source));
            if (file.size() <= kMaxUploadFileBytes && file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        HttpRequestNewUploadPhotoParam ticket;
        ticket.pictureType = fileType;
        ticket.localUrl = extension;
        requestTicketThenUpload(owner, ticket, "uploadPhoto", progress, error, std::nullopt,
                                [=](const QVariantMap& dic, const auto& client) {
                                    const QString domain = text(dic, "domain");
                                    const QString url = text(dic, "url");
                                    const QString thumbUrl = text(dic, "thumbUrl");
                                    client->successBlocker = [=](const QVariantMap&) {
                                        if (completion)
                                            completion(domain, url, thumbUrl);
                                    };
                                    client->uploadFile(bytes, url);
                                });
    });
}

void LuvoUploadTools::uyUploadNewsFile(QObject* ownerObject, const QByteArray& data, int fileType,
                                       const QString& extension, Progress progress,
                                       std::function<void(const QString&, const QString&)> completion, Failure error)
{
    const QPointer<QObject> owner(ownerObject);
    progress = whileAlive(owner, std::move(progress));
    completion = whileAlive(owner, std::move(completion));
    error = whileAlive(owner, std::move(error));
    Dispatch::global([=] {
        HttpRequestNewUploadFileParam ticket;
        ticket.fileType = fileType;
        ticket.localUrl = extension;
        requestTicketThenUpload(owner, ticket, "uploadFile", progress, error, std::nullopt,
                                [=](const QVariantMap& dic, const auto& client) {
                                    const QString domain = text(dic, "domain");
                                    const QString url = text(dic, "url");
                                    client->setPasscode(Settings::string(StorageFormClient::kNewsPasscodeSetting));
                                    client->failBlocker = [error](const QString& reason) {
                                        LUVO_LOG(QStringLiteral("error====>") + reason);
                                        if (error)
                                            error();
                                    };
                                    client->successBlocker = [=](const QVariantMap&) {
                                        if (completion)
                                            completion(domain, url);
                                    };
                                    client->uploadFile(data, url);
                                });
    });
}

QString LuvoUploadTools::jsonProfilePath()
{
    return Sandbox::cachesPath() + QStringLiteral("/config_i_zh_CN.json");
}

QString LuvoUploadTools::downloadJsonProfile(const QString& url)
{
    const QString path = jsonProfilePath();
    auto& defaults = UserDefaults::standardUserDefaults();
    const double stored = defaults.doubleForKey(QLatin1String(kJsonProfileTimeKey));
    if (stored != 0) {
        // The whole calendar date: the same month and day of another year is another day.
        const QDate storedDay = QDateTime::fromMSecsSinceEpoch(epochMs(stored * 1000)).date();
        const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::now()).date();
        if (storedDay == today && QFileInfo::exists(path))
            return path;
    }

    HttpExchangeRequest exchange;
    exchange.url = url;
    const HttpExchangeResult result = performHttpExchange(exchange);
    // An error page is no configuration: only a complete 200 reply with a body counts.
    if (!result.transportOk || result.status != 200 || result.body.isEmpty())
        return {};
    // Written beside and renamed over the old file, so a failed write leaves the old one whole.
    if (!writeFileAtomically(path, result.body))
        return {};
    defaults.setDoubleForKey(double(Clock::now()) / 1000.0, QLatin1String(kJsonProfileTimeKey));
    // Without the stamp the next call downloads again; the file itself is fine to use.
    if (!defaults.synchronize())
        LUVO_LOG("configuration download time not saved; it will be fetched again");
    return path;
}
