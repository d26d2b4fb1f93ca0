// Request tracking and time-outs, the request call and its owner, the send path while down, the
// stream conflict, raw-text requests and the remembered groups.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPRequest.h"

#include "tests/support/groupchat_fixture.h"

#include "platform/notification_center.h"

// Each test here seeds the test server's groups, logs a manager in and checks what it reports
// through the recorder, which counts delegate events by name and keeps errors and messages in
// order. Groups must be set before the login, since the manager fetches and reconciles its list
// once it is in. Requests run from a call such as quitGroup to the server and end in a reply or a
// time-out, after which pendingRequestCount is back at 0. Time is moved with advanceAndSettle,
// while waitFor covers the real exchange with the server. Remembered groups live in UserDefaults
// and messages in a store that outlasts a manager, so tests that loop over cases reset what they
// depend on.
TEST_F(GroupChatTest, ARequestEndsOnceByItsReplyOrAfterThirtySeconds)
{
    setGroups(
        {{"100", group("g", kOther, {kOther, kMe})}, {"101", group("s", kOther, {kOther, kMe}, {{"silent", true}})}});
    ASSERT_TRUE(loginAndWait());
    manager->membership().quitGroup(100); // answered
    manager->membership().quitGroup(101); // never answered
    ASSERT_TRUE(waitFor([&] { return recorder->count("didQuitGroupMsg") == 1; }));
    // 29 s is just inside the 30 s limit and the next step brings the total to 31 s, so the
    // failure has to fall between the two checks.
    advanceAndSettle(29'000);
    EXPECT_EQ(recorder->count("didNotQuitGroupMsg"), 0);
    advanceAndSettle(2'000);
    // Still 1 after the limit has passed: the answered request was dropped with its reply and did
    // not time out as well.
    EXPECT_EQ(recorder->count("didQuitGroupMsg"), 1);
    ASSERT_EQ(recorder->count("didNotQuitGroupMsg"), 1);
    // The silent group got no reply at all, so 504 is the code of the time-out itself.
    EXPECT_EQ(recorder->errors.last()->errorCode, 504);
    // Group 100 left the list when its quit was answered; group 101 stays, because a quit that
    // timed out is no proof of having left.
    EXPECT_EQ(manager->groupList().size(), 1);
    EXPECT_EQ(manager->pendingRequestCount(), 0);
}

TEST_F(GroupChatTest, ASendWhileDownReportsOnceAndReconnectsUnlessConflicted)
{
    ASSERT_TRUE(loginAndWait());
    QObject shell;
    int conflicts = 0;
    NotificationCenter::defaultCenter().addObserver(&shell, QString::fromLatin1(kXMPPSignInConflictNotification),
                                                    [&](const Notification&) { ++conflicts; });
    // Another login of the same account ends this stream with a conflict.
    PeerClient elsewhere(kMe, token(kMe), server->port());
    ASSERT_TRUE(elsewhere.login());
    ASSERT_TRUE(waitFor([&] { return !manager->isConnected(); }));
    EXPECT_EQ(conflicts, 1) << "the shell hears of the conflict";
    // Taken after the conflict and before the send, so that any reconnect caused by either the
    // send or the wait shows as a higher count.
    const int connects = manager->connectCount();
    manager->membership().quitGroup(100);
    // Two minutes leave room for a delayed reconnect or a second report, neither of which may come
    // after a conflict.
    advanceAndSettle(2 * 60'000);
    EXPECT_EQ(recorder->count("networkDisconnected"), 1);
    EXPECT_EQ(recorder->errors.first()->errorCode, -1);
    EXPECT_EQ(manager->connectCount(), connects);
    EXPECT_FALSE(manager->isConnected());

    // Without a conflict the send brings a new login.
    LuvoXMPPConnection freshStream;
    // A second manager on its own stream starts without the conflict that keeps the first one
    // offline.
    LuvoXMPPManager fresh(freshStream);
    recorder->listen(fresh);
    // Otherwise the networkDisconnected of the first manager would still be counted and the last
    // check would find 2.
    recorder->events.clear();
    fresh.loginWithUserIDAndToken(kMe, token(kMe));
    fresh.signOut();
    fresh.membership().quitGroup(100);
    // One connect from the login and one from the send. It is checked without waiting, so the send
    // must start the new login before quitGroup returns.
    EXPECT_EQ(fresh.connectCount(), 2);
    ASSERT_TRUE(waitFor([&] { return fresh.isLogin(); }));
    EXPECT_EQ(recorder->count("networkDisconnected"), 1);
}

// Covers requests built as text from a template: every typed value has to be escaped, or its
// markup would change or break the stanza.
TEST_F(GroupChatTest, TextsInRawRequestsReachTheServerAsTyped)
{
    ASSERT_TRUE(loginAndWait());
    // Holds all five characters that XML reserves, so one missed escape changes the name or makes
    // the request unreadable.
    const QString name = QStringLiteral("A&B <\"C\"> 'D'");
    // U+0001 cannot appear in XML 1.0 even as a character reference, so it has to be dropped; the
    // server is expected to hold the text without it.
    const QString desc = QStringLiteral("x < y & z") + QChar(0x1);
    manager->membership().createGroupAndGroupDescAndPortrait(name, desc, QStringLiteral("http://p/?a=1&b=2"));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didCreateGroup") == 1; }));
    // No group was seeded, and 500 is the number the server gives the new one.
    const QJsonObject created = server->state()["groups"].toObject()["500"].toObject();
    EXPECT_EQ(created["name"].toString(), name);
    EXPECT_EQ(created["desc"].toString(), QStringLiteral("x < y & z"));
    EXPECT_EQ(created["portrait"].toString(), QStringLiteral("http://p/?a=1&b=2"));
    ASSERT_EQ(manager->groupList().size(), 1);
    EXPECT_EQ(manager->groupList()[0]->groupID, 500);
    EXPECT_EQ(manager->groupList()[0]->name, name);
    EXPECT_EQ(manager->limits().createdCount, 1);
    // The count is kept in limits() and not under this key; an absent key also reads as 0 here.
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey("createdGroupCount").toInt(), 0);
    ASSERT_TRUE(waitFor([&] { return recorder->count("didReceiveIncomingChatMsg") == 1; }));
    EXPECT_EQ(recorder->messages[0]->body()->elementForName("reason")->stringValue(), "in");

    // The server reads the template with its texts and refuses: the user is a member already.
    manager->membership().applyJoinGroupAndNicknameAndReason(500, QStringLiteral("<nick>"), QStringLiteral("a\"b'&"));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didNotApplyJoinGroupMsg") == 1; }));
    // Index 0 also shows that the creation above reported no error.
    EXPECT_EQ(recorder->errors[0]->errorCode, -7);
    EXPECT_EQ(recorder->errors[0]->errorTitle, QStringLiteral("你已经加入该群了"));
}

// A remembered group the server no longer lists is lost: it keeps its record, and the answer to
// one question decides its status. Refusal 404 gives status 1 and a "destroy" notice, 407 gives
// status 2 and "kick", and 403 changes nothing and stores no notice.
TEST_F(GroupChatTest, ReconciliationKeepsLostGroupsAndAsksAboutThemOnce)
{
    const struct {
        int refusal;
        uint statusOfA;
        QString notice; // null: none stored
    } cases[] = {
        {404, 1, QStringLiteral("destroy")},
        {407, 2, QStringLiteral("kick")},
        {403, 0, QString()},
    };
    for (const auto& c : cases) {
        UserDefaults::standardUserDefaults().removeObjectForKey("LuvoXMPPUserDefault_GroupRecord");
        QVariantMap stored;
        QVariantList mine;
        // Records are JSON strings kept under the user's number. The first arg fills both places
        // marked %1, so the pair 1, 0 becomes groupID 1, name old1, status 0.
        for (const auto& [id, status] : QList<QPair<int, int>>{{1, 0}, {2, 0}, {3, 1}})
            mine << QStringLiteral(R"({"groupID":%1,"name":"old%1","status":%2})").arg(id).arg(status);
        stored.insert("42", mine);
        stored.insert("7", QVariantList{QStringLiteral(R"({"groupID":9,"name":"theirs"})")});
        UserDefaults::standardUserDefaults().setObjectForKey(stored, "LuvoXMPPUserDefault_GroupRecord");
        setGroups({{"2", group("B", kOther, {kOther, kMe})}, {"4", group("D", kOther, {kOther, kMe})}},
                  {{"refuse", QJsonObject{{"1", c.refusal}}}});
        makeManager();
        recorder->listen(*manager);
        // Without this the "destroy" notice of the 404 case would still be there in the 407 case,
        // which would then find two notices instead of one.
        manager->xmppStorage()->deleteAllMessagesGroup(kMe, 1); // the store outlives the manager
        recorder->messages.clear();
        ASSERT_TRUE(loginAndWait());
        // The server's count can rise before the client has handled the refusal, hence the further
        // wait for the pending requests.
        ASSERT_TRUE(waitFor([&] { return server->state()["refused"].toObject()["1"].toInt() == 1; }));
        ASSERT_TRUE(waitFor([&] { return manager->pendingRequestCount() == 0; })); // the refusal arrived
        advanceAndSettle(1000);
        QList<int> ids;
        for (const auto& r : manager->membership().groupRecordList())
            ids << r->groupID;
        // Listed groups are remembered again at the end, lost ones keep their place: 1, 2, 3
        // becomes 1, 3, 2 when group 2 is seen, and group 4 is then added.
        EXPECT_EQ(ids, (QList<int>{1, 3, 2, 4})) << c.refusal;
        EXPECT_EQ(manager->membership().groupRecordList()[0]->status, c.statusOfA) << c.refusal;
        EXPECT_EQ(manager->membership().groupRecordList()[1]->status, 1u);
        // The server's name replaces the stored "old2".
        EXPECT_EQ(manager->membership().groupRecordList()[2]->name, "B");
        // Group 3 was stored with status 1, so its loss is already known and it is not asked
        // about.
        EXPECT_FALSE(server->state()["refused"].toObject().contains("3"));
        const auto notices = manager->xmppStorage()->messages(1, kMe);
        EXPECT_EQ(notices.size(), c.notice.isNull() ? 0 : 1) << c.refusal;
        if (!notices.isEmpty()) {
            EXPECT_EQ(notices[0]->body()->elementForName("reason")->stringValue(), c.notice);
        }
        // Another user's records stay as they were.
        const QVariantList theirs = UserDefaults::standardUserDefaults()
                                        .dictionaryForKey("LuvoXMPPUserDefault_GroupRecord")
                                        .value("7")
                                        .toList();
        EXPECT_EQ(theirs, (QVariantList{QStringLiteral(R"({"groupID":9,"name":"theirs"})")}));
    }
}

// Every remembered group is looked at once, however the listed ones move to the end as they are
// remembered again: a listed group is entered once (for the list), never asked about as lost.
TEST_F(GroupChatTest, ReconciliationLooksAtEveryRememberedGroupOnce)
{
    // The enter presences the stream wrote, by group.
    struct Enters : XmppStreamDelegate {
        QMap<int, int> byGroup;
        void xmppStreamDidSend(XmppStream*, const QByteArray& text) override
        {
            // Text that does not parse as an element is skipped. The group is the part of the
            // address before the @; anything without a number there would count as group 0 and
            // fail the comparison.
            const XmlElementPtr e = XmlElement::parse(text);
            if (e && e->name() == u"presence")
                ++byGroup[e->attributeStringValue("to").section('@', 0, 0).toInt()];
        }
    };
    const struct {
        const char* name;
        QList<QPair<int, int>> remembered; // group, status
        // In the second case 5, 1, 6, 2 turns into 5, 6, 2, 1, then 5, 6, 1, 2, and 3 is added
        // last.
        QList<int> order;                  // the records afterwards
        // Asking about a lost group is done by entering it, so 5 appears once; 6, stored with
        // status 1, must be absent.
        QMap<int, int> enters;             // by group
    } cases[] = {
        {"all listed", {{1, 0}, {2, 0}, {3, 0}}, {1, 2, 3}, {{1, 1}, {2, 1}, {3, 1}}},
        {"lost ones between listed ones",
         {{5, 0}, {1, 0}, {6, 1}, {2, 0}},
         {5, 6, 1, 2, 3},
         {{1, 1}, {2, 1}, {3, 1}, {5, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantList mine;
        for (const auto& [id, status] : c.remembered)
            mine << QStringLiteral(R"({"groupID":%1,"name":"old%1","status":%2})").arg(id).arg(status);
        UserDefaults::standardUserDefaults().setObjectForKey(QVariantMap{{"42", mine}},
                                                             "LuvoXMPPUserDefault_GroupRecord");
        setGroups({{"1", group("X", kOther, {kOther, kMe})},
                   {"2", group("Y", kOther, {kOther, kMe})},
                   {"3", group("Z", kOther, {kOther, kMe})}});
        makeManager();
        Enters enters;
        // Added before the login so that the first enters are counted too.
        manager->xmppStream()->addDelegate(&enters);
        ASSERT_TRUE(loginAndWait());
        ASSERT_TRUE(waitFor([&] { return manager->pendingRequestCount() == 0; }));
        advanceAndSettle(1000);
        // The manager lives on past this pass of the loop, but enters does not.
        manager->xmppStream()->removeDelegate(&enters);
        EXPECT_EQ(groupIds(manager->membership().groupRecordList()), c.order);
        EXPECT_EQ(enters.byGroup, c.enters);
    }
}

// Runs the three ways a request can end, a result, an error reply and a time-out, once with the
// owner alive and once with it destroyed, when neither callback may run.
TEST_F(GroupChatTest, TheRequestCallAnswersItsOwnerOnlyWhileItLives)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe})},
               {"101", group("broken", kOther, {kOther, kMe}, {{"refuse_info", 500}})},
               {"102", group("quiet", kOther, {kOther, kMe}, {{"silent", true}})}});
    ASSERT_TRUE(loginAndWait());
    const struct {
        int group;
        bool ownerLives;
        QString outcome; // empty: neither callback ran
        int code;
    } cases[] = {
        {100, true, "result", 0}, {101, true, "failure", 500}, {102, true, "failure", 504},
        {100, false, {}, 0},      {101, false, {}, 0},         {102, false, {}, 0},
    };
    for (const auto& c : cases) {
        auto owner = std::make_unique<QObject>();
        QString outcome;
        LuvoXMPPErrorMsgPtr error;
        auto request = XmlElement::element("iq");
        request->addAttribute("type", "get");
        // The reply is matched to its request by this id, so each case needs a fresh one.
        request->addAttribute("id", XmppStream::generateUUID());
        request->addAttribute("to", LuvoXMPPHelper::groupJIDGenerator(c.group));
        request->addChild(XmlElement::element("query", "http://jabber.org/protocol/disco#roominfo"));
        connection->sendIq(
            owner.get(), request, [&](const XmlElementPtr&) { outcome = "result"; },
            [&, group = c.group](const LuvoXMPPRequest::Failure& failure) {
                outcome = "failure";
                error = failure.error(group);
            });
        // The owner goes right after the send, with no event processing between, so no reply can
        // have been delivered to it yet.
        if (!c.ownerLives)
            owner.reset();
        // Past the 30 s limit, so even the silent group's request has ended before the locals the
        // callbacks refer to go away.
        advanceAndSettle(31'000);
        EXPECT_EQ(outcome, c.outcome) << c.group << (c.ownerLives ? " owner lives" : " owner gone");
        if (!c.outcome.isEmpty() && c.outcome != u"result") {
            ASSERT_TRUE(error) << c.group;
            EXPECT_EQ(error->errorCode, c.code) << c.group;
            EXPECT_EQ(error->groupID, c.group);
        }
        // Holds with the owner gone as well: the request still ends and is removed, only its
        // callbacks are withheld.
        EXPECT_EQ(manager->pendingRequestCount(), 0);
    }
}
