// User defaults and the secret store: typed round trips, reloading as after a restart, damaged
// files and file modes; what a writer killed mid-write leaves, removed at the next start.
#include "platform/atomic_file.h"
#include "tests/support/luvo_test.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

mode_t fileMode(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

struct TypedCase {
    const char* key;
    QVariant value;
};

// One value of every storable type, including the ones JSON cannot tell apart by itself.
const std::vector<TypedCase>& typedCases()
{
    static const std::vector<TypedCase> cases = {
        {"int", QVariant::fromValue<qint64>(-7)},
        {"int64", QVariant::fromValue<qint64>(9'007'199'254'740'993)}, // beyond a double's 53 bits
        {"double", 2.5},
        {"bool", true},
        {"text", QString("张三 \"quoted\"")},
        {"emptyText", QString("")},
        {"data", QByteArray("\x00\x01\xff{\"$data\"}", 12)},
        {"date", QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC)},
        {"list", QVariantList{1, "two", QVariantList{3.5}, QByteArray("b")}},
        {"dictionary", QVariantMap{{"a", 1}, {"nested", QVariantMap{{"b", false}}}}},
    };
    return cases;
}

TEST(UserDefaults, TypedValuesSurviveARestart)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    for (const auto& c : typedCases())
        defaults.setObjectForKey(c.value, c.key);
    UserDefaults::resetStandardUserDefaults(); // read back from the file, as a new run would

    for (const auto& c : typedCases()) {
        SCOPED_TRACE(c.key);
        const QVariant stored = defaults.objectForKey(c.key);
        EXPECT_EQ(stored, c.value) << stored.typeName();
    }
    EXPECT_EQ(defaults.integerForKey("int64"), 9'007'199'254'740'993);
    EXPECT_FALSE(defaults.stringForKey("emptyText").isNull());
    EXPECT_TRUE(defaults.stringForKey("emptyText").isEmpty());
}

TEST(UserDefaults, TypedReadsConvertAndDefault)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(QString("12"), "numberAsText");
    defaults.setIntegerForKey(5, "number");
    defaults.setBoolForKey(true, "flag");
    EXPECT_EQ(defaults.integerForKey("numberAsText"), 12);
    EXPECT_EQ(defaults.stringForKey("number"), "5");
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("number"), 5.0);

    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_TRUE(defaults.stringForKey("missing").isNull());
    EXPECT_TRUE(defaults.arrayForKey("number").isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey("missing").isEmpty());
    EXPECT_TRUE(defaults.dataForKey("numberAsText").isNull());

    // nil removes; a type the file cannot hold is refused without touching the old value.
    defaults.setObjectForKey(QString(), "number");
    EXPECT_FALSE(defaults.objectForKey("number").isValid());
    defaults.setObjectForKey(QVariant::fromValue(QSize(1, 2)), "flag");
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_TRUE(defaults.synchronize());
}

TEST(UserDefaults, DamagedFileStartsEmptyAndIsKeptAside)
{
    const QString path = Sandbox::preferencesPath() + "/defaults.json";
    const QByteArray damaged = "{\"username\": \"ann\", \"GuestUserId\": 4"; // cut off mid-write
    for (const QByteArray& bytes : {damaged, QByteArray("[1, 2]"), QByteArray("\xff\xfe garbage")}) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(path, bytes);
        UserDefaults::resetStandardUserDefaults();
        auto& defaults = UserDefaults::standardUserDefaults();
        EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
        QFile aside(path + ".corrupt");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);

        defaults.setIntegerForKey(1, "GuestUserId"); // and the defaults work again
        UserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(defaults.integerForKey("GuestUserId"), 1);
    }
}

TEST(SecretStore, FileIsPrivateToItsOwnerAndSurvivesARestart)
{
    auto& secrets = SecretStore::shared();
    ASSERT_TRUE(secrets.setStringForKey("t0ken", "token"));
    ASSERT_TRUE(secrets.setDataForKey(QByteArray("\x01\x02", 2), "key"));
    EXPECT_EQ(fileMode(secrets.filePath()), 0600u);

    SecretStore::resetShared();
    EXPECT_EQ(secrets.stringForKey("token"), "t0ken");
    EXPECT_EQ(secrets.dataForKey("key"), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(secrets.stringForKey("missing").isNull());

    ASSERT_TRUE(secrets.setStringForKey(QString(), "token"));
    SecretStore::resetShared();
    EXPECT_TRUE(secrets.stringForKey("token").isNull());
    EXPECT_EQ(fileMode(secrets.filePath()), 0600u);

    // Nothing secret leaks into user defaults.
    EXPECT_FALSE(QFile::exists(Sandbox::preferencesPath() + "/defaults.json"));
}

TEST(SecretStore, AFileOthersCouldReadIsNarrowedOnLoad)
{
    const QString path = Sandbox::libraryPath() + "/secrets.json";
    writeFile(path, "{\"token\": \"abc\"}");
    ::chmod(QFile::encodeName(path).constData(), 0644);
    SecretStore::resetShared();
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_EQ(SecretStore::shared().stringForKey("token"), "abc");
}

} // namespace

TEST(StaleTemporaries, AWriterKilledMidWriteLeavesNothingAfterTheNextStart)
{
    const QString root = sandboxPath() + "/stale";
    const QString target = root + "/Library/Caches/big.bin";
    writeFile(target, "old");
    // A child writes 256 MB atomically and is killed with SIGKILL once its temporary file exists.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writeFileAtomically(target, QByteArray(256 * 1024 * 1024, 'x'));
        _exit(0);
    }
    const QString prefix = QStringLiteral("big.bin.tmp.%1.").arg(child);
    const auto leftovers = [&] {
        return QDir(root + "/Library/Caches").entryList({prefix + "*"}, QDir::Files | QDir::Hidden);
    };
    ASSERT_TRUE(runUntil([&] { return !leftovers().isEmpty(); }, 20000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(leftovers().size(), 1);

    // Around it, what other interrupted work leaves, and what must stay.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(start - 60'000);
    const auto made = [&](const QString& path, bool old, bool folder = false) {
        if (folder)
            QDir().mkpath(path + "/inner");
        else
            writeFile(path, "x");
        if (old) {
            const utimbuf times{time_t(earlier.toSecsSinceEpoch()), time_t(earlier.toSecsSinceEpoch())};
            ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        }
    };
    const struct {
        QString path;
        bool old;
        bool folder;
        bool stays;
    } rows[] = {
        {root + "/Documents/defaults.json", true, false, true},
        {root + "/Library/Caches/pic.jpg.part", true, false, false},
        {root + "/Library/Caches/fresh.jpg.part", false, false, true},
        {root + QStringLiteral("/Library/Preferences/defaults.json.tmp.%1.1").arg(::getpid()), true, false, true},
        {root + "/Library/Caches/Luvo_Emojs/.61.3.unpacking", true, true, false},
        {root + "/Library/Caches/Luvo_Emojs/.61.4.zip", true, false, false},
        {root + "/Library/Caches/Luvo_Emojs/61", true, true, true},
        {root + "/Library/Caches/gifts/7.partial-AbC123", true, true, false},
    };
    for (const auto& row : rows)
        made(row.path, row.old, row.folder);
    QFile::link(root + "/Library/Caches/big.bin", root + "/Library/Caches/link.tmp.1.1");

    EXPECT_EQ(removeStaleTemporaries(root, start), 5);
    EXPECT_TRUE(leftovers().isEmpty());
    for (const auto& row : rows)
        EXPECT_EQ(QFileInfo::exists(row.path), row.stays) << row.path.toStdString();
    EXPECT_TRUE(QFileInfo(root + "/Library/Caches/link.tmp.1.1").isSymLink()) << "links are not followed";
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
}
