// Receipt of group messages: which repeats are dropped and how each one moves the unread count.
#include "tests/support/groupchat_fixture.h"

#include <QFile>
#include <QtEndian>

#include <atomic>
#include <future>

namespace {

// A group message stanza as the dispatch hands it to the store, from user 43.
XmlElementPtr stanza(int group, qint64 stamp, const QString& msgId, bool delayed)
{
    auto m = XmlElement::parse(QStringLiteral("<message type=\"groupchat\" from=\"%1@muc.%2/43\" stamp=\"%3\"><body>"
                                              "<txt>same</txt><msgtype>21</msgtype><msgid>%4</msgid></body></message>")
                                   .arg(group)
                                   .arg(ScopedXmppServer::kDomain)
                                   .arg(stamp)
                                   .arg(msgId)
                                   .toUtf8());
    if (delayed) {
        auto x = XmlElement::element("x", "jabber:x:delay");
        x->addAttribute("stamp", stamp);
        m->addChild(x);
    }
    return m;
}

} // namespace

// Messages arriving faster than the store writes them wait in a bounded line: past it they are
// refused; what waits is written when the store closes, so nothing acknowledged, nor anything
// waiting, is lost at exit.
TEST(GroupChatStoreTest, AFloodWaitsBoundedAndClosingKeepsWhatWaits)
{
    constexpr int kBound = LuvoXMPPCoreDataStorage::kMaxWaitingMessages;
    int next = 0;
    const auto flood = [&](LuvoXMPPCoreDataStorage& store, int count, int* acknowledged, int* refused) {
        // The store's queue is held, so that every message waits.
        auto release = std::make_shared<std::promise<void>>();
        store.scheduleBlock([held = release->get_future().share()](ManagedObjectContext*) { held.wait(); });
        for (int i = 0; i < count; ++i, ++next)
            store.handleIncomingMessageUserCompletion(
                stanza(100, next + 1, QString::number(next), false), 42,
                [=](const LuvoXMPPMessageObjectPtr& m, bool ok) { ++*(ok && m ? acknowledged : refused); });
        release->set_value();
    };
    int acknowledged = 0;
    int refused = 0;
    {
        LuvoXMPPCoreDataStorage store(QStringLiteral("flood"));
        flood(store, kBound + 300, &acknowledged, &refused);
        ASSERT_TRUE(runUntil([&] { return acknowledged + refused == kBound + 300; }));
        EXPECT_EQ(refused, 300);
        EXPECT_EQ(store.messages(100, 42).size(), kBound);
        flood(store, kBound, &acknowledged, &refused);
        // Closed at once, as the application exits: the waiting messages are written first.
    }
    LuvoXMPPCoreDataStorage reopened(QStringLiteral("flood"));
    EXPECT_EQ(reopened.messages(100, 42).size(), 2 * kBound);
}

// What the bound refuses is not lost: the group's next message that is kept carries the refused
// ones as a gap before it (another group's does not), so the history fetch brings them back, and
// adds them to the unread count. The unread counts of a burst change with it.
TEST(GroupChatStoreTest, MessagesRefusedPastTheBoundLeaveAGapTheHistoryFetchFills)
{
    constexpr int kBound = LuvoXMPPCoreDataStorage::kMaxWaitingMessages;
    LuvoXMPPCoreDataStorage store(QStringLiteral("gap"));
    int acknowledged = 0;
    int refused = 0;
    const auto count = [&](const LuvoXMPPMessageObjectPtr& m, bool ok) { ++(ok && m ? acknowledged : refused); };
    auto release = std::make_shared<std::promise<void>>();
    store.scheduleBlock([held = release->get_future().share()](ManagedObjectContext*) { held.wait(); });
    int stamp = 0;
    for (int i = 0; i < kBound + 30; ++i, ++stamp)
        store.handleIncomingMessageUserCompletion(stanza(100, stamp + 1, QString::number(stamp), false), 42, count,
                                                  {1});
    release->set_value();
    ASSERT_TRUE(runUntil([&] { return acknowledged + refused == kBound + 30; }));
    EXPECT_EQ(refused, 30);
    EXPECT_EQ(store.unreadMessageCount(42, 100), kBound) << "counted with the messages kept";

    for (int group : {101, 100}) {
        store.handleIncomingMessageUserCompletion(stanza(group, stamp + 1, QString::number(stamp), false), 42, count);
        ++stamp;
    }
    ASSERT_TRUE(runUntil([&] { return acknowledged == kBound + 2; }));
    EXPECT_EQ(store.messages(101, 42).front()->notfetchedCount, 0);
    const auto kept = store.messages(100, 42);
    ASSERT_EQ(kept.size(), kBound + 1);
    EXPECT_EQ(kept.back()->notfetchedCount, 30);
    EXPECT_EQ(store.unreadMessageCount(42, 100), kBound + 30) << "the refused ones counted with the gap";
    std::optional<LuvoXMPPCoreDataStorage::MessageList> page;
    store.fetchMessageGroupSinceCompletion(
        42, 100, 0, [&](const auto& p) { page = p.value_or(LuvoXMPPCoreDataStorage::MessageList{}); });
    ASSERT_TRUE(runUntil([&] { return page.has_value(); }));
    ASSERT_EQ(page->size(), 1) << "the page stops at the gap, which the manager then fetches";
    EXPECT_EQ(page->front()->notfetchedCount, 30);
}

// The gap of refused messages is kept in the file until the group's next message takes it: an
// application closed before that message comes still gives it the gap and the refused ones'
// unread count when it opens the store again.
TEST(GroupChatStoreTest, TheGapOfRefusedMessagesOutlivesClosingTheStore)
{
    constexpr int kBound = LuvoXMPPCoreDataStorage::kMaxWaitingMessages;
    int acknowledged = 0;
    int refused = 0;
    const auto count = [&](const LuvoXMPPMessageObjectPtr& m, bool ok) { ++(ok && m ? acknowledged : refused); };
    int stamp = 0;
    {
        LuvoXMPPCoreDataStorage store(QStringLiteral("kept_gap"));
        auto release = std::make_shared<std::promise<void>>();
        store.scheduleBlock([held = release->get_future().share()](ManagedObjectContext*) { held.wait(); });
        for (int i = 0; i < kBound + 30; ++i, ++stamp)
            store.handleIncomingMessageUserCompletion(stanza(100, stamp + 1, QString::number(stamp), false), 42, count,
                                                      {1});
        release->set_value();
        ASSERT_TRUE(runUntil([&] { return acknowledged + refused == kBound + 30; }));
        ASSERT_EQ(refused, 30);
    }
    LuvoXMPPCoreDataStorage reopened(QStringLiteral("kept_gap"));
    for (int group : {101, 100}) {
        reopened.handleIncomingMessageUserCompletion(stanza(group, stamp + 1, QString::number(stamp), false), 42,
                                                     count);
        ++stamp;
    }
    ASSERT_TRUE(runUntil([&] { return acknowledged == kBound + 2; }));
    EXPECT_EQ(reopened.messages(101, 42).front()->notfetchedCount, 0);
    const auto kept = reopened.messages(100, 42);
    ASSERT_EQ(kept.size(), kBound + 1);
    EXPECT_EQ(kept.back()->notfetchedCount, 30);
    EXPECT_EQ(reopened.unreadMessageCount(42, 100), kBound + 30);
}

TEST_F(GroupChatTest, OnlyADelayedRepeatOfTheSameAccountIsDroppedAsADuplicate)
{
    LuvoXMPPCoreDataStorage* store = manager->xmppStorage();
    auto store1 = [&](const XmlElementPtr& message, int account) {
        std::optional<bool> stored;
        store->handleIncomingMessageUserCompletion(
            message, account, [&](const LuvoXMPPMessageObjectPtr& m, bool ok) { stored = ok && m; });
        EXPECT_TRUE(waitFor([&] { return stored.has_value(); }));
        return stored.value_or(false);
    };
    ASSERT_TRUE(store1(stanza(100, 10, "A", false), kMe));
    const struct {
        const char* what;
        XmlElementPtr message;
        int account;
        bool stored;
    } cases[] = {
        {"a live repeat", stanza(100, 11, "A", false), kMe, true},
        {"a delayed repeat", stanza(100, 12, "A", true), kMe, false},
        {"a delayed repeat for another account", stanza(100, 12, "A", true), 44, true},
        {"a delayed repeat in another group", stanza(101, 12, "A", true), kMe, true},
        {"a delayed message with another id", stanza(100, 12, "B", true), kMe, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store1(c.message, c.account), c.stored) << c.what;
    EXPECT_EQ(store->messages(100, kMe).size(), 3);
    EXPECT_EQ(store->messages(100, 44).size(), 1);
}

TEST_F(GroupChatTest, ALiveRepeatIsCountedAgainUnlessItsGroupIsOnScreen)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe})}, {"101", group("h", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    manager->messages().setViewingGroup(101);
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    for (int g : {100, 101, 100, 101})
        peer.send(QStringLiteral("<message type=\"groupchat\" id=\"same\" to=\"%1@muc.%2\"><body>&lt;msgtype&gt;21"
                                 "&lt;/msgtype&gt;&lt;msgid&gt;same&lt;/msgid&gt;</body></message>")
                      .arg(g)
                      .arg(ScopedXmppServer::kDomain));
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 4; }));
    drainMainQueue();
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 2);
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 101), 0);
    EXPECT_EQ(manager->xmppStorage()->messages(100, kMe).size(), 2);
    // Leaving the chat screen counts nothing back; showing a group clears its count.
    manager->messages().setViewingGroup(0);
    manager->messages().setViewingGroup(100);
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 0);
}

// A flood into a group that is not on screen: each message's unread count is written in the
// transaction that stores it, so a burst costs a write per kMessagesPerSave messages, not a synced
// write per message (the database file's change counter counts the commits).
TEST_F(GroupChatTest, AFloodNotOnScreenIsCountedInTheWritesThatStoreIt)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    manager->messages().setViewingGroup(0);
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    settle();
    LuvoXMPPCoreDataStorage* store = manager->xmppStorage();
    const auto commits = [path = store->databasePath()] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
            return quint32(0);
        return qFromBigEndian<quint32>(file.read(4).constData());
    };
    // The store's queue is held until the whole flood waits in it.
    auto release = std::make_shared<std::promise<void>>();
    std::atomic<bool> holding = false;
    store->scheduleBlock([&holding, held = release->get_future().share()](ManagedObjectContext*) {
        holding = true;
        held.wait();
    });
    ASSERT_TRUE(waitFor([&] { return holding.load(); }));
    const quint32 before = commits();
    constexpr int kFlood = 300;
    QString burst;
    for (int i = 0; i < kFlood; ++i)
        burst += QStringLiteral("<message type=\"groupchat\" to=\"100@muc.%1\"><body>&lt;txt&gt;%2&lt;/txt&gt;&lt;"
                                "msgtype&gt;21&lt;/msgtype&gt;&lt;msgid&gt;F%2&lt;/msgid&gt;</body></message>")
                     .arg(ScopedXmppServer::kDomain)
                     .arg(i);
    peer.send(burst);
    const bool allWaiting = waitFor([&] { return store->waitingMessageCount() == kFlood; });
    release->set_value();
    ASSERT_TRUE(allWaiting);
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == kFlood; }));
    settle();
    EXPECT_EQ(store->messages(100, kMe).size(), kFlood);
    EXPECT_EQ(store->unreadMessageCount(kMe, 100), kFlood);
    constexpr int kSaves =
        (kFlood + LuvoXMPPCoreDataStorage::kMessagesPerSave - 1) / LuvoXMPPCoreDataStorage::kMessagesPerSave;
    EXPECT_EQ(commits() - before, quint32(kSaves));
}
