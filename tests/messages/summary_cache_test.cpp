// The message centre's summary cache: the merge of a server reply into the file, read back by an
// independent reader (Python's plistlib), and the file's life: restarts, logouts, users, a writer
// killed mid-write, bounds and privacy.
#include "Luvo/CommonTools/PropertyList.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/Setting/LuvoMessageSummaryCache.h"
#include "tests/support/luvo_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <utility>

namespace {

// Exercises LuvoMessageSummaryCache on real files: a test builds rows as variant maps or installs
// a fixture, calls the cache, and in many checks reads the resulting file through a Python
// process, so that a mistake shared by the cache's own writer and reader would still show. shape()
// reduces a file to type, room and time in file order, which makes sorting and dropped rows easy
// to compare. Cache objects of one user share that user's file, so a test with several starting
// states replaces the file before each one.
constexpr int kUser = 200001;

QString fixture(const char* name)
{
    return QStringLiteral(MESSAGES_FIXTURES_DIR "/") + QLatin1String(name);
}

// The file as Python's plistlib reads it, as JSON; an empty array when it cannot.
QJsonArray readIndependently(const QString& path)
{
    // The path travels as an argument of its own, not inside the script, so it needs no quoting.
    // json.dumps escapes non-ASCII characters by default, which keeps the output independent of
    // the console's encoding.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,plistlib,sys;print(json.dumps(plistlib.load(open(sys.argv[1],'rb'))))"),
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    // A top-level value other than an array also ends up as an empty array here, just like a
    // failed read.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QVariantMap row(int type, double time, const QString& message = {}, int context = 0, int count = 0)
{
    return {{"msgType", type}, {"msgtime", time}, {"message", message}, {"context", context}, {"count", count}};
}

// Takes the row by value, so the caller's map stays as it is. The null imitates a JSON null in a
// server reply.
QVariantMap withNullGender(QVariantMap r)
{
    r.insert(QStringLiteral("roomgender"), QVariant::fromValue(nullptr));
    return r;
}

// "type/context@time" for each row, in file order.
QStringList shape(const QJsonArray& rows)
{
    // Type and time are accepted as numbers or as strings, because a write-back stores the time as
    // text such as "12345.000000". Without the string branch such a row would show time 0.
    QStringList out;
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        const QJsonValue time = r.value("msgtime");
        const double t = time.isString() ? time.toString().toDouble() : time.toDouble();
        const QJsonValue type = r.value("msgType");
        out << QStringLiteral("%1/%2@%3")
                   .arg(type.isString() ? type.toString().toInt() : type.toInt())
                   .arg(r.value("context").toInt())
                   .arg(t);
    }
    return out;
}

// The mask drops the file type bits and keeps the permissions. A failed stat gives 0, which
// matches none of the modes expected below.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

void installFixture(const LuvoMessageSummaryCache& cache, const char* name)
{
    // QFile::copy does not overwrite an existing file, so the old one has to go first. It creates
    // no directories either: the cache's directory must exist by now.
    QFile::remove(cache.path());
    ASSERT_TRUE(QFile::copy(fixture(name), cache.path()));
}

} // namespace

class SummaryCacheTest : public ::testing::Test {};

TEST_F(SummaryCacheTest, MergeTable)
{
    struct Case {
        const char* name;
        const char* cached; // fixture, or nullptr for no file
        QVariantList server;
        bool written;
        QStringList rows;
    };
    // The rules behind the expected rows: types 2 to 6 are present after a merge, and a missing
    // one gets a placeholder whose time is its type number. Rows are sorted by time, newest first.
    // In the second case 900 and 800 come from the server, 950 is dropped as type 7, and 6, 5, 4
    // and 2 are filled in. Type 1 rows come from the reply alone and may repeat a room. For
    // another type the first server row wins: 9000 replaces the cached 4000, and 8000 is dropped.
    const Case cases[] = {
        {"no cache, empty reply: nothing written", nullptr, {}, false, {}},
        {"no cache: placeholders, null genders, type 7 dropped",
         nullptr,
         {withNullGender(row(3, 900, "dyn")), withNullGender(row(1, 800, "stage", 100101, 2)), row(7, 950, "apply")},
         true,
         {"3/0@900", "1/100101@800", "6/0@6", "5/0@5", "4/0@4", "2/0@2"}},
        {"cache, empty reply: stage rows go, typed rows stay",
         "summary_cache.plist",
         {},
         true,
         {"3/0@4000", "2/0@2000", "4/0@1000", "6/0@6", "5/0@5"}},
        {"a type's row replaced, its second row dropped, a reported room kept",
         "summary_cache.plist",
         {row(3, 9000, "new dynamic"), row(3, 8000, "second"), withNullGender(row(1, 7000, "again", 100101, 4))},
         true,
         {"3/0@9000", "1/100101@7000", "2/0@2000", "4/0@1000", "6/0@6", "5/0@5"}},
        {"stage rows added and doubled",
         "summary_cache.plist",
         {row(1, 6000, "a", 100101), row(1, 5500, "b", 100101), row(1, 100, "c", 100103), row(7, 9999, "apply")},
         true,
         {"1/100101@6000", "1/100101@5500", "3/0@4000", "2/0@2000", "4/0@1000", "1/100103@100", "6/0@6", "5/0@5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LuvoMessageSummaryCache cache(kUser);
        // The cases share one user and so one file; a leftover from the case before would count as
        // cached rows.
        QFile::remove(cache.path());
        if (c.cached)
            installFixture(cache, c.cached);
        EXPECT_EQ(cache.merge(c.server), c.written);
        if (!c.written) {
            EXPECT_FALSE(QFile::exists(cache.path()));
            continue;
        }
        const QJsonArray back = readIndependently(cache.path());
        EXPECT_EQ(shape(back), c.rows);
        for (const QJsonValue& v : back)
            EXPECT_FALSE(v.toObject().value("roomgender").isNull()) << "a property list holds no null";
    }
}

TEST_F(SummaryCacheTest, MergedRowsKeepWhatTheServerSent)
{
    const LuvoMessageSummaryCache cache(kUser);
    installFixture(cache, "summary_cache.plist");
    // The text has characters that XML must escape, and "from" is a key row() does not set, so it
    // shows that extra keys survive. Time 9000 sorts this row to the front, where first() picks it
    // up.
    QVariantMap dynamic = row(3, 9000, "新的 & <动态>", 0, 5);
    dynamic.insert("from", 100101);
    ASSERT_TRUE(cache.merge({dynamic}));
    const QJsonObject first = readIndependently(cache.path()).first().toObject();
    EXPECT_EQ(first.value("message").toString(), QStringLiteral("新的 & <动态>"));
    EXPECT_EQ(first.value("count").toInt(), 5);
    EXPECT_EQ(first.value("from").toInt(), 100101);
}

TEST_F(SummaryCacheTest, UnusableFilesAreNoCacheAndLoadWritesPlaceholders)
{
    for (const char* name : {"not_an_array.plist", "truncated.plist"}) {
        SCOPED_TRACE(name);
        const LuvoMessageSummaryCache cache(kUser);
        installFixture(cache, name);
        EXPECT_FALSE(cache.read());
        // load() returns the placeholders and also writes them, so the unusable file is replaced
        // on disk by a readable one.
        const QVariantList rows = cache.load();
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(shape(readIndependently(cache.path())), QStringList({"6/0@6", "5/0@5", "4/0@4", "3/0@3", "2/0@2"}));
    }
    // A file over the cap is not read at all.
    const LuvoMessageSummaryCache cache(kUser);
    QFile big(cache.path());
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(LuvoMessageSummaryCache::kMaxFileBytes + 1, ' '));
    big.close();
    EXPECT_FALSE(cache.read());
}

TEST_F(SummaryCacheTest, AReplyIsCutAtTheRowsAsked)
{
    QVariantList server;
    for (int i = 0; i < LuvoMessageSummaryCache::kMaxRows + 50; ++i)
        server.append(row(1, 100000 - i, QString(), 1000 + i));
    const std::optional<QVariantList> rows = LuvoMessageSummaryCache::mergedRows(std::nullopt, server);
    ASSERT_TRUE(rows);
    // The cut applies to the server's rows: of kMaxRows + 50 stage rows kMaxRows stay. The reply
    // has none of types 2 to 6, so five placeholders come on top.
    EXPECT_EQ(rows->size(), LuvoMessageSummaryCache::kMaxRows + 5);
}

TEST_F(SummaryCacheTest, ChangesFindTheirRowByTypeAndRoom)
{
    const LuvoMessageSummaryCache cache(kUser);
    installFixture(cache, "summary_cache.plist");
    FetchMessageInfo item;
    item.nickname = QStringLiteral("小鹿");
    item.message = QStringLiteral("晚上好");
    item.describe = QStringLiteral("维护");
    item.id = 77;
    item.msgtime = 12345;
    struct WriteBack {
        int type;
        QString message;
        QString id;
    };
    // The message depends on the type: type 2 joins nickname and message, type 4 takes the
    // description, types 3 and 5 take the message alone. The ids 21, 31 and 41 differ from the
    // item's 77, so those rows must keep the id they had, while type 5 is expected to carry the
    // item's.
    for (const WriteBack& w : {WriteBack{2, "小鹿 晚上好", "21"}, WriteBack{3, "晚上好", "31"},
                               WriteBack{4, "维护", "41"}, WriteBack{5, "晚上好", "77"}}) {
        SCOPED_TRACE(w.type);
        ASSERT_TRUE(cache.writeBack(w.type, item));
        for (const QJsonValue& v : readIndependently(cache.path())) {
            const QJsonObject r = v.toObject();
            const int type =
                r.value("msgType").isString() ? r.value("msgType").toString().toInt() : r.value("msgType").toInt();
            if (type != w.type)
                continue;
            EXPECT_EQ(r.value("message").toString(), w.message);
            // The time is stored as text with six decimals, and the unread count is removed, not
            // set to 0.
            EXPECT_EQ(r.value("msgtime").toString(), QStringLiteral("12345.000000"));
            EXPECT_FALSE(r.contains("count"));
            EXPECT_EQ(r.value("id").toVariant().toString(), w.id);
        }
    }
    // The file keeps its order after write-backs; only a merge sorts.
    EXPECT_EQ(shape(readIndependently(cache.path())).first(), QStringLiteral("1/100101@5000"));

    cache.markRead(4);
    cache.removeStageRow(100102);
    const QJsonArray rows = readIndependently(cache.path());
    EXPECT_EQ(shape(rows).filter(QStringLiteral("100102")).size(), 0);
    for (const QJsonValue& v : rows) {
        if (v.toObject().value("msgType").toInt() == 4) {
            EXPECT_EQ(v.toObject().value("count").toInt(), 0);
        }
    }
    // Returns how many stage rows it removed, counted after room 100102 has already gone. The
    // pattern "^1/" then matches type 1 at the start of a shape.
    EXPECT_EQ(cache.removeAllStageRows(), 3);
    EXPECT_EQ(shape(readIndependently(cache.path())).filter(QRegularExpression("^1/")).size(), 0);
}

TEST_F(SummaryCacheTest, EachUserHasAPrivateFileThatOutlivesRestartsAndLogouts)
{
    const LuvoMessageSummaryCache a(kUser);
    const LuvoMessageSummaryCache b(200002);
    ASSERT_TRUE(a.merge({row(1, 500, "A's stage", 100101, 1)}));
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(a.path().endsWith(QStringLiteral("/MSG/200001/UserMessageList.plist")));
    // User B sees only placeholders.
    for (const QVariant& r : b.load())
        EXPECT_NE(r.toMap().value("msgType").toInt(), 1);
    // A new object (a restart, or A logging in again after B) reads A's rows back.
    const QVariantList again = LuvoMessageSummaryCache(kUser).load();
    // Time 500 is above the placeholders' 6 to 2, so the stage row comes first.
    EXPECT_EQ(again.first().toMap().value("message").toString(), QStringLiteral("A's stage"));

    EXPECT_EQ(modeOf(a.path()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(a.path()).absolutePath()), 0700);
    // Going up twice from the file reaches the MSG directory, which must be closed to other
    // accounts just like the user's own directory below it.
    EXPECT_EQ(modeOf(QFileInfo(QFileInfo(a.path()).absolutePath()).absolutePath()), 0700);
}

TEST_F(SummaryCacheTest, AWriterKilledMidWriteLeavesTheOldOrTheNewFile)
{
    const LuvoMessageSummaryCache cache(kUser);
    QVariantList oldRows, newRows;
    // The two sets differ in one word of equal length, so the file's size could not tell them
    // apart; the bytes have to be compared.
    for (int i = 0; i < 3000; ++i) {
        oldRows.append(row(1, 1e6 - i, QStringLiteral("old %1").arg(i), i));
        newRows.append(row(1, 1e6 - i, QStringLiteral("new %1").arg(i), i));
    }
    ASSERT_TRUE(cache.write(oldRows));
    // The comparison at the end relies on the cache file being byte for byte what
    // propertyListOfValue gives for the same rows.
    const QByteArray oldBytes = *propertyListOfValue(oldRows);
    const QByteArray newBytes = *propertyListOfValue(newRows);
    const QString oldPath = sandboxPath() + QStringLiteral("/old.plist");
    const QString newPath = sandboxPath() + QStringLiteral("/new.plist");
    for (const auto& [path, bytes] : {std::pair{oldPath, oldBytes}, std::pair{newPath, newBytes}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The writer is a process of its own (it inherits this test's sandbox): a copy of this
    // multi-threaded process made by fork() could not safely write files.
    QProcess writer;
    writer.start(qEnvironmentVariable("LUVO_CACHE_WRITER"), {QString::number(kUser), newPath, oldPath});
    ASSERT_TRUE(writer.waitForStarted());
    // Wait until it has replaced the file a few times, then kill it wherever it is.
    int written = 0;
    // Each output line is a running count, and the last complete line read wins. The wait also
    // ends when the writer exits, so a true result alone does not prove four writes; the count is
    // checked separately below.
    const bool wrote = runUntil(
        [&] {
            while (writer.canReadLine())
                written = writer.readLine().trimmed().toInt();
            return written >= 4 || writer.state() == QProcess::NotRunning;
        },
        60000);
    ::kill(pid_t(writer.processId()), SIGKILL);
    // Waits until the process is gone, so that nothing can change the file while it is read.
    writer.waitForFinished();
    EXPECT_TRUE(wrote);
    EXPECT_GE(written, 4) << writer.readAllStandardError().toStdString();

    QFile file(cache.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Either complete version is accepted, since the kill may land before or after a replacement;
    // a cut or mixed file matches neither.
    EXPECT_TRUE(bytes == oldBytes || bytes == newBytes);
    EXPECT_TRUE(cache.read());
}
