// The stream against a server that sends what no XMPP server should: stanzas nested or sized to
// exhaust the client, markup a stream may not hold, and XML that does not parse. Each ends the
// connection with an error at once, and the stream connects again as after any fault.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "tests/support/luvo_test.h"
#include "tests/support/scoped_env.h"

#include "platform/xmpp/xmpp_reconnect.h"
#include "platform/xmpp/xmpp_stanza_gate.h"
#include "platform/xmpp/xmpp_stream.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Speaks just enough of the protocol for a stream to count as connected (a stream header with
// empty features), then writes what the test gives it.
class HostileServer : public QObject {
public:
    HostileServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                sockets_ << socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().contains("<stream:stream"))
                        socket->write("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                                      "xmlns:stream='http://etherx.jabber.org/streams' id='s' from='luvo.test' "
                                      "version='1.0'><stream:features/>");
                    else if (refuseEveryStream)
                        socket->write("<!-- refused -->");
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int connections() const { return int(sockets_.size()); }
    void send(const QByteArray& bytes)
    {
        if (!sockets_.isEmpty() && sockets_.last())
            sockets_.last()->write(bytes);
    }

    // Each stream that sends a stanza (a login) gets one the client refuses in answer.
    bool refuseEveryStream = false;

private:
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
};

// What the stream reports, and a reconnect started on every fault as the group chat does.
struct Watch : XmppStreamDelegate {
    XmppReconnect* reconnect = nullptr;
    bool logsIn = false; // sends a stanza once connected, as a client logging in does
    QStringList errors;
    QStringList bodies;
    void xmppStreamDidConnect(XmppStream* stream) override
    {
        if (logsIn)
            stream->sendRaw("<iq type='set' id='login'/>");
    }
    void xmppStreamDidDisconnectWithError(XmppStream*, const QString& error) override
    {
        errors << error;
        if (!error.isEmpty())
            reconnect->manualStart();
    }
    void xmppStreamDidReceiveMessage(XmppStream*, const XmlElementPtr& m) override
    {
        if (const XmlElementPtr body = m->elementForName(QStringLiteral("body")))
            bodies << body->stringValue();
    }
};

QByteArray nested(int depth)
{
    return "<message>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) + "</message>";
}

} // namespace

class HostileServerTest : public VirtualClockTest {};

TEST_F(HostileServerTest, RefusedStanzasEndTheConnectionAndItComesBack)
{
    const struct {
        const char* name;
        QByteArray stanza;
        QString error;
    } cases[] = {
        {"nested 100,000 deep", nested(100'000), QStringLiteral("stanza nested too deep")},
        {"nested past the bound", nested(XmlElement::kMaxDepth), QStringLiteral("stanza nested too deep")},
        {"larger than a stanza may be",
         "<message><body>" + QByteArray(XmlElement::kMaxTextBytes, 'x') + "</body></message>",
         QStringLiteral("stanza too large")},
        {"a comment", "<!-- hello -->", QStringLiteral("markup not allowed in a stream")},
        {"a document type", "<message><!DOCTYPE x></message>", QStringLiteral("markup not allowed in a stream")},
        {"XML that does not parse", "<message><body>a</bodyx></message>", QStringLiteral("malformed stream")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server;
        XmppStream stream;
        stream.setMyJID(XmppJID(QStringLiteral("u"), QStringLiteral("luvo.test"), QStringLiteral("r")));
        stream.setHostName(QStringLiteral("127.0.0.1"));
        stream.setHostPort(server.port());
        XmppReconnect reconnect;
        reconnect.activate(&stream);
        Watch watch;
        watch.reconnect = &reconnect;
        stream.addDelegate(&watch);
        ASSERT_TRUE(stream.connectWithTimeout(XmppReconnect::kConnectTimeoutMs));
        ASSERT_TRUE(runUntil([&] { return stream.isConnected(); }));

        // Within the bounds a stanza passes.
        server.send(nested(XmlElement::kMaxDepth - 1) + "<message><body>kept</body></message>");
        ASSERT_TRUE(runUntil([&] { return !watch.bodies.isEmpty(); }));
        EXPECT_TRUE(stream.isConnected());

        server.send(c.stanza + "<message><body>after</body></message>");
        ASSERT_TRUE(runUntil([&] { return !watch.errors.isEmpty(); }));
        EXPECT_EQ(watch.errors, QStringList{c.error});
        EXPECT_EQ(watch.bodies, QStringList{QStringLiteral("kept")}) << "nothing after the refused stanza";

        advance(0);
        ASSERT_TRUE(runUntil([&] { return stream.isConnected() && server.connections() == 2; }));
        stream.removeDelegate(&watch);
        stream.disconnect();
        drainMainQueue();
    }
}

// A server that lets every stream connect and refuses its login: the attempts spread out to one a minute instead of
// starting over at every connection, and only a connection that lasts brings the quick retries back.
TEST_F(HostileServerTest, AServerThatRefusesEveryStreamIsRetriedAtAGrowingDelay)
{
    HostileServer server;
    server.refuseEveryStream = true;
    XmppStream stream;
    stream.setMyJID(XmppJID(QStringLiteral("u"), QStringLiteral("luvo.test"), QStringLiteral("r")));
    stream.setHostName(QStringLiteral("127.0.0.1"));
    stream.setHostPort(server.port());
    XmppReconnect reconnect;
    reconnect.activate(&stream);
    Watch watch;
    watch.reconnect = &reconnect;
    watch.logsIn = true;
    stream.addDelegate(&watch);
    ASSERT_TRUE(stream.connectWithTimeout(XmppReconnect::kConnectTimeoutMs));
    // Ten minutes, a second at a time, each connection run to its end (and its fault heard) before
    // the clock moves.
    for (int second = 0; second < 600; ++second) {
        ASSERT_TRUE(runUntil([&] { return stream.isDisconnected(); }));
        drainMainQueue();
        advance(1000);
        ASSERT_LE(server.connections(), 17) << "at second " << second;
    }
    // At once, then after 1, 2, 4, ... 32 s, then once a minute.
    EXPECT_GE(server.connections(), 15);
    EXPECT_EQ(reconnect.nextDelayMs(), XmppReconnect::kMaxDelayMs);
    EXPECT_GE(reconnect.faultsInARow(), server.connections() - 1);

    // A connection that lasts a minute brings the delay back to its start.
    ASSERT_TRUE(runUntil([&] { return stream.isDisconnected(); }));
    drainMainQueue();
    server.refuseEveryStream = false;
    const int before = server.connections();
    for (int second = 0; second <= 60 && !stream.isConnected(); ++second) {
        advance(1000);
        ASSERT_TRUE(runUntil([&] { return !stream.isConnecting(); }));
    }
    ASSERT_TRUE(stream.isConnected());
    EXPECT_EQ(server.connections(), before + 1);
    advance(XmppReconnect::kStableMs);
    EXPECT_EQ(reconnect.nextDelayMs(), 0);
    EXPECT_EQ(reconnect.faultsInARow(), 0);
    stream.removeDelegate(&watch);
    stream.disconnect();
    drainMainQueue();
}

// The group chat service against the same server: it keeps trying at the growing delay, and the
// screens hear once that the connection fails.
TEST_F(HostileServerTest, TheGroupChatServiceReportsAConnectionThatKeepsFailingOnce)
{
    struct Reports : QObject {
        void listen(LuvoXMPPManager& manager)
        {
            manager.events().networkDisconnected.subscribe(
                this, [this](const auto& m) { xmppManagerNetworkDisconnected(m); });
        }
        void xmppManagerNetworkDisconnected(const LuvoXMPPErrorMsgPtr&) { ++count; }
        int count = 0;
    } reports;
    HostileServer server;
    server.refuseEveryStream = true;
    const ScopedSetting host("xmpp_host", "127.0.0.1");
    const ScopedSetting port("xmpp_port", QString::number(server.port()));
    LuvoXMPPConnection stream;
    LuvoXMPPManager manager(stream);
    reports.listen(manager);
    manager.loginWithUserIDAndToken(42, QStringLiteral("t"));
    for (int second = 0; second < 300; ++second) {
        ASSERT_TRUE(runUntil([&] { return manager.isDisconnected(); }));
        drainMainQueue();
        advance(1000);
    }
    drainMainQueue();
    EXPECT_LE(server.connections(), 12);
    EXPECT_GE(server.connections(), LuvoXMPPManager::kFaultsBeforeReport);
    EXPECT_EQ(reports.count, 1);
    manager.unsubscribe(&reports);
    manager.signOut();
    drainMainQueue();
}

// The gate alone, on bytes split anywhere: where each stanza ends, and what it refuses.
TEST(XmppStanzaGateTest, StanzaEndsAndVerdicts)
{
    const QByteArray header = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                              "xmlns:stream='http://etherx.jabber.org/streams'>";
    const struct {
        const char* name;
        QByteArray bytes;
        XmppStanzaGate::Verdict verdict;
        QStringList stanzas;
    } cases[] = {
        {"stanzas, quoted brackets, character data",
         header + "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/></stream:features>"
                  "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/> <message a='>/' b=\"<\"><body>a&lt;b"
                  "<![CDATA[ <x> ]] ]]></body></message></stream:stream>",
         XmppStanzaGate::Verdict::Pass,
         {"stream:features", "proceed", "message"}},
        {"four levels", header + "<a><b><c><d/></c></b></a>", XmppStanzaGate::Verdict::Pass, {"a"}},
        {"five levels", header + "<a><b><c><d><e/></d></c></b></a>", XmppStanzaGate::Verdict::TooDeep, {}},
        {"too large", header + "<a>" + QByteArray(200, 'x') + "</a>", XmppStanzaGate::Verdict::TooLarge, {}},
        {"a large opening tag",
         "<stream:stream a='" + QByteArray(300, 'x') + "'>",
         XmppStanzaGate::Verdict::TooLarge,
         {}},
        {"a processing instruction", header + "<a><?pi x?></a>", XmppStanzaGate::Verdict::Forbidden, {}},
        {"a document type first", "<!DOCTYPE x><stream:stream>", XmppStanzaGate::Verdict::Forbidden, {}},
    };
    for (const auto& c : cases) {
        for (const size_t split : {size_t(1), size_t(7), size_t(4096)}) {
            SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(split));
            XmppStanzaGate gate(4, 200);
            QStringList stanzas;
            for (qsizetype at = 0; at < c.bytes.size() && gate.verdict() == XmppStanzaGate::Verdict::Pass;) {
                const size_t piece = std::min(split, size_t(c.bytes.size() - at));
                size_t used = 0;
                while (used < piece && gate.verdict() == XmppStanzaGate::Verdict::Pass) {
                    used += gate.feed(c.bytes.constData() + at + used, piece - used);
                    if (gate.stanzaEnded())
                        stanzas << QString::fromStdString(gate.stanzaName());
                }
                at += qsizetype(used);
            }
            EXPECT_EQ(gate.verdict(), c.verdict);
            EXPECT_EQ(stanzas, c.stanzas);
        }
    }
}
