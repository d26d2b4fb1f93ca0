#include "tests/support/chat_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace luvotest {

namespace {

// The tables of Prosody's SQL storage as it creates them on SQLite.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS "prosody" ("host" TEXT NOT NULL, "user" TEXT NOT NULL, "store" TEXT NOT NULL,
    "key" TEXT NOT NULL, "type" TEXT NOT NULL, "value" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "prosody_index" ON "prosody" ("host", "user", "store", "key");
CREATE TABLE IF NOT EXISTS "prosodyarchive" ("sort_id" INTEGER PRIMARY KEY AUTOINCREMENT, "host" TEXT NOT NULL,
    "user" TEXT NOT NULL, "store" TEXT NOT NULL, "key" TEXT NOT NULL, "when" INTEGER NOT NULL, "with" TEXT NOT NULL,
    "type" TEXT NOT NULL, "value" TEXT NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS "prosodyarchive_index" ON "prosodyarchive" ("host", "user", "store", "key");
CREATE INDEX IF NOT EXISTS "prosodyarchive_with_when" ON "prosodyarchive" ("host", "user", "store", "with", "when");
CREATE INDEX IF NOT EXISTS "prosodyarchive_when" ON "prosodyarchive" ("host", "user", "store", "when");
CREATE INDEX IF NOT EXISTS "prosodyarchive_sort" ON "prosodyarchive" ("host", "user", "store", "sort_id");
)";

const char* const kService = "luvo_service";
const char* const kGroups = "luvo_groups";
const char* const kMembers = "luvo_members";
const char* const kHistory = "luvo_history";
const QStringList kMemberFields = {"members", "entered", "unread"};

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Database open(const std::string& path, std::string* error, bool create = true)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr) !=
        SQLITE_OK) {
        if (error)
            *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return {nullptr, sqlite3_close};
    }
    // The server's transactions are short: wait for them rather than fail.
    sqlite3_busy_timeout(db, 10'000);
    // The write-ahead log and its index stay when this connection closes, even as the last one:
    // made again by this process (root, for a server of another user) they would be its own for a
    // moment, and a server opening them in that moment would get them read-only and refuse every
    // write after. Kept, they are made once, before the server starts, and given to it.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    return {db, sqlite3_close};
}

bool exec(sqlite3* db, const char* sql, std::string* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// One statement run with its values bound in order; `row` sees each row of a query.
bool run(sqlite3* db, const char* sql, const std::vector<QVariant>& values, std::string* error,
         const std::function<void(sqlite3_stmt*)>& row = {})
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        if (error)
            *error = sqlite3_errmsg(db);
        return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(statement, int(i + 1), values[i].toLongLong());
        } else {
            const QByteArray text = values[i].toString().toUtf8();
            sqlite3_bind_text(statement, int(i + 1), text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    int status;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW)
        if (row)
            row(statement);
    const bool ok = status == SQLITE_DONE;
    if (!ok && error)
        *error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return ok;
}

// A value as the storage keeps it: its type and its text.
std::pair<QString, QString> serialize(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return {"boolean", value.toBool() ? "true" : "false"};
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == std::floor(number) && std::fabs(number) < 9e15)
            return {"number", QString::number(qint64(number))};
        return {"number", QString::number(number, 'g', 17)};
    }
    case QJsonValue::String: return {"string", value.toString()};
    case QJsonValue::Array:
        return {"json", QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact))};
    default: return {"json", QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))};
    }
}

QJsonValue deserialize(const QString& type, const QString& text)
{
    if (type == u"boolean")
        return text == u"true";
    if (type == u"number")
        return text.toDouble();
    if (type == u"json") {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    return text;
}

QString columnText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

} // namespace

bool ChatStore::create(std::string* error) const
{
    const Database db = open(path_, error);
    return db && exec(db.get(), "PRAGMA journal_mode=WAL", error) && exec(db.get(), kSchema, error);
}

bool ChatStore::write(const QJsonObject& state, std::string* error) const
{
    const Database db = open(path_, error);
    if (!db || !exec(db.get(), "BEGIN IMMEDIATE", error))
        return false;
    const QString host = QString::fromStdString(host_);
    const char* const insert = R"(INSERT INTO "prosody" ("host", "user", "store", "key", "type", "value")
                                  VALUES (?, ?, ?, ?, ?, ?))";
    const auto put = [&](const QString& user, const char* store, const QString& key, const QJsonValue& value) {
        if (value.isNull() || value.isUndefined())
            return true;
        const auto [type, text] = serialize(value);
        return run(db.get(), insert, {host, user, QString::fromLatin1(store), key, type, text}, error);
    };
    bool ok =
        run(db.get(), R"(DELETE FROM "prosody" WHERE "host" = ? AND "store" IN (?, ?, ?))",
            {host, kService, kGroups, kMembers}, error) &&
        run(db.get(), R"(DELETE FROM "prosodyarchive" WHERE "host" = ? AND "store" = ?)", {host, kHistory}, error);
    for (auto it = state.begin(); ok && it != state.end(); ++it)
        if (it.key() != u"groups")
            ok = put(QString(), kService, it.key(), it.value());
    const QJsonObject groups = state.value(QLatin1String("groups")).toObject();
    for (auto group = groups.begin(); ok && group != groups.end(); ++group) {
        QJsonObject record = group.value().toObject();
        for (const QString& field : kMemberFields)
            ok = ok && put(group.key(), kMembers, field, record.take(field));
        for (const QJsonValue& entry : record.take(QLatin1String("history")).toArray()) {
            const QJsonObject message = entry.toObject();
            ok = ok && run(db.get(),
                           R"(INSERT INTO "prosodyarchive" ("host", "user", "store", "key", "when", "with", "type",
                              "value") VALUES (?, ?, ?, ?, ?, ?, 'json', ?))",
                           {host, group.key(), kHistory, QUuid::createUuid().toString(QUuid::WithoutBraces),
                            qint64(std::floor(message.value(QLatin1String("stamp")).toDouble() / 1000)),
                            QString::number(message.value(QLatin1String("user")).toInteger()),
                            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))},
                           error);
        }
        ok = ok && put(QString(), kGroups, group.key(), record);
    }
    return exec(db.get(), ok ? "COMMIT" : "ROLLBACK", ok ? error : nullptr) && ok;
}

QJsonObject ChatStore::read() const
{
    const Database db = open(path_, nullptr, false);
    if (!db)
        return {};
    const QString host = QString::fromStdString(host_);
    QJsonObject state;
    QJsonObject groups;
    QHash<QString, QJsonObject> members;
    QHash<QString, QJsonArray> histories;
    exec(db.get(), "BEGIN", nullptr); // one view of the rows
    run(db.get(), R"(SELECT "user", "store", "key", "type", "value" FROM "prosody" WHERE "host" = ?)", {host}, nullptr,
        [&](sqlite3_stmt* row) {
            const QString user = columnText(row, 0), store = columnText(row, 1), key = columnText(row, 2);
            const QJsonValue value = deserialize(columnText(row, 3), columnText(row, 4));
            if (store == QLatin1String(kService))
                state.insert(key, value);
            else if (store == QLatin1String(kGroups))
                groups.insert(key, value);
            else if (store == QLatin1String(kMembers))
                members[user].insert(key, value);
        });
    run(db.get(), R"(SELECT "user", "type", "value" FROM "prosodyarchive" WHERE "host" = ? AND "store" = ?
                     ORDER BY "sort_id")",
        {host, kHistory}, nullptr, [&](sqlite3_stmt* row) {
            histories[columnText(row, 0)].append(deserialize(columnText(row, 1), columnText(row, 2)));
        });
    exec(db.get(), "COMMIT", nullptr);
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        QJsonObject record = group.value().toObject();
        for (auto it = members[group.key()].begin(); it != members[group.key()].end(); ++it)
            record.insert(it.key(), it.value());
        if (histories.contains(group.key()))
            record.insert(QStringLiteral("history"), histories.value(group.key()));
        group.value() = record;
    }
    state.insert(QStringLiteral("groups"), groups);
    if (!state.contains(QLatin1String("tokens")))
        state.insert(QStringLiteral("tokens"), QJsonObject());
    return state;
}

} // namespace luvotest
