// A store on its own database file in the sandbox, worked on by one private serial queue: the base
// of the application's record stores. The file carries a schema version; opening it runs the
// migration steps from the file's version to the newest, in one transaction, so an older file is
// brought forward with its rows and a newer or broken one is left alone (the store is then closed
// and every operation sees no context).
//
//   class MyStore : public CoreDataStorage {
//       MyStore() : CoreDataStorage("MyStore", {"CREATE TABLE A (...)", "ALTER TABLE A ADD ..."}) {}
//   };
//   store.scheduleBlock<int>([](ManagedObjectContext* c) { ...; return n; },   // the store's queue
//                            [](int n) { ... });                                // the main queue
//
// Work runs one block at a time, in order. Completions run on the main queue, in order, and are
// dropped once the store is gone. Create, schedule and destroy on the main thread.
#pragma once

#include "platform/coredata/managed_object_context.h"
#include "platform/dispatch.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class CoreDataStorage : public QObject {
public:
    // `migrations[i]` takes the schema from version i to version i + 1 (SQL statements).
    CoreDataStorage(const QString& databaseFileName, QStringList migrations);
    ~CoreDataStorage() override;

    const QString& databaseFileName() const { return databaseFileName_; }
    // Where the file lives: <sandbox>/Library/Application Support/<name>.sqlite.
    QString databasePath() const;
    bool isOpen() const { return opened_; }
    int schemaVersion() const { return int(migrations_.size()); }

    // Runs `work` on the store's queue with its context (null when the store is closed).
    void scheduleBlock(std::function<void(ManagedObjectContext*)> work);
    // The same, then hands its result to `completion` on the main queue.
    template <class R>
    void scheduleBlock(std::function<R(ManagedObjectContext*)> work, std::function<void(R)> completion)
    {
        QPointer<CoreDataStorage> guard(this);
        scheduleBlock([guard, work = std::move(work), completion = std::move(completion)](ManagedObjectContext* c) {
            R result = work(c);
            Dispatch::main([guard, completion, result = std::move(result)] {
                if (guard && completion)
                    completion(result);
            });
        });
    }
    // Runs `work` on the store's queue and waits for it. Never from the store's own queue.
    void executeBlock(const std::function<void(ManagedObjectContext*)>& work);

    // On the store's queue: commits the context's changes; a failed commit is rolled back and
    // reported with false.
    static bool save(ManagedObjectContext* context, QString* error = nullptr);

private:
    void open();

    QString databaseFileName_;
    QStringList migrations_;
    bool opened_ = false;
    std::unique_ptr<ManagedObjectContext> context_;
    SerialQueue queue_; // last: destroyed first, after the work already queued
};
