// The store base: a file brought forward through its schema versions with its rows, a newer file
// left alone, work in order on the store's queue with results on the main queue.
#include "platform/coredata/core_data_storage.h"

#include "tests/support/luvo_test.h"

#include <QFile>

namespace {

QStringList migrations(int versions)
{
    const QStringList all = {QStringLiteral("CREATE TABLE T (id INTEGER PRIMARY KEY, a TEXT)"),
                             QStringLiteral("ALTER TABLE T ADD COLUMN b INTEGER DEFAULT 7; CREATE INDEX TA ON T (a)")};
    return all.mid(0, versions);
}

} // namespace

TEST(StoreBase, MigratesForwardKeepingRowsAndLeavesANewerFileAlone)
{
    {
        CoreDataStorage v1(QStringLiteral("base_test"), migrations(1));
        ASSERT_TRUE(v1.isOpen());
        v1.executeBlock([](ManagedObjectContext* c) {
            ASSERT_TRUE(c->execute(QStringLiteral("INSERT INTO T (a) VALUES (?)"), {QStringLiteral("kept ' \"")}));
            ASSERT_TRUE(CoreDataStorage::save(c));
        });
    }
    {
        CoreDataStorage v2(QStringLiteral("base_test"), migrations(2));
        ASSERT_TRUE(v2.isOpen());
        QVector<ManagedObjectContext::Row> rows;
        v2.executeBlock([&](ManagedObjectContext* c) { c->fetch(QStringLiteral("SELECT a, b FROM T"), {}, &rows); });
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toString(), QStringLiteral("kept ' \""));
        EXPECT_EQ(rows[0][1].toInt(), 7);

        // Results come back on the main queue, in the order the work was given.
        QList<int> order;
        for (int i = 0; i < 3; ++i)
            v2.scheduleBlock<int>([i](ManagedObjectContext*) { return i; }, [&](int n) { order << n; });
        ASSERT_TRUE(runUntil([&] { return order.size() == 3; }, 5000));
        EXPECT_EQ(order, (QList<int>{0, 1, 2}));
    }
    CoreDataStorage older(QStringLiteral("base_test"), migrations(1));
    EXPECT_FALSE(older.isOpen()) << "a file of a newer version is not touched";
    bool sawContext = true;
    older.executeBlock([&](ManagedObjectContext* c) { sawContext = c != nullptr; });
    EXPECT_FALSE(sawContext);
    EXPECT_TRUE(QFile::exists(older.databasePath()));
}
