// The local store of remembered logins and viewed rooms, on its SQLite file; the modes of the
// application's stores and the sandbox's folders.
#include "Luvo/App/LuvoLocalStore.h"
#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "tests/shell/shell_fixture.h"

#include "platform/coredata/managed_object_context.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

namespace {

QStringList names(const QVector<UsernameLoginType>& logins)
{
    QStringList list;
    for (const auto& entry : logins)
        list << entry.username;
    return list;
}

QList<int> roomIds(const QVector<ViewedRoomLog>& rooms)
{
    QList<int> ids;
    for (const auto& entry : rooms)
        ids << entry.roomId;
    return ids;
}

} // namespace

class StoreTest : public VirtualClockTest {
protected:
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        open();
    }
    void open()
    {
        QString error;
        context = ManagedObjectContext::open(path(), LuvoLocalStore::managedObjectModel(), &error);
        ASSERT_TRUE(context) << error.toStdString();
    }
    QString path() const { return QDir(Sandbox::documentsPath()).filePath(QStringLiteral("CoreDataModel.sqlite")); }
    LuvoCoreDataManager store() { return LuvoCoreDataManager(context.get()); }
    // One login a second apart, so "newest" is never a tie.
    void login(const QString& name, int type = LuvoCoreDataManager::kLoginTypeUsername)
    {
        advance(1000);
        store().saveCoreDataWithLoginTypeWithUsernameWithPassword(type, name, QStringLiteral("secret"));
    }
    void enter(int room)
    {
        advance(1000);
        store().addViewedRoomLog(room);
    }
    QStringList logins() { return names(store().selectAllWithLoginTypeWithUsername(-2, std::nullopt)); }
    // Inserts rows as an older version of the application left them.
    void insertRaw(const QVariant& name, int type, double time)
    {
        ASSERT_TRUE(context->execute(
            QStringLiteral("INSERT INTO UsernameLoginType (username, logintype, logintime) VALUES (?, ?, ?)"),
            {name, type, time}));
        ASSERT_TRUE(context->save());
    }

    std::unique_ptr<ManagedObjectContext> context;
};

TEST_F(StoreTest, LoginsKeepFiveNewestFirst)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        login(QString::fromLatin1(name));
    EXPECT_EQ(logins(), (QStringList{"e", "d", "c", "b", "a"}));

    login(QStringLiteral("f")); // a sixth name evicts the oldest
    EXPECT_EQ(logins(), (QStringList{"f", "e", "d", "c", "b"}));

    login(QStringLiteral("c")); // a known name only moves to the top
    EXPECT_EQ(logins(), (QStringList{"c", "f", "e", "d", "b"}));

    // A save without a name changes nothing (it used to evict the oldest for nothing).
    store().saveCoreDataWithLoginTypeWithUsernameWithPassword(-2, QString());
    EXPECT_EQ(logins(), (QStringList{"c", "f", "e", "d", "b"}));

    // Other login types have lists of their own.
    login(QStringLiteral("q"), -3);
    EXPECT_EQ(logins().size(), 5);
    EXPECT_EQ(names(store().selectAllWithLoginTypeWithUsername(-3, std::nullopt)), QStringList{"q"});
}

TEST_F(StoreTest, RenameMovesTheEntryAndIgnoresUnknownNames)
{
    login(QStringLiteral("old"));
    login(QStringLiteral("other"));
    advance(1000);
    store().updateRecentCoreDataWithLoginTypeWithOldUsernameWithNewUsername(-2, QStringLiteral("missing"),
                                                                            QStringLiteral("x"));
    EXPECT_EQ(logins(), (QStringList{"other", "old"}));
    store().updateRecentCoreDataWithLoginTypeWithOldUsernameWithNewUsername(-2, QStringLiteral("old"),
                                                                            QStringLiteral("new"));
    EXPECT_EQ(logins(), (QStringList{"new", "other"}));
}

TEST_F(StoreTest, NoPasswordIsEverStored)
{
    login(QStringLiteral("alice"));
    QVector<ManagedObjectContext::Row> columns;
    ASSERT_TRUE(
        context->fetch(QStringLiteral("SELECT name FROM pragma_table_info('UsernameLoginType')"), {}, &columns));
    for (const auto& column : columns)
        EXPECT_NE(column[0].toString(), QStringLiteral("password"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("secret"));
}

TEST_F(StoreTest, NamelessEntriesAreDroppedOnLookup)
{
    ASSERT_NO_FATAL_FAILURE(insertRaw(QVariant(), -2, 10));
    UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("SelectedLoginLog"));
    login(QStringLiteral("alice"));
    EXPECT_EQ(logins(), QStringList{"alice"});
    QVector<ManagedObjectContext::Row> rows;
    ASSERT_TRUE(context->fetch(QStringLiteral("SELECT COUNT(*) FROM UsernameLoginType"), {}, &rows));
    EXPECT_EQ(rows[0][0].toInt(), 1);
}

// Seven entries of mixed types, the third nameless: the first, second, fourth and fifth stay.
TEST_F(StoreTest, OneTimeConversionKeepsFourOfSeven)
{
    const struct {
        QVariant name;
        int type;
    } rows[] = {{QStringLiteral("n1"), -3}, {QStringLiteral("n2"), -2}, {QVariant(), -2},
                {QStringLiteral("n4"), -4}, {QStringLiteral("n5"), 1},  {QStringLiteral("n6"), -2},
                {QStringLiteral("n7"), -3}};
    double time = 700;
    for (const auto& row : rows)
        ASSERT_NO_FATAL_FAILURE(insertRaw(row.name, row.type, time--));

    EXPECT_EQ(logins(), (QStringList{"n1", "n2", "n4", "n5"}));
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("SelectedLoginLog")), 1);
    QVector<ManagedObjectContext::Row> left;
    ASSERT_TRUE(context->fetch(QStringLiteral("SELECT COUNT(*), MIN(logintype), MAX(logintype) FROM UsernameLoginType"),
                               {}, &left));
    EXPECT_EQ(left[0][0].toInt(), 4);
    EXPECT_EQ(left[0][1].toInt(), -2);
    EXPECT_EQ(left[0][2].toInt(), -2);

    // Once done, it never runs again: an old-type entry added later stays as it is.
    ASSERT_NO_FATAL_FAILURE(insertRaw(QStringLiteral("late"), -3, 800));
    logins();
    EXPECT_EQ(names(store().selectAllWithLoginTypeWithUsername(-3, std::nullopt)), QStringList{"late"});
}

TEST_F(StoreTest, ViewedRoomsKeepTwentyNewestFirst)
{
    for (int room = 1; room <= 20; ++room)
        enter(room);
    enter(21); // evicts room 1, visited longest ago
    QList<int> expected;
    for (int room = 21; room >= 2; --room)
        expected << room;
    EXPECT_EQ(roomIds(store().selectAllRoomLogWithRoomID(0)), expected);

    enter(5); // re-entering a listed room only moves it to the top
    const QList<int> rooms = roomIds(store().selectAllRoomLogWithRoomID(0));
    EXPECT_EQ(rooms.size(), 20);
    EXPECT_EQ(rooms.first(), 5);
    EXPECT_EQ(rooms.count(5), 1);
    EXPECT_EQ(roomIds(store().selectAllRoomLogWithRoomID(5)), QList<int>{5});
}

TEST_F(StoreTest, SurvivesARestart)
{
    login(QStringLiteral("alice"));
    enter(42);
    context.reset();
    open();
    EXPECT_EQ(logins(), QStringList{"alice"});
    EXPECT_EQ(roomIds(store().selectAllRoomLogWithRoomID(0)), QList<int>{42});
}

// A writer killed in the middle of its saves leaves a whole store holding every save it finished.
TEST_F(StoreTest, SurvivesAKillMidWrite)
{
    context.reset();
    QProcess writer;
    writer.start(qEnvironmentVariable("LUVO_STORE_WRITER"), {path()});
    ASSERT_TRUE(writer.waitForStarted());
    int lastSaved = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            while (writer.canReadLine())
                lastSaved = writer.readLine().trimmed().toInt();
            return lastSaved >= 60;
        },
        60000));
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished();
    while (writer.canReadLine())
        lastSaved = writer.readLine().trimmed().toInt();

    open();
    QVector<ManagedObjectContext::Row> check;
    ASSERT_TRUE(context->fetch(QStringLiteral("PRAGMA integrity_check"), {}, &check));
    EXPECT_EQ(check[0][0].toString(), QStringLiteral("ok"));
    const QList<int> rooms = roomIds(store().selectAllRoomLogWithRoomID(0));
    ASSERT_EQ(rooms.size(), 20);
    // Every reported save is there: the newest room is the last reported one or the one after it.
    EXPECT_TRUE(rooms.contains(lastSaved));
    EXPECT_GE(rooms.first(), lastSaved);
    EXPECT_LE(rooms.first(), lastSaved + 1);
}

// The application's stores (the rooms viewed, the group chat's history) and the sandbox's folders
// are the user's alone: made so in a fresh sandbox, and closed to others in a sandbox an older run
// left readable (folders 0755, stores 0644) the next time the application opens them.
TEST(SandboxModes, TheStoresAndTheirFoldersAreTheUsersAlone)
{
    const QByteArray home = qgetenv("LUVO_HOME");
    struct Case {
        const char* name;
        bool leftOpenBefore;
    } const cases[] = {{"a fresh sandbox", false}, {"a sandbox an older run left readable", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("home"));
        qputenv("LUVO_HOME", QFile::encodeName(root));
        const QString chatStore = root + QStringLiteral("/Library/Application Support/CoreData_Luvo_XMPP.sqlite");
        const QString roomsStore = root + QStringLiteral("/Documents/CoreDataModel.sqlite");
        const QStringList folders{root, root + QStringLiteral("/Documents"), root + QStringLiteral("/Library"),
                                  root + QStringLiteral("/Library/Application Support")};
        const auto openBoth = [] {
            LuvoXMPPCoreDataStorage chat(QStringLiteral("CoreData_Luvo_XMPP"));
            LuvoLocalStore rooms;
            ASSERT_NE(rooms.context(), nullptr);
            LuvoCoreDataManager(rooms.context()).addViewedRoomLog(100101);
            rooms.save();
        };
        if (c.leftOpenBefore) {
            for (const QString& folder : folders)
                ASSERT_TRUE(QDir().mkpath(folder));
            {
                // Written by a run whose stores took the umask's modes.
                QString error;
                for (const QString& store : {chatStore, roomsStore})
                    ASSERT_TRUE(ManagedObjectContext::open(store, QStringLiteral("CREATE TABLE t (x)"), &error));
            }
            for (const QString& folder : folders)
                ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            for (const QString& store : {chatStore, roomsStore})
                ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0644), 0);
        }
        openBoth();
        const auto modeOf = [](const QString& path) {
            struct stat info {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        for (const QString& folder : folders)
            EXPECT_EQ(modeOf(folder), 0700) << qPrintable(folder);
        for (const QString& store : {chatStore, roomsStore})
            EXPECT_EQ(modeOf(store), 0600) << qPrintable(store);
    }
    qputenv("LUVO_HOME", home);
}
