// Group messages: the body format through the server, receipt with duplicates and unread counts,
// paging with history filling holes, and the store across restarts and failed saves.
#include "tests/support/groupchat_fixture.h"

#include "platform/coredata/managed_object_context.h"
#include "platform/string_table.h"

#include <algorithm>

namespace {

// What a page event delivered: the messages' times, or "failed".
struct Pages : QObject {
    void listen(LuvoXMPPManager& manager)
    {
        manager.messages().events().didFetchChatMsg.subscribe(this,
                                                              [this](const auto& m) { xmppManagerDidFetchChatMsg(m); });
        manager.messages().events().didNotFetchChatMsg.subscribe(this, [this]() { xmppManagerDidNotFetchChatMsg(); });
    }
    QList<QList<LuvoXMPPMessageObjectPtr>> pages;
    int failed = 0;
    void xmppManagerDidFetchChatMsg(const QList<LuvoXMPPMessageObjectPtr>& page) { pages << page; }
    void xmppManagerDidNotFetchChatMsg() { ++failed; }
    static QList<qint64> times(const QList<LuvoXMPPMessageObjectPtr>& page)
    {
        QList<qint64> t;
        for (const auto& m : page)
            t << qint64(m->timestamp);
        return t;
    }
};

QList<qint64> range(qint64 from, qint64 to)
{
    QList<qint64> list;
    for (qint64 t = from; t <= to; ++t)
        list << t;
    return list;
}

// The group's kept history: one text message per time, sent by `user`.
QJsonArray history(qint64 from, qint64 to, int user = 43)
{
    QJsonArray list;
    for (qint64 t = from; t <= to; ++t)
        list.append(QJsonObject{
            {"user", user},
            {"stamp", double(t)},
            {"body", QStringLiteral("<txt><![CDATA[m%1]]></txt><msgtype>21</msgtype><msgid>ID-%1</msgid>").arg(t)}});
    return list;
}

// A group message stanza as the dispatch hands it to the store.
XmlElementPtr stanza(int group, int sender, qint64 stamp, bool delayed = false)
{
    auto m =
        XmlElement::parse(QStringLiteral("<message type=\"groupchat\" from=\"%1@muc.%2/%3\" stamp=\"%4\"><body>"
                                         "<txt>t%4</txt><msgtype>21</msgtype><msgid>ID-%4</msgid></body></message>")
                              .arg(group)
                              .arg(ScopedXmppServer::kDomain)
                              .arg(sender)
                              .arg(stamp)
                              .toUtf8());
    if (delayed) {
        auto x = XmlElement::element("x", "jabber:x:delay");
        x->addAttribute("stamp", stamp);
        m->addChild(x);
    }
    return m;
}

} // namespace

class GroupMessagesTest : public GroupChatTest {
protected:
    void SetUp() override
    {
        GroupChatTest::SetUp();
        pages.listen(*manager);
    }
    void storeDirectly(int group, qint64 stamp, bool delayed = false)
    {
        bool done = false;
        manager->xmppStorage()->handleIncomingMessageUserCompletion(
            stanza(group, 43, stamp, delayed), kMe, [&](const LuvoXMPPMessageObjectPtr&, bool) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }
    // Asks for a page and waits for its event.
    bool page(int group, double since)
    {
        const qsizetype before = pages.pages.size() + pages.failed;
        manager->messages().fetchMessageFromGroupSince(group, since);
        return waitFor([&] { return pages.pages.size() + pages.failed > before; });
    }
    QJsonArray historyRequests() const { return server->state()["history_requests"].toArray(); }

    Pages pages;
};

namespace {

// Each kind of message as it is sent to group 100, the body the peer receives and what the
// sender's own copy reads back.
const QString kTricky = QStringLiteral("a & b < \"q\" 'x' \U0001F600 ]]><evil/> end");
struct SentKind {
    QString (*send)(LuvoXMPPManager&);
    QString fragment; // %1: the message id
    void (*check)(const LuvoXMPPMessageObject&);
};
const SentKind kSentKinds[] = {
    {[](LuvoXMPPManager& xmpp) { return xmpp.messages().sendTextMessageToGroup(kTricky, 100); },
     "<txt><![CDATA[a & b < \"q\" 'x' \U0001F600 ]]]]><![CDATA[><evil/> end]]></txt><msgtype>21</msgtype>"
     "<msgid>%1</msgid>",
     [](const LuvoXMPPMessageObject& m) {
         EXPECT_EQ(m.text(), kTricky);
         EXPECT_FALSE(m.body()->elementForName("evil"));
     }},
    {[](LuvoXMPPManager& xmpp) { return xmpp.messages().sendTextMessageToGroup("", 100); },
     "<txt><![CDATA[]]></txt><msgtype>21</msgtype><msgid>%1</msgid>",
     [](const LuvoXMPPMessageObject& m) { EXPECT_EQ(m.text(), ""); }},
    {[](LuvoXMPPManager& xmpp) {
         return xmpp.messages().sendImageMessageAndLargeUrlAndOrigUrlAndWidthAndHeightToGroup("t?a=1&b=2", {}, "o", 640,
                                                                                              480, 100);
     },
     "<msgtype>22</msgtype><thumburl>t?a=1&amp;b=2</thumburl><originalurl>o</originalurl><width>640</width>"
     "<height>480</height><msgid>%1</msgid>",
     [](const LuvoXMPPMessageObject& m) {
         EXPECT_EQ(m.thumbUrl(), "t?a=1&b=2");
         EXPECT_TRUE(m.largeUrl().isNull());
         EXPECT_EQ(m.originalSize(), QSizeF(640, 480));
     }},
    {[](LuvoXMPPManager& xmpp) {
         return xmpp.messages().sendImageMessageAndLargeUrlAndOrigUrlAndWidthAndHeightToGroup("t", "l", "o", 1, 2, 100);
     },
     "<msgtype>22</msgtype><thumburl>t</thumburl><largeurl>l</largeurl><originalurl>o</originalurl><width>1</width>"
     "<height>2</height><msgid>%1</msgid>",
     [](const LuvoXMPPMessageObject& m) { EXPECT_EQ(m.largeUrl(), "l"); }},
    {[](LuvoXMPPManager& xmpp) { return xmpp.messages().sendAudioMessageAndDurationToGroup("v.amr", 7, 100); },
     "<msgtype>23</msgtype><duration>7</duration><audiourl>v.amr</audiourl><msgid>%1</msgid>",
     [](const LuvoXMPPMessageObject& m) {
         EXPECT_EQ(m.duration(), 7);
         EXPECT_EQ(m.audioUrl(), "v.amr");
         EXPECT_FALSE(m.isAudioPlayed());
     }},
    {[](LuvoXMPPManager& xmpp) {
         return xmpp.messages().sendGifMessageFacePackIdWithWidthAndHeightAndGifNameToGroup("g.gif", 3, 120, 120.5f,
                                                                                            "smile", 100);
     },
     "<msgtype>24</msgtype><facePackId>3</facePackId><gifName>smile</gifName><originalurl>g.gif</originalurl>"
     "<width>120</width><height>120.5</height><msgid>%1</msgid>",
     [](const LuvoXMPPMessageObject& m) {
         EXPECT_EQ(m.getFacePackId(), 3);
         EXPECT_EQ(m.getGifName(), "smile");
         EXPECT_EQ(m.originalSize(), QSizeF(120, 120));
     }},
};

} // namespace

TEST_F(GroupMessagesTest, EachKindOfMessageTravelsInItsExactFormatAndReadsBack)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    for (const SentKind& c : kSentKinds) {
        peer.received.clear();
        recorder->messages.clear();
        const QString id = c.send(*manager);
        ASSERT_EQ(id.size(), 36);
        ASSERT_TRUE(waitFor([&] { return !peer.received.isEmpty() && recorder->messages.size() == 1; }))
            << c.fragment.toStdString();
        const XmlElementPtr relayed = peer.received[0];
        EXPECT_EQ(relayed->attributeStringValue("id"), id);
        EXPECT_EQ(relayed->elementForName("body")->stringValue(), c.fragment.arg(id));
        // The sender's own copy, as the store keeps it.
        const LuvoXMPPMessageObjectPtr echo = recorder->messages[0];
        EXPECT_EQ(echo->msgId(), id);
        EXPECT_EQ(echo->userId, kMe);
        EXPECT_GT(echo->timestamp, 0);
        c.check(*echo);
    }
    // A voice message is marked played once, in the store too; a text message never.
    const auto stored = manager->xmppStorage()->messages(100, kMe);
    ASSERT_EQ(stored.size(), 6);
    for (const auto& m : stored)
        manager->messages().setAudioPlayed(m);
    EXPECT_TRUE(stored[4]->isAudioPlayed());
    const auto again = manager->xmppStorage()->messages(100, kMe);
    EXPECT_TRUE(again[4]->isAudioPlayed());
    EXPECT_EQ(again[4]->body()->elementsForName("played").size(), 1);
    EXPECT_FALSE(again[0]->body()->elementForName("played"));

    // Not connected: nothing is sent, once reported.
    manager->signOut();
    recorder->events.clear();
    EXPECT_TRUE(manager->messages().sendTextMessageToGroup("x", 100).isNull());
    drainMainQueue();
    EXPECT_EQ(recorder->count("networkDisconnected"), 1);
}

TEST_F(GroupMessagesTest, HistoryIsAcknowledgedDuplicatesAreDroppedAndUnreadCountsFollow)
{
    const struct {
        int viewing;
        int unreadAfterFirst;
        int unreadAfterDuplicate;
    } cases[] = {{0, 1, 1}, {100, 0, 0}};
    for (const auto& c : cases) {
        setGroups(
            {{"100", group("g", kOther, {kOther, kMe},
                           {{"unread", QJsonObject{{"42", 1}}}, {"history", history(1000, 1000)}, {"replay", true}})}});
        recorder->messages.clear();
        for (int login = 0; login < 2; ++login) {
            makeManager();
            recorder->listen(*manager);
            manager->messages().setViewingGroup(c.viewing);
            ASSERT_TRUE(loginAndWait());
            ASSERT_TRUE(waitFor([&] { return server->state()["acks"].toObject()["100"].toInt() == login + 1; }))
                << server->log().toStdString();
            drainMainQueue();
            EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100),
                      login == 0 ? c.unreadAfterFirst : c.unreadAfterDuplicate)
                << c.viewing << " " << login;
        }
        ASSERT_EQ(recorder->messages.size(), 1) << "the duplicate raises nothing";
        EXPECT_EQ(recorder->messages[0]->timestamp, 1000);
        EXPECT_EQ(recorder->messages[0]->notfetchedCount, 0);
        EXPECT_EQ(manager->xmppStorage()->messages(100, kMe).size(), 1);
        EXPECT_TRUE(manager->xmppStorage()->messages(100, 44).isEmpty()) << "another account's store";
        manager->messages().deleteAllMessages(100);
        manager->messages().resetUnreadMessageCount(100);
    }

    // A live message counts for a group not on screen and never for the one on screen; taking
    // back more than was counted leaves 0.
    setGroups({{"100", group("g", kOther, {kOther, kMe})}, {"101", group("h", kOther, {kOther, kMe})}});
    makeManager();
    recorder->listen(*manager);
    ASSERT_TRUE(loginAndWait());
    manager->messages().setViewingGroup(101);
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    recorder->messages.clear();
    for (int g : {100, 101})
        peer.send(QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>&lt;msgtype&gt;21&lt;/msgtype&gt;"
                                 "</body></message>")
                      .arg(g)
                      .arg(ScopedXmppServer::kDomain));
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 2; }));
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 1);
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 101), 0);
    manager->xmppStorage()->addUnreadMessageCountUserGroup(-3, kMe, 100);
    manager->xmppStorage()->addUnreadMessageCountUserGroup(-1, kMe, 102);
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 0);
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 102), 0);
}

TEST_F(GroupMessagesTest, WhatArrivedWhileAwayIsAnnouncedAtTheNextEnterOnlyOnce)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe})}});
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    const auto say = [&](int n) {
        peer.send(QStringLiteral("<message type=\"groupchat\" to=\"100@muc.%1\"><body>&lt;txt&gt;w%2&lt;/txt&gt;"
                                 "&lt;msgtype&gt;21&lt;/msgtype&gt;&lt;msgid&gt;W-%2&lt;/msgid&gt;</body></message>")
                      .arg(ScopedXmppServer::kDomain)
                      .arg(n));
    };
    const auto missed = [&] {
        return server->state()["groups"].toObject()["100"].toObject()["unread"].toObject()["42"].toInt();
    };
    const auto history = [&] {
        return server->state()["groups"].toObject()["100"].toObject()["history"].toArray().size();
    };
    const auto enter = [&] {
        recorder->entered.clear();
        EXPECT_TRUE(loginAndWait());
        EXPECT_TRUE(waitFor([&] { return !recorder->entered.isEmpty(); }));
        return recorder->entered.isEmpty() ? -1 : recorder->entered.last()->unreadMsgCount;
    };
    const auto leave = [&] {
        manager->signOut();
        EXPECT_TRUE(waitFor([&] { return !manager->isConnected(); }));
    };

    // Sent before this member ever connected: missed.
    for (int n = 1; n <= 3; ++n)
        say(n);
    ASSERT_TRUE(waitFor([&] { return history() == 3 && missed() == 3; })) << server->log().toStdString();
    EXPECT_EQ(enter(), 3);
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 1; }));
    EXPECT_EQ(recorder->messages.last()->msgId(), "W-3");
    EXPECT_EQ(recorder->messages.last()->notfetchedCount, 2) << "two more lie before it";
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 3);
    ASSERT_TRUE(waitFor([&] { return missed() == 0; })) << "the replay was acknowledged";

    // Heard live while connected: nothing missed.
    say(4);
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 2; }));
    EXPECT_EQ(missed(), 0);
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 4);
    leave();

    EXPECT_EQ(enter(), 0) << "announced once";
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 4) << "still unread here until read";
}

// The server writes a burst of group messages once, and after a slow write (a long history) waits
// nine times as long before the next: a state written meanwhile as a new world, as each test's
// set-up writes one, keeps what is sent to it, and the burst waiting for the old world goes.
TEST_F(GroupMessagesTest, ANewWorldWrittenWhileABurstWaitsKeepsWhatIsSentToIt)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe}, {{"history", history(1, 5'000)}})}});
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    // Sends message `n` and waits until the server has relayed it back to its sender.
    const auto say = [&](int n) {
        const QString id = QStringLiteral("W-%1").arg(n);
        peer.send(QStringLiteral("<message type=\"groupchat\" to=\"100@muc.%1\"><body>&lt;txt&gt;w%2&lt;/txt&gt;"
                                 "&lt;msgtype&gt;21&lt;/msgtype&gt;&lt;msgid&gt;%3&lt;/msgid&gt;</body></message>")
                      .arg(ScopedXmppServer::kDomain)
                      .arg(n)
                      .arg(id));
        return waitFor([&] {
            return std::any_of(peer.received.begin(), peer.received.end(), [&](const XmlElementPtr& e) {
                return e->name() == u"message" && e->elementForName("body") &&
                       e->elementForName("body")->stringValue().contains(id);
            });
        });
    };
    const auto history = [&] { return server->state()["groups"].toObject()["100"].toObject()["history"].toArray(); };

    ASSERT_TRUE(say(1));
    ASSERT_TRUE(waitFor([&] { return history().size() == 5'001; })) << "the slow write";
    ASSERT_TRUE(say(2)); // waits for its write
    setGroups({{"100", group("g", kOther, {kOther, kMe})}});
    ASSERT_TRUE(say(3));
    // A request to the group host has what waits written before it is answered.
    peer.send(QStringLiteral("<iq type=\"get\" id=\"list\" to=\"muc.%1\"><query xmlns=\"http://jabber.org/protocol/"
                             "disco#items\"/></iq>")
                  .arg(ScopedXmppServer::kDomain));
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(peer.received.begin(), peer.received.end(),
                           [](const XmlElementPtr& e) { return e->attributeStringValue("id") == u"list"; });
    }));
    const QJsonArray kept = history();
    ASSERT_EQ(kept.size(), 1) << server->log().toStdString();
    EXPECT_TRUE(kept[0].toObject()["body"].toString().contains("W-3"));
}

TEST_F(GroupMessagesTest, PagesFillTheHoleTheEnterAnnouncedFromTheServersHistory)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe},
                             {{"unread", QJsonObject{{"42", 30}}}, {"history", history(1001, 1030)}})}});
    ASSERT_TRUE(loginAndWait());
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 1; }));
    EXPECT_EQ(recorder->messages[0]->timestamp, 1030);
    EXPECT_EQ(recorder->messages[0]->notfetchedCount, 29);

    ASSERT_TRUE(page(100, 0));
    ASSERT_EQ(pages.pages.size(), 1);
    EXPECT_EQ(Pages::times(pages.pages[0]), range(1011, 1030));
    EXPECT_EQ(pages.pages[0][0]->notfetchedCount, 10);
    for (const auto& m : pages.pages[0])
        EXPECT_EQ(m->msgId(), QStringLiteral("ID-%1").arg(qint64(m->timestamp)));

    ASSERT_TRUE(page(100, 1011));
    ASSERT_EQ(pages.pages.size(), 2);
    EXPECT_EQ(Pages::times(pages.pages[1]), range(1001, 1010));
    EXPECT_EQ(pages.pages[1][0]->notfetchedCount, 0);

    const QJsonArray asked = historyRequests();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].toObject()["since"].toString(), "1030");
    EXPECT_EQ(asked[0].toObject()["maxstanzas"].toString(), "19");
    EXPECT_EQ(asked[1].toObject()["since"].toString(), "1011");
    EXPECT_EQ(asked[1].toObject()["maxstanzas"].toString(), "10");
    EXPECT_EQ(manager->xmppStorage()->messages(100, kMe).size(), 30);
}

TEST_F(GroupMessagesTest, PagesEndAtTwentyAtTheShownMessageAndAtTheFirstGap)
{
    ASSERT_TRUE(loginAndWait());
    for (qint64 t = 1; t <= 35; ++t)
        storeDirectly(100, t);
    ASSERT_TRUE(page(100, 0));
    EXPECT_EQ(Pages::times(pages.pages.last()), range(16, 35));
    ASSERT_TRUE(page(100, 16));
    EXPECT_EQ(Pages::times(pages.pages.last()), range(1, 15)) << "the row at the given time is shown already";

    // A delayed message stored while 5 were announced lies above a gap of 4: a page stops there.
    manager->setNotFetchedMessageCountForGroup(5, 200);
    for (qint64 t : {1, 2})
        storeDirectly(200, t);
    storeDirectly(200, 3, true);
    storeDirectly(200, 4);
    std::optional<LuvoXMPPCoreDataStorage::MessageList> stored;
    manager->xmppStorage()->fetchMessageGroupSinceCompletion(
        kMe, 200, 0, [&](const std::optional<LuvoXMPPCoreDataStorage::MessageList>& p) { stored = p; });
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    EXPECT_EQ(Pages::times(*stored), (QList<qint64>{3, 4}));
    EXPECT_EQ(stored->first()->notfetchedCount, 4);
    EXPECT_EQ(manager->getNotFetchedMessageCount(200), 0);
}

TEST_F(GroupMessagesTest, APageEndsOnErrorsEmptyAnswersAndTimeOutsWithoutLeakingIntoAnother)
{
    QJsonObject groups;
    // 100: a hole whose history request fails; 101: answered with nothing; 102: never answered;
    // 103: three messages and no hole.
    const QList<QPair<int, QJsonObject>> scripted = {
        {100, {{"history_error", 500}}}, {101, {}}, {102, {{"history_silent", true}}}, {103, {}}};
    for (const auto& [id, extra] : scripted)
        groups.insert(QString::number(id), group("g", kOther, {kOther, kMe}, extra));
    setGroups(groups);
    ASSERT_TRUE(loginAndWait());
    for (int g : {100, 101, 102}) {
        manager->setNotFetchedMessageCountForGroup(5, g);
        storeDirectly(g, 50, true);
    }
    for (qint64 t : {1, 2, 3})
        storeDirectly(103, t);

    for (int g : {100, 101}) {
        ASSERT_TRUE(page(g, 0)) << g;
        ASSERT_EQ(Pages::times(pages.pages.last()), QList<qint64>{50}) << g << ": what was gathered";
    }
    ASSERT_TRUE(page(101, 50));
    EXPECT_EQ(pages.failed, 1) << "nothing gathered, nothing to continue from";

    // The unanswered page is given up at its time-out; the next page holds only its own group.
    manager->messages().fetchMessageFromGroupSince(102, 0);
    ASSERT_TRUE(waitFor([&] { return historyRequests().size() == 4; }));
    advanceAndSettle(31'000);
    const qsizetype delivered = pages.pages.size();
    ASSERT_TRUE(page(103, 0));
    ASSERT_EQ(pages.pages.size(), delivered + 1);
    EXPECT_EQ(Pages::times(pages.pages.last()), (QList<qint64>{1, 2, 3}));
    // A page asked for while another waits for the server replaces it.
    manager->messages().fetchMessageFromGroupSince(102, 0);
    ASSERT_TRUE(page(103, 0));
    advanceAndSettle(31'000);
    EXPECT_EQ(Pages::times(pages.pages.last()), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(pages.pages.size(), delivered + 2);
}

TEST_F(GroupMessagesTest, MessagesSurviveARestartAndAFailedSaveStoresAndReportsNothing)
{
    ASSERT_TRUE(loginAndWait());
    for (qint64 t : {1, 2})
        storeDirectly(100, t);
    manager.reset();
    makeManager();
    pages.listen(*manager);
    ASSERT_TRUE(loginAndWait());
    ASSERT_TRUE(page(100, 0));
    EXPECT_EQ(Pages::times(pages.pages.last()), (QList<qint64>{1, 2}));

    // The disk refuses the next write.
    QString error;
    auto outside = ManagedObjectContext::open(manager->xmppStorage()->databasePath(),
                                              "CREATE TRIGGER refuse BEFORE INSERT ON LuvoXMPPMessageObject "
                                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                                              &error);
    ASSERT_TRUE(outside) << error.toStdString();
    std::optional<bool> saved;
    LuvoXMPPMessageObjectPtr stored;
    manager->xmppStorage()->handleIncomingMessageUserCompletion(stanza(100, 43, 3), kMe,
                                                                [&](const LuvoXMPPMessageObjectPtr& m, bool ok) {
                                                                    stored = m;
                                                                    saved = ok;
                                                                });
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
    EXPECT_FALSE(stored);
    EXPECT_EQ(manager->xmppStorage()->messages(100, kMe).size(), 2);
}

TEST_F(GroupMessagesTest, TheSummaryHasEachGroupsLastMessageAndTheNewestApplicationToAnOwnedGroup)
{
    struct Summary : QObject {
        void listen(LuvoXMPPManager& manager)
        {
            manager.messages().events().didFetchMostRecentMsg.subscribe(
                this, [this](const auto& m) { xmppManagerDidFetchMostRecentMsg(m); });
        }
        std::optional<QList<LuvoXMPPGroupMostRecentMessageObjectPtr>> rows;
        void xmppManagerDidFetchMostRecentMsg(const QList<LuvoXMPPGroupMostRecentMessageObjectPtr>& r) { rows = r; }
    } summary;
    summary.listen(*manager);
    setGroups({{"100", group("mine", kMe, {kMe})},
               {"101", group("theirs", kOther, {kOther, kMe})},
               {"102", group("quiet", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    manager->messages().fetchMostRecentMessages();
    ASSERT_TRUE(waitFor([&] { return summary.rows.has_value(); }));
    EXPECT_TRUE(summary.rows->isEmpty()) << "no message and no application yet";

    storeDirectly(100, 5);
    bool done = false;
    auto picture = stanza(101, 43, 6);
    picture->elementForName("body")->elementForName("msgtype")->setStringValue("22");
    manager->xmppStorage()->handleIncomingMessageUserCompletion(picture, kMe, [&](auto&&...) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    manager->xmppStorage()->addUnreadMessageCountUserGroup(2, kMe, 101);
    for (const auto& [nick, date] : QList<QPair<QString, double>>{{"early", 7}, {"late", 9}}) {
        auto apply = makeXMPPMsg<LuvoXMPPApplyJoinGroupMsg>();
        apply->applicationID = 50 + int(date);
        apply->groupID = 100;
        apply->nickname = nick;
        apply->groupName = "mine";
        apply->date = date;
        done = false;
        manager->xmppStorage()->handleApplyMessageCompletion(apply, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }
    summary.rows.reset();
    manager->messages().fetchMostRecentMessages();
    ASSERT_TRUE(waitFor([&] { return summary.rows.has_value(); }));
    ASSERT_EQ(summary.rows->size(), 3);
    const auto& rows = *summary.rows;
    EXPECT_EQ(rows[0]->groupId, 100);
    EXPECT_EQ(rows[0]->msgContent, "t5");
    EXPECT_EQ(rows[0]->groupName, "mine");
    EXPECT_EQ(rows[1]->groupId, 101);
    EXPECT_EQ(rows[1]->msgContent, localizedString("Send a pic"));
    EXPECT_EQ(rows[1]->unreadCount, 2);
    EXPECT_EQ(rows[2]->groupId, kMe) << "the application row";
    EXPECT_EQ(rows[2]->msgTimestamp, 9);
    EXPECT_EQ(rows[2]->unreadCount, 2);
    EXPECT_TRUE(rows[2]->msgContent.contains("late")) << rows[2]->msgContent.toStdString();
}

TEST_F(GroupMessagesTest, ApplicationsAreReplacedWhileWaitingAddedAfterSettlingAndPagedByTwenty)
{
    struct Applications : QObject {
        void listen(LuvoXMPPManager& manager)
        {
            manager.messages().events().didFetchApplyMsg.subscribe(
                this, [this](const auto& m) { xmppManagerDidFetchApplyMsg(m); });
        }
        QList<std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>> pages;
        void xmppManagerDidFetchApplyMsg(const std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>& page)
        {
            pages << page;
        }
    } seen;
    seen.listen(*manager);
    setGroups({{"100", group("mine", kMe, {kMe})}, {"101", group("theirs", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    auto apply = [&](int applicant, int group, double date, const QString& desc) {
        auto a = makeXMPPMsg<LuvoXMPPApplyJoinGroupMsg>();
        a->applicationID = applicant;
        a->groupID = group;
        a->nickname = QStringLiteral("n%1").arg(applicant);
        a->groupName = "mine";
        a->desc = desc;
        a->date = date;
        bool done = false;
        manager->xmppStorage()->handleApplyMessageCompletion(a, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    };
    const struct {
        const char* step;
        std::function<void()> act;
        int rows;
        QString newestDesc;
        bool newestUnread;
        int newestState;
    } steps[] = {
        {"first", [&] { apply(60, 100, 1, "first"); }, 1, "first", true, 0},
        {"read", [&] { manager->messages().resetUnreadApplictionCount(); }, 1, "first", false, 0},
        {"again while waiting", [&] { apply(60, 100, 2, "again"); }, 1, "again", true, 0},
        {"agreed", [&] { manager->xmppStorage()->updateApplyStateGroupState(60, 100, 1); }, 1, "again", true, 1},
        {"again after settling", [&] { apply(60, 100, 3, "third"); }, 2, "third", true, 0},
    };
    for (const auto& s : steps) {
        s.act();
        const auto rows = manager->xmppStorage()->applications();
        ASSERT_EQ(rows.size(), s.rows) << s.step;
        EXPECT_EQ(rows[0]->desc, s.newestDesc) << s.step;
        EXPECT_EQ(rows[0]->unread, s.newestUnread) << s.step;
        EXPECT_EQ(rows[0]->state, s.newestState) << s.step;
    }
    for (int i = 0; i < 25; ++i)
        apply(100 + i, 100, 10 + i, "many");
    apply(99, 101, 50, "to a group I do not own");
    for (int page : {1, 2, 3}) {
        manager->messages().fetchJoinGroupApplications(page);
        ASSERT_TRUE(waitFor([&] { return seen.pages.size() == page; }));
    }
    ASSERT_TRUE(seen.pages[0] && seen.pages[1] && seen.pages[2]);
    EXPECT_EQ(seen.pages[0]->size(), 20);
    EXPECT_EQ(seen.pages[0]->first()->userId, 124);
    EXPECT_EQ(seen.pages[1]->size(), 7);
    EXPECT_TRUE(seen.pages[2]->isEmpty());
    manager->messages().deleteApplication(seen.pages[0]->first());
    manager->messages().deleteAllApplications();
    const auto left = manager->xmppStorage()->applications();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0]->groupId, 101);
}

// The server goes back to an earlier copy of its state, its unread counts with it (the chat server
// started again from its seed), while the store keeps what it held: the history announced again
// counts once, for a group read before and for one never opened, however often the server goes back
// and the group is entered; so does the newest message replayed again with its link on another
// host (the same message id).
TEST_F(GroupMessagesTest, AHistoryAnnouncedAgainCountsOnceReadOrNot)
{
    const struct {
        const char* name;
        bool read;
        bool replayed; // the newest message again, whatever the store holds
        int unread;    // after the first enter, and after each return of the server
    } cases[] = {
        {"read before", true, false, 0},
        {"never opened", false, false, 30},
        {"read before, its newest replayed again", true, true, 0},
        {"never opened, its newest replayed again", false, true, 30},
    };
    const auto seed = [](bool replayed, int copy) {
        QJsonArray kept;
        for (qint64 t = 1001; t <= 1030; ++t)
            kept.append(QJsonObject{{"user", kOther},
                                    {"stamp", double(t)},
                                    {"body", QStringLiteral("<txt><![CDATA[m%1 http://media%2.example/p.jpg]]></txt>"
                                                            "<msgtype>21</msgtype><msgid>ID-%1</msgid>")
                                                 .arg(t)
                                                 .arg(copy)}});
        return QJsonObject{
            {"100", group("g", kOther, {kOther, kMe},
                          {{"unread", QJsonObject{{"42", 30}}}, {"history", kept}, {"replay", replayed}})}};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setGroups(seed(c.replayed, 0));
        makeManager();
        pages.listen(*manager);
        recorder = std::make_unique<EventRecorder>();
        recorder->listen(*manager);
        ASSERT_TRUE(loginAndWait());
        ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 1; }));
        settle();
        ASSERT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 30);
        if (c.read) {
            ASSERT_TRUE(page(100, 0));
            ASSERT_TRUE(page(100, 1011));
            manager->messages().setViewingGroup(100);
            manager->messages().setViewingGroup(0);
            settle();
        }
        const qsizetype held = manager->xmppStorage()->messages(100, kMe).size();
        ASSERT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), c.unread);

        for (int copy = 1; copy <= 2; ++copy) {
            setGroups(seed(c.replayed, copy));
            makeManager();
            recorder = std::make_unique<EventRecorder>();
            recorder->listen(*manager);
            ASSERT_TRUE(loginAndWait());
            settle();
            EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), c.unread) << "return " << copy;
            manager->enterGroupWithMsgType(100, 7); // entered again, as after a reconnection
            settle();
            EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), c.unread) << "return " << copy;
            EXPECT_EQ(manager->xmppStorage()->messages(100, kMe).size(), held) << "nothing stored twice";
            EXPECT_TRUE(recorder->messages.isEmpty()) << "nothing new to show";
        }
        manager->messages().deleteAllMessages(100);
        settle();
    }
}
