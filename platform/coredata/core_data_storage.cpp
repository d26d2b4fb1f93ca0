#include "platform/coredata/core_data_storage.h"

#include "platform/diagnostics.h"
#include "platform/sandbox.h"

#include <QDir>
#include <QFileInfo>

CoreDataStorage::CoreDataStorage(const QString& databaseFileName, QStringList migrations)
    : databaseFileName_(databaseFileName),
      migrations_(std::move(migrations)),
      queue_(QStringLiteral("store.") + databaseFileName)
{
    queue_.sync([this] { open(); });
}

CoreDataStorage::~CoreDataStorage()
{
    queue_.sync([this] { context_.reset(); });
}

QString CoreDataStorage::databasePath() const
{
    return Sandbox::applicationSupportPath() + u'/' + databaseFileName_ + QStringLiteral(".sqlite");
}

void CoreDataStorage::open()
{
    const QString path = databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    auto context = ManagedObjectContext::open(path, {}, &error);
    QVector<ManagedObjectContext::Row> rows;
    if (!context || !context->fetch(QStringLiteral("PRAGMA user_version"), {}, &rows, &error) || rows.isEmpty()) {
        LUVO_LOG(QStringLiteral("store %1 not opened: %2").arg(databaseFileName_, error));
        return;
    }
    const int version = rows[0].value(0).toInt();
    if (version > migrations_.size()) {
        LUVO_LOG(QStringLiteral("store %1 is of a newer version (%2)").arg(databaseFileName_).arg(version));
        return;
    }
    for (int step = version; step < migrations_.size(); ++step) {
        for (const QString& statement : migrations_[step].split(u';', Qt::SkipEmptyParts)) {
            if (statement.trimmed().isEmpty())
                continue;
            if (!context->execute(statement, {}, &error)) {
                context->rollback();
                LUVO_LOG(QStringLiteral("store %1 not migrated: %2").arg(databaseFileName_, error));
                return;
            }
        }
    }
    // The version goes in with the steps it names, or not at all.
    if (version < migrations_.size() &&
        (!context->execute(QStringLiteral("PRAGMA user_version = %1").arg(migrations_.size()), {}, &error) ||
         !save(context.get(), &error))) {
        LUVO_LOG(QStringLiteral("store %1 not migrated: %2").arg(databaseFileName_, error));
        return;
    }
    context_ = std::move(context);
    opened_ = true;
}

void CoreDataStorage::scheduleBlock(std::function<void(ManagedObjectContext*)> work)
{
    queue_.async([this, work = std::move(work)] { work(context_.get()); });
}

void CoreDataStorage::executeBlock(const std::function<void(ManagedObjectContext*)>& work)
{
    queue_.sync([&] { work(context_.get()); });
}

bool CoreDataStorage::save(ManagedObjectContext* context, QString* error)
{
    if (!context)
        return false;
    if (context->save(error))
        return true;
    context->rollback();
    return false;
}
