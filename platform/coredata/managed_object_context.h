// The object store: an SQLite database file standing in for the platform's managed object
// context. Reads and writes go through prepared statements with bound values (never text pasted
// into SQL). Writes join one transaction that save() commits; until then they can be read back
// through the same context but are not on disk, and a crash loses only them (the SQLite journal
// keeps the file whole).
//
//   QString error;
//   auto context = ManagedObjectContext::open(path, schema, &error);
//   context->execute("INSERT INTO ViewedRoomLog (roomId, viewedTime) VALUES (?, ?)", {42, now});
//   if (!context->save(&error)) ...
//
// One context belongs to one thread (the main thread for the application's store).
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <memory>

struct sqlite3;

class ManagedObjectContext {
public:
    // A row of a fetch: the columns in the order of the SELECT.
    using Row = QVector<QVariant>;

    // Opens (creating when missing) the database at `path` and runs `schema` (statements that
    // create what is missing, e.g. "CREATE TABLE IF NOT EXISTS ..."). Null with `error` set when
    // the file cannot be opened or the schema fails. The file and SQLite's files beside it are
    // the user's alone (0600), an older one's mode tightened.
    static std::unique_ptr<ManagedObjectContext> open(const QString& path, const QString& schema, QString* error);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    // Runs one SELECT with `values` bound to its "?" in order. False (and `error`) on failure.
    bool fetch(const QString& sql, const QVariantList& values, QVector<Row>* rows, QString* error = nullptr);
    // Runs one changing statement inside the open transaction (started when none is). The id of
    // the row inserted last is lastInsertRowId().
    bool execute(const QString& sql, const QVariantList& values, QString* error = nullptr);
    qint64 lastInsertRowId() const;

    bool hasChanges() const { return inTransaction_; }
    // Commits the open transaction; true when there was nothing to commit.
    bool save(QString* error = nullptr);
    // Drops the changes made since the last save.
    void rollback();

    QString filePath() const { return path_; }

private:
    ManagedObjectContext(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
    bool run(const QString& sql, QString* error);

    sqlite3* db_;
    QString path_;
    bool inTransaction_ = false;
};
