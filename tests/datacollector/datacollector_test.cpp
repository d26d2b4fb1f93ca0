// The collector on virtual time against the devserver's analytics host.
#include "tests/datacollector/test_screens.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"
#include "tests/support/scoped_env.h"

#include "devserver/areas/extra_handlers_http.h"

#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/DeviceIdentifier.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"

#include "platform/atomic_file.h"

#include <QFile>

#include <atomic>
#include <chrono>

using namespace luvo::devserver;
using namespace std::chrono_literals;

namespace {

// The extra 123 ms make rounding visible: session ids are cut to whole seconds and lose them,
// while record times keep them.
constexpr qint64 kStart = 1'765'000'000'123; // ms since 1970; 123 ms past a whole second

// A missing file and an unreadable one both come back as an empty list; a test that must tell them
// apart has to look at the file itself.
QList<CollectorRecord> storedRecords()
{
    QFile file(LuvoDataCollector::recordFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return recordsOfPropertyList(file.readAll()).value_or(QList<CollectorRecord>());
}

} // namespace

// Fixture that joins a collector to a local analytics service, a small page table and a virtual
// clock. Tests adjust the environment, the server's answers or the record file first and then call
// start(), because the collector asks its gate as soon as it starts.
class DataCollectorTest : public DevServerTest {
protected:
    void SetUp() override
    {
        DevServerTest::SetUp();
        Clock::useVirtualTime(kStart);
        analytics.install(devServer());
        analyticsUrl = std::make_unique<ScopedSetting>("analytics_url", devServer().httpUrl(QString()).toString());
        // The provider reads userId at each call, so a test can switch to a guest while the
        // collector is running.
        setCurrentUserProvider([this] { return CurrentUserCredentials{userId.load(), QStringLiteral("tok")}; });
        const QString table = sandboxPath() + "/LuvoViewControllerList.plist";
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One page id is a string and the other an integer; records carry both as text, "1001" and
        // "1002". UnlistedScreen has no entry, so actions on it are turned away.
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>HallScreen</key><string>1001</string>"
                   "<key>ProfileScreen</key><integer>1002</integer>"
                   "</dict></plist>\n");
        file.close();
        environment.pageTablePath = table;
        environment.isRoomOpen = [this] { return roomOpen.load(); };
    }
    void TearDown() override
    {
        // The collector goes first, as the callbacks in its environment read members of this
        // fixture and its uploads need the server that the base class takes down last.
        collector.reset();
        setCurrentUserProvider({});
        analyticsUrl.reset();
        Clock::useRealTime();
        DevServerTest::TearDown();
    }

    LuvoDataCollector& start()
    {
        collector = std::make_unique<LuvoDataCollector>(environment);
        collector->waitForQueue(); // the gate has answered
        return *collector;
    }
    // Each view comes one second after the one before, starting at kStart + 1000, so view i has
    // the time kStart + i * 1000. The wait at the end lets the saves they started finish before a
    // test looks at the file or the server.
    void pageViews(int count)
    {
        for (int i = 0; i < count; ++i) {
            Clock::advance(1000);
            ASSERT_TRUE(collector->viewDidAppear(&hall));
        }
        collector->waitForQueue();
    }
    // The record file cannot be written while failWrites is set.
    void failWritesWhileSet()
    {
        // The flag is read at each write, so a test can make writing fail and work again under a
        // running collector. The environment is handed over on construction, so this has to be
        // called before start().
        environment.writeFile = [this](const QString& path, const QByteArray& data) {
            return !failWrites && writeFileAtomically(path, data);
        };
    }
    // The upload line of a page view of the hall at `timeMs` in the session that began at kStart.
    static QString hallLine(qint64 timeMs, qint64 stamp)
    {
        // The fields are user, device, session, active flag, page, action, remark and time, then
        // three empty ones and the stamp. The remark of a page view is empty, hence the two bars
        // after 2100.
        return QStringLiteral("42|%1|%2|1|1001|2100||%3||||%4;")
            .arg(deviceIdentifier())
            .arg(kStart / 1000 * 1000 + 1000) // the session began with the first view, 1 s in
            .arg(timeMs)
            .arg(stamp);
    }

    AnalyticsService analytics;
    std::unique_ptr<ScopedSetting> analyticsUrl;
    std::atomic<int> userId{42};
    std::atomic_bool roomOpen{false};
    std::atomic_bool failWrites{false};
    LuvoDataCollector::Environment environment;
    std::unique_ptr<LuvoDataCollector> collector;
    HallScreen hall;
    ProfileScreen profile;
    UnlistedScreen unlisted;
};

TEST_F(DataCollectorTest, TenthRecordStartsASave)
{
    start();
    // Nine records stay in memory and no file is made; the tenth moves all ten to the file and
    // empties the buffer.
    pageViews(9);
    EXPECT_FALSE(QFile::exists(LuvoDataCollector::recordFilePath()));
    EXPECT_EQ(collector->bufferedRecordCount(), 9);
    pageViews(1);
    EXPECT_EQ(collector->bufferedRecordCount(), 0);
    const QList<CollectorRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), 10);
    // The session id is the time of the first view cut to the second, 1765000001000, while the
    // time of the tenth view keeps its milliseconds, 1765000010123.
    const CollectorRecord expected{{"userid", "42"},
                                   {"isactive", "1"},
                                   {"deviceId", deviceIdentifier()},
                                   {"sessionid", QString::number(kStart / 1000 * 1000 + 1000)},
                                   {"time", QString::number(kStart + 10'000)},
                                   {"pageid", "1001"},
                                   {"actionid", "2100"}};
    EXPECT_EQ(stored.last(), expected);
}

TEST_F(DataCollectorTest, HundredRecordsUploadTheExactPipeTextOnce)
{
    start();
    pageViews(100); // saves at 10, 20, ... 90 keep them; the one at 100 uploads
    const QStringList uploads = analytics.uploads();
    ASSERT_EQ(uploads.size(), 1);
    // Whole seconds times 100: after 100 views the clock shows 1765000100123, which gives
    // 1765000100 and then 176500010000. The division must come first, or the milliseconds would
    // remain in the stamp.
    const qint64 stamp = Clock::now() / 1000 * 100;
    QString expected;
    for (int i = 1; i <= 100; ++i)
        expected += hallLine(kStart + i * 1000, stamp);
    EXPECT_EQ(uploads[0], expected);
    EXPECT_TRUE(storedRecords().isEmpty());

    pageViews(100); // the next hundred go alone
    ASSERT_EQ(analytics.uploads().size(), 2);
    // Each record ends with one semicolon, so counting them counts the records sent.
    EXPECT_EQ(analytics.uploads()[1].count(';'), 100);
    EXPECT_TRUE(analytics.uploads()[1].startsWith(hallLine(kStart + 101'000, Clock::now() / 1000 * 100).left(30)));
}

TEST_F(DataCollectorTest, UploadLines)
{
    const QString d = deviceIdentifier();
    // A key missing from a record leaves its field empty but keeps the bar, so later fields do not
    // shift: a background record without page and remark gives "a||71||t".
    const struct {
        const char* name;
        CollectorRecord record;
        QString line;
    } cases[] = {
        {"every key",
         {{"userid", "u"},
          {"deviceId", "d"},
          {"sessionid", "s"},
          {"isactive", "a"},
          {"pageid", "p"},
          {"actionid", "c"},
          {"remark", "r"},
          {"time", "t"}},
         "u|d|s|a|p|c|r|t||||500;"},
        {"guest without id",
         {{"deviceId", "d"}, {"sessionid", "s"}, {"isactive", "0"}, {"pageid", "p"}, {"actionid", "c"}, {"time", "t"}},
         "|d|s|0|p|c||t||||500;"},
        {"background",
         {{"userid", "u"}, {"deviceId", "d"}, {"sessionid", "s"}, {"isactive", "a"}, {"actionid", "71"}, {"time", "t"}},
         "u|d|s|a||71||t||||500;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LuvoDataCollector::uploadText({c.record}, 500), c.line) << c.name;
    // Records follow one another with nothing but the semicolon between them, and all of one
    // upload share the same stamp.
    EXPECT_EQ(LuvoDataCollector::uploadText({cases[0].record, cases[2].record}, 7),
              "u|d|s|a|p|c|r|t||||7;u|d|s|a||71||t||||7;");
}

TEST_F(DataCollectorTest, OpenRoomHoldsTheUploadBack)
{
    start();
    roomOpen = true;
    pageViews(100);
    EXPECT_TRUE(analytics.uploads().isEmpty());
    EXPECT_EQ(storedRecords().size(), 100);
    roomOpen = false;
    // Closing the room does not start an upload by itself. The next save does, ten records later,
    // and it takes the 100 held back along with the new ones.
    pageViews(10);
    ASSERT_EQ(analytics.uploads().size(), 1);
    EXPECT_EQ(analytics.uploads()[0].count(';'), 110);
    EXPECT_TRUE(storedRecords().isEmpty());
}

TEST_F(DataCollectorTest, InstalledRoomCheckServesTheDefaultEnvironment)
{
    // With no check of its own in the environment, the collector falls back to the one installed
    // for the whole class.
    environment.isRoomOpen = nullptr;
    LuvoDataCollector::setRoomOpenCheck([this] { return roomOpen.load(); });
    start();
    roomOpen = true;
    pageViews(100);
    EXPECT_TRUE(analytics.uploads().isEmpty());
    // roomOpen is still true here, so it is the removal of the check that lets the next save
    // upload. Removing it also matters for later tests, as the lambda refers to this fixture.
    LuvoDataCollector::setRoomOpenCheck({});
    pageViews(10);
    EXPECT_EQ(analytics.uploads().size(), 1);
}

TEST_F(DataCollectorTest, FailedUploadKeepsTheRecords)
{
    start();
    analytics.setUploadStatus(500);
    pageViews(100);
    // The server's 500 leaves all 100 records in the file; the next save sends them with its own
    // ten, which makes 110.
    EXPECT_EQ(storedRecords().size(), 100);
    analytics.setUploadStatus(200);
    pageViews(10);
    ASSERT_EQ(analytics.uploads().size(), 1);
    EXPECT_EQ(analytics.uploads()[0].count(';'), 110);
}

TEST_F(DataCollectorTest, RefusingGateStopsCollection)
{
    // Set before start(), since that is when the gate is asked. After a refusal neither pages,
    // actions nor application events are recorded, not even the background event, which otherwise
    // writes to the file at once.
    analytics.setGateStatus(403);
    start();
    EXPECT_FALSE(collector->isAllowUpload());
    EXPECT_FALSE(collector->viewDidAppear(&hall));
    EXPECT_FALSE(collector->getActionAndPageAndRemark(42, &hall, {}));
    collector->applicationDidEnterBackground();
    collector->waitForQueue();
    EXPECT_EQ(collector->bufferedRecordCount(), 0);
    EXPECT_FALSE(QFile::exists(LuvoDataCollector::recordFilePath()));
}

TEST_F(DataCollectorTest, GateOtherThanRefusalLeavesCollectionOn)
{
    // Only the 403 of the test above switches collection off. Success, other errors and a server
    // that cannot be reached all leave it on.
    for (int status : {200, 500, 404}) {
        analytics.setGateStatus(status);
        start();
        EXPECT_TRUE(collector->isAllowUpload()) << status;
    }
    devServer().stop(); // unreachable
    start();
    EXPECT_TRUE(collector->isAllowUpload());
}

TEST_F(DataCollectorTest, RecordsAddedDuringASaveAreKeptOnce)
{
    start();
    // These 90 records are in the file and the buffer is empty, so the next ten bring the total to
    // the 100 that starts an upload.
    pageViews(90);
    // The upload of the next save is held by the server while more records arrive.
    devServer().queuePathReply(AnalyticsService::kUploadPath, Reply::raw({}, "text/plain", 200).after(300ms));
    // The views are added directly because pageViews would wait for the queue, and with it for the
    // delayed reply, leaving no upload in progress to add to.
    for (int i = 0; i < 10; ++i)
        collector->viewDidAppear(&hall);
    // Once the server has the request, its content is fixed and the five actions that follow are
    // too late for it.
    ASSERT_TRUE(runUntil([&] { return !devServer().requestsForPath(AnalyticsService::kUploadPath).isEmpty(); }));
    for (int i = 0; i < 5; ++i)
        collector->getActionAndPageAndRemark(42, &profile, QVariantMap{{"n", i}});
    collector->waitForQueue();
    EXPECT_EQ(devServer().requestsForPath(AnalyticsService::kUploadPath)[0].formValue(u"postTimerData").count(';'),
              100);
    // The buffer still held the ten being uploaded, so each of the five started a save of its
    // own behind the first: they reach the file once, after the upload emptied it.
    collector->applicationDidEnterBackground();
    collector->waitForQueue();
    const QList<CollectorRecord> stored = storedRecords();
    // The five actions and the background event. The ten uploaded records are neither written back
    // nor lost, and the order of arrival is kept.
    ASSERT_EQ(stored.size(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stored[i]["pageid"], "1002");
        EXPECT_EQ(stored[i]["actionid"], "42");
        EXPECT_EQ(stored[i]["remark"], QStringLiteral("{\"n\":%1}").arg(i));
    }
    EXPECT_EQ(stored[5]["actionid"], "71");
    EXPECT_FALSE(stored[5].contains("pageid"));
    EXPECT_EQ(collector->bufferedRecordCount(), 0);
}

TEST_F(DataCollectorTest, UploadedRecordsAreNotSentAgainWhenTheFileWriteFails)
{
    failWritesWhileSet();
    start();
    pageViews(90);
    failWrites = true;
    pageViews(10); // uploads 100, then cannot write the emptied file
    failWrites = false;
    ASSERT_EQ(analytics.uploads().size(), 1);
    // The buffer is emptied although the write failed, because its records have already reached
    // the server.
    EXPECT_EQ(collector->bufferedRecordCount(), 0);
    // The file on disk still holds the earlier 90. If they were counted again, the first ten new
    // views would reach 100 and send them a second time.
    pageViews(100);
    ASSERT_EQ(analytics.uploads().size(), 2);
    EXPECT_EQ(analytics.uploads()[1].count(';'), 100); // only the new ones
}

TEST_F(DataCollectorTest, FailedWriteKeepsTheBufferForTheNextSave)
{
    failWritesWhileSet();
    failWrites = true;
    start();
    pageViews(10);
    EXPECT_EQ(collector->bufferedRecordCount(), 10);
    failWrites = false;
    // The buffer is already past ten, so a single further record is enough to start the next save,
    // and all 11 are written.
    pageViews(1);
    EXPECT_EQ(storedRecords().size(), 11);
    EXPECT_EQ(collector->bufferedRecordCount(), 0);
}

TEST_F(DataCollectorTest, OutsideRecordWhoseWriteFailsStaysBuffered)
{
    failWritesWhileSet();
    start();
    failWrites = true;
    // An application event is written at once instead of waiting for ten records. When that fails
    // it stays in the buffer, and the terminate event then takes it along, with the older one
    // first.
    collector->applicationDidEnterBackground();
    collector->waitForQueue();
    EXPECT_EQ(collector->bufferedRecordCount(), 1);
    failWrites = false;
    collector->applicationWillTerminate();
    collector->waitForQueue();
    const QList<CollectorRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0]["actionid"], QString::number(LuvoDataCollector::kActionBackground));
    EXPECT_EQ(stored[1]["actionid"], QString::number(LuvoDataCollector::kActionTerminate));
    EXPECT_EQ(collector->bufferedRecordCount(), 0);
}

// A record file that cannot be read is kept aside whole, not replaced by the next save.
TEST_F(DataCollectorTest, UnreadableRecordFileIsKeptAsCorrupt)
{
    QList<CollectorRecord> thirty;
    // Record 3 carries the marker "7X1", a text that can be found and replaced in the finished
    // list.
    for (int i = 0; i < 30; ++i)
        thirty.append({{"actionid", i == 3 ? "7X1" : "71"}, {"time", QString::number(i)}});
    const QByteArray whole = propertyListOfRecords(thirty);
    QByteArray withNul = whole;
    // The length 3 is given because a plain C string would end at the NUL. The literal is split in
    // two since "\01" would be read as a single octal escape.
    withNul.replace("7X1", QByteArray("7\0"
                                      "1",
                                      3));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QFile binary(qEnvironmentVariable("LUVO_SOURCE_DIR") +
                 "/tests/datacollector/corpus/collector_plist/binary_key_with_nul");
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const Case cases[] = {
        {"cut in the middle", whole.left(whole.size() / 2)},
        {"NUL inside a string", withNul},
        {"binary list with a NUL inside a key", binary.readAll()},
        {"not a property list", "\x89PNG garbage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = LuvoDataCollector::recordFilePath();
        // Clears the copy left by the previous case, so the one checked below must come from this
        // case.
        QFile::remove(path + ".corrupt");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        roomOpen = true; // no upload: the saves keep everything in the file
        start();
        // The tenth view starts the save that finds the unreadable file. The new file then holds
        // just these ten records, and the old bytes are in the copy unchanged.
        pageViews(10);
        EXPECT_EQ(storedRecords().size(), 10);
        QFile kept(path + ".corrupt");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
        // The collector is ended before the file is removed, so it cannot write to the path
        // between two cases.
        collector.reset();
        QFile::remove(path);
    }
}

TEST_F(DataCollectorTest, RecordFileIsCapped)
{
    QList<CollectorRecord> old;
    // The file starts five short of the limit and ten records are added, which is five too many.
    // Times count from 0, so records 0 to 4 are dropped and "5" becomes the first.
    for (int i = 0; i < LuvoDataCollector::kMaxStoredRecords - 5; ++i)
        old.append({{"actionid", "71"}, {"time", QString::number(i)}});
    QFile file(LuvoDataCollector::recordFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(propertyListOfRecords(old));
    file.close();
    // Keeps the save from uploading, which would empty the file instead of letting it reach the
    // limit.
    roomOpen = true;
    start();
    pageViews(10);
    const QList<CollectorRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), LuvoDataCollector::kMaxStoredRecords);
    EXPECT_EQ(stored.first()["time"], "5"); // the five oldest made room
    EXPECT_EQ(stored.last()["pageid"], "1001");
}

TEST_F(DataCollectorTest, SessionsAndUsers)
{
    start();
    UserDefaults::standardUserDefaults().setIntegerForKey(7, "GuestUserId");
    // Returns the newest stored record, which is the background event and not the page action
    // before it. That serves here because the event carries the session and user fields too.
    auto recordNow = [&](const QObject* page) {
        collector->getActionAndPageAndRemark(5, page, {});
        collector->applicationDidEnterBackground(); // writes the buffer out at once
        collector->waitForQueue();
        return storedRecords().isEmpty() ? CollectorRecord() : storedRecords().last();
    };
    const QString first = recordNow(&hall)["sessionid"];
    EXPECT_EQ(first, QString::number(kStart / 1000 * 1000));
    // Exactly 300 s still belongs to the session; only a longer gap ends it, as the 301 s further
    // down do.
    Clock::advance(300'000);
    EXPECT_EQ(recordNow(&hall)["sessionid"], first); // 300 s apart: the same session
    Clock::advance(200'000);
    recordNow(&unlisted); // not recorded, but the session clock moves
    // The two hall records are now 400 s apart, more than the limit, but the call in between
    // splits this into two gaps of 200 s and keeps the session.
    Clock::advance(200'000);
    EXPECT_EQ(recordNow(&hall)["sessionid"], first);
    Clock::advance(301'000);
    const CollectorRecord late = recordNow(&hall);
    // The pauses add up to 300 + 200 + 200 + 301 = 1001 s, and the new session id is that moment
    // cut to the second, 1765001001000.
    EXPECT_EQ(late["sessionid"], QString::number((kStart + 1'001'000) / 1000 * 1000));

    userId = 0; // a guest with a guest id
    const CollectorRecord guest = recordNow(&hall);
    EXPECT_EQ(guest["userid"], "7");
    EXPECT_EQ(guest["isactive"], "0");
    UserDefaults::standardUserDefaults().removeObjectForKey("GuestUserId");
    // With neither a user nor a guest id the key is left out altogether rather than stored as 0.
    const CollectorRecord anonymous = recordNow(&hall);
    EXPECT_FALSE(anonymous.contains("userid"));
    // A page without an entry in the table and a null page are both refused, and the return value
    // tells the caller so.
    EXPECT_FALSE(collector->getActionAndPageAndRemark(5, &unlisted, {}));
    EXPECT_FALSE(collector->getActionAndPageAndRemark(5, nullptr, {}));
}
