// Logging in: the group list, entering every group, unread counts, refused enters, reconnection.
#include "tests/support/groupchat_fixture.h"

TEST_F(GroupChatTest, LoginEntersEveryListedGroupThenReportsTheLogin)
{
    const struct {
        int groups;
        QStringList events;
    } cases[] = {
        {0, {"didLogin"}},
        {3, {"didEnterGroup", "didEnterGroup", "didEnterGroup", "didLogin"}},
    };
    for (const auto& c : cases) {
        QJsonObject groups;
        for (int i = 0; i < c.groups; ++i)
            groups.insert(QString::number(100 + i), group(QStringLiteral("g%1").arg(i), kOther, {kOther, kMe}));
        setGroups(groups, {{"info", QJsonObject{{"42", QJsonObject{{"canJoinCount", 5}, {"joinedCount", c.groups}}}}}});
        recorder->events.clear();
        ASSERT_TRUE(loginAndWait()) << c.groups;
        advanceAndSettle(1000);
        EXPECT_EQ(recorder->events, c.events) << c.groups;
        EXPECT_EQ(manager->groupList().size(), c.groups);
        EXPECT_TRUE(manager->isAllGroupEntered());
        EXPECT_EQ(manager->limits().canJoinCount, 5);
        EXPECT_EQ(manager->limits().joinedCount, c.groups);
        EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey("joinedGroupCount").toInt(), c.groups);
    }
}

// The count an enter announces goes to the event and the count map at once, and to the store with
// the newest missed message the server replays after it, unless the group is on screen; with
// nothing replayed the store counts nothing (what was announced was counted when it came).
TEST_F(GroupChatTest, EnterReplyCountsUnreadMessagesUnlessTheGroupIsOnScreen)
{
    const struct {
        int unread;
        bool history; // the missed messages are in the server's history, so the newest is replayed
        int viewing;
        int eventCount;
        int countMap; // until the replayed message takes it
        int storeUnread;
    } cases[] = {
        {5, true, 0, 5, 5, 5},
        {5, true, 100, 5, 5, 0},
        {5, false, 0, 5, 5, 0},
        {0, false, 0, 0, 0, 0},
    };
    int first = 1000; // each case's messages are new to the store
    for (const auto& c : cases) {
        QJsonArray history;
        for (int i = 0; c.history && i < c.unread; ++i, ++first)
            history.append(QJsonObject{
                {"user", kOther},
                {"stamp", double(first)},
                {"body", QStringLiteral("<txt>m</txt><msgtype>21</msgtype><msgid>E-%1</msgid>").arg(first)}});
        setGroups({{"100", group("g", kOther, {kOther, kMe},
                                 {{"unread", QJsonObject{{"42", c.unread}}}, {"history", history}})}});
        makeManager();
        recorder->listen(*manager);
        recorder->entered.clear();
        recorder->messages.clear();
        manager->messages().setViewingGroup(c.viewing);
        // The store outlives the manager: each case counts what its own login added.
        const int storedBefore = manager->xmppStorage()->unreadMessageCount(kMe, 100);
        ASSERT_TRUE(loginAndWait());
        ASSERT_TRUE(waitFor([&] { return recorder->entered.size() == 1; }));
        EXPECT_EQ(recorder->entered[0]->groupID, 100);
        EXPECT_EQ(recorder->entered[0]->unreadMsgCount, c.eventCount) << c.unread << " " << c.viewing;
        if (c.history) {
            ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 1; }));
            EXPECT_EQ(recorder->messages[0]->notfetchedCount, c.countMap - 1) << "the rest lie before it";
            EXPECT_EQ(manager->getNotFetchedMessageCount(100), 0) << "taken by the replayed message";
        } else {
            EXPECT_EQ(manager->getNotFetchedMessageCount(100), c.countMap);
        }
        settle();
        EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100) - storedBefore, c.storeUnread);
    }
}

TEST_F(GroupChatTest, AnEnterReplyWithAnotherStatusEntersNothing)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe}, {{"status_code", 201}})}});
    manager->loginWithUserIDAndToken(kMe, token(kMe));
    ASSERT_TRUE(waitFor([&] { return manager->groupList().size() == 1 && manager->pendingRequestCount() == 0; }));
    drainMainQueue();
    EXPECT_FALSE(manager->groupList()[0]->isEntered);
    EXPECT_FALSE(manager->isLogin());
    EXPECT_TRUE(recorder->events.isEmpty());
}

TEST_F(GroupChatTest, ARefusedLoginEnterIsRetriedAFewTimesThenGivenUp)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe})}, {"101", group("h", kOther, {kOther, kMe})}},
              {{"refuse", QJsonObject{{"100", 503}}}});
    manager->loginWithUserIDAndToken(kMe, token(kMe));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didEnterGroup") == 1; }));
    advanceAndSettle(2 * 60'000);
    EXPECT_EQ(server->state()["refused"].toObject()["100"].toInt(), 1 + LuvoXMPPManager::kMaxEnterRetries);
    EXPECT_FALSE(manager->isLogin());
    EXPECT_EQ(recorder->count("didLogin"), 0);
}

TEST_F(GroupChatTest, EntersForOtherPurposesNeverCompleteTheLogin)
{
    ASSERT_TRUE(loginAndWait());
    recorder->events.clear();
    manager->membership().createGroupAndGroupDescAndPortrait("new", "d", QString());
    ASSERT_TRUE(waitFor([&] { return recorder->count("didCreateGroup") == 1; }));
    ASSERT_TRUE(waitFor([&] { return manager->pendingRequestCount() == 0; }));
    advanceAndSettle(1000);
    EXPECT_EQ(recorder->count("didEnterGroup"), 0);
    EXPECT_EQ(recorder->count("didLogin"), 0);
    ASSERT_EQ(manager->groupList().size(), 1);
    EXPECT_TRUE(manager->groupList()[0]->isEntered);
}

TEST_F(GroupChatTest, InvalidCredentialsOnlyDropThePendingRequests)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe}, {{"silent", true}})}});
    ASSERT_TRUE(loginAndWait());
    manager->membership().quitGroup(100);
    for (const auto& [user, token] : QList<QPair<int, QString>>{{0, "t"}, {-1, "t"}, {kMe, ""}}) {
        manager->loginWithUserIDAndToken(user, token);
        EXPECT_EQ(manager->pendingRequestCount(), 0);
        EXPECT_TRUE(manager->isLogin());
        EXPECT_TRUE(manager->isConnected());
    }
    advanceAndSettle(31'000);
    EXPECT_EQ(recorder->count("didNotQuitGroupMsg"), 0);
}

TEST_F(GroupChatTest, ALoginWhileConnectedEndsTheOldStreamAndLogsIn)
{
    ASSERT_TRUE(loginAndWait());
    const int connects = manager->connectCount();
    recorder->events.clear();
    setGroups({{"100", group("g", kOther, {kOther, kMe})}});
    manager->loginWithUserIDAndToken(kMe, token(kMe));
    EXPECT_FALSE(manager->isLogin());
    ASSERT_TRUE(waitFor([&] { return manager->isLogin(); }));
    drainMainQueue();
    EXPECT_EQ(manager->connectCount(), connects + 1);
    EXPECT_EQ(recorder->events, (QStringList{"didEnterGroup", "didLogin"}));
}

TEST_F(GroupChatTest, SignOutEndsEverythingAndKeepsTheUserOut)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe}, {{"silent", true}})}});
    ASSERT_TRUE(loginAndWait());
    manager->membership().quitGroup(100);
    manager->signOut();
    EXPECT_FALSE(manager->isLogin());
    EXPECT_TRUE(manager->groupList().isEmpty());
    EXPECT_EQ(manager->pendingRequestCount(), 0);
    const int connects = manager->connectCount();
    advanceAndSettle(2 * 60'000);
    EXPECT_FALSE(manager->isConnected());
    EXPECT_EQ(manager->connectCount(), connects);
    EXPECT_EQ(recorder->count("didNotQuitGroupMsg"), 0);

    // Signing out while a connection is still being made stops it too.
    manager->loginWithUserIDAndToken(kMe, token(kMe));
    manager->signOut();
    advanceAndSettle(60'000);
    EXPECT_FALSE(manager->isConnected());
}

TEST_F(GroupChatTest, LoginWritesItsStanzasInOrder)
{
    // What the stream wrote, summed up as name, type, first child's namespace and addressee.
    struct Writes : XmppStreamDelegate {
        QStringList lines;
        void xmppStreamDidSend(XmppStream*, const QByteArray& text) override
        {
            const XmlElementPtr e = XmlElement::parse(text);
            ASSERT_TRUE(e) << text.toStdString();
            const XmlElementPtr child = e->firstChild();
            lines << QStringList{e->name(), e->attributeStringValue("type"), child ? child->xmlns() : QString(),
                                 e->attributeStringValue("to")}
                         .join(' ');
        }
    } writes;
    setGroups({{"100", group("a", kOther, {kOther, kMe})},
               {"101", group("b", kOther, {kOther, kMe})},
               {"102", group("c", kOther, {kOther, kMe})}});
    manager->xmppStream()->addDelegate(&writes);
    ASSERT_TRUE(loginAndWait());
    manager->xmppStream()->removeDelegate(&writes);
    const QString muc = QStringLiteral("muc.%1").arg(ScopedXmppServer::kDomain);
    const QString seat = QStringLiteral("presence  http://jabber.org/protocol/muc %1@%2/42");
    EXPECT_EQ(writes.lines.join('\n').toStdString(),
              (QStringList{
                   "iq set jabber:iq:auth ",
                   "iq get http://jabber.org/protocol/muc#readconfig roomagent@" + muc,
                   "iq get http://jabber.org/protocol/disco#items " + muc,
                   seat.arg(100).arg(muc),
                   seat.arg(101).arg(muc),
                   seat.arg(102).arg(muc),
               })
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(recorder->events, (QStringList{"didEnterGroup", "didEnterGroup", "didEnterGroup", "didLogin"}));
}
