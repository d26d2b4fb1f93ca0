#include "Luvo/DataCollector/LuvoDataCollector.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/DeviceIdentifier.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"

#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/sandbox.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr char kAnalyticsUrlSetting[] = "analytics_url";
constexpr char kGatePath[] = "/md/LS";
constexpr char kUploadPath[] = "/md/Iphone/";

QString analyticsUrl(const char* path)
{
    return hostUrl(Settings::string(QLatin1String(kAnalyticsUrlSetting)), path);
}

// The remark as JSON text; null when there is none.
QString jsonText(const QVariant& remark)
{
    if (!remark.isValid() || remark.isNull())
        return {};
    const QJsonValue value = QJsonValue::fromVariant(remark);
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isUndefined() || value.isNull())
        return {};
    // A single value: its JSON text without the array around it.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::mutex g_roomOpenMutex;
std::function<bool()> g_roomOpenCheck;

bool installedRoomOpenCheck()
{
    std::function<bool()> check;
    {
        std::lock_guard lock(g_roomOpenMutex);
        check = g_roomOpenCheck;
    }
    return check && check();
}

LuvoDataCollector::ActionObserver& actionObserver()
{
    static LuvoDataCollector::ActionObserver observer; // main thread only
    return observer;
}

} // namespace

void LuvoDataCollector::setActionObserver(ActionObserver observer)
{
    actionObserver() = std::move(observer);
}

void LuvoDataCollector::setRoomOpenCheck(std::function<bool()> check)
{
    std::lock_guard lock(g_roomOpenMutex);
    g_roomOpenCheck = std::move(check);
}

LuvoDataCollector* LuvoDataCollector::sharedInstance()
{
    static LuvoDataCollector* instance = new LuvoDataCollector(); // lives as long as the process
    return instance;
}

LuvoDataCollector::LuvoDataCollector(Environment environment) : environment_(std::move(environment))
{
    if (!environment_.isRoomOpen)
        environment_.isRoomOpen = installedRoomOpenCheck;
    if (environment_.pageTablePath.isNull())
        environment_.pageTablePath =
            Bundle::pathForResource(QStringLiteral("LuvoViewControllerList"), QStringLiteral("plist"));
    if (!environment_.writeFile)
        environment_.writeFile = [](const QString& path, const QByteArray& data) {
            return writeFileAtomically(path, data);
        };
    checkAllowUpload();
    initDicViewController();
}

LuvoDataCollector::~LuvoDataCollector() = default;

QString LuvoDataCollector::recordFilePath()
{
    return Sandbox::cachesPath() + QStringLiteral("/LuvoDataCollector.plist");
}

qsizetype LuvoDataCollector::bufferedRecordCount() const
{
    std::lock_guard lock(bufferMutex_);
    return arrayData_.size();
}

void LuvoDataCollector::checkAllowUpload()
{
    isAllowUpload_ = true;
    queue_.async([this] {
        const int status = HttpSyncRequest::requestStateCodeWithURLAndParam(analyticsUrl(kGatePath), std::nullopt);
        if (status == 403)
            isAllowUpload_ = false;
        else if (status == 200)
            isAllowUpload_ = true;
        else
            LUVO_LOG(QStringLiteral("Check if allow user habit upload: %1").arg(status));
    });
}

void LuvoDataCollector::initDicViewController()
{
    if (environment_.pageTablePath.isEmpty())
        return;
    QFile file(environment_.pageTablePath);
    if (file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly))
        return;
    if (std::optional<QMap<QString, QString>> table = dictionaryOfPropertyList(file.readAll()))
        dicViewController_ = *table;
}

QString LuvoDataCollector::validSessionId(double now)
{
    if (now - intervalLastAction_ > kSessionGapSeconds)
        sessionId_ = now;
    intervalLastAction_ = now;
    return QString::number(qint64(sessionId_) * 1000);
}

CollectorRecord LuvoDataCollector::getUserInfo()
{
    CollectorRecord record;
    const int userId = currentUserCredentials().userId;
    if (userId >= 1) {
        record.insert(QStringLiteral("userid"), QString::number(userId));
    } else {
        const qint64 guestId = UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("GuestUserId"));
        if (guestId >= 1)
            record.insert(QStringLiteral("userid"), QString::number(guestId));
    }
    record.insert(QStringLiteral("isactive"), userId >= 1 ? QStringLiteral("1") : QStringLiteral("0"));
    record.insert(QStringLiteral("deviceId"), deviceIdentifier());
    const qint64 nowMs = Clock::now();
    record.insert(QStringLiteral("sessionid"), validSessionId(double(nowMs) / 1000.0));
    record.insert(QStringLiteral("time"), QString::number(nowMs));
    return record;
}

bool LuvoDataCollector::record(int actionId, const QObject* page, const QVariant& remark)
{
    if (actionObserver())
        actionObserver()(actionId, page, remark);
    if (!isAllowUpload_)
        return false;
    CollectorRecord data = getUserInfo(); // the session clock moves even for unlisted pages
    if (!page)
        return false;
    const auto pageId = dicViewController_.constFind(QString::fromLatin1(page->metaObject()->className()));
    if (pageId == dicViewController_.cend())
        return false;
    data.insert(QStringLiteral("pageid"), *pageId);
    data.insert(QStringLiteral("actionid"), QString::number(actionId));
    const QString remarkText = jsonText(remark);
    if (!remarkText.isNull())
        data.insert(QStringLiteral("remark"), remarkText);
    insertData(data);
    return true;
}

bool LuvoDataCollector::viewDidAppear(const QObject* screen)
{
    return record(kActionPageView, screen, {});
}

bool LuvoDataCollector::getActionAndPageAndRemark(int actionId, const QObject* page, const QVariant& remark)
{
    return record(actionId, page, remark);
}

void LuvoDataCollector::insertData(const CollectorRecord& record)
{
    if (record.isEmpty())
        return;
    qsizetype count = 0;
    {
        std::lock_guard lock(bufferMutex_);
        arrayData_.append(record);
        count = arrayData_.size();
    }
    if (count >= kSaveThreshold)
        save2PlistFile();
}

QList<CollectorRecord> LuvoDataCollector::readRecordFile() const
{
    const QString path = recordFilePath();
    QFile file(path);
    if (!file.exists())
        return {};
    // An oversized file is not read.
    if (file.size() <= kMaxFileBytes && file.open(QIODevice::ReadOnly)) {
        if (std::optional<QList<CollectorRecord>> records = recordsOfPropertyList(file.readAll()))
            return *records;
        file.close();
    }
    // The next write would replace it and lose whatever records it still holds: kept aside for
    // inspection instead.
    const QString aside = path + QStringLiteral(".corrupt");
    QFile::remove(aside);
    QFile::rename(path, aside);
    LUVO_LOG(QStringLiteral("collector record file unreadable, moved to %1").arg(aside));
    return {};
}

QList<CollectorRecord> LuvoDataCollector::storedAndBuffered(qsizetype& taken) const
{
    QList<CollectorRecord> records = readRecordFile();
    // Exactly the records buffered now; records buffered meanwhile wait for the next save.
    std::lock_guard lock(bufferMutex_);
    taken = arrayData_.size();
    records.append(arrayData_);
    return records;
}

void LuvoDataCollector::dropSaved(qsizetype taken)
{
    std::lock_guard lock(bufferMutex_);
    arrayData_.erase(arrayData_.begin(), arrayData_.begin() + taken);
}

bool LuvoDataCollector::writeRecordFile(QList<CollectorRecord> records)
{
    if (records.size() > kMaxStoredRecords)
        records.erase(records.begin(), records.begin() + (records.size() - kMaxStoredRecords));
    return environment_.writeFile(recordFilePath(), propertyListOfRecords(records));
}

void LuvoDataCollector::save2PlistFile()
{
    queue_.async([this] {
        qsizetype taken = 0;
        arrayPlist_ = storedAndBuffered(taken);
        bool uploaded = false;
        if (arrayPlist_.size() >= kUploadThreshold && !environment_.isRoomOpen()) {
            uploaded = upload2Server(arrayPlist_);
            if (uploaded)
                arrayPlist_.clear();
        }
        const bool written = writeRecordFile(arrayPlist_);
        if (uploaded && !written) {
            // The file still holds records the server already has: they must not go again.
            QFile::remove(recordFilePath());
        }
        if (written || uploaded)
            dropSaved(taken);
    });
}

void LuvoDataCollector::appendOutsideRecord(int actionId)
{
    if (!isAllowUpload_)
        return;
    CollectorRecord record = getUserInfo();
    record.insert(QStringLiteral("actionid"), QString::number(actionId));
    saveWithRecord(record);
}

void LuvoDataCollector::saveWithRecord(const CollectorRecord& record)
{
    queue_.async([this, record] {
        qsizetype taken = 0;
        QList<CollectorRecord> records = storedAndBuffered(taken);
        records.append(record);
        if (writeRecordFile(records)) {
            dropSaved(taken);
        } else {
            // Not on disk: it waits in the buffer for the next save like any other record.
            std::lock_guard lock(bufferMutex_);
            arrayData_.append(record);
        }
    });
}

void LuvoDataCollector::applicationDidEnterBackground()
{
    appendOutsideRecord(kActionBackground);
}

void LuvoDataCollector::applicationWillTerminate()
{
    appendOutsideRecord(kActionTerminate);
}

QString LuvoDataCollector::uploadText(const QList<CollectorRecord>& records, qint64 stamp)
{
    static const char* const keys[] = {"userid", "deviceId", "sessionid", "isactive",
                                       "pageid", "actionid", "remark",    "time"};
    QString text;
    for (const CollectorRecord& record : records) {
        for (const char* key : keys) {
            const auto value = record.constFind(QLatin1String(key));
            if (value != record.cend())
                text += *value;
            text += QLatin1Char('|');
        }
        text += QStringLiteral("|||") + QString::number(stamp) + QLatin1Char(';');
    }
    return text;
}

bool LuvoDataCollector::upload2Server(const QList<CollectorRecord>& records)
{
    // Hundredths of a second with the last two digits 00, as the analytics host reads it.
    const qint64 stamp = Clock::now() / 1000 * 100;
    const int status = HttpSyncRequest::requestStateCodeWithURLAndParam(
        analyticsUrl(kUploadPath), QVariantMap{{QStringLiteral("postTimerData"), uploadText(records, stamp)}});
    return status == 200;
}
