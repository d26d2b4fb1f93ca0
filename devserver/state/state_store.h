// The devserver's lasting state in one SQLite database: the records of each area (a row per
// record: area, id and the record's JSON) and a few named values (the seed's fingerprint). A write
// is one transaction, so a process killed in the middle of one leaves the last whole state; every
// statement is a prepared one with bound values.
//
//   StateStore store;
//   if (!store.open(dir + "/state.sqlite3", &error)) ...
//   std::map<QString, KeptRecords> areas = store.load();
//   store.write({{"follows", "follow/200001/100101", QJsonObject{}}, {"follows", "old", std::nullopt}});
//
// Not thread-safe: one thread at a time (the keeper guards it).
#pragma once

#include "devserver/state/kept_records.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

struct sqlite3;

namespace luvo::devserver {

class StateStore {
public:
    // One row to write: the record's new body, or nullopt to delete it.
    struct Change {
        QString area;
        QString id;
        std::optional<QJsonObject> body;
    };

    StateStore() = default;
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    // Opens (creating when missing) the database at `path`, its folder included, readable by its
    // owner only. A database that fails its check is left untouched and refused, the error naming it.
    bool open(const QString& path, QString* error);
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // Every area's records.
    std::map<QString, KeptRecords> load() const;
    // A named value; null when not set.
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);

    // Writes the changes in one transaction: all of them or, when anything fails (or the
    // process dies first), none. `afterRow` is told how many rows are written so far, inside
    // the transaction (a test stops the process there).
    bool write(const std::vector<Change>& changes, const std::function<void(int rows)>& afterRow = {});

    QString errorString() const { return error_; }

private:
    static bool makePrivate(const QString& file);
    // What the structural check found wrong; empty when the database is whole.
    QString check();
    bool exec(const char* sql);
    bool fail(const char* what);

    sqlite3* db_ = nullptr;
    QString error_;
};

} // namespace luvo::devserver
