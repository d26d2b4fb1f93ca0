// The chat rows a group's chat data source builds and holds, without widgets: the group service's
// events and the screen's own sends go in, the rows in their time sections come out.
#include "Luvo/GroupChat/LuvoGroupChatDataSource.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/installed_xmpp_manager.h"
#include "tests/support/luvo_test.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace {

// The user under test is 77 and the data source belongs to group 12. Cases use senders 5 and 6 for
// other members and group 13 for messages that must be ignored.
constexpr int kGroup = 12;
constexpr int kMe = 77;
constexpr double kT = 1'700'000'000; // seconds

// Builds a stored message without going through a server or a store. The body is wrapped as given,
// so the words passed in must not contain markup characters of their own.
LuvoXMPPMessageObjectPtr message(int user, double seconds, const QString& body, int group = kGroup)
{
    auto stored = std::make_shared<LuvoXMPPMessageObject>();
    stored->groupId = group;
    stored->userId = user;
    // Stored messages carry milliseconds while the cases count in seconds: kT + 1 becomes
    // 1'700'000'001'000. pending() hands its seconds to the rows without this conversion.
    stored->timestamp = seconds * 1000;
    stored->setBodyStr("<body>" + body + "</body>");
    return stored;
}

// Texts that don't name an id share "x". Several of them in one page still give a row each, so the
// expected lists also show that equal ids do not merge other members' rows.
LuvoXMPPMessageObjectPtr text(int user, double seconds, const QString& words, const QString& msgId = "x")
{
    return message(user, seconds, "<msgtype>21</msgtype><msgid>" + msgId + "</msgid><txt>" + words + "</txt>");
}

// The row of a record, as "<kind> <whose>: <what>" with its state when it is one of the user's own.
QString describe(const JyBaseChatRecord& record)
{
    // Indexed by the numeric value of the status, so the order must match the enum. A value
    // outside the list gives an empty word instead of a crash; the status for someone else's
    // record is sorted out before the lookup.
    static const QStringList states = {"sent", "sending", "uploading", "waiting", "failed"};
    const bool someone = record.eStatus() == JyChatStatusSomeone;
    const QString whose = someone ? QString::number(record.userId()) : "mine " + states.value(record.eStatus());
    switch (record.kind()) {
    case JyBaseChatRecord::Kind::Text:
        // The static casts here rely on kind() telling the record's real class; a record reporting
        // another kind would be read as the wrong type.
        return "text " + whose + ": " + static_cast<const JyTextRecord&>(record).strTextNetwork();
    case JyBaseChatRecord::Kind::Image: {
        // The size is the one laid out for the row, not the one in the message: 640x480 comes out
        // as 120x90, and 10x400 as 68x120, where plain scaling would leave a width of 3.
        const QSizeF size = record.contentSize();
        return QStringLiteral("image %1: %2x%3").arg(whose).arg(size.width()).arg(size.height());
    }
    case JyBaseChatRecord::Kind::Voice:
        return QStringLiteral("voice %1: %2 s").arg(whose).arg(static_cast<const JyVoiceRecord&>(record).duration);
    case JyBaseChatRecord::Kind::Gif:
        return "gif " + whose + ": " + static_cast<const JyGifRecord&>(record).strGifName();
    case JyBaseChatRecord::Kind::System: return "system: " + static_cast<const JySystemRecord&>(record).strContent();
    }
    return {};
}

// The cases of a table reach the fixture through a reference, so all of it is public.
class ChatRowsTest : public VirtualClockTest {
public:
    // The user is in place before any data source exists, since own messages are told apart by
    // that id, and the manager comes before fresh(), which takes its address.
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        app.me = std::make_shared<MeInfo>();
        app.me->userId = kMe;
        xmpp = std::make_unique<InstalledXmppManager>();
        fresh();
    }
    void TearDown() override
    {
        // The data source holds a pointer to the manager, so it goes first. Draining afterwards
        // keeps work still queued from running into the next test.
        source.reset();
        xmpp.reset();
        drainMainQueue();
        VirtualClockTest::TearDown();
    }
    // A new data source for the group, nothing heard yet.
    void fresh()
    {
        // The old source goes and the queue is emptied before the counters are cleared, because
        // its callbacks write to the same members. The manager stays the same, so what it holds
        // carries over from one case of a table to the next.
        source.reset();
        drainMainQueue();
        pages.clear();
        gaps = arrivals = changes = 0;
        source = std::make_unique<LuvoGroupChatDataSource>(kGroup, &xmpp->manager, nullptr);
        // Recorded as "<count> <first>", the flag as 1 or 0: "2 1" is a first page of two
        // messages.
        source->onPage = [this](int count, bool first) { pages << QStringLiteral("%1 %2").arg(count).arg(first); };
        source->onGap = [this] { ++gaps; };
        QObject::connect(&source->rows(), &JyChatRows::recordsArrived, [this] { ++arrivals; });
        QObject::connect(&source->rows(), &JyChatRows::recordsChanged, [this] { ++changes; });
    }

    LuvoXMPPManager& manager() { return xmpp->manager; }
    void page(const QList<LuvoXMPPMessageObjectPtr>& messages)
    {
        // Posts the service's answer directly, with no request before it. The queue is drained so
        // that the rows have taken the page in by the time this returns.
        manager().messages().events().didFetchChatMsg.post(messages);
        drainMainQueue();
    }
    void live(const LuvoXMPPMessageObjectPtr& stored)
    {
        manager().messages().events().didReceiveIncomingChatMsg.post(stored);
        drainMainQueue();
    }
    // One of the user's own texts waiting for its echo under `msgId`.
    std::shared_ptr<JyMyTextRecord> pending(const QString& words, double seconds, const QString& msgId)
    {
        // Nothing is sent: the row is added and given its id by hand, then watched, which leaves
        // it as it would be between a send and its echo.
        auto record = source->rows().addMyTextAndTimeAndSendingAnimation(words, seconds, true);
        record->setMsgID(msgId);
        source->rows().startMonitor(record);
        return record;
    }
    // The rows as the table shows them: a time row ("--") on top of each section.
    QStringList shown()
    {
        // New records get their place in the sections only here, so shown() changes the rows as
        // well as reading them. A case may call it midway for that effect alone.
        source->rows().sortOutRecords();
        QStringList rows;
        for (const auto& section : source->rows().recordsInSections()) {
            // The mark stands for the section itself; the text of the time row is not looked at.
            rows << "--";
            for (const JyChatRecordPtr& record : section)
                rows << describe(*record);
        }
        return rows;
    }

    FakeEntryPoints app;
    std::unique_ptr<InstalledXmppManager> xmpp;
    std::unique_ptr<LuvoGroupChatDataSource> source;
    QStringList pages;
    int gaps = 0;
    int arrivals = 0;
    int changes = 0;
};

// What the group service and the user do, and the rows that follow.
TEST_F(ChatRowsTest, TheServicesEventsAndOwnSendsBecomeRowsInTimeSections)
{
    struct Case {
        const char* name;
        std::function<void(ChatRowsTest&)> events;
        QStringList rows;
    };
    const QList<Case> cases = {
        {"every kind from another member, and a kind no row shows",
         [](ChatRowsTest& t) {
             // Six messages give five rows, as type 30 has none. The notice names its member by
             // the id 5 because no details have been learnt.
             t.page(
                 {text(5, kT, "hi[x_01good]"),
                  message(5, kT + 1, "<msgtype>22</msgtype><width>640</width><height>480</height>"),
                  message(6, kT + 2, "<msgtype>23</msgtype><audiourl>http://h/v.amr</audiourl><duration>7</duration>"),
                  message(5, kT + 3,
                          "<msgtype>24</msgtype><gifName>hug</gifName><facePackId>9</facePackId>"
                          "<originalurl>http://h/hug.gif</originalurl><width>90</width><height>90</height>"),
                  message(5, kT + 4, "<msgtype>10</msgtype><reason>quit</reason>"),
                  message(5, kT + 5, "<msgtype>30</msgtype>")});
         },
         {"--", "text 5: hi[x_01good]", "image 5: 120x90", "voice 6: 7 s", "gif 5: hug", "system: 5退出了群"}},
        {"the user's own from a page show as sent",
         [](ChatRowsTest& t) {
             t.page({text(kMe, kT, "me"), message(kMe, kT + 1, "<msgtype>23</msgtype><duration>3</duration>"),
                     message(kMe, kT + 2, "<msgtype>22</msgtype><width>10</width><height>400</height>")});
         },
         {"--", "text mine sent: me", "voice mine sent: 3 s", "image mine sent: 68x120"}},
        {"a gap of more than 120 s opens a section with its time row",
         [](ChatRowsTest& t) {
             // The gap is counted from the previous message, not from the section's start: "c"
             // comes 120 s after "b" and stays, though it is 220 s after "a"; "d" comes 121 s
             // after "c" and opens a section.
             t.page({text(5, kT, "a"), text(5, kT + 100, "b"), text(5, kT + 220, "c"), text(5, kT + 341, "d")});
         },
         {"--", "text 5: a", "text 5: b", "text 5: c", "--", "text 5: d"}},
        {"an older page goes above the rows shown, in time order",
         [](ChatRowsTest& t) {
             // The two pages lie 499 s apart, from kT + 501 to kT + 1000, so they also end up in
             // separate sections.
             t.page({text(5, kT + 1000, "newer 1"), text(6, kT + 1001, "newer 2")});
             t.shown(); // placed, as the table's reload does
             t.page({text(5, kT + 500, "older 1"), text(6, kT + 501, "older 2")});
         },
         {"--", "text 5: older 1", "text 6: older 2", "--", "text 5: newer 1", "text 6: newer 2"}},
        {"live messages go below, one of another group does not",
         [](ChatRowsTest& t) {
             t.page({text(5, kT, "history")});
             t.live(text(6, kT + 10, "live"));
             t.live(message(6, kT + 11, "<msgtype>21</msgtype><txt>elsewhere</txt>", 13));
         },
         {"--", "text 5: history", "text 6: live"}},
        {"an own message's echo confirms its row at the server's time instead of adding one",
         [](ChatRowsTest& t) {
             t.page({text(5, kT, "before")});
             t.pending("mine", kT + 1, "m1");
             t.live(text(6, kT + 2, "theirs"));
             // The echo moves the row from kT + 1 to kT + 3, which puts it below "theirs" at kT +
             // 2. The next echo, "m9", matches no waiting row and is expected to add none.
             t.live(text(kMe, kT + 3, "mine", "m1"));
             t.live(text(kMe, kT + 4, "sent elsewhere", "m9"));
         },
         {"--", "text 5: before", "text 6: theirs", "text mine sent: mine"}},
        {"a send the service reports failed is marked",
         [](ChatRowsTest& t) {
             t.pending("lost", kT, "m2");
             t.pending("kept", kT + 1, "m3");
             // The failure is matched by message id alone, so "m3" goes on waiting.
             t.manager().events().didReceiveErrorMsgCode.post("m2", 503);
             drainMainQueue();
         },
         {"--", "text mine failed: lost", "text mine waiting: kept"}},
        {"a send no echo confirms fails on the monitor's 16th tick",
         [](ChatRowsTest& t) {
             t.pending("unanswered", kT, "m4");
             // The monitor ticks once a second. After 15 ticks the first row is still waiting; the
             // second row joins then, and the next second fails only the first, so each row has
             // its own count.
             advance(15'000);
             t.pending("later", kT + 1, "m5");
             advance(1'000);
         },
         {"--", "text mine failed: unanswered", "text mine waiting: later"}},
        {"a typed text shows at once and goes out after a moment, watched",
         [](ChatRowsTest& t) {
             t.page({text(5, kT, "hello")});
             t.source->sendText("typed");
             // Watching starts with the send and not with the row, so the short delay does not use
             // up the time allowed for the echo.
             EXPECT_FALSE(t.source->rows().isMonitoring());
             advance(LuvoGroupChatDataSource::kTextSendDelayMs);
             EXPECT_TRUE(t.source->rows().isMonitoring());
         },
         {"--", "text 5: hello", "text mine waiting: typed"}},
        {"a failed text resent takes its old row's place",
         [](ChatRowsTest& t) {
             // The record is kept because resending takes the record itself. Its replacement
             // stands above "after" at kT + 5, so it keeps the old time kT, and it is waiting
             // without the clock being moved.
             auto failed = t.pending("again", kT, "m6");
             t.page({text(5, kT + 5, "after")});
             t.manager().events().didReceiveErrorMsgCode.post("m6", 503);
             drainMainQueue();
             t.source->resendText(failed);
         },
         {"--", "text mine waiting: again", "text 5: after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty data source; without this, rows of earlier cases would
        // show up in later ones.
        fresh();
        c.events(*this);
        EXPECT_EQ(shown().join("\n").toStdString(), c.rows.join("\n").toStdString());
    }
}

// What the screen hears besides the rows: the pages with their size, live arrivals, changes of
// place, and a gap in the store.
TEST_F(ChatRowsTest, TheScreenHearsOfPagesArrivalsChangesAndGaps)
{
    page({text(5, kT, "a"), text(5, kT + 1, "b")});
    // An empty page is still reported and counted as loaded, so the screen can tell an answer with
    // nothing in it from no answer.
    page({});
    EXPECT_EQ(pages.join(", ").toStdString(), "2 1, 0 0");
    EXPECT_EQ(source->pagesLoaded(), 2);

    live(text(5, kT + 2, "c"));
    live(message(5, kT + 3, "<msgtype>21</msgtype><txt>elsewhere</txt>", 13));
    EXPECT_EQ(arrivals, 1);

    pending("mine", kT + 4, "m1");
    // An error for an id no row has must not announce a change. The zero also shows that adding
    // and watching a row announces none.
    manager().events().didReceiveErrorMsgCode.post("unknown", 503);
    drainMainQueue();
    EXPECT_EQ(changes, 0) << "no row carries that id";
    manager().events().didReceiveErrorMsgCode.post("m1", 503);
    drainMainQueue();
    EXPECT_EQ(changes, 1);

    auto gap = text(5, kT + 5, "after a gap");
    // A message with others unfetched before it is reported as a gap and not added: arrivals stays
    // at 1, and the last list has no "after a gap".
    gap->notfetchedCount = 1;
    live(gap);
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(shown().join(", ").toStdString(), "--, text 5: a, text 5: b, text 5: c, text mine failed: mine");
}

// Senders' details reach their rows: the nickname of this group first, renames in this group only.
TEST_F(ChatRowsTest, MembersDetailsAndRenamesReachTheirRows)
{
    // The order fixes the indexes used below: 0 is a text by 5, 1 the notice about 5, 2 a text by
    // 6.
    page({text(5, kT, "hi"), message(5, kT + 1, "<msgtype>10</msgtype><reason>quit</reason>"), text(6, kT + 2, "yo")});
    auto member = std::make_shared<LuvoXMPPMemberObj>();
    member->userid = 5;
    member->nickname = "小明";
    // The general nickname and the one of group 13 both differ from this group's, so the expected
    // name can come from only one of them.
    member->nicknames = {{QString::number(kGroup), "群里的小明"}, {"13", "别的群"}};
    auto profile = std::make_shared<LuvoXMPPFetchMemberDetailInfoMsg>();
    profile->member = member;
    manager().information().events().didFetchMemberDetailInfo.post(profile);
    drainMainQueue();

    const auto& rows = source->rows().allRecords();
    const auto nickname = [&](size_t i) {
        // A record without sender details makes this cast throw and fails the test, so it is used
        // for the two texts only.
        return dynamic_cast<const JySenderDetails&>(*rows[i]).strNickname().toStdString();
    };
    const auto notice = [&] { return static_cast<const JySystemRecord&>(*rows[1]).strContent().toStdString(); };
    EXPECT_EQ(nickname(0), "群里的小明");
    EXPECT_EQ(notice(), "群里的小明退出了群");
    EXPECT_EQ(nickname(2), "6") << "another sender keeps the placeholder";

    const auto rename = [&](int group, const QString& name) {
        auto msg = std::make_shared<LuvoXMPPChangeGroupMemberNicknameMsg>();
        msg->userId = 5;
        msg->groupID = group;
        msg->nickname = name;
        manager().information().events().didReceiveChangeGroupMemberNicknameMsg.post(msg);
        drainMainQueue();
    };
    // The rename in another group comes first, while the old name is still there to be compared.
    rename(13, "不是这里");
    EXPECT_EQ(nickname(0), "群里的小明");
    rename(kGroup, "大明");
    EXPECT_EQ(nickname(0), "大明");
    // The notice took the name when the details arrived, replacing the id 5, but a later rename
    // leaves it alone.
    EXPECT_EQ(notice(), "群里的小明退出了群") << "a notice keeps its text";
}

} // namespace
