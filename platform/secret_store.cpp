/*
 * Keeps the secrets in a map in memory, filled from a JSON file by load and written back whole by
 * save after a change. Reads are answered from the map, so edits made to the file from outside
 * stay unseen until the next load. One non-recursive mutex guards both path and map, so a method
 * holding it must not call another that locks.
 */
#include "platform/secret_store.h"

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/json_variant.h"
#include "platform/sandbox.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

QString standardPath()
{
    return Sandbox::libraryPath() + QStringLiteral("/secrets.json");
}

} // namespace

SecretStore& SecretStore::shared()
{
    static SecretStore store(standardPath());
    return store;
}

void SecretStore::resetShared()
{
    // The same object is refilled rather than replaced, and the path is worked out again so that a
    // moved sandbox is followed.
    auto& store = shared();
    std::lock_guard lock(store.mutex_);
    store.load(standardPath());
}

SecretStore::SecretStore(const QString& filePath)
{
    std::lock_guard lock(mutex_);
    load(filePath);
}

void SecretStore::load(const QString& filePath)
{
    path_ = filePath;
    // Cleared before the early returns below, so a missing or unreadable file gives an empty
    // store, not the previous file's values.
    values_.clear();
    QFile file(path_);
    if (!file.exists())
        return;
    // A store that others could read is narrowed before anything else is done with it.
    const QByteArray nativePath = QFile::encodeName(path_);
    struct stat st {};
    // Mode 0644 has the group and other bits 044 set, so it becomes 0600; a file already at 0600
    // is left alone.
    if (::stat(nativePath.constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ::chmod(nativePath.constData(), S_IRUSR | S_IWUSR);
    if (!file.open(QIODevice::ReadOnly)) {
        LUVO_LOG(QStringLiteral("cannot read the secret store: %1").arg(file.errorString()));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Nothing in it can be trusted; the user logs in again. Contents are not logged.
        LUVO_LOG(QStringLiteral("secret store unreadable, starting empty"));
        return;
    }
    values_ = jsonToVariant(doc.object()).toMap();
}

bool SecretStore::save()
{
    const QJsonObject json = variantToJson(values_).toObject();
    const bool ok = writeFileAtomically(path_, QJsonDocument(json).toJson(QJsonDocument::Compact), true);
    if (!ok)
        LUVO_LOG(QStringLiteral("cannot write the secret store"));
    return ok;
}

bool SecretStore::store(const QVariant& value, const QString& key)
{
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
    return save();
}

QString SecretStore::stringForKey(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const QVariant value = values_.value(key);
    // A value of another type, such as a number, reads as null instead of being converted to text.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QByteArray SecretStore::dataForKey(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const QVariant value = values_.value(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

bool SecretStore::setStringForKey(const QString& value, const QString& key)
{
    // No lock is taken here because both calls take it themselves. Only null removes: an empty but
    // non-null text is stored as a value.
    return value.isNull() ? removeObjectForKey(key) : store(value, key);
}

bool SecretStore::setDataForKey(const QByteArray& value, const QString& key)
{
    return value.isNull() ? removeObjectForKey(key) : store(value, key);
}

bool SecretStore::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(mutex_);
    // Removing an absent key counts as success and leaves the file untouched.
    if (!values_.remove(key))
        return true;
    return save();
}

QString SecretStore::filePath() const
{
    std::lock_guard lock(mutex_);
    return path_;
}
