#include "platform/coredata/managed_object_context.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The store and the files SQLite keeps beside it (which it makes with the store's own mode) are the
// user's alone: a new store is made 0600 before SQLite opens it, and one an older run left
// readable by others is closed to them.
void keepPrivate(const QString& path)
{
    const QByteArray store = QFile::encodeName(path);
    const int fd = ::open(store.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QByteArray file = store + suffix;
        struct stat info {};
        if (::stat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0 &&
            info.st_uid == ::geteuid())
            ::chmod(file.constData(), info.st_mode & 0700);
    }
}

void setError(QString* error, sqlite3* db)
{
    if (error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
}

// Binds QVariants by their kind: integers and booleans as 64-bit integers, doubles as reals,
// bytes as blobs, nil as NULL, anything else as UTF-8 text.
bool bindValues(sqlite3_stmt* statement, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType: rc = sqlite3_bind_null(statement, index); break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short: rc = sqlite3_bind_int64(statement, index, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(statement, index, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            if (v.typeId() == QMetaType::QString && v.toString().isNull()) {
                rc = sqlite3_bind_null(statement, index);
                break;
            }
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                          sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default: return {};
    }
}

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

} // namespace

std::unique_ptr<ManagedObjectContext> ManagedObjectContext::open(const QString& path, const QString& schema,
                                                                 QString* error)
{
    keepPrivate(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<ManagedObjectContext> context(new ManagedObjectContext(db, path));
    sqlite3_busy_timeout(db, 2000);
    // A rollback journal with full syncs: a commit is on disk when save() returns, and a process
    // killed mid-write leaves the last committed state.
    if (!context->run(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"), error) ||
        !context->run(schema, error))
        return nullptr;
    return context;
}

ManagedObjectContext::~ManagedObjectContext()
{
    if (inTransaction_)
        rollback();
    sqlite3_close(db_);
}

bool ManagedObjectContext::run(const QString& sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : "unknown error");
    sqlite3_free(message);
    return false;
}

bool ManagedObjectContext::fetch(const QString& sql, const QVariantList& values, QVector<Row>* rows, QString* error)
{
    rows->clear();
    Statement statement;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement.handle, nullptr) != SQLITE_OK ||
        !bindValues(statement.handle, values)) {
        setError(error, db_);
        return false;
    }
    const int columns = sqlite3_column_count(statement.handle);
    int rc;
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(columnValue(statement.handle, c));
        rows->append(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        setError(error, db_);
        rows->clear();
        return false;
    }
    return true;
}

bool ManagedObjectContext::execute(const QString& sql, const QVariantList& values, QString* error)
{
    if (!inTransaction_) {
        if (!run(QStringLiteral("BEGIN IMMEDIATE"), error))
            return false;
        inTransaction_ = true;
    }
    Statement statement;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement.handle, nullptr) != SQLITE_OK ||
        !bindValues(statement.handle, values) || sqlite3_step(statement.handle) != SQLITE_DONE) {
        setError(error, db_);
        return false;
    }
    return true;
}

qint64 ManagedObjectContext::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

bool ManagedObjectContext::save(QString* error)
{
    if (!inTransaction_)
        return true;
    if (!run(QStringLiteral("COMMIT"), error))
        return false;
    inTransaction_ = false;
    return true;
}

void ManagedObjectContext::rollback()
{
    if (!inTransaction_)
        return;
    run(QStringLiteral("ROLLBACK"), nullptr);
    inTransaction_ = false;
}
