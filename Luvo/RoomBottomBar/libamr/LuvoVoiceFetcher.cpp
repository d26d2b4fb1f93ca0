/*
 * Downloads voice and talk sounds on the global queue, turns voice messages into WAV files and
 * gives the path to everyone who asked. A request joins or opens an entry in the in-flight table
 * on the main queue; fetchNow does the work, and the answer comes back to the main queue, where
 * the entry is removed and its waiters are called. Converted and adopted copies are written under
 * a ".part" name and renamed at the end, so the playable name is not given to a file still being
 * written.
 */
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/media/audio_file_decoder.h"
#include "platform/sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include <mutex>
#include <vector>

namespace {

enum class Kind { Voice, Talk };

// The completion is dropped when `owner` is null at delivery, so a request made without an owner
// gets no answer.
struct Waiter {
    QPointer<QObject> owner;
    LuvoVoiceFetcher::Completion done;
};

// Fetches in flight, by kind and address: a second ask joins the first. Main queue only.
QHash<QString, std::vector<Waiter>>& inFlight()
{
    static QHash<QString, std::vector<Waiter>> fetches;
    return fetches;
}

DownloadCache cacheFor(Kind kind)
{
    return DownloadCache(LuvoVoiceFetcher::folder(), LuvoVoiceFetcher::kMaxFolderBytes,
                         kind == Kind::Voice ? LuvoVoiceFetcher::kMaxVoiceBytes : LuvoVoiceFetcher::kMaxTalkBytes);
}

void removeDownload(const DownloadCache& cache, const QString& url)
{
    // Counts on pathForUrl ending in a five-character extension. If its length changes, the cut
    // here and the one in voicePathForUrl must change with it.
    const QString data = cache.pathForUrl(url);
    QFile::remove(data);
    QFile::remove(data.chopped(5) + QStringLiteral(".meta"));
}

// Held while a copy is marked and the folder trimmed, so two fetches ending together do not count
// and remove the same files at once.
std::mutex gConvertedMutex;

bool isConvertedName(const QFileInfo& file)
{
    // A recording such as 60-1.wav lies in the same folder but does not match, so it is neither
    // counted nor removed.
    static const QRegularExpression hash(QStringLiteral("^[0-9a-f]{64}$"));
    return file.suffix() == QLatin1String("wav") && hash.match(file.completeBaseName()).hasMatch();
}

// Marks a converted copy as just used, then drops the copies used longest ago (never `keep`) until
// they fit their total. The download cache does not count them, and recordings are not theirs.
void keepConverted(const QString& keep)
{
    std::lock_guard lock(gConvertedMutex);
    QFile file(keep);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(Clock::now(), Qt::UTC), QFileDevice::FileModificationTime);
    file.close();
    QFileInfoList copies =
        QDir(LuvoVoiceFetcher::folder()).entryInfoList({QStringLiteral("*.wav")}, QDir::Files, QDir::Time);
    copies.removeIf([](const QFileInfo& info) { return !isConvertedName(info); });
    qint64 total = 0;
    for (const QFileInfo& copy : copies)
        total += copy.size();
    // QDir::Time lists the newest first, so walking from the end removes the oldest first. With
    // copies of 30, 30 and 10 MB the total of 70 MB is over 64; the last one goes and 60 MB stay.
    for (qsizetype i = copies.size() - 1; i >= 0 && total > LuvoVoiceFetcher::kMaxConvertedBytes; --i) {
        if (copies[i].absoluteFilePath() != QFileInfo(keep).absoluteFilePath() &&
            QFile::remove(copies[i].absoluteFilePath()))
            total -= copies[i].size();
    }
}

// Global queue: the playable file, or a null text.
QString fetchNow(Kind kind, const QString& url)
{
    const DownloadCache cache = cacheFor(kind);
    if (kind == Kind::Talk)
        return cache.download(url);

    const QString wav = LuvoVoiceFetcher::voicePathForUrl(url);
    if (QFileInfo(wav).isFile()) {
        keepConverted(wav);
        return wav;
    }
    const QString amr = cache.download(url);
    if (amr.isNull())
        return {};
    QByteArray mark;
    QFile file(amr);
    if (file.open(QIODevice::ReadOnly))
        mark = file.read(amrfile::kMagicSize);
    file.close();
    // A file that is not AMR, or holds no frame, is never handed over as something to play.
    const QString partial = wav + QStringLiteral(".part");
    // A file that could not be opened leaves `mark` empty and is not converted. At 50 frames a
    // second, 300 s allow 15000 frames, or 4.8 MB of samples.
    const bool converted = mark == amrfile::kMagic &&
                           convertAmrToWav(QFile::encodeName(amr).constData(), QFile::encodeName(partial).constData(),
                                           LuvoVoiceFetcher::kMaxVoiceSeconds * 50) > 0;
    // Removed after a failed conversion too, so the next request downloads the file again and does
    // not meet the same bad copy.
    removeDownload(cache, url);
    if (!converted || !QFile::rename(partial, wav)) {
        QFile::remove(partial);
        return {};
    }
    keepConverted(wav);
    return wav;
}

void fetch(Kind kind, const QString& url, QObject* owner, LuvoVoiceFetcher::Completion done)
{
    const QString key = QString::number(int(kind)) + u' ' + url;
    auto& waiting = inFlight();
    // Read before the next line, whose operator[] creates the entry.
    const bool started = waiting.contains(key);
    waiting[key].push_back({QPointer<QObject>(owner), std::move(done)});
    if (started)
        return;
    // A refused address still goes through both queues, so its waiters get their null text the
    // same way as after a failed download.
    const bool allowed = LuvoTools::isMediaHostUrl(url);
    Dispatch::global([kind, url, key, allowed] {
        const QString path = allowed ? fetchNow(kind, url) : QString();
        // A voice message is played as soon as it is here: its samples are made here too, not
        // on the main queue when the player starts.
        if (kind == Kind::Voice && !path.isNull())
            decodeSoundFileAhead(path);
        Dispatch::main([key, path] {
            // Taken out before the completions run: one that asks for the same address again
            // starts a new fetch, and the list being walked is not touched.
            const std::vector<Waiter> waiters = inFlight().take(key);
            for (const Waiter& waiter : waiters) {
                if (waiter.owner && waiter.done)
                    waiter.done(path);
            }
        });
    });
}

} // namespace

QString LuvoVoiceFetcher::folder()
{
    const QString path = Sandbox::cachesPath() + QStringLiteral("/audioMsg");
    QDir().mkpath(path);
    return path;
}

QString LuvoVoiceFetcher::voicePathForUrl(const QString& url)
{
    return cacheFor(Kind::Voice).pathForUrl(url).chopped(5) + QStringLiteral(".wav");
}

void LuvoVoiceFetcher::fetchVoice(const QString& url, QObject* owner, Completion done)
{
    fetch(Kind::Voice, url, owner, std::move(done));
}

void LuvoVoiceFetcher::fetchTalk(const QString& url, QObject* owner, Completion done)
{
    fetch(Kind::Talk, url, owner, std::move(done));
}

bool LuvoVoiceFetcher::adoptRecording(const QString& wavPath, const QString& url)
{
    if (!LuvoTools::isMediaHostUrl(url) || !QFileInfo(wavPath).isFile())
        return false;
    const QString target = voicePathForUrl(url);
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(wavPath, partial))
        return false;
    // QFile::rename does not overwrite, so an older copy has to go first; the same holds for
    // QFile::copy and the partial file above.
    QFile::remove(target);
    if (!QFile::rename(partial, target))
        return false;
    keepConverted(target);
    return true;
}
