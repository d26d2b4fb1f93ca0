#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include "platform/atomic_file.h"
#include "platform/sandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

std::mutex g_writeMutex;

QString hashOf(const QString& url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

DownloadCache::DownloadCache(QString folder) : folder_(std::move(folder))
{}

DownloadCache DownloadCache::shared()
{
    return DownloadCache(Sandbox::cachesPath() + QStringLiteral("/DownloadCache"));
}

QString DownloadCache::pathForUrl(const QString& url) const
{
    return folder_ + QLatin1Char('/') + hashOf(url) + QStringLiteral(".data");
}

QString DownloadCache::metaPathForUrl(const QString& url) const
{
    return folder_ + QLatin1Char('/') + hashOf(url) + QStringLiteral(".meta");
}

QString DownloadCache::download(const QString& url) const
{
    const QString dataPath = pathForUrl(url);
    const QString metaPath = metaPathForUrl(url);
    const bool haveCopy = QFileInfo::exists(dataPath);

    HttpExchangeRequest exchange;
    exchange.url = url;
    exchange.maxReplyBytes = kMaxDownloadBytes;
    if (haveCopy) {
        QFile metaFile(metaPath);
        if (metaFile.size() <= 64 * 1024 && metaFile.open(QIODevice::ReadOnly)) {
            const QJsonObject meta = QJsonDocument::fromJson(metaFile.readAll()).object();
            const QByteArray etag = meta.value(QStringLiteral("etag")).toString().toUtf8();
            const QByteArray lastModified = meta.value(QStringLiteral("lastModified")).toString().toUtf8();
            if (!etag.isEmpty())
                exchange.headers.append({"If-None-Match", etag});
            if (!lastModified.isEmpty())
                exchange.headers.append({"If-Modified-Since", lastModified});
        }
    }

    const HttpExchangeResult result = performHttpExchange(exchange);
    if (!result.transportOk)
        return haveCopy ? dataPath : QString();
    if (result.status == 304)
        return haveCopy ? dataPath : QString();
    if (result.status != 200) {
        // An error page never replaces a good copy.
        return haveCopy ? dataPath : QString();
    }

    std::lock_guard lock(g_writeMutex);
    if (!writeFileAtomically(dataPath, result.body))
        return {};
    QJsonObject meta;
    // Validators only: the URL itself is not stored.
    // Header values come from the wire; they are only ever sent back to the same URL.
    meta.insert(QStringLiteral("etag"), QString::fromUtf8(result.etag.left(1024)));
    meta.insert(QStringLiteral("lastModified"), QString::fromUtf8(result.lastModified.left(256)));
    writeFileAtomically(metaPath, QJsonDocument(meta).toJson(QJsonDocument::Compact));
    return dataPath;
}
