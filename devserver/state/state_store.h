// The devserver's lasting state in one SQLite database: the records of each area (a row per
// record: area, id, the record's JSON and a digest of the three) and a few named values (the seed's
// fingerprint). A write is one transaction, so a process killed in the middle of one leaves the last
// whole state; every statement is a prepared one with bound values. Commits go to SQLite's
// write-ahead log, which is folded into the database file every kFoldAfterFrames frames and when
// the store closes; a damaged log is refused at opening as a damaged page is.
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
#include <QStringList>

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

    // The log's frames (pages written) after which a write folds it into the database file: about
    // a megabyte at the usual 4 KB page.
    static constexpr int kFoldAfterFrames = 256;

    // Opens (creating when missing) the database at `path`, its folder included, readable by its
    // owner only, and reads every record. A database that fails its check, holds a record that does
    // not read back as written, whose write-ahead log has a frame that does not read with a later
    // commit after it, or that is empty beside a log of commits, is left untouched (both files) and
    // refused, the error naming the file (and the table and row, or the log and its frame).
    bool open(const QString& path, QString* error);
    bool isOpen() const { return db_ != nullptr; }
    // Folds the log into the database file and closes it; a database refused at opening is closed
    // untouched.
    void close();

    // Every area's records, as read when the database was opened.
    std::map<QString, KeptRecords> load() const { return records_; }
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
    // Reads every record into records_; what does not read (a row whose digest or JSON is not
    // the one written), named by table and row; empty when every one reads.
    QString readRecords();
    // Gives the rows of a database written before records carried digests theirs.
    bool addDigests();
    QStringList recordColumns();
    bool exec(const char* sql);
    bool fail(const char* what);
    // Copies the log's commits into the database file and empties the log.
    bool fold();

    sqlite3* db_ = nullptr;
    int walFrames_ = 0;        // frames in the log, as SQLite last told after a commit
    bool foldOnClose_ = false; // set once the database was opened and checked
    QString error_;
    std::map<QString, KeptRecords> records_;
};

} // namespace luvo::devserver
