#include "devserver/state/state_store.h"

#include "devserver/state/write_ahead_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <sqlite3.h>

namespace luvo::devserver {

namespace store_detail {

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    void bind(int index, const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(statement_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, const QByteArray& bytes)
    {
        sqlite3_bind_text(statement_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(statement_); }
    void reset()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    int type(int index) const { return sqlite3_column_type(statement_, index); }
    qint64 integer(int index) const { return sqlite3_column_int64(statement_, index); }
    void bind(int index, qint64 number) { sqlite3_bind_int64(statement_, index, number); }
    QByteArray column(int index) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
        return text ? QByteArray(text, sqlite3_column_bytes(statement_, index)) : QByteArray();
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// A record's digest over its area, id and JSON: a byte changed anywhere in the row (a bad sector,
// a stray write) that still reads as JSON, or as another row's id, does not match it.
QByteArray digest(const QByteArray& area, const QByteArray& id, const QByteArray& body)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(area);
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(id);
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(body);
    return hash.result().toHex();
}

} // namespace store_detail

using store_detail::digest;
using store_detail::Statement;

StateStore::~StateStore()
{
    close();
}

bool StateStore::open(const QString& path, QString* error)
{
    close();
    const QFileInfo info(path);
    const auto refuse = [this, error] {
        close();
        if (error)
            *error = error_;
        return false;
    };
    if (!QDir().mkpath(info.absolutePath())) {
        error_ = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
        return refuse();
    }
    const QString file = info.absoluteFilePath();
    // Tokens and password hashes live here: the owner's alone, whatever the umask. SQLite gives
    // its log and index files the database file's mode.
    const bool existed = info.exists() && info.size() > 0;
    // SQLite would end the log at a damaged frame without a word and drop every commit after it;
    // read before SQLite sees it, both files are left as they are.
    const QString logFile = file + QStringLiteral("-wal");
    const WriteAheadLogReading log = readWriteAheadLog(logFile);
    if (!log.damage.isEmpty()) {
        error_ = QStringLiteral("the state database %1 is damaged (%2); both files were left as they are: moving "
                                "%3 aside starts from what the database file holds (every write up to the last "
                                "start and every one folded into it since is kept, the log's own are lost); `make "
                                "reset` starts every server again from "
                                "the seed and throws away everything kept")
                     .arg(file, log.damage, logFile);
        return refuse();
    }
    // A log's commits are pages of its own database file: over an empty or missing one SQLite would
    // start from nothing and the first write would put the seed where the kept state was.
    if (!existed && log.commits > 0) {
        error_ = QStringLiteral("the state database %1 is damaged (it is empty or missing while its write-ahead log "
                                "%2 holds %3 commits); both files were left as they are: put the database file "
                                "back, or move %2 aside to start again from the seed")
                     .arg(file, logFile)
                     .arg(log.commits);
        return refuse();
    }
    if (!makePrivate(file)) {
        error_ = QStringLiteral("cannot make %1 private to its owner").arg(file);
        return refuse();
    }
    const QByteArray name = QFile::encodeName(file);
    if (sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        fail("open");
        return refuse();
    }
    sqlite3_busy_timeout(db_, 2000);
    // A damaged file is left exactly as found: no checkpoint folds the log into it on closing.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (existed) {
        QString damage = check();
        // The structural check reads pages, not what the rows hold: a record that no longer reads
        // is damage too, or the first write after it would drop the row as gone.
        if (damage.isEmpty())
            damage = readRecords();
        if (!damage.isEmpty()) {
            error_ =
                QStringLiteral("the state database %1 is damaged (%2); it was left as it is: "
                               "`make reset` starts every server again from the seed and throws away everything kept")
                    .arg(file, damage);
            return refuse();
        }
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // The write-ahead log: a commit is one append, a process killed at any point leaves the last
    // committed state, and readers never see half a write. Each commit syncs the log before it is
    // answered, so a power loss can tear only the commit in flight, which no one was told of: the
    // start's check of the log tells that from damage.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL"))
        return refuse();
    // The log just read whole is folded before anything is written after it: this run's commits then
    // start a log of their own generation, so a power loss now cannot meet frames a loss before this
    // start left behind (the check above would take their commit for a lost one of this run, and
    // moving the log aside, as it advises, would lose this run's commits). Not folded, it is not
    // written on.
    if (!fold()) {
        error_ = QStringLiteral("the state database %1 cannot fold its write-ahead log %2 into it (%3); both files "
                                "still hold every commit: start again once the disk has room and no other program "
                                "has them open")
                     .arg(file, logFile, error_);
        return refuse();
    }
    const bool ok = exec("CREATE TABLE IF NOT EXISTS records ("
                         " area TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL, digest TEXT,"
                         " PRIMARY KEY (area, id))") &&
                    exec("CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)") &&
                    addDigests();
    if (!ok)
        return refuse();
    // The log is folded here, by a bounded count of frames, not by SQLite's own measure.
    walFrames_ = 0;
    sqlite3_wal_hook(
        db_,
        [](void* store, sqlite3*, const char*, int frames) {
            static_cast<StateStore*>(store)->walFrames_ = frames;
            return SQLITE_OK;
        },
        this);
    foldOnClose_ = true;
    return true;
}

bool StateStore::fold()
{
    if (!db_)
        return false;
    // Every committed frame copied into the database file, then the log cut to nothing, so the
    // records sit where the next start checks them and a stop between runs leaves no log behind.
    // On a full disk the copy fails and the log keeps every commit, as before.
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        return fail("fold");
    walFrames_ = 0;
    return true;
}

bool StateStore::makePrivate(const QString& file)
{
    constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString& path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path) && !QFile::setPermissions(path, kOwnerOnly))
            return false;
    }
    if (QFileInfo::exists(file))
        return true;
    // Made empty with the mode before SQLite first opens it, so it never exists readable by others.
    QFile made(file);
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        return false;
    return true;
}

QString StateStore::check()
{
    // Every page of every table and index is read and its structure checked, in time linear in the
    // file (milliseconds for the seed's state); a damaged page stops the check with an error of its
    // own or is named in its rows.
    Statement statement(db_, "PRAGMA quick_check");
    if (!statement.ok())
        return QString::fromUtf8(sqlite3_errmsg(db_));
    QStringList found;
    int result = statement.step();
    while (result == SQLITE_ROW) {
        const QString row = QString::fromUtf8(statement.column(0));
        if (row != QLatin1String("ok") && found.size() < 3)
            found << row;
        result = statement.step();
    }
    if (result != SQLITE_DONE)
        found << QString::fromUtf8(sqlite3_errmsg(db_));
    return found.join(QStringLiteral("; "));
}

QStringList StateStore::recordColumns()
{
    QStringList columns;
    Statement info(db_, "PRAGMA table_info(records)");
    while (info.ok() && info.step() == SQLITE_ROW)
        columns << QString::fromUtf8(info.column(1));
    return columns;
}

QString StateStore::readRecords()
{
    records_.clear();
    const QStringList columns = recordColumns();
    if (columns.isEmpty())
        return {}; // no records yet
    // A database written before rows carried digests is read by its JSON alone (and given them).
    Statement rows(db_, columns.contains(QLatin1String("digest")) ? "SELECT rowid, area, id, body, digest FROM records"
                                                                  : "SELECT rowid, area, id, body, NULL FROM records");
    if (!rows.ok())
        return QStringLiteral("table records: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_)));
    // Once every row has its digest, a row without one lost it.
    const bool digested =
        columns.contains(QLatin1String("digest")) && value(QStringLiteral("digests")) == QLatin1String("all");
    int result = rows.step();
    for (; result == SQLITE_ROW; result = rows.step()) {
        const QByteArray area = rows.column(1);
        const QByteArray id = rows.column(2);
        const QByteArray body = rows.column(3);
        const auto damaged = [&](const char* why) {
            return QStringLiteral("table records, row %1 (%2/%3): %4")
                .arg(rows.integer(0))
                .arg(QString::fromUtf8(area.left(40)), QString::fromUtf8(id.left(80)), QLatin1String(why));
        };
        if (rows.type(1) != SQLITE_TEXT || rows.type(2) != SQLITE_TEXT || rows.type(3) != SQLITE_TEXT)
            return damaged("a field is not text");
        if (rows.type(4) == SQLITE_NULL ? digested : rows.column(4) != digest(area, id, body))
            return damaged("the record is not the one written");
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isObject())
            return damaged("the record does not read");
        records_[QString::fromUtf8(area)][QString::fromUtf8(id)] = document.object();
    }
    if (result != SQLITE_DONE)
        return QStringLiteral("table records: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_)));
    return {};
}

bool StateStore::addDigests()
{
    if (!recordColumns().contains(QLatin1String("digest")) && !exec("ALTER TABLE records ADD COLUMN digest TEXT"))
        return false;
    Statement missing(db_, "SELECT rowid, area, id, body FROM records WHERE digest IS NULL");
    if (!missing.ok())
        return fail("digests");
    struct Row {
        qint64 rowid;
        QByteArray digest;
    };
    std::vector<Row> rows;
    while (missing.step() == SQLITE_ROW)
        rows.push_back({missing.integer(0), digest(missing.column(1), missing.column(2), missing.column(3))});
    if (rows.empty()) {
        if (value(QStringLiteral("digests")).isEmpty())
            setValue(QStringLiteral("digests"), QStringLiteral("all"));
        return true;
    }
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    Statement update(db_, "UPDATE records SET digest = ?1 WHERE rowid = ?2");
    bool ok = update.ok();
    for (const Row& row : rows) {
        if (!ok)
            break;
        update.bind(1, row.digest);
        update.bind(2, row.rowid);
        ok = update.step() == SQLITE_DONE || fail("digests");
        update.reset();
    }
    if (ok)
        setValue(QStringLiteral("digests"), QStringLiteral("all"));
    if (ok && exec("COMMIT"))
        return true;
    exec("ROLLBACK");
    return false;
}

void StateStore::close()
{
    // A database refused at opening is closed as it was found.
    if (db_ && foldOnClose_)
        fold();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    foldOnClose_ = false;
}

bool StateStore::exec(const char* sql)
{
    Statement statement(db_, sql);
    if (!statement.ok())
        return fail(sql);
    int result = statement.step();
    while (result == SQLITE_ROW)
        result = statement.step();
    return result == SQLITE_DONE || fail(sql);
}

bool StateStore::fail(const char* what)
{
    error_ = QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                          db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("no database"));
    return false;
}

QString StateStore::value(const QString& name) const
{
    if (!db_)
        return {};
    Statement row(db_, "SELECT value FROM meta WHERE name = ?1");
    if (!row.ok())
        return {};
    row.bind(1, name);
    return row.step() == SQLITE_ROW ? QString::fromUtf8(row.column(0)) : QString();
}

void StateStore::setValue(const QString& name, const QString& value)
{
    if (!db_)
        return;
    Statement row(db_, "INSERT INTO meta (name, value) VALUES (?1, ?2)"
                       " ON CONFLICT (name) DO UPDATE SET value = excluded.value");
    if (!row.ok())
        return;
    row.bind(1, name);
    row.bind(2, value);
    if (row.step() != SQLITE_DONE)
        fail("meta");
}

bool StateStore::write(const std::vector<Change>& changes, const std::function<void(int rows)>& afterRow)
{
    if (!db_)
        return false;
    if (changes.empty())
        return true;
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    Statement upsert(db_, "INSERT INTO records (area, id, body, digest) VALUES (?1, ?2, ?3, ?4)"
                          " ON CONFLICT (area, id) DO UPDATE SET body = excluded.body, digest = excluded.digest");
    Statement remove(db_, "DELETE FROM records WHERE area = ?1 AND id = ?2");
    bool ok = upsert.ok() && remove.ok();
    int rows = 0;
    for (const Change& change : changes) {
        if (!ok)
            break;
        Statement& statement = change.body ? upsert : remove;
        statement.bind(1, change.area);
        statement.bind(2, change.id);
        if (change.body) {
            const QByteArray body = QJsonDocument(*change.body).toJson(QJsonDocument::Compact);
            statement.bind(3, body);
            statement.bind(4, digest(change.area.toUtf8(), change.id.toUtf8(), body));
        }
        ok = statement.step() == SQLITE_DONE || fail("write");
        statement.reset();
        if (ok && afterRow)
            afterRow(++rows);
    }
    if (ok && exec("COMMIT")) {
        if (walFrames_ >= kFoldAfterFrames)
            fold(); // a log that could not be folded still holds the commit
        return true;
    }
    const QString why = error_;
    exec("ROLLBACK");
    error_ = why;
    return false;
}

} // namespace luvo::devserver
