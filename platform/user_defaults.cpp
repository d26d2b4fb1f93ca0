/*
 * Answers reads from two maps: values stored in the file come first, registered defaults second.
 * Typed readers go through objectForKey and typed writers through setObjectForKey, so locking, nil
 * handling and saving are settled there. A set or an actual removal rewrites the whole file while
 * the mutex is held, and the outcome is kept for synchronize().
 */
#include "platform/user_defaults.h"

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/json_variant.h"
#include "platform/sandbox.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString standardPath()
{
    return Sandbox::preferencesPath() + QStringLiteral("/defaults.json");
}

} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    // The path is taken once, on the first call; a later change of sandbox is picked up only
    // through resetStandardUserDefaults().
    static UserDefaults defaults(standardPath());
    return defaults;
}

void UserDefaults::resetStandardUserDefaults()
{
    auto& defaults = standardUserDefaults();
    std::lock_guard lock(defaults.mutex_);
    defaults.registered_.clear(); // a new run registers its own
    defaults.load(standardPath());
}

UserDefaults::UserDefaults(const QString& filePath)
{
    std::lock_guard lock(mutex_);
    load(filePath);
}

// The old state is dropped first, so a missing or unopenable file leaves the defaults empty rather
// than holding values of the former path.
void UserDefaults::load(const QString& filePath)
{
    path_ = filePath;
    values_.clear();
    lastWriteOk_ = true;
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        LUVO_LOG(QStringLiteral("cannot read user defaults %1: %2").arg(path_, file.errorString()));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Closed before the rename below, since some systems refuse to rename an open file.
    file.close();
    // Valid JSON whose top level is not an object, such as a list, is moved aside too.
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        values_ = jsonToVariant(doc.object()).toMap();
        return;
    }
    // Keep the broken file for inspection and go on with empty defaults.
    const QString aside = path_ + QStringLiteral(".corrupt");
    // QFile::rename does not overwrite, so an earlier copy has to go first; just the latest broken
    // file is kept.
    QFile::remove(aside);
    QFile::rename(path_, aside);
    LUVO_LOG(QStringLiteral("user defaults unreadable (%1), moved to %2").arg(error.errorString(), aside));
}

// Writes values_ alone, so registered defaults stay out of the file. After a failed write the
// values remain in memory and the next save includes them.
bool UserDefaults::save()
{
    const QJsonValue json = variantToJson(values_);
    lastWriteOk_ = writeFileAtomically(path_, QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented));
    if (!lastWriteOk_)
        LUVO_LOG(QStringLiteral("cannot write user defaults %1").arg(path_));
    return lastWriteOk_;
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const auto stored = values_.constFind(key);
    return stored != values_.constEnd() ? *stored : registered_.value(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(mutex_);
    // Merges into what is registered already; a key given again takes the newer value.
    registered_.insert(defaults);
}

void UserDefaults::setObjectForKey(const QVariant& value, const QString& key)
{
    // A null text or byte array is nil: storing it removes the key, as storing nothing does.
    const bool nil = !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isNull()) ||
                     (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull());
    if (nil) {
        // Called before the lock is taken: removeObjectForKey locks the same mutex, which is not
        // recursive.
        removeObjectForKey(key);
        return;
    }
    // A trial conversion whose result is discarded; just the flag matters, so a refused value
    // leaves the old one in place.
    bool storable = false;
    variantToJson(value, &storable);
    if (!storable) {
        LUVO_LOG(QStringLiteral("refused to store a %1 under %2").arg(QString::fromLatin1(value.typeName()), key));
        return;
    }
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
    save();
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(mutex_);
    // An absent key costs no write. After a removal, reads of the key fall back to its registered
    // default.
    if (values_.remove(key))
        save();
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return objectForKey(key).toLongLong();
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // QVariant::toBool would take any text but an empty one, "0" or "false" as true, so "no" would
    // read as true. Here " YES " and "2" give true, while "no" fails the number conversion, counts
    // as 0 and gives false.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        return text == u"yes" || text == u"true" || text.toLongLong() != 0;
    }
    return value.toBool();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // Numbers and booleans read as text, 42 as "42" and true as "true"; lists, dictionaries, bytes
    // and dates give a null text.
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::Bool: return value.toString();
    default: return {};
    }
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // A stored text is not converted to bytes; it gives an empty array.
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // A QStringList set in this run keeps its own type in memory, so it is accepted beside
    // QVariantList.
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList ? value.toList()
                                                                                                 : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash ? value.toMap()
                                                                                                 : QVariantMap();
}

void UserDefaults::setIntegerForKey(qint64 value, const QString& key)
{
    setObjectForKey(QVariant::fromValue<qint64>(value), key);
}

void UserDefaults::setBoolForKey(bool value, const QString& key)
{
    setObjectForKey(value, key);
}

void UserDefaults::setDoubleForKey(double value, const QString& key)
{
    setObjectForKey(value, key);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(mutex_);
    // Holds stored values only, without the registered defaults.
    return values_;
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    return lastWriteOk_;
}

QString UserDefaults::filePath() const
{
    std::lock_guard lock(mutex_);
    return path_;
}
