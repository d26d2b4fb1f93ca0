/*
 * Looks up texts in JSON tables from the bundle and falls back to the key itself when the table or
 * the entry is missing. lookup() parses a table on its first use and keeps it by file path;
 * reload() empties that cache, so the next lookup reads the file again. One mutex guards the cache
 * for both.
 */
#include "platform/string_table.h"

#include "platform/bundle.h"
#include "platform/diagnostics.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

struct Tables {
    std::mutex mutex;
    QHash<QString, QHash<QString, QString>> byPath; // parsed tables by file path
};

Tables& tables()
{
    static Tables t;
    return t;
}

QHash<QString, QString> parse(const QString& path)
{
    QHash<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        LUVO_LOG(QStringLiteral("string table %1 unreadable: %2").arg(path, error.errorString()));
        return entries;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Values that are not strings are left out, so their keys come back as the text.
        if (it.value().isString())
            entries.insert(it.key(), it.value().toString());
    }
    return entries;
}

} // namespace

QString StringTable::lookup(const QString& key, const QString& table)
{
    const QString path = Bundle::pathForResource(table, QStringLiteral("json"));
    if (path.isEmpty())
        return key;
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.byPath.find(path);
    // A table that failed to parse is kept too, as an empty one: it is logged once, not at each
    // lookup, and tried again only after reload().
    if (it == t.byPath.end())
        it = t.byPath.insert(path, parse(path));
    return it->value(key, key);
}

void StringTable::reload()
{
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    t.byPath.clear();
}
