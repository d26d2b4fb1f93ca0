// The connection itself: TLS when configured, and the seed groups `make run` serves.
#include "tests/support/groupchat_fixture.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// Counts the stream's ends that came with an error, and what it wrote.
struct StreamWatch : XmppStreamDelegate {
    int failures = 0;
    int writes = 0;
    void xmppStreamDidDisconnectWithError(XmppStream*, const QString& error) override { failures += !error.isEmpty(); }
    void xmppStreamDidSend(XmppStream*, const QByteArray&) override { ++writes; }
};

} // namespace

TEST_F(GroupChatTest, TlsWhenConfiguredChecksTheServersCertificate)
{
    ScopedXmppServer tlsServer(ScopedXmppServer::Tls::Offered);
    ASSERT_TRUE(tlsServer.ok()) << tlsServer.log().toStdString();
    tlsServer.setState(QJsonObject{{"tokens", QJsonObject{{"42", token(kMe)}}}, {"groups", QJsonObject()}});
    const struct {
        const char* name;
        bool tlsServer;
        bool trustTheCertificate;
        bool loggedIn;
    } cases[] = {
        {"trusted certificate", true, true, true},
        {"certificate of no trusted authority", true, false, false},
        {"server without TLS", false, true, false},
    };
    for (const auto& c : cases) {
        const ScopedSetting port("xmpp_port", QString::number((c.tlsServer ? &tlsServer : server)->port()));
        const ScopedSetting tls("xmpp_tls", "1");
        const ScopedSetting ca("xmpp_tls_ca_file", c.trustTheCertificate ? tlsServer.caFile() : QString());
        makeManager();
        recorder->listen(*manager);
        StreamWatch watch;
        manager->xmppStream()->addDelegate(&watch);
        manager->loginWithUserIDAndToken(kMe, token(kMe));
        if (c.loggedIn) {
            ASSERT_TRUE(waitFor([&] { return manager->isLogin(); })) << c.name << tlsServer.log().toStdString();
            EXPECT_TRUE(manager->xmppStream()->isSecure()) << c.name;
        } else {
            ASSERT_TRUE(waitFor([&] { return watch.failures > 0; })) << c.name;
            EXPECT_FALSE(manager->isLogin()) << c.name;
            EXPECT_EQ(watch.writes, 0) << c.name << ": nothing, the token least of all, goes over the stream";
        }
        manager->xmppStream()->removeDelegate(&watch);
        manager.reset();
    }
}

TEST_F(GroupChatTest, AnyLoggedInUserEntersTheSeedGroups)
{
    // The group state `make run` starts its server with.
    QFile seed(QString::fromLocal8Bit(qgetenv("LUVO_SOURCE_DIR")) + "/devserver/seed/groups.json");
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    QJsonObject state = QJsonDocument::fromJson(seed.readAll()).object();
    // Logged in as the account server would let them (which this server has none of).
    state.insert("tokens", QJsonObject{{QString::number(kMe), token(kMe)}, {"100101", token(100101)}});
    server->setState(state);
    for (const int user : {kMe, 100101}) {
        makeManager();
        recorder->listen(*manager);
        recorder->events.clear();
        manager->loginWithUserIDAndToken(user, token(user));
        ASSERT_TRUE(waitFor([&] { return manager->isLogin(); })) << user;
        drainMainQueue();
        QList<int> entered;
        for (const auto& g : manager->groupList())
            entered << (g->isEntered ? g->groupID : -g->groupID);
        EXPECT_EQ(entered, (QList<int>{1001, 1002})) << user;
        EXPECT_EQ(recorder->count("didLogin"), 1) << user;
        EXPECT_EQ(manager->groupList()[0]->isOwner, user == 100101);
    }
}
