#include "Luvo/Setting/LuvoMessageSummaryCache.h"

#include "Luvo/CommonTools/PropertyList.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "platform/atomic_file.h"
#include "platform/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

const QString kMsgType = QStringLiteral("msgType");
const QString kMsgTime = QStringLiteral("msgtime");
const QString kMessage = QStringLiteral("message");
const QString kCount = QStringLiteral("count");
const QString kContext = QStringLiteral("context");
const QString kId = QStringLiteral("id");
const QString kRoomGender = QStringLiteral("roomgender");

bool isNull(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

// A whole number from a real one, cut toward zero and held within int: a row may hold any number
// (1e300, NaN), and a cast of one out of range is undefined.
int saturatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// The integer of a number or of a text holding one (placeholders store their type as text).
int integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return saturatedInt(value.toString().trimmed().toDouble());
    case QMetaType::Double:
    case QMetaType::Float: return saturatedInt(value.toDouble());
    case QMetaType::ULongLong: return int(std::min<quint64>(value.toULongLong(), std::numeric_limits<int>::max()));
    default:
        return int(
            std::clamp<qint64>(value.toLongLong(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
}

bool isStoredType(int type)
{
    return type >= LuvoMessageSummaryCache::kStageType && type <= LuvoMessageSummaryCache::kLastTypedList;
}

// A server row as the file can hold it: a property list has no null, so a null roomgender goes
// (typed rows) or becomes 0 (stage rows), and any other null value is left out.
QVariantMap storable(QVariantMap row)
{
    // Most rows hold no null: they are kept without a copy.
    if (std::none_of(row.cbegin(), row.cend(), [](const QVariant& value) { return isNull(value); }))
        return row;
    const bool stage = LuvoMessageSummaryCache::typeOf(row) == LuvoMessageSummaryCache::kStageType;
    for (auto it = row.begin(); it != row.end();) {
        if (!isNull(it.value())) {
            ++it;
        } else if (stage && it.key() == kRoomGender) {
            it.value() = 0;
            ++it;
        } else {
            it = row.erase(it);
        }
    }
    return row;
}

// The rows of a reply that may be stored: dictionaries of the types 1 to 6, at most kMaxRows.
QList<QVariantMap> storedServerRows(const QVariantList& serverRows)
{
    QList<QVariantMap> rows;
    const qsizetype taken = std::min<qsizetype>(serverRows.size(), LuvoMessageSummaryCache::kMaxRows);
    rows.reserve(taken);
    for (qsizetype i = 0; i < taken; ++i) {
        const QVariant& entry = serverRows.at(i);
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap row = entry.toMap();
        if (isStoredType(LuvoMessageSummaryCache::typeOf(row)))
            rows.append(storable(std::move(row)));
    }
    return rows;
}

// What tells one version of a file from another: an atomic write puts a new file in its place, so
// its inode, size and change times differ from the last one's.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileIdentity identityFrom(const struct stat& info)
{
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return identityFrom(info);
}

// The rows of the one file read or written last, while the file stays that version.
struct KeptRows {
    std::mutex mutex;
    QString path;
    FileIdentity identity;
    QVariantList rows;
};

KeptRows& keptRows()
{
    static KeptRows kept;
    return kept;
}

void keepRows(const QString& path, const std::optional<FileIdentity>& identity, const QVariantList& rows)
{
    KeptRows& kept = keptRows();
    std::lock_guard lock(kept.mutex);
    kept.path = identity ? path : QString();
    kept.identity = identity.value_or(FileIdentity{});
    kept.rows = identity ? rows : QVariantList();
}

void makePrivateFolder(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

LuvoMessageSummaryCache::LuvoMessageSummaryCache(int userId) : userId_(userId)
{}

QString LuvoMessageSummaryCache::pathForUser(int userId)
{
    const QString msg = Sandbox::cachesPath() + QStringLiteral("/MSG");
    const QString folder = msg + QLatin1Char('/') + QString::number(userId);
    if (!QFileInfo::exists(folder)) {
        makePrivateFolder(msg);
        makePrivateFolder(folder);
    }
    return folder + QStringLiteral("/UserMessageList.plist");
}

int LuvoMessageSummaryCache::typeOf(const QVariantMap& row)
{
    return integerOf(row.value(kMsgType));
}

int LuvoMessageSummaryCache::contextOf(const QVariantMap& row)
{
    return integerOf(row.value(kContext));
}

double LuvoMessageSummaryCache::timeOf(const QVariantMap& row)
{
    const QVariant time = row.value(kMsgTime);
    return time.typeId() == QMetaType::QString ? time.toString().trimmed().toDouble() : time.toDouble();
}

QVariantMap LuvoMessageSummaryCache::placeholder(int type)
{
    const QString typeText = QString::number(type);
    return {{kMessage, QString()}, {kMsgTime, typeText}, {kMsgType, typeText}, {kCount, 0}, {kId, QString()}};
}

void LuvoMessageSummaryCache::sortArrayByMsgTime(QVariantList& rows)
{
    // The times are read once: a full cache sorts ten thousand rows.
    std::vector<std::pair<double, qsizetype>> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariant& row = rows.at(i);
        keys.emplace_back(row.typeId() == QMetaType::QVariantMap ? timeOf(row.toMap()) : 0.0, i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QVariantList sorted;
    sorted.reserve(rows.size());
    for (const auto& key : keys)
        sorted.append(std::move(rows[key.second]));
    rows = std::move(sorted);
}

std::optional<QVariantList> LuvoMessageSummaryCache::mergedRows(const std::optional<QVariantList>& cached,
                                                                const QVariantList& serverRows)
{
    const QList<QVariantMap> server = storedServerRows(serverRows);
    bool missing[kLastTypedList + 1] = {};
    for (int type = kFirstTypedList; type <= kLastTypedList; ++type)
        missing[type] = true;
    QVariantList rows;

    if (!cached || cached->isEmpty()) {
        if (server.isEmpty())
            return std::nullopt;
        rows.reserve(server.size() + kLastTypedList);
        for (const QVariantMap& row : server) {
            missing[typeOf(row)] = false;
            rows.append(row);
        }
    } else {
        // The first untaken server row of each type, and of each room, in reply order: each key's
        // rows chained through `next` (a queue per room would cost two allocations per room).
        QHash<int, qsizetype> byType;
        QHash<int, qsizetype> byRoom;
        byRoom.reserve(server.size());
        std::vector<qsizetype> next(server.size(), -1);
        for (qsizetype i = server.size() - 1; i >= 0; --i) {
            const int type = typeOf(server.at(i));
            qsizetype& head = type == kStageType ? byRoom[contextOf(server.at(i))] : byType[type];
            next[i] = head > 0 ? head - 1 : -1;
            head = i + 1; // 0: a key with no rows left
        }
        std::vector<bool> taken(server.size(), false);
        auto take = [&taken, &next](QHash<int, qsizetype>& index, int key) -> qsizetype {
            const auto found = index.find(key);
            if (found == index.end() || found.value() == 0)
                return -1;
            const qsizetype at = found.value() - 1;
            found.value() = next[at] + 1;
            taken[at] = true;
            return at;
        };
        // Walked from the last cached row to the first, as the rule is written; each cached row
        // keeps its place (-2), takes a server row's (its index) or goes (-1). Rows are collected
        // afterwards: removing them one by one from a full cache moves the rest each time.
        std::vector<qsizetype> fate(cached->size(), -1);
        for (qsizetype i = cached->size() - 1; i >= 0; --i) {
            const QVariantMap row = cached->at(i).toMap();
            const int type = typeOf(row);
            if (!isStoredType(type))
                continue;
            if (type != kStageType) {
                missing[type] = false;
                const qsizetype at = take(byType, type);
                fate[i] = at >= 0 ? at : -2;
                continue;
            }
            fate[i] = take(byRoom, contextOf(row));
        }
        rows.reserve(cached->size() + server.size() + kLastTypedList);
        for (qsizetype i = 0; i < cached->size(); ++i) {
            if (fate[i] == -2)
                rows.append(cached->at(i));
            else if (fate[i] >= 0)
                rows.append(server.at(fate[i]));
        }
        for (qsizetype i = 0; i < server.size(); ++i) {
            if (!taken[i] && typeOf(server.at(i)) == kStageType)
                rows.append(server.at(i));
        }
    }
    for (int type = kLastTypedList; type >= kFirstTypedList; --type) {
        if (missing[type])
            rows.append(placeholder(type));
    }
    sortArrayByMsgTime(rows);
    return rows;
}

SerialQueue& LuvoMessageSummaryCache::fileQueue()
{
    // Never destroyed: a queue waits for its tasks when it goes, and at exit the workers it would
    // wait on may be gone. A write cut short by the exit leaves the old file (it is atomic).
    static auto* queue = new SerialQueue(QStringLiteral("messageSummaryFile"));
    return *queue;
}

std::optional<QVariantList> LuvoMessageSummaryCache::read() const
{
    const QString path = this->path();
    if (const std::optional<FileIdentity> identity = identityOf(path)) {
        KeptRows& kept = keptRows();
        std::lock_guard lock(kept.mutex);
        if (kept.path == path && kept.identity == *identity)
            return kept.rows;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return std::nullopt;
    // Read what the file holds now, not the cap: a buffer of the cap's size would be made first.
    // In pieces: the kernel copies one call's bytes without giving the core up, and a whole file in
    // one call held a single core from the main thread for a tenth of a second.
    constexpr qint64 kReadChunk = 256 * 1024;
    const qint64 want = std::min(file.size(), kMaxFileBytes) + 1;
    QByteArray bytes(want, Qt::Uninitialized);
    qint64 got = 0;
    while (got < want) {
        const qint64 n = file.read(bytes.data() + got, std::min(kReadChunk, want - got));
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    if (bytes.isEmpty() || bytes.size() > kMaxFileBytes)
        return std::nullopt;
    const std::optional<QVariant> value = valueOfPropertyList(bytes);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QVariantList rows = value->toList();
    // Only dictionaries are rows; anything else in the array is not ours.
    rows.removeIf([](const QVariant& row) { return row.typeId() != QMetaType::QVariantMap; });
    if (rows.isEmpty())
        return std::nullopt;
    // The version read is the one open, whatever has replaced the file since.
    struct stat info {};
    keepRows(path, ::fstat(file.handle(), &info) == 0 ? std::optional(identityFrom(info)) : std::nullopt, rows);
    return rows;
}

bool LuvoMessageSummaryCache::write(const QVariantList& rows) const
{
    const QString path = this->path();
    const std::optional<QByteArray> bytes = propertyListOfValue(rows);
    if (!bytes || !writeFileAtomically(path, *bytes, true))
        return false;
    // Rows that read back as no cache are not kept: the next read finds that out again.
    const auto isRow = [](const QVariant& row) { return row.typeId() == QMetaType::QVariantMap; };
    if (!rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), isRow) && bytes->size() <= kMaxFileBytes)
        keepRows(path, identityOf(path), rows);
    return true;
}

QVariantList LuvoMessageSummaryCache::load() const
{
    if (std::optional<QVariantList> rows = read())
        return *rows;
    QVariantList rows;
    for (int type = kLastTypedList; type >= kFirstTypedList; --type)
        rows.append(placeholder(type));
    write(rows);
    return rows;
}

bool LuvoMessageSummaryCache::merge(const QVariantList& serverRows) const
{
    const std::optional<QVariantList> rows = mergedRows(read(), serverRows);
    return rows && write(*rows);
}

bool LuvoMessageSummaryCache::writeBack(int type, const FetchMessageInfo& item) const
{
    std::optional<QVariantList> rows = read();
    if (!rows)
        return false;
    for (QVariant& entry : *rows) {
        QVariantMap row = entry.toMap();
        if (typeOf(row) != type)
            continue;
        switch (type) {
        case 2: row[kMessage] = QStringLiteral("%1 %2").arg(item.nickname, item.message); break;
        case 3: row[kMessage] = item.message; break;
        case 4: row[kMessage] = item.describe; break;
        default:
            row[kMessage] = item.message;
            row[kId] = QString::number(item.id);
            break;
        }
        row[kMsgTime] = QString::asprintf("%f", item.msgtime);
        row.remove(kCount);
        entry = row;
        return write(*rows);
    }
    return false;
}

void LuvoMessageSummaryCache::removeStageRow(int roomId) const
{
    QVariantList rows = read().value_or(QVariantList());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows.at(i).toMap();
        if (typeOf(row) == kStageType && contextOf(row) == roomId) {
            rows.removeAt(i);
            break;
        }
    }
    write(rows);
}

int LuvoMessageSummaryCache::removeAllStageRows() const
{
    QVariantList rows = read().value_or(QVariantList());
    qint64 unread = 0;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QVariantMap row = rows.at(i).toMap();
        if (typeOf(row) == kStageType) {
            unread += std::max(0, integerOf(row.value(kCount)));
            rows.removeAt(i);
        }
    }
    write(rows);
    return int(std::min<qint64>(unread, std::numeric_limits<int>::max()));
}

void LuvoMessageSummaryCache::markRead(int type, int context) const
{
    std::optional<QVariantList> rows = read();
    if (!rows)
        return;
    for (QVariant& entry : *rows) {
        QVariantMap row = entry.toMap();
        if (typeOf(row) != type || (type == kStageType && contextOf(row) != context))
            continue;
        row[kCount] = 0;
        entry = row;
        write(*rows);
        return;
    }
}
