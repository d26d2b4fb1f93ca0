#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

#include "Luvo/CommonTools/LuvoZipArchive.h"
#include "Luvo/CommonTools/PropertyList.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/md5.h"
#include "platform/sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>

namespace {

const QString kKeyZipPath = QStringLiteral("Luvo_GroupEmoj_Zip_DownloadPath");
const QString kKeyImagePath = QStringLiteral("Luvo_GroupEmoj_Image_DownloadPath");
const QString kKeyLastUse = QStringLiteral("Luvo_GroupEmoj_LastUse");
const QString kKeyList = QStringLiteral("Luvo_GroupEmojList");
const QString kErrorDomain = QStringLiteral("Luvo_EmojMg_OldPrice");
constexpr qint64 kMaxSavedListBytes = 4 * 1024 * 1024;

QByteArray readBounded(const QString& path, qint64 limit, bool* ok = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    return file.read(limit);
}

// The emoticons "emo.cfg" lists; entries naming anything but plain files are skipped.
QList<LuvoEmojObjectPtr> readConfig(int facePackId, const QString& picturePrefix)
{
    QList<LuvoEmojObjectPtr> emojs;
    const QString path = LuvoEmojManager::pathForEmojConfigFile(facePackId);
    if (path.isNull())
        return emojs;
    const QJsonDocument document = QJsonDocument::fromJson(readBounded(path, LuvoEmojManager::kMaxConfigBytes));
    const QString folder = LuvoEmojManager::pathForEmojFolder(facePackId);
    for (const QJsonValue& value : document.object().value(QStringLiteral("emojs")).toArray()) {
        const QJsonObject entry = value.toObject();
        auto emoj = std::make_shared<LuvoEmojObject>();
        emoj->facePackId = facePackId;
        emoj->emojName = entry.value(QStringLiteral("emojName")).toString();
        emoj->emojPng = entry.value(QStringLiteral("emojPng")).toString();
        emoj->emojGif = entry.value(QStringLiteral("emojGif")).toString();
        if (!LuvoEmojManager::isPlainFileName(emoj->emojPng) || !LuvoEmojManager::isPlainFileName(emoj->emojGif))
            continue;
        emoj->emojPngPath = folder + QLatin1Char('/') + emoj->emojPng;
        emoj->emojGifLocalPath = folder + QLatin1Char('/') + emoj->emojGif;
        emoj->emojGifServerPath = picturePrefix + QStringLiteral("/%1/").arg(facePackId) + emoj->emojGif;
        emojs.append(emoj);
    }
    return emojs;
}

// Seconds since 1970 at which the file came to be (its last change where the file system keeps
// no birth time).
double creationSeconds(const QString& path)
{
    const QFileInfo info(path);
    const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    return double(born.toMSecsSinceEpoch()) / 1000.0;
}

// The checksum of the package a pack folder was unpacked from; written into the folder before it
// goes into place, so the two always agree.
const QString kInstalledMd5 = QStringLiteral(".package-md5");

// A name beside the packs for one attempt's files: no two attempts share one.
QString attemptPath(int facePackId, const char* what)
{
    static std::atomic<unsigned> counter{0};
    return LuvoEmojManager::packsFolder() +
           QStringLiteral("/.%1.%2.%3").arg(facePackId).arg(++counter).arg(QLatin1String(what));
}

// Puts `fresh` in the place of `folder` in one step: an existing folder is swapped out whole (and
// then removed), so a reader finds either the old pack or the new one, never a mix or nothing.
bool replaceFolder(const QString& fresh, const QString& folder)
{
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(folder);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        QDir(fresh).removeRecursively(); // now the old pack
        return true;
    }
    return errno == ENOENT && ::rename(from.constData(), to.constData()) == 0;
}

// Checks the downloaded package against its MD5, unpacks it into a fresh folder beside the pack
// and swaps that in, then the package over the kept one. Whatever fails leaves the pack that was
// there (folder and package) as it was and removes this attempt's files.
bool installPackage(const QString& downloaded, const QString& md5, int facePackId, const QString& zipPath,
                    QString* error)
{
    bool readable = false;
    const QByteArray package = readBounded(downloaded, LuvoEmojManager::kMaxPackageBytes, &readable);
    if (!readable) {
        *error = QStringLiteral("package missing");
        return false;
    }
    if (md5.isEmpty() || QString::fromLatin1(md5Hex(package)).compare(md5.trimmed(), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("package does not match its MD5");
        return false;
    }
    const QString folder = LuvoEmojManager::pathForEmojFolder(facePackId);
    const QString fresh = attemptPath(facePackId, "unpacking");
    bool ok = LuvoZipArchive::unzipFileTo(downloaded, fresh, error) &&
              writeFileAtomically(fresh + QLatin1Char('/') + kInstalledMd5, md5.trimmed().toLower().toLatin1());
    if (ok && !replaceFolder(fresh, folder)) {
        *error = QStringLiteral("cannot move the unpacked package into place");
        ok = false;
    }
    if (!ok) {
        QDir(fresh).removeRecursively();
        return false;
    }
    QFile::remove(zipPath);
    QFile::rename(downloaded, zipPath);
    return true;
}

// The checksum of the package the pack's folder holds: the one written at unpacking, else (a
// folder unpacked before that was kept) the one the saved list knew.
QString installedMd5(int facePackId, const QString& savedMd5)
{
    const QByteArray written =
        readBounded(LuvoEmojManager::pathForEmojFolder(facePackId) + QLatin1Char('/') + kInstalledMd5, 64);
    return written.isEmpty() ? savedMd5.trimmed().toLower() : QString::fromLatin1(written).trimmed();
}

} // namespace

// What a load found, handed from the global queue to the main queue.
struct LuvoEmojManager::Loaded {
    quint64 generation = 0;
    bool listChanged = false;
    QList<LuvoEmojPackPtr> list;
    int lastUsedId = 0; // 0: none saved
    bool savedLastUsed = false;
    QString zipPrefix;
    QString imagePrefix;
    bool initiated = false;
    // Downloaded packs whose package changed on the server since it was unpacked.
    QList<int> changed;
};

LuvoEmojManager* LuvoEmojManager::sharedInstance()
{
    static LuvoEmojManager* manager = new LuvoEmojManager; // lives as long as the application
    return manager;
}

// ---- Paths ---------------------------------------------------------------------------------------------

QString LuvoEmojManager::packsFolder()
{
    return Sandbox::cachesPath() + QStringLiteral("/Luvo_Emojs");
}

QString LuvoEmojManager::pathForEmojFolder(int facePackId)
{
    return packsFolder() + QStringLiteral("/%1").arg(facePackId);
}

QString LuvoEmojManager::pathForEmojConfigFile(int facePackId)
{
    return facePackId < 1 ? QString() : pathForEmojFolder(facePackId) + QStringLiteral("/emo.cfg");
}

QString LuvoEmojManager::pathForEmojZip(const LuvoEmojPackPtr& pack)
{
    // Named by the pack id: the server's file name only forms the address.
    return pack ? packsFolder() + QStringLiteral("/%1.zip").arg(pack->facePackId) : QString();
}

QString LuvoEmojManager::pathOfEmojList()
{
    return Sandbox::cachesPath() + QStringLiteral("/Luvo_GroupEmojList.plist");
}

bool LuvoEmojManager::isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// ---- Login, load, sign-out --------------------------------------------------------------------------------

void LuvoEmojManager::initEmojListWithUserIdAndToken(int userId, const QString& token)
{
    userId_ = userId;
    token_ = token;
    isInitiated_ = false;
    loading_ = true;
    const quint64 generation = ++generation_;
    const QString lastUsedBefore = lastUsedEmojObj_ ? QString::number(lastUsedEmojObj_->facePackId) : QString();
    Dispatch::global([this, generation, userId, token, lastUsedBefore] {
        auto loaded = std::make_shared<Loaded>();
        loaded->generation = generation;
        const QList<LuvoEmojPackPtr> saved = readSavedList(*loaded);
        const QList<LuvoEmojPackPtr> server = fetchServerList(userId, token, *loaded);
        mergeLists(saved, server, *loaded);
        if (!loaded->savedLastUsed && !lastUsedBefore.isNull())
            loaded->lastUsedId = lastUsedBefore.toInt();
        // The list is the main queue's: it takes it, tagged with the login it belongs to.
        Dispatch::main([this, loaded] { installLoaded(*loaded); });
    });
}

// The saved state: its packs, the address prefixes and which pack was used last.
QList<LuvoEmojPackPtr> LuvoEmojManager::readSavedList(Loaded& loaded)
{
    QList<LuvoEmojPackPtr> saved;
    const std::optional<QVariant> state = valueOfPropertyList(readBounded(pathOfEmojList(), kMaxSavedListBytes));
    if (!state)
        return saved;
    const QVariantMap map = state->toMap();
    loaded.zipPrefix = map.value(kKeyZipPath).toString();
    loaded.imagePrefix = map.value(kKeyImagePath).toString();
    for (const QVariant& entry : map.value(kKeyList).toList()) {
        auto pack = std::make_shared<LuvoEmojPackObject>();
        pack->setSavedFields(entry.toMap());
        saved.append(pack);
    }
    const qint64 position = map.value(kKeyLastUse, kNoLastUsed).toLongLong();
    if (position >= 0 && position < saved.size()) {
        loaded.lastUsedId = saved.at(int(position))->facePackId;
        loaded.savedLastUsed = true;
    }
    return saved;
}

// The server's list and its address prefixes; empty when the request fails.
QList<LuvoEmojPackPtr> LuvoEmojManager::fetchServerList(int userId, const QString& token, Loaded& loaded)
{
    HttpRequestGetAllEmojListParam param;
    param.userId = userId;
    param.token = token;
    QList<LuvoEmojPackPtr> server;
    const LuvoRequest::Answer<HttpResponseEmojListResult> answer = LuvoRequest::sendAndWait(param);
    if (answer) {
        loaded.imagePrefix = answer.reply->picFile;
        loaded.zipPrefix = answer.reply->zipFile;
        for (const QVariant& entry : answer.reply->facepacks) {
            auto pack = std::make_shared<LuvoEmojPackObject>();
            setJSONObjectValue(entry.toMap(), *pack);
            server.append(pack);
        }
    }
    return server;
}

// The list to show: the server's when it answered (downloaded packs first, by download, then the
// offered ones, newest first), else the saved one.
void LuvoEmojManager::mergeLists(const QList<LuvoEmojPackPtr>& saved, const QList<LuvoEmojPackPtr>& server,
                                 Loaded& loaded)
{
    loaded.initiated = !saved.isEmpty() || !server.isEmpty();
    if (!server.isEmpty()) {
        loaded.list = sortServerList(saved, server, loaded);
        loaded.listChanged = true;
    } else if (!saved.isEmpty()) {
        // A pack saved in the middle of its download was not downloaded when the run ended.
        for (const LuvoEmojPackPtr& pack : saved) {
            if (pack->fileStatus == LuvoEmojPackObject::kDownloading) {
                pack->fileStatus = LuvoEmojPackObject::kNotDownloaded;
                pack->downloadProgress = 0;
            }
        }
        loaded.list = saved;
        loaded.listChanged = true;
    }
}

// The server's packs found on disk, by download date, then those it offers, newest first, marked new
// unless seen before; a downloaded pack whose package changed is noted in `loaded`.
QList<LuvoEmojPackPtr> LuvoEmojManager::sortServerList(const QList<LuvoEmojPackPtr>& saved,
                                                       const QList<LuvoEmojPackPtr>& server, Loaded& loaded)
{
    QHash<int, LuvoEmojPackPtr> savedById;
    for (const LuvoEmojPackPtr& pack : saved)
        savedById.insert(pack->facePackId, pack);
    QList<LuvoEmojPackPtr> owned;
    QList<LuvoEmojPackPtr> offered;
    for (const LuvoEmojPackPtr& pack : server) {
        const LuvoEmojPackPtr before = savedById.value(pack->facePackId);
        const QString config = pathForEmojConfigFile(pack->facePackId);
        if (!config.isNull() && QFileInfo(config).isFile() && pack->isOrder) {
            pack->downloadDate = creationSeconds(config);
            pack->fileStatus = LuvoEmojPackObject::kDownloaded;
            pack->emojNumber = int(readConfig(pack->facePackId, loaded.imagePrefix).size());
            owned.append(pack);
            const QString installed = installedMd5(pack->facePackId, before ? before->md5 : QString());
            if (!pack->md5.trimmed().isEmpty() && pack->md5.trimmed().compare(installed, Qt::CaseInsensitive) != 0)
                loaded.changed.append(pack->facePackId);
        } else if (pack->isShow) {
            if (!before || before->isNew)
                pack->isNew = true;
            offered.append(pack);
        }
    }
    std::stable_sort(owned.begin(), owned.end(),
                     [](const auto& a, const auto& b) { return a->downloadDate < b->downloadDate; });
    std::stable_sort(offered.begin(), offered.end(),
                     [](const auto& a, const auto& b) { return a->createTime > b->createTime; });
    return owned + offered;
}

void LuvoEmojManager::installLoaded(const Loaded& loaded)
{
    if (loaded.generation != generation_)
        return; // signed out, or logged in again, meanwhile
    loading_ = false;
    if (loaded.listChanged)
        arrEmojObjs_ = loaded.list;
    strZipDownloadPathPrefix_ = loaded.zipPrefix;
    strImageDownloadPathPrefix_ = loaded.imagePrefix;
    isInitiated_ = loaded.initiated;
    lastUsedEmojObj_.reset();
    for (const LuvoEmojPackPtr& pack : arrEmojObjs_) {
        if (loaded.lastUsedId != 0 && pack->facePackId == loaded.lastUsedId)
            lastUsedEmojObj_ = pack;
    }
    if (isInitiated_) {
        numberPages(arrEmojObjs_);
        timerSave_.cancel();
        saveNow();
    }
    // A changed package is fetched again; the pack stays usable as it is until the new one is whole.
    for (const LuvoEmojPackPtr& pack : arrEmojObjs_)
        if (loaded.changed.contains(pack->facePackId))
            startDownload(pack, true);
}

void LuvoEmojManager::signOut()
{
    ++generation_;
    loading_ = false;
    userId_ = 0;
    token_.clear();
    isInitiated_ = false;
    delegate_ = nullptr;
    downloadDelegate_ = nullptr;
    arrEmojObjs_.clear();
    lastUsedEmojObj_.reset();
    timerSave_.cancel();
    timerSave_ = {};
    QFile::remove(pathOfEmojList());
}

// ---- List, pages, saving ---------------------------------------------------------------------------------

void LuvoEmojManager::setLastUsedEmoj(const LuvoEmojPackPtr& pack)
{
    lastUsedEmojObj_ = pack;
    if (pack)
        pack->isNew = false;
    saveEomjs();
}

void LuvoEmojManager::numberPages(const QList<LuvoEmojPackPtr>& packs)
{
    int sum = 0;
    for (const LuvoEmojPackPtr& pack : packs) {
        pack->pageIndex = sum;
        pack->pageNumber = pack->emojNumber < 1 ? 1 : (pack->emojNumber + kEmojsPerPage - 1) / kEmojsPerPage;
        sum += pack->pageNumber;
    }
}

void LuvoEmojManager::saveEomjs()
{
    timerSave_.cancel();
    timerSave_ = Clock::after(kSaveDelayMs, this, [this] {
        timerSave_ = {};
        saveNow();
    });
}

void LuvoEmojManager::saveNow()
{
    QVariantMap state;
    if (!strZipDownloadPathPrefix_.isEmpty())
        state.insert(kKeyZipPath, strZipDownloadPathPrefix_);
    if (!strImageDownloadPathPrefix_.isEmpty())
        state.insert(kKeyImagePath, strImageDownloadPathPrefix_);
    const qsizetype position = lastUsedEmojObj_ ? arrEmojObjs_.indexOf(lastUsedEmojObj_) : -1;
    state.insert(kKeyLastUse, qint64(position < 0 ? kNoLastUsed : position));
    QVariantList packs;
    for (const LuvoEmojPackPtr& pack : arrEmojObjs_)
        packs.append(pack->savedFields());
    state.insert(kKeyList, packs);
    const std::optional<QByteArray> bytes = propertyListOfValue(state);
    if (!bytes || !writeFileAtomically(pathOfEmojList(), *bytes))
        LUVO_LOG(QStringLiteral("cannot save the emoticon pack list"));
}

// ---- Emoticons ---------------------------------------------------------------------------------------------

QList<LuvoEmojObjectPtr> LuvoEmojManager::emojObjsForEmojPack(const LuvoEmojPackPtr& pack) const
{
    return pack ? readConfig(pack->facePackId, strImageDownloadPathPrefix_) : QList<LuvoEmojObjectPtr>();
}

QList<LuvoEmojObjectPtr> LuvoEmojManager::emojObjsForEmojPackInPage(const LuvoEmojPackPtr& pack, int page) const
{
    if (!pack || page < 1 || page > pack->pageNumber)
        return {};
    const QList<LuvoEmojObjectPtr> all = emojObjsForEmojPack(pack);
    const qsizetype from = qsizetype(page - 1) * kEmojsPerPage;
    return from >= all.size() ? QList<LuvoEmojObjectPtr>() : all.mid(from, kEmojsPerPage);
}

QString LuvoEmojManager::imageUrlWithImageNameAndEmojId(const QString& name, int facePackId) const
{
    if (name.isEmpty())
        return {};
    return strImageDownloadPathPrefix_ + QStringLiteral("/%1/").arg(facePackId) +
           QString::fromUtf8(QUrl::toPercentEncoding(name));
}

LuvoEmojObjectPtr LuvoEmojManager::emojNameAndFacePackIdAndServerUrl(const QString& gifName, int facePackId,
                                                                     const QString& serverUrl)
{
    auto emoj = std::make_shared<LuvoEmojObject>();
    emoj->facePackId = facePackId;
    emoj->emojName = gifName;
    emoj->emojGifServerPath = serverUrl;
    // Only "<picture prefix>/<this pack>/<plain name>" has a place in the pack's folder.
    const QString prefix = strImageDownloadPathPrefix_ + QStringLiteral("/%1/").arg(facePackId);
    if (facePackId < 1 || strImageDownloadPathPrefix_.isEmpty() || !serverUrl.startsWith(prefix))
        return emoj;
    const QString fileName = serverUrl.mid(prefix.size());
    if (!isPlainFileName(fileName))
        return emoj;
    emoj->emojGif = fileName;
    const QString local = pathForEmojFolder(facePackId) + QLatin1Char('/') + fileName;
    if (QFileInfo(local).isFile()) {
        emoj->emojGifLocalPath = local;
        return emoj;
    }
    if (gifFetches_.contains(local))
        return emoj;
    gifFetches_.insert(local);
    Dispatch::global([this, serverUrl, local] {
        HttpDownloadRequest request;
        request.url = serverUrl;
        request.filePath = local;
        request.maxBytes = kMaxGifBytes;
        request.idleTimeoutMs = kDownloadIdleMs;
        const HttpDownloadResult result = performHttpDownload(request);
        if (!result.ok)
            LUVO_LOG(QStringLiteral("pack GIF not copied: %1").arg(result.error));
        Dispatch::main([this, local] { gifFetches_.remove(local); });
    });
    return emoj;
}

// ---- Purchase ------------------------------------------------------------------------------------------------

LuvoEmojManagerDelegate* LuvoEmojManager::purchaseDelegate() const
{
    return dynamic_cast<LuvoEmojManagerDelegate*>(delegate_.data());
}

LuvoEmojManagerDownloadDelegate* LuvoEmojManager::downloadDelegate() const
{
    return dynamic_cast<LuvoEmojManagerDownloadDelegate*>(downloadDelegate_.data());
}

void LuvoEmojManager::buyEmojPack(const LuvoEmojPackPtr& pack)
{
    if (!pack)
        return;
    auto param = std::make_shared<HttpRequestPurchaseEmojParam>();
    param->userId = userId_;
    param->token = token_;
    param->facePackId = pack->facePackId;
    param->clientPrice = float(pack->price);
    LuvoRequest::send(
        this, param,
        [this, pack](const HttpResponseEmojPurchaseResult&) {
            pack->isOrder = true;
            if (LuvoEmojManagerDelegate* delegate = purchaseDelegate())
                delegate->emojManagerDidPurchaseEmojPack(this, pack);
            saveEomjs();
        },
        [this, pack](const LuvoRequest::Failure& failure) {
            LuvoEmojError error{kErrorDomain, failure.isNoReply() ? kNoReplyCode : failure.tagCode, {}};
            if (error.code == kPriceChanged) {
                error.userInfo.insert(kErrorDomain, pack->price);
                pack->price = jsonInt(failure.reply.value(QStringLiteral("newPrice")));
            }
            if (LuvoEmojManagerDelegate* delegate = purchaseDelegate())
                delegate->emojManagerFailedPurchaseEmojPackWithError(this, pack, error);
        });
}

// ---- Download ----------------------------------------------------------------------------------------------

bool LuvoEmojManager::downloadEmojPack(const LuvoEmojPackPtr& pack)
{
    if (!pack)
        return false;
    startDownload(pack, false);
    return true;
}

void LuvoEmojManager::startDownload(const LuvoEmojPackPtr& pack, bool refresh)
{
    if (refresh && refreshing_.contains(pack->facePackId))
        return;
    QDir().mkpath(packsFolder());
    const QString url = strZipDownloadPathPrefix_ + QStringLiteral("/%1/").arg(pack->facePackId) +
                        QString::fromUtf8(QUrl::toPercentEncoding(pack->filePath));
    const QString zipPath = pathForEmojZip(pack);
    const QString md5 = pack->md5;
    const int facePackId = pack->facePackId;
    const double size = pack->size;
    const quint64 generation = generation_;
    if (refresh) {
        refreshing_.insert(facePackId);
    } else {
        pack->fileStatus = LuvoEmojPackObject::kDownloading;
        pack->downloadProgress = 0;
    }
    Dispatch::global([this, pack, url, zipPath, md5, facePackId, size, generation, refresh] {
        auto reported = std::make_shared<float>(0);
        HttpDownloadRequest request;
        request.url = url;
        // Into a file of its own: the kept package stays until this one has been checked.
        request.filePath = attemptPath(facePackId, "zip");
        request.maxBytes = kMaxPackageBytes;
        request.idleTimeoutMs = kDownloadIdleMs;
        request.progress = [this, pack, size, reported](qint64 received, qint64 expected) {
            // The listed size divides; without one, the announced length; without both, nothing.
            const double total = size > 0 ? size : double(expected);
            if (total <= 0)
                return;
            const float fraction = float(std::min(1.0, double(received) / total));
            if (fraction < 1 && fraction - *reported < 0.01f)
                return; // the main queue hears every percent, not every block
            *reported = fraction;
            Dispatch::main([this, pack, fraction] {
                if (pack->fileStatus != LuvoEmojPackObject::kDownloading)
                    return;
                pack->downloadProgress = fraction;
                if (LuvoEmojManagerDownloadDelegate* delegate = downloadDelegate())
                    delegate->emojManagerDownloadProgressForEmojObj(this, fraction, pack);
            });
        };
        const HttpDownloadResult result = performHttpDownload(request);
        QString error = result.error;
        const bool ok = result.ok && installPackage(request.filePath, md5, facePackId, zipPath, &error);
        if (!ok) {
            QFile::remove(request.filePath);
            LUVO_LOG(QStringLiteral("emoticon pack %1 not downloaded: %2").arg(facePackId).arg(error));
        }
        Dispatch::main([this, pack, generation, ok, refresh] {
            if (refresh)
                finishRefresh(pack, generation, ok);
            else
                finishDownload(pack, generation, ok);
        });
    });
}

void LuvoEmojManager::finishDownload(const LuvoEmojPackPtr& pack, quint64 generation, bool ok)
{
    pack->fileStatus = ok ? LuvoEmojPackObject::kDownloaded : LuvoEmojPackObject::kNotDownloaded;
    if (!ok)
        pack->downloadProgress = 0;
    if (generation != generation_)
        return; // the user who started it has gone
    if (!ok) {
        if (LuvoEmojManagerDownloadDelegate* delegate = downloadDelegate())
            delegate->emojManagerFailedDownloadEmojObj(this, pack);
        return;
    }
    pack->emojNumber = int(emojObjsForEmojPack(pack).size());
    QList<LuvoEmojPackPtr> list = arrEmojObjs_;
    list.removeOne(pack);
    list.prepend(pack);
    arrEmojObjs_ = list;
    saveEomjs();
    numberPages(arrEmojObjs_);
    if (LuvoEmojManagerDownloadDelegate* delegate = downloadDelegate())
        delegate->emojManagerFinishedDownloadEmojObj(this, pack);
}

void LuvoEmojManager::finishRefresh(const LuvoEmojPackPtr& pack, quint64 generation, bool ok)
{
    refreshing_.remove(pack->facePackId);
    // A failed refresh leaves the pack as it was: downloaded, with the package it had.
    if (!ok || generation != generation_)
        return;
    pack->emojNumber = int(emojObjsForEmojPack(pack).size());
    numberPages(arrEmojObjs_);
    saveEomjs();
    if (LuvoEmojManagerDownloadDelegate* delegate = downloadDelegate())
        delegate->emojManagerFinishedDownloadEmojObj(this, pack);
}
