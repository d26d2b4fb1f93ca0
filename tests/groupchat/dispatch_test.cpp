// What the server and other users send: pings, join notices, group messages, notices from
// outsiders and presence notices.
#include "tests/support/groupchat_fixture.h"

#include <algorithm>

namespace {

QString groupAddress(int group)
{
    return QStringLiteral("%1@muc.%2").arg(group).arg(ScopedXmppServer::kDomain);
}

QString userAddress(int user)
{
    return QStringLiteral("%1@%2/iOS").arg(user).arg(ScopedXmppServer::kDomain);
}

// A group message body as the client writes it: escaped XML.
QString body(const QString& reason)
{
    return XmlElement::escape(
        QStringLiteral("<msgid>m-%1</msgid><msgtype>10</msgtype><reason>%1</reason>").arg(reason));
}

// The owner (the peer) removes the user from group `kicked` and dissolves group `dissolved`.
void removeMeFromAndDissolve(PeerClient& peer, int kicked, int dissolved)
{
    peer.send(
        QStringLiteral("<iq type=\"set\" id=\"k\" to=\"%1\"><query xmlns=\"http://jabber.org/protocol/muc#admin\">"
                       "<item nick=\"42\" role=\"none\"/></query></iq>")
            .arg(groupAddress(kicked)));
    peer.send(
        QStringLiteral("<iq type=\"set\" id=\"d\" to=\"%1\"><query xmlns=\"http://jabber.org/protocol/muc#owner\">"
                       "<destroy jid=\"%1\"/></query></iq>")
            .arg(groupAddress(dissolved)));
}

} // namespace

TEST_F(GroupChatTest, APingIsAnsweredOnceToItsSender)
{
    ASSERT_TRUE(loginAndWait());
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    peer.send(QStringLiteral("<iq type=\"get\" id=\"ping-1\" to=\"%1\"><ping xmlns=\"urn:xmpp:ping\"/></iq>")
                  .arg(userAddress(kMe)));
    ASSERT_TRUE(waitFor([&] { return !peer.received.isEmpty(); }));
    // Answers come back in order: a second answer to the first ping would arrive before the next one's.
    peer.send(QStringLiteral("<iq type=\"get\" id=\"ping-2\" to=\"%1\"><ping xmlns=\"urn:xmpp:ping\"/></iq>")
                  .arg(userAddress(kMe)));
    ASSERT_TRUE(waitFor([&] { return peer.received.size() >= 2; }));
    ASSERT_EQ(peer.received.size(), 2);
    EXPECT_EQ(peer.received[0]->attributeStringValue("type"), "result");
    EXPECT_EQ(peer.received[0]->attributeStringValue("id"), "ping-1");
    EXPECT_EQ(peer.received[1]->attributeStringValue("id"), "ping-2");
}

TEST_F(GroupChatTest, JoinNoticesAdmitDenyAndReportApplications)
{
    // The user owns 100; the peer owns 200 and 201.
    setGroups({{"100", group("mine", kMe, {kMe})},
               {"200", group("theirs", kOther, {kOther})},
               {"201", group("closed", kOther, {kOther})}});
    ASSERT_TRUE(loginAndWait());
    EXPECT_EQ(recorder->count("didEnterGroup"), 1);
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());

    // Someone applies to the user's group: an application notice, stored.
    peer.send(
        QStringLiteral("<iq type=\"get\" id=\"a1\" to=\"%1\"><query xmlns=\"http://jabber.org/protocol/muc#groupjoin\" "
                       "node=\"join\"><item nick=\"peer\" desc=\"let me in\"/></query></iq>")
            .arg(groupAddress(100)));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didReceiveApplyJoinGroupMsg") == 1; }));
    EXPECT_EQ(recorder->applications[0]->applicationID, kOther);
    EXPECT_EQ(recorder->applications[0]->groupName, "mine");
    EXPECT_EQ(recorder->applications[0]->desc, "let me in");
    ASSERT_EQ(manager->xmppStorage()->applications().size(), 1);

    // The user approves it; the server's answer marks it approved.
    manager->membership().approveJoinGroup(recorder->applications[0]);
    ASSERT_TRUE(waitFor([&] { return recorder->count("didApproveJoinGroupMsg") == 1; }));
    EXPECT_EQ(manager->xmppStorage()->applications()[0]->state, 1);
    EXPECT_EQ(manager->groupList().size(), 1);

    // The user applies to the peer's groups; one is approved, one denied.
    manager->membership().applyJoinGroupAndNicknameAndReason(200, "me", "hi");
    manager->membership().applyJoinGroupAndNicknameAndReason(201, "me", "hi");
    ASSERT_TRUE(waitFor([&] { return recorder->count("didApplyJoinGroupMsg") == 2; }));
    const QString decide = QStringLiteral("<iq type=\"get\" id=\"d%1\" to=\"%2\"><query "
                                          "xmlns=\"http://jabber.org/protocol/muc#groupjoin\" node=\"%3\" "
                                          "applicationid=\"42\"><item application=\"42@%4\"/></query></iq>");
    peer.send(decide.arg(200).arg(groupAddress(200), "ok", ScopedXmppServer::kDomain));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didReceiveApproveJoinGroupMsg") == 1; }));
    ASSERT_EQ(manager->groupList().size(), 2);
    EXPECT_EQ(manager->groupList()[0]->groupID, 200);
    EXPECT_EQ(manager->groupList()[0]->name, "theirs");
    EXPECT_EQ(manager->groupList()[0]->createuserid, kOther);
    EXPECT_FALSE(manager->groupList()[0]->isOwner);
    // The approval's enter is answered and marks the group entered, without a login-time event.
    ASSERT_TRUE(waitFor([&] { return manager->groupList()[0]->isEntered; }));
    drainMainQueue();
    EXPECT_EQ(recorder->count("didEnterGroup"), 1);
    EXPECT_EQ(manager->membership().groupRecordList().last()->groupID, 200);

    peer.send(decide.arg(201).arg(groupAddress(201), "deny", ScopedXmppServer::kDomain));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didReceiveDenyJoinGroupMsg") == 1; }));
    EXPECT_EQ(manager->groupList().size(), 2);
}

TEST_F(GroupChatTest, NoticesFromOutsidersAreIgnored)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    const QString me = userAddress(kMe);
    peer.send(QStringLiteral("<message to=\"%1\"><x xmlns=\"jabber:x:muc#groupjoin\" result=\"ok\"/>"
                             "<item name=\"fake\" createuserid=\"42\" status=\"2\" isEntered=\"1\"/></message>")
                  .arg(me));
    peer.send(QStringLiteral("<presence to=\"%1\"><x xmlns=\"http://jabber.org/protocol/muc#user\" functag=\"1006\"/>"
                             "</presence>")
                  .arg(me));
    peer.send(QStringLiteral("<message to=\"%1\" type=\"groupchat\"><body>%2</body></message>").arg(me, body("x")));
    // A ping after them: once it is answered, the notices before it have been seen.
    peer.send(QStringLiteral("<iq type=\"get\" id=\"after\" to=\"%1\"><ping xmlns=\"urn:xmpp:ping\"/></iq>").arg(me));
    ASSERT_TRUE(waitFor([&] { return !peer.received.isEmpty(); }));
    drainMainQueue();
    EXPECT_EQ(recorder->count("didReceiveApproveJoinGroupMsg"), 0);
    EXPECT_EQ(recorder->count("didReceiveDestroyGroupMsg"), 0);
    EXPECT_EQ(recorder->count("didReceiveIncomingChatMsg"), 0);
    ASSERT_EQ(manager->groupList().size(), 1);
    EXPECT_EQ(manager->groupList()[0]->name, "g");
}

TEST_F(GroupChatTest, OwnQuitEchoIsDroppedAndOthersAreStored)
{
    setGroups({{"100", group("g", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    const QString message = QStringLiteral("<message type=\"groupchat\" to=\"%1\"><body>%2</body></message>");
    manager->sendElement(message.arg(groupAddress(100), body("quit")));
    peer.send(message.arg(groupAddress(100), body("quit")));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didReceiveIncomingChatMsg") == 1; }));
    // Once the peer has both quits back, the server has sent our echo too; its next message comes
    // to us after that echo.
    const auto messagesAtPeer = [&] {
        return std::count_if(peer.received.begin(), peer.received.end(),
                             [](const XmlElementPtr& stanza) { return stanza->name() == u"message"; });
    };
    ASSERT_TRUE(waitFor([&] { return messagesAtPeer() == 2; }));
    peer.send(message.arg(groupAddress(100), body("later")));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didReceiveIncomingChatMsg") == 2; }));
    ASSERT_EQ(recorder->messages.size(), 2);
    EXPECT_EQ(recorder->messages[0]->userId, kOther);
    EXPECT_EQ(recorder->messages[0]->body()->elementForName("reason")->stringValue(), "quit");
    EXPECT_EQ(recorder->messages[1]->body()->elementForName("reason")->stringValue(), "later");
    EXPECT_EQ(manager->xmppStorage()->unreadMessageCount(kMe, 100), 2);
}

TEST_F(GroupChatTest, KickAndDestroyNoticesChangeTheListAndTheRecords)
{
    setGroups({{"100", group("kicked", kOther, {kOther, kMe})}, {"101", group("gone", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    removeMeFromAndDissolve(peer, 100, 101);
    ASSERT_TRUE(waitFor([&] { return manager->groupList().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return recorder->count("didReceiveDestroyGroupMsg") == 1; }));
    QMap<int, uint> statuses;
    for (const auto& r : manager->membership().groupRecordList())
        statuses.insert(r->groupID, r->status);
    EXPECT_EQ(statuses, (QMap<int, uint>{{100, 2u}, {101, 1u}}));
}

// Every event about a group names it, whether it answers a request or tells of the server's notice.
TEST_F(GroupChatTest, EventsNameTheGroupTheyAreAbout)
{
    struct Groups : QObject {
        void listen(LuvoXMPPManager& manager)
        {
            manager.events().didReceiveKickedGroupMsg.subscribe(
                this, [this](const auto& m) { xmppManagerDidReceiveKickedGroupMsg(m); });
            manager.events().didReceiveDestroyGroupMsg.subscribe(
                this, [this](const auto& m) { xmppManagerDidReceiveDestroyGroupMsg(m); });
            manager.membership().events().didQuitGroupMsg.subscribe(
                this, [this](const auto& m) { xmppManagerDidQuitGroupMsg(m); });
            manager.information().events().didReceiveFetchMemberListMsg.subscribe(
                this, [this](const auto& m) { xmppManagerDidReceiveFetchMemberListMsg(m); });
        }
        QMap<QString, int> named;
        void xmppManagerDidReceiveKickedGroupMsg(const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>& m)
        {
            named.insert("removed", m->groupID);
        }
        void xmppManagerDidReceiveDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& m)
        {
            named.insert("dissolved", m->groupID);
        }
        void xmppManagerDidQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuittedGroupMsg>& m)
        {
            named.insert("quitted", m->groupID);
        }
        void xmppManagerDidReceiveFetchMemberListMsg(const std::shared_ptr<LuvoXMPPMemberListMsg>& m)
        {
            named.insert("members", m->groupID);
        }
    } groups;
    setGroups({{"100", group("kicked", kOther, {kOther, kMe})},
               {"101", group("gone", kOther, {kOther, kMe})},
               {"102", group("left", kOther, {kOther, kMe})},
               {"103", group("listed", kOther, {kOther, kMe})}});
    ASSERT_TRUE(loginAndWait());
    groups.listen(*manager);
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    removeMeFromAndDissolve(peer, 100, 101);
    manager->membership().quitGroup(102);
    manager->information().fetchGroupMemberList(103);
    ASSERT_TRUE(waitFor([&] { return groups.named.size() == 4; }));
    EXPECT_EQ(groups.named,
              (QMap<QString, int>{{"removed", 100}, {"dissolved", 101}, {"quitted", 102}, {"members", 103}}));
    manager->unsubscribe(&groups);
}

TEST_F(GroupChatTest, PresencesWithOtherFunctagsGoToTheRequestsTheyAnswer)
{
    for (int functag : {1004, 1010}) {
        setGroups({{"100", group("g", kOther, {kOther, kMe}, {{"functag", functag}})}});
        makeManager();
        recorder->listen(*manager);
        recorder->events.clear();
        ASSERT_TRUE(loginAndWait()) << functag;
        EXPECT_EQ(recorder->events, (QStringList{"didEnterGroup", "didLogin"}));
    }
}
