/*
 * Fetches a URL with a conditional request and returns the path of a local file, falling back to
 * the copy already held when no new body arrives. A copy is a .data file with its validators in a
 * .meta file beside it, and the modification time of the .data file doubles as its last use, which
 * eviction sorts by. One mutex, shared by all instances, covers stamping, writing and evicting,
 * while the network exchange runs outside it.
 */
#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/sandbox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

std::mutex g_writeMutex;
// Use times are file times, kept strictly increasing within the process so that uses close
// together still order.
qint64 g_lastUseMs = 0;

QString hashOf(const QString& url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// With g_writeMutex held.
void stampUse(const QString& path)
{
    // If the last stamp was 1000 and the clock says 1000 or has gone back to 900, the new stamp is
    // 1001.
    g_lastUseMs = qMax(g_lastUseMs + 1, Clock::now());
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(g_lastUseMs, Qt::UTC), QFileDevice::FileModificationTime);
}

} // namespace

// The file limit is capped at the total because evict spares the file just written; a bigger one
// would keep the folder over its total.
DownloadCache::DownloadCache(QString folder, qint64 maxTotalBytes, qint64 maxFileBytes)
    : folder_(std::move(folder)), maxTotalBytes_(maxTotalBytes), maxFileBytes_(qMin(maxFileBytes, maxTotalBytes))
{}

DownloadCache DownloadCache::shared()
{
    return DownloadCache(Sandbox::cachesPath() + QStringLiteral("/DownloadCache"));
}

// The smaller limit applies only to a reply being received; a larger copy that shared() stored for
// the same URL is still returned.
DownloadCache DownloadCache::pictures()
{
    return DownloadCache(Sandbox::cachesPath() + QStringLiteral("/DownloadCache"), kSharedMaxTotalBytes,
                         kMaxPictureBytes);
}

// Takes g_writeMutex, which is not recursive, so callers must not hold it.
void DownloadCache::touch(const QString& dataPath) const
{
    std::lock_guard lock(g_writeMutex);
    stampUse(dataPath);
}

// Call with g_writeMutex held. With a total of 260 MB against a limit of 256, removing the oldest
// copies of 3 MB and 2 MB leaves 255 and ends the loop.
void DownloadCache::evict(const QString& keep) const
{
    const QFileInfoList entries =
        QDir(folder_).entryInfoList({QStringLiteral("*.data"), QStringLiteral("*.meta")}, QDir::Files, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo& entry : entries)
        total += entry.size();
    // Newest first: walk from the end, the copies used longest ago.
    for (qsizetype i = entries.size() - 1; i >= 0 && total > maxTotalBytes_; --i) {
        const QFileInfo& entry = entries[i];
        // Validator files count towards the total but are passed over here, since each goes
        // together with its data file.
        if (entry.suffix() != QLatin1String("data") || entry.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        const QString meta =
            entry.absolutePath() + QLatin1Char('/') + entry.completeBaseName() + QStringLiteral(".meta");
        // Read before the removal, as a missing file would report size 0.
        const qint64 metaSize = QFileInfo(meta).size();
        // Only a successful removal lowers the total; otherwise the walk goes on to the next older
        // copy.
        if (QFile::remove(entry.absoluteFilePath())) {
            total -= entry.size();
            if (QFile::remove(meta))
                total -= metaSize;
        }
    }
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
    // Validators are sent only when a copy exists, since a 304 without one would leave nothing to
    // return.
    const bool haveCopy = QFileInfo::exists(dataPath);

    HttpExchangeRequest exchange;
    exchange.url = url;
    exchange.maxReplyBytes = maxFileBytes_;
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
    // Without a new body (no answer, the copy is current, or an error page that never replaces a
    // good copy) the copy, if any, is what this use gets.
    if (!result.transportOk || result.status != 200) {
        // Checked again because another thread may have evicted the copy during the exchange.
        if (!haveCopy || !QFileInfo::exists(dataPath))
            return {};
        touch(dataPath);
        return dataPath;
    }

    std::lock_guard lock(g_writeMutex);
    if (!writeFileAtomically(dataPath, result.body))
        return {};
    stampUse(dataPath);
    QJsonObject meta;
    // Validators only: the URL itself is not stored.
    // Header values come from the wire; they are only ever sent back to the same URL.
    meta.insert(QStringLiteral("etag"), QString::fromUtf8(result.etag.left(1024)));
    meta.insert(QStringLiteral("lastModified"), QString::fromUtf8(result.lastModified.left(256)));
    // Written after the data: new validators beside an old body would make the server confirm a
    // stale copy, while old validators beside a new body merely cost another download.
    writeFileAtomically(metaPath, QJsonDocument(meta).toJson(QJsonDocument::Compact));
    evict(dataPath);
    return dataPath;
}
