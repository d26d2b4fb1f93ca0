// The pack manager against the devserver: the load's merge, pages, purchases, downloads with the
// packages they refuse, the save, received GIFs and a sign-out in the middle of a load.
#include "tests/groupchat_emote/emote_fixture.h"

#include "Luvo/CommonTools/PropertyList.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>

using namespace luvo::devserver;
using namespace std::chrono_literals;

namespace {

// Records what the manager tells its delegates.
class Listener : public QObject, public LuvoEmojManagerDelegate, public LuvoEmojManagerDownloadDelegate {
public:
    // Outcomes go into one list of short texts, so a test can compare both their order and their
    // number in a single check.
    void emojManagerDidPurchaseEmojPack(LuvoEmojManager*, const LuvoEmojPackPtr& pack) override
    {
        events << QStringLiteral("bought %1").arg(pack->facePackId);
    }
    void emojManagerFailedPurchaseEmojPackWithError(LuvoEmojManager*, const LuvoEmojPackPtr& pack,
                                                    const LuvoEmojError& error) override
    {
        events << QStringLiteral("not bought %1: %2").arg(pack->facePackId).arg(error.code);
        lastError = error;
    }
    void emojManagerDownloadProgressForEmojObj(LuvoEmojManager*, float progress, const LuvoEmojPackPtr&) override
    {
        // Progress is kept apart from the events because the number of reports depends on how the
        // data arrives. A test waiting for the first event therefore waits for the end of a
        // download, not for its first bytes.
        progresses << progress;
    }
    void emojManagerFailedDownloadEmojObj(LuvoEmojManager*, const LuvoEmojPackPtr& pack) override
    {
        events << QStringLiteral("failed %1").arg(pack->facePackId);
    }
    void emojManagerFinishedDownloadEmojObj(LuvoEmojManager*, const LuvoEmojPackPtr& pack) override
    {
        events << QStringLiteral("finished %1").arg(pack->facePackId);
    }
    QStringList events;
    QList<float> progresses;
    LuvoEmojError lastError;
};

QVariantMap savedState()
{
    // A missing file and an unreadable property list both give an empty map, so a lookup in the
    // result yields an invalid value instead of stopping the test.
    QFile file(LuvoEmojManager::pathOfEmojList());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return valueOfPropertyList(file.readAll()).value_or(QVariant()).toMap();
}

void writeSavedState(const QVariantList& packs, qint64 lastUse)
{
    // The last used pack is stored as a zero-based position in the saved list, not as a pack id.
    // With packs 7 and 8 saved, 1 means pack 8.
    const QVariantMap state{{"Luvo_GroupEmoj_LastUse", lastUse}, {"Luvo_GroupEmojList", packs}};
    ASSERT_TRUE(writeFileAtomically(LuvoEmojManager::pathOfEmojList(), *propertyListOfValue(state)));
}

// A pack folder as an earlier download left it.
void unpackedBefore(int id, int emojs)
{
    // Writes the unpacked files, "emo.cfg" included, but no zip and no entry in the saved list.
    // The load has to recognise such a pack from its folder alone.
    QDir().mkpath(LuvoEmojManager::pathForEmojFolder(id));
    for (const ZipEntry& entry : EmoteHarness::packageEntries(emojs)) {
        QFile file(LuvoEmojManager::pathForEmojFolder(id) + "/" + entry.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.data);
    }
}

// Reduces a list to its ids, so that order and membership are checked together.
QList<int> ids(const QList<LuvoEmojPackPtr>& packs)
{
    QList<int> out;
    for (const LuvoEmojPackPtr& pack : packs)
        out << pack->facePackId;
    return out;
}

} // namespace

class EmoteManagerTest : public EmoteTest {};

TEST_F(EmoteManagerTest, NothingSavedAndNothingOfferedWritesNothing)
{
    harness->login();
    EXPECT_TRUE(harness->manager->arrEmojObjs().isEmpty());
    EXPECT_FALSE(harness->manager->isInitiated());
    // Ten seconds is past the five-second delay of a save, so a save that had been scheduled would
    // have written its file by now.
    advance(10'000);
    EXPECT_FALSE(QFile::exists(LuvoEmojManager::pathOfEmojList()));
}

TEST_F(EmoteManagerTest, TheLoadMergesTheSavedListIntoTheServersAndOrdersIt)
{
    // 1: owned, downloaded, no longer offered: stays, first.      2: owned, not downloaded, not
    // offered: goes.   3: seen before and opened: stays not new.   4: seen, never opened: new.
    // 5: never seen: new.  Offered ones run latest first.  The last used one (2) goes with it.
    harness->addPack({1, 0, 8, true, false, 100});
    // The values are id, price, emoticon count, owned, offered and creation time. Pack 2 differs
    // from pack 1 in having no folder on disk, and that is why it leaves the list.
    harness->addPack({2, 0, 3, true, false, 200});
    harness->addPack({3, 10, 3, false, true, 300});
    harness->addPack({4, 10, 3, false, true, 500});
    harness->addPack({5, 10, 3, false, true, 400});
    unpackedBefore(1, 8);
    // The saved list names packs 3, 4 and 2 in this order, so the position 2 passed below points
    // at pack 2. Pack 1 is missing here on purpose: its place in the result comes from the server
    // and its folder.
    writeSavedState({QVariantMap{{"facePackId", 3}, {"isNew", false}, {"name", "old name"}},
                     QVariantMap{{"facePackId", 4}, {"isNew", true}}, QVariantMap{{"facePackId", 2}}},
                    2);

    harness->login();

    const QList<LuvoEmojPackPtr> list = harness->manager->arrEmojObjs();
    // The downloaded pack 1 comes first although its time, 100, is the earliest. The others follow
    // by time: 500, 400, 300.
    EXPECT_EQ(ids(list), QList<int>({1, 4, 5, 3}));
    EXPECT_TRUE(harness->manager->isInitiated());
    EXPECT_EQ(harness->pack(1)->fileStatus, LuvoEmojPackObject::kDownloaded);
    // The saved list said nothing about pack 1, so neither its status nor its count of 8 can come
    // from there.
    EXPECT_EQ(harness->pack(1)->emojNumber, 8);
    EXPECT_GT(harness->pack(1)->downloadDate, 0);
    EXPECT_FALSE(harness->pack(3)->isNew);
    EXPECT_EQ(harness->pack(3)->name, QStringLiteral("表情包3")) << "saved fields besides isNew do not carry over";
    EXPECT_TRUE(harness->pack(4)->isNew);
    EXPECT_TRUE(harness->pack(5)->isNew);
    // The position pointed at pack 2, which has left the list. It must not slide on to whichever
    // pack now stands at that index.
    EXPECT_EQ(harness->manager->lastUsedEmojObj(), nullptr);
    // Saved at once, with the position of no pack.
    EXPECT_EQ(savedState().value("Luvo_GroupEmoj_LastUse").toLongLong(), LuvoEmojManager::kNoLastUsed);
    // No time was advanced since the login, so the load itself wrote the file instead of leaving
    // it to the delayed save. The four packs are the merged list, not the three saved before.
    EXPECT_EQ(savedState().value("Luvo_GroupEmojList").toList().size(), 4);
    EXPECT_EQ(savedState().value("Luvo_GroupEmoj_Image_DownloadPath").toString(),
              harness->server().httpUrl("/emoticons/pic").toString());
}

TEST_F(EmoteManagerTest, WithoutTheServersListTheSavedOneLoadsAndAPackSavedMidDownloadIsNotDownloaded)
{
    // Pack 7 was saved with a download half done. No transfer survives a restart, so it must come
    // back as not downloaded with progress 0, while its ownership is kept.
    writeSavedState({QVariantMap{{"facePackId", 7}, {"fileStatus", 3}, {"downloadProgress", 0.5}, {"isOrder", true}},
                     QVariantMap{{"facePackId", 8}, {"fileStatus", 1}, {"emojNumber", 17}}},
                    1);
    // Drops the answer to the list request, which leaves the saved list as the one source.
    harness->server().queueFuncReply("20000006", Reply::dropped());

    harness->login();

    ASSERT_EQ(ids(harness->manager->arrEmojObjs()), QList<int>({7, 8}));
    EXPECT_EQ(harness->pack(7)->fileStatus, LuvoEmojPackObject::kNotDownloaded);
    EXPECT_EQ(harness->pack(7)->downloadProgress, 0);
    EXPECT_TRUE(harness->pack(7)->isOrder);
    // Compares the pointers: the last used pack is the very object in the list, so a change to one
    // shows in the other.
    EXPECT_EQ(harness->manager->lastUsedEmojObj(), harness->pack(8));
    // 17 emoticons: 8, 8 and 1.
    EXPECT_EQ(harness->pack(8)->pageNumber, 3);
    // The index counts the pages in front of a pack. Pack 7 is not downloaded and takes one page,
    // so pack 8 starts at 1.
    EXPECT_EQ(harness->pack(8)->pageIndex, 1);
}

TEST_F(EmoteManagerTest, PagesHoldEightAndNothingBeyondTheLast)
{
    harness->addPack({9, 0, 17, true});
    unpackedBefore(9, 17);
    harness->login();
    const LuvoEmojPackPtr pack = harness->pack(9);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->pageNumber, 3);
    QList<qsizetype> sizes;
    // Pages are numbered from 1. The loop asks for one page before the first and one after the
    // last, and both must come back empty instead of failing.
    for (int page = 0; page <= 4; ++page)
        sizes << harness->manager->emojObjsForEmojPackInPage(pack, page).size();
    EXPECT_EQ(sizes, QList<qsizetype>({0, 8, 8, 1, 0}));
    // Page 3 starts after 2 x 8 emoticons, so its first and only one has index 16.
    const LuvoEmojObjectPtr last = harness->manager->emojObjsForEmojPackInPage(pack, 3).at(0);
    EXPECT_EQ(last->emojName, QStringLiteral("e16"));
    EXPECT_EQ(last->emojGifLocalPath, LuvoEmojManager::pathForEmojFolder(9) + "/e16.gif");
    // The server address is the picture prefix, the pack id and the file name; received GIFs are
    // matched against the same form.
    EXPECT_EQ(last->emojGifServerPath, harness->server().httpUrl("/emoticons/pic/9/e16.gif").toString());
}

TEST_F(EmoteManagerTest, PurchasesOwnPayFromTheWalletAndReportTheServersCode)
{
    harness->addPack({11, 0});
    harness->addPack({12, 10});
    harness->addPack({13, 500});
    harness->login();
    Listener listener;
    harness->manager->setDelegate(&listener);
    LuvoEmojManager* manager = harness->manager;
    // Read before the first purchase, so the checks below prove that the free pack 11 cost nothing
    // and that the refused purchases took nothing either.
    const qint64 before = harness->purchases.balance(EmoteHarness::kUser);

    manager->buyEmojPack(harness->pack(11));
    // Each purchase is awaited before the next begins, which fixes the order of the events
    // compared at the end.
    ASSERT_TRUE(runUntil([&] { return listener.events.size() == 1; }));
    EXPECT_TRUE(harness->pack(11)->isOrder);
    // A purchase changes the saved list, so it schedules a save and does not write at once.
    EXPECT_TRUE(manager->isSavePending());

    manager->buyEmojPack(harness->pack(13));
    ASSERT_TRUE(runUntil([&] { return listener.events.size() == 2; }));
    EXPECT_EQ(harness->purchases.balance(EmoteHarness::kUser), before - 500);

    // Changes the price on the server alone. The manager still asks with 10, is refused with
    // 10013007 and takes over 12; the error carries the old 10 so that a caller can compare the
    // two.
    harness->packs.setPrice(12, 12); // the list said 10
    manager->buyEmojPack(harness->pack(12));
    ASSERT_TRUE(runUntil([&] { return listener.events.size() == 3; }));
    EXPECT_EQ(harness->pack(12)->price, 12);
    EXPECT_EQ(listener.lastError.domain, QStringLiteral("Luvo_EmojMg_OldPrice"));
    EXPECT_EQ(listener.lastError.userInfo.value("Luvo_EmojMg_OldPrice").toInt(), 10);

    manager->buyEmojPack(harness->pack(13)); // already bought
    ASSERT_TRUE(runUntil([&] { return listener.events.size() == 4; }));
    // The connection is dropped before an answer, so there is no server code to report and the
    // error carries -1. The pack must stay unowned.
    harness->server().queueFuncReply("20000007", Reply::dropped());
    manager->buyEmojPack(harness->pack(12));
    ASSERT_TRUE(runUntil([&] { return listener.events.size() == 5; }));
    EXPECT_EQ(listener.events, QStringList({"bought 11", "bought 13", "not bought 12: 10013007",
                                            "not bought 13: 10013006", "not bought 12: -1"}));
    EXPECT_FALSE(harness->pack(12)->isOrder);
    // Of five attempts only pack 13's first one cost anything.
    EXPECT_EQ(harness->purchases.balance(EmoteHarness::kUser), before - 500);
}

TEST_F(EmoteManagerTest, ADownloadReportsProgressUnpacksAndMovesThePackFirst)
{
    // Both packs are owned but not downloaded, so time alone orders them: 21 with 200 before 22
    // with 100.
    harness->addPack({21, 0, 3, true, true, 200});
    harness->addPack({22, 0, 12, true, true, 100}, {}, QJsonObject{{"size", 0}}); // the announced length divides
    harness->login();
    ASSERT_EQ(ids(harness->manager->arrEmojObjs()), QList<int>({21, 22}));
    Listener listener;
    harness->manager->setDownloadDelegate(&listener);
    const LuvoEmojPackPtr pack = harness->pack(22);

    // A null pack is refused through the return value, without a delegate call; the event list
    // below holds nothing for it.
    EXPECT_FALSE(harness->manager->downloadEmojPack(nullptr));
    ASSERT_TRUE(harness->manager->downloadEmojPack(pack));
    // The status changes within the call, before any data arrives, so a view can show the download
    // right away.
    EXPECT_EQ(pack->fileStatus, LuvoEmojPackObject::kDownloading);
    ASSERT_TRUE(runUntil([&] { return !listener.events.isEmpty(); }, 20000));

    EXPECT_EQ(listener.events, QStringList({"finished 22"}));
    ASSERT_FALSE(listener.progresses.isEmpty());
    // Progress may repeat a value but must not fall, and the last report is exactly 1.
    EXPECT_TRUE(std::is_sorted(listener.progresses.begin(), listener.progresses.end()));
    EXPECT_FLOAT_EQ(listener.progresses.last(), 1.0f);
    EXPECT_EQ(pack->fileStatus, LuvoEmojPackObject::kDownloaded);
    EXPECT_EQ(pack->emojNumber, 12);
    EXPECT_EQ(ids(harness->manager->arrEmojObjs()), QList<int>({22, 21}));
    // Twelve emoticons fill 8 + 4, two pages. As pack 22 now stands first, pack 21 starts at index
    // 2, so the indexes were computed again after the move.
    EXPECT_EQ(pack->pageNumber, 2);
    EXPECT_EQ(harness->pack(21)->pageIndex, 2);
    EXPECT_TRUE(QFile::exists(LuvoEmojManager::pathForEmojFolder(22) + "/e11.gif"));
    // The zip is kept beside the folder after unpacking.
    EXPECT_TRUE(QFile::exists(LuvoEmojManager::pathForEmojZip(pack)));
}

TEST_F(EmoteManagerTest, PackagesThatDoNotVerifyOrWouldLeaveTheFolderFailAndAreRemoved)
{
    QList<ZipEntry> climbing = EmoteHarness::packageEntries(1);
    // Starts from a valid package and adds one bad entry, so the refusal can only come from that
    // entry. The same holds for the absolute path and the link below.
    climbing.append(ZipEntry{"../../escaped.gif", "x"});
    QList<ZipEntry> absolute = EmoteHarness::packageEntries(1);
    absolute.append(ZipEntry{"/tmp/luvo-absolute.gif", "x"});
    QList<ZipEntry> linked = EmoteHarness::packageEntries(1);
    // The third value makes the entry a link, and its data is then the target path.
    linked.append(ZipEntry{"e9.gif", "/etc/passwd", true});
    // This package unpacks without trouble; in the cases that use it, the MD5 field is what makes
    // the download fail.
    const QByteArray good = makeZip(EmoteHarness::packageEntries(2));
    struct Case {
        const char* name;
        QByteArray package;
        QJsonObject fields;
    };
    const QList<Case> cases = {
        {"climbs out", makeZip(climbing), {}},
        {"absolute entry", makeZip(absolute), {}},
        {"link entry", makeZip(linked), {}},
        {"not a zip", QByteArray("PK\x03\x04 but nothing more", 25), {}},
        {"md5 mismatch", good, QJsonObject{{"md5", "0123456789abcdef0123456789abcdef"}}},
        {"no md5", good, QJsonObject{{"md5", ""}}},
        {"size 0 and missing", QByteArray(), QJsonObject{{"size", 0}}},
    };
    // Both loops count up from 30 before use, so the cases get ids 31 to 37 and the second loop
    // must run in the same order as the first.
    int id = 30;
    for (const Case& c : cases)
        harness->addPack({++id, 0, 1, true}, c.package, c.fields);
    harness->login();
    Listener listener;
    harness->manager->setDownloadDelegate(&listener);
    id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LuvoEmojPackPtr pack = harness->pack(++id);
        ASSERT_TRUE(pack);
        listener.events.clear();
        // The call still succeeds for these packs: the fault shows only once the package is
        // fetched, and is then reported to the delegate.
        ASSERT_TRUE(harness->manager->downloadEmojPack(pack));
        ASSERT_TRUE(runUntil([&] { return !listener.events.isEmpty(); }, 20000));
        // Exactly one failure and no "finished": a package must not be reported twice or as done
        // before it is verified.
        EXPECT_EQ(listener.events, QStringList({QStringLiteral("failed %1").arg(id)}));
        // Back to the state before the attempt, so the user can start the download again.
        EXPECT_EQ(pack->fileStatus, LuvoEmojPackObject::kNotDownloaded);
        EXPECT_EQ(pack->downloadProgress, 0);
        EXPECT_FALSE(QFile::exists(LuvoEmojManager::pathForEmojZip(pack)));
        EXPECT_FALSE(QFile::exists(LuvoEmojManager::pathForEmojConfigFile(id)));
    }
    // From the folder of pack 31, "../../escaped.gif" leads to the parent of the packs folder, so
    // that is where a file that got out would lie.
    EXPECT_FALSE(QFile::exists(LuvoEmojManager::packsFolder() + "/../escaped.gif"));
    EXPECT_FALSE(QFile::exists(Sandbox::cachesPath() + "/escaped.gif"));
    EXPECT_FALSE(QFile::exists("/tmp/luvo-absolute.gif"));
    // Hidden files are listed too, so a temporary folder left by any of the seven attempts would
    // show up here.
    EXPECT_EQ(QDir(LuvoEmojManager::packsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

TEST_F(EmoteManagerTest, ChangesWithinFiveSecondsAreSavedOnceAndPythonReadsTheList)
{
    harness->addPack({41, 0, 3, false, true, 1});
    harness->addPack({42, 10, 3, false, true, 2});
    harness->login();
    // The login has already written the list. Removing the file makes its next appearance proof of
    // the delayed save.
    QFile::remove(LuvoEmojManager::pathOfEmojList());

    harness->manager->setLastUsedEmoj(harness->pack(41));
    advance(2000);
    harness->manager->setLastUsedEmoj(nullptr);
    advance(2000);
    harness->manager->setLastUsedEmoj(harness->pack(41));
    // The changes fall at 0, 2000 and 4000 ms, and each restarts the five seconds. The file is due
    // at 9000: absent at 8900, there at 9100. Counted from the first change it would have been
    // written at 5000.
    advance(4900);
    EXPECT_FALSE(QFile::exists(LuvoEmojManager::pathOfEmojList()));
    advance(200);
    ASSERT_TRUE(QFile::exists(LuvoEmojManager::pathOfEmojList()));
    EXPECT_FALSE(harness->manager->isSavePending());

    // A reader that shares no code with the writer shows that the file is a real property list,
    // with booleans, numbers and Chinese text intact.
    QProcess python;
    python.start("python3", {"-c",
                             "import plistlib,sys,json\n"
                             "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                             "print(json.dumps([d['Luvo_GroupEmoj_LastUse'],"
                             "[(p['facePackId'],p['isNew'],p['name'],p['price']) for p in d['Luvo_GroupEmojList']]],"
                             "ensure_ascii=False))",
                             LuvoEmojManager::pathOfEmojList()});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Pack 42 is the later one and comes first, so position 1 is pack 41, the last used. Being
    // used also took the new mark from 41, while 42 keeps it.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral(R"([1, [[42, true, "表情包42", 10], [41, false, "表情包41", 0]]])"));
}

TEST_F(EmoteManagerTest, AReceivedGifIsCopiedOnlyFromItsOwnPacksPlaceUnderThePicturePrefix)
{
    // Two emoticons, so the devserver has e0.gif and e1.gif to serve for this pack.
    harness->addPack({51, 0, 2});
    harness->login();
    const QString prefix = harness->server().httpUrl("/emoticons/pic").toString();
    struct Case {
        const char* name;
        int packId;
        QString url;
        bool copied;
    };
    // The address must be exactly prefix, pack id and file name. The third case would lead to the
    // same file once its dots are resolved, and is still refused.
    const QList<Case> cases = {
        {"its own place", 51, prefix + "/51/e1.gif", true},
        {"another pack's place", 52, prefix + "/51/e1.gif", false},
        {"climbing name", 51, prefix + "/51/../51/e1.gif", false},
        {"deeper path", 51, prefix + "/51/x/e1.gif", false},
        {"another host", 51, "http://elsewhere.invalid/emoticons/pic/51/e1.gif", false},
        {"no pack", 0, prefix + "/0/e1.gif", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LuvoEmojObjectPtr first = harness->manager->emojNameAndFacePackIdAndServerUrl("e1", c.packId, c.url);
        EXPECT_TRUE(first->emojGifLocalPath.isEmpty()) << "fetched in the background, the address shown meanwhile";
        EXPECT_EQ(first->emojGifServerPath, c.url);
        // The copy is made on the global queue and may finish with a step on the main one, so both
        // are emptied before asking again.
        Dispatch::waitForGlobal(20000);
        drainMainQueue();
        const LuvoEmojObjectPtr again = harness->manager->emojNameAndFacePackIdAndServerUrl("e1", c.packId, c.url);
        // The first case leaves e1.gif in the folder of pack 51. The later cases with that pack
        // must still get no local path, so the address decides, not the mere presence of a file
        // with that name.
        EXPECT_EQ(again->emojGifLocalPath, c.copied ? LuvoEmojManager::pathForEmojFolder(51) + "/e1.gif" : QString());
    }
    QFile copy(LuvoEmojManager::pathForEmojFolder(51) + "/e1.gif");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Picture 1 is what the fixture serves as e1.gif, so the copy is complete and is the right
    // one.
    EXPECT_EQ(copy.readAll(), EmoteHarness::picture(1));
}

TEST_F(EmoteManagerTest, ASignOutDuringASlowLoadKeepsNothingOfTheOldUser)
{
    harness->addPack({61, 0});
    // Replaces the list answer with a valid one that comes 300 ms late. Its picture address is
    // unlike the devserver's own, so any use of it can be recognised.
    harness->server().handleFunc("20000006", [](const Request&) {
        return Reply::success({{"picFile", "http://127.0.0.1/p"},
                               {"zipFile", "http://127.0.0.1/z"},
                               {"facepacks", QJsonArray{QJsonObject{{"facePackId", 61}, {"isShow", 1}}}}})
            .after(300ms);
    });
    // The harness's own login would wait until the load is over, and the sign-out has to fall
    // inside it.
    harness->manager->initEmojListWithUserIdAndToken(EmoteHarness::kUser, QLatin1String(EmoteHarness::kToken));
    // Waits until the server holds the request, so the sign-out comes between question and answer.
    ASSERT_TRUE(runUntil([&] { return harness->server().requestsForFunc("20000006").size() == 1; }));
    harness->manager->signOut();
    ASSERT_TRUE(Dispatch::waitForGlobal(20000));
    drainMainQueue();
    // Long enough for the late answer and for a delayed save after it. Neither may bring back the
    // pack, the picture address or the file.
    advance(10'000);
    EXPECT_TRUE(harness->manager->arrEmojObjs().isEmpty());
    EXPECT_NE(harness->manager->strImageDownloadPathPrefix(), QStringLiteral("http://127.0.0.1/p"));
    EXPECT_FALSE(QFile::exists(LuvoEmojManager::pathOfEmojList()));
}

TEST_F(EmoteManagerTest, AChangedPackageIsFetchedAgainAndSwappedInOnlyWhenWhole)
{
    const QByteArray first = makeZip(EmoteHarness::packageEntries(3));
    harness->addPack({51, 0, 3, true, true, 1}, first);
    harness->login();
    Listener listener;
    harness->manager->setDownloadDelegate(&listener);
    ASSERT_TRUE(harness->manager->downloadEmojPack(harness->pack(51)));
    ASSERT_TRUE(runUntil([&] { return !listener.events.isEmpty(); }, 20000));
    // The starting point for the cases: a downloaded pack with three emoticons.
    ASSERT_EQ(harness->pack(51)->emojNumber, 3);

    const QByteArray bigger = makeZip(EmoteHarness::packageEntries(5));
    // The rows build on one another. Both failed packages must leave the first one in place, and
    // the last row repeats the package that the fourth installed, so nothing is fetched.
    const struct {
        const char* name;
        QByteArray package;
        QJsonObject fields;
        bool fetched; // a download starts after the load
        int emojs;    // what the pack holds afterwards
    } cases[] = {
        {"the same package", first, {}, false, 3},
        {"a package that is no zip", QByteArray("PK\x03\x04 but nothing more", 25), {}, true, 3},
        {"a package that does not match its MD5", bigger, QJsonObject{{"md5", "0123456789abcdef0123456789abcdef"}},
         true, 3},
        {"a new package", bigger, {}, true, 5},
        {"the new package again", bigger, {}, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Serves the pack again under the same id, with the case's package in place of the earlier
        // one.
        harness->addPack({51, 0, c.emojs, true, true, 1}, c.package, c.fields);
        listener.events.clear();
        harness->login();
        const LuvoEmojPackPtr pack = harness->pack(51);
        ASSERT_TRUE(pack);
        // The login returns when the list is loaded, while a refresh still runs, so the old
        // content can be checked during the exchange.
        EXPECT_EQ(harness->manager->isRefreshing(), c.fetched);
        // Meanwhile the pack is there, whole, as it was.
        EXPECT_EQ(pack->fileStatus, LuvoEmojPackObject::kDownloaded);
        EXPECT_TRUE(QFile::exists(LuvoEmojManager::pathForEmojConfigFile(51)));
        // The refresh has its own flag; the pack's status stays at downloaded throughout and
        // cannot tell when it ends.
        ASSERT_TRUE(runUntil([&] { return !harness->manager->isRefreshing(); }, 20000));
        EXPECT_EQ(pack->fileStatus, LuvoEmojPackObject::kDownloaded);
        EXPECT_EQ(harness->manager->emojObjsForEmojPack(pack).size(), c.emojs);
        EXPECT_EQ(pack->emojNumber, c.emojs);
        // Emoticon 4 exists only in the package of five, so the file shows which of the two is
        // unpacked.
        EXPECT_EQ(QFile::exists(LuvoEmojManager::pathForEmojFolder(51) + "/e4.gif"), c.emojs == 5);
        // Nothing of an attempt stays beside the pack.
        EXPECT_EQ(
            QDir(LuvoEmojManager::packsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"51", "51.zip"}));
    }
    EXPECT_EQ(listener.events, QStringList()) << "the last load fetched nothing";
}
