// The group chat service against a Prosody of its own: one server for the suite, a fresh manager
// and group state per test, an event recorder, and a peer client for the other side.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "tests/support/chat_server_log_on_failure.h"
#include "tests/support/luvo_test.h"
#include "tests/support/scoped_env.h"
#include "tests/support/xmpp_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// Records the manager's events by name, with the records they carried.
class EventRecorder : public QObject {
public:
    void listen(LuvoXMPPManager& manager)
    {
        manager.events().didLogin.subscribe(this, [this]() { xmppManagerDidLogin(); });
        manager.events().didEnterGroup.subscribe(this, [this](const auto& m) { xmppManagerDidEnterGroup(m); });
        manager.membership().events().didCreateGroup.subscribe(this,
                                                               [this](const auto& m) { xmppManagerDidCreateGroup(m); });
        manager.events().didReceiveApplyJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveApplyJoinGroupMsg(m); });
        manager.membership().events().didApplyJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidApplyJoinGroupMsg(m); });
        manager.membership().events().didNotApplyJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotApplyJoinGroupMsg(m); });
        manager.events().didReceiveApproveJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveApproveJoinGroupMsg(m); });
        manager.membership().events().didApproveJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidApproveJoinGroupMsg(m); });
        manager.events().didReceiveDenyJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveDenyJoinGroupMsg(m); });
        manager.membership().events().didQuitGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidQuitGroupMsg(m); });
        manager.membership().events().didNotQuitGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotQuitGroupMsg(m); });
        manager.events().didReceiveDestroyGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveDestroyGroupMsg(m); });
        manager.events().networkDisconnected.subscribe(this,
                                                       [this](const auto& m) { xmppManagerNetworkDisconnected(m); });
        manager.messages().events().didReceiveIncomingChatMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveIncomingChatMsg(m); });
    }
    QStringList events;
    QList<std::shared_ptr<LuvoXMPPEnteredGroupMsg>> entered;
    QList<LuvoXMPPErrorMsgPtr> errors;
    QList<LuvoXMPPMessageObjectPtr> messages;
    QList<LuvoXMPPApplyJoinGroupMsgPtr> applications;

    int count(const QString& event) const { return int(events.count(event)); }

    void xmppManagerDidLogin() { events << "didLogin"; }
    void xmppManagerDidEnterGroup(const std::shared_ptr<LuvoXMPPEnteredGroupMsg>& m)
    {
        events << "didEnterGroup";
        entered << m;
    }
    void xmppManagerDidCreateGroup(const std::shared_ptr<LuvoXMPPCreatedGroupMsg>&) { events << "didCreateGroup"; }
    void xmppManagerDidReceiveApplyJoinGroupMsg(const LuvoXMPPApplyJoinGroupMsgPtr& m)
    {
        events << "didReceiveApplyJoinGroupMsg";
        applications << m;
    }
    void xmppManagerDidApplyJoinGroupMsg(const std::shared_ptr<LuvoXMPPAppliedJoinGroupMsg>&)
    {
        events << "didApplyJoinGroupMsg";
    }
    void xmppManagerDidNotApplyJoinGroupMsg(const LuvoXMPPErrorMsgPtr& e)
    {
        events << "didNotApplyJoinGroupMsg";
        errors << e;
    }
    void xmppManagerDidReceiveApproveJoinGroupMsg(const std::shared_ptr<LuvoXMPPApproveJoinGroupMsg>&)
    {
        events << "didReceiveApproveJoinGroupMsg";
    }
    void xmppManagerDidApproveJoinGroupMsg(const std::shared_ptr<LuvoXMPPApprovedJoinGroupMsg>&)
    {
        events << "didApproveJoinGroupMsg";
    }
    void xmppManagerDidReceiveDenyJoinGroupMsg(const std::shared_ptr<LuvoXMPPDenyJoinGroupMsg>&)
    {
        events << "didReceiveDenyJoinGroupMsg";
    }
    void xmppManagerDidQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuittedGroupMsg>&) { events << "didQuitGroupMsg"; }
    void xmppManagerDidNotQuitGroupMsg(const LuvoXMPPErrorMsgPtr& e)
    {
        events << "didNotQuitGroupMsg";
        errors << e;
    }
    void xmppManagerDidReceiveDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroyGroupMsg>&)
    {
        events << "didReceiveDestroyGroupMsg";
    }
    void xmppManagerNetworkDisconnected(const LuvoXMPPErrorMsgPtr& e)
    {
        events << "networkDisconnected";
        errors << e;
    }
    void xmppManagerDidReceiveIncomingChatMsg(const LuvoXMPPMessageObjectPtr& m)
    {
        events << "didReceiveIncomingChatMsg";
        messages << m;
    }
};

// The ids of groups, in order.
inline QList<int> groupIds(const QList<LuvoXMPPGroupObjectPtr>& groups)
{
    QList<int> list;
    for (const auto& g : groups)
        list << g->groupID;
    return list;
}

// A second client on the same server (another user, or the same user elsewhere), logged in with
// the legacy login the service uses; it records what it receives.
class PeerClient : public XmppStreamDelegate {
public:
    PeerClient(int userId, const QString& token, quint16 port);
    ~PeerClient() override;
    bool login(); // true once the login was accepted, false once refused (or unanswered)
    void send(const QString& xml) { stream_.sendRaw(xml.toUtf8()); }
    QList<XmlElementPtr> received;
    bool disconnected = false;

private:
    void xmppStreamDidConnect(XmppStream*) override;
    bool xmppStreamDidReceiveIQ(XmppStream*, const XmlElementPtr& iq) override;
    void xmppStreamDidReceiveMessage(XmppStream*, const XmlElementPtr& m) override { received << m; }
    void xmppStreamDidReceivePresence(XmppStream*, const XmlElementPtr& p) override { received << p; }
    void xmppStreamDidDisconnectWithError(XmppStream*, const QString&) override { disconnected = true; }

    XmppStream stream_;
    int userId_;
    QString token_;
    bool loggedIn_ = false;
    bool answered_ = false;
};

class GroupChatTest : public VirtualClockTest {
protected:
    static constexpr int kMe = 42;
    static constexpr int kOther = 43;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The group state: every test user with a token, the given groups and options.
    void setGroups(const QJsonObject& groups, const QJsonObject& extra = {});
    static QJsonObject group(const QString& name, int owner, const QList<int>& members, const QJsonObject& more = {});
    // Spins the event loop until `done` holds (bounded); the clock stays where it is.
    static bool waitFor(const std::function<bool()>& done) { return runUntil(done, 10000); }
    bool loginAndWait();
    // A new stream and a new manager over it, as after a restart of the application (the old ones
    // go first); delegates are added again by the caller.
    void makeManager();
    // Moves virtual time forward in steps of a second; after each, waits until the server has
    // answered everything sent so far (a ping's answer marks it) and the queues are idle.
    void advanceAndSettle(qint64 ms);
    void settle();
    static QString token(int user) { return QStringLiteral("token-%1").arg(user); }

    static ScopedXmppServer* server;
    std::unique_ptr<ChatServerLogOnFailure> serverLog_;
    std::unique_ptr<ScopedSetting> host_, port_, domain_;
    std::unique_ptr<LuvoXMPPConnection> connection; // the stream the manager is handed
    std::unique_ptr<LuvoXMPPManager> manager;
    std::unique_ptr<EventRecorder> recorder;
};
