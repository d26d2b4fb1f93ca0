#include "tests/support/groupchat_fixture.h"

#include "tests/support/idle_wait.h"

ScopedXmppServer* GroupChatTest::server = nullptr;

PeerClient::PeerClient(int userId, const QString& token, quint16 port) : userId_(userId), token_(token)
{
    stream_.setMyJID(XmppJID(QString::number(userId), QString::fromLatin1(ScopedXmppServer::kDomain), "iOS"));
    stream_.setHostName(QStringLiteral("127.0.0.1"));
    stream_.setHostPort(port);
    stream_.addDelegate(this);
}

PeerClient::~PeerClient()
{
    stream_.removeDelegate(this);
    stream_.disconnect();
}

bool PeerClient::login()
{
    stream_.connectWithTimeout(30'000);
    runUntil([&] { return answered_ || disconnected; }, 10000);
    return loggedIn_;
}

void PeerClient::xmppStreamDidConnect(XmppStream*)
{
    send(QStringLiteral("<iq type=\"set\" id=\"peer-login\"><query xmlns=\"jabber:iq:auth\"><username>%1</username>"
                        "<password>%2</password><resource>iOS</resource></query></iq>")
             .arg(userId_)
             .arg(token_));
}

bool PeerClient::xmppStreamDidReceiveIQ(XmppStream*, const XmlElementPtr& iq)
{
    if (iq->attributeStringValue("id") == u"peer-login") {
        answered_ = true;
        loggedIn_ = iq->attributeStringValue("type") == u"result";
    } else
        received << iq;
    return true;
}

void GroupChatTest::SetUpTestSuite()
{
    server = new ScopedXmppServer;
}

void GroupChatTest::TearDownTestSuite()
{
    delete server;
    server = nullptr;
}

void GroupChatTest::SetUp()
{
    VirtualClockTest::SetUp();
    ASSERT_TRUE(server->ok()) << server->log().toStdString();
    serverLog_ = std::make_unique<ChatServerLogOnFailure>(*server);
    host_ = std::make_unique<ScopedSetting>("xmpp_host", "127.0.0.1");
    port_ = std::make_unique<ScopedSetting>("xmpp_port", QString::number(server->port()));
    domain_ = std::make_unique<ScopedSetting>("xmpp_domain", ScopedXmppServer::kDomain);
    setGroups({});
    makeManager();
    recorder = std::make_unique<EventRecorder>();
    recorder->listen(*manager);
}

void GroupChatTest::TearDown()
{
    manager.reset();
    connection.reset();
    drainMainQueue();
    VirtualClockTest::TearDown();
}

void GroupChatTest::setGroups(const QJsonObject& groups, const QJsonObject& extra)
{
    QJsonObject tokens;
    for (int user : {kMe, kOther, 44, 7})
        tokens.insert(QString::number(user), token(user));
    QJsonObject state = extra;
    state.insert("tokens", tokens);
    state.insert("groups", groups);
    // A new world: what the server still holds of the one before (an earlier test's messages,
    // written at the end of its turn) is not laid over it.
    static int epoch = 0;
    state.insert("epoch", ++epoch);
    server->setState(state);
}

QJsonObject GroupChatTest::group(const QString& name, int owner, const QList<int>& members, const QJsonObject& more)
{
    QJsonObject g = more;
    g.insert("name", name);
    g.insert("owner", owner);
    QJsonArray list;
    for (int m : members)
        list.append(m);
    g.insert("members", list);
    return g;
}

void GroupChatTest::makeManager()
{
    manager.reset();
    connection = std::make_unique<LuvoXMPPConnection>();
    manager = std::make_unique<LuvoXMPPManager>(*connection);
}

bool GroupChatTest::loginAndWait()
{
    manager->loginWithUserIDAndToken(kMe, token(kMe));
    const bool done = waitFor([&] { return manager->isLogin(); });
    drainMainQueue(); // the events raised on the way
    return done;
}

namespace {

// Hears the server's answer to one ping. The server handles a stream's stanzas in order, and the
// stream hands what arrives to the main queue in order, so once the answer is handled every reply
// to what was sent before it has been handled too (requests to silent groups stay unanswered).
class RoundTripMarker : public XmppStreamDelegate {
public:
    explicit RoundTripMarker(XmppStream& stream) : stream_(stream)
    {
        static int next = 0;
        id_ = QStringLiteral("settle-%1").arg(++next);
        stream_.addDelegate(this);
        stream_.sendRaw(QStringLiteral("<iq type=\"get\" id=\"%1\" to=\"%2\"><ping xmlns=\"urn:xmpp:ping\"/></iq>")
                            .arg(id_, QString::fromLatin1(ScopedXmppServer::kDomain))
                            .toUtf8());
    }
    ~RoundTripMarker() override { stream_.removeDelegate(this); }
    bool answered() const { return answered_; }

private:
    bool xmppStreamDidReceiveIQ(XmppStream*, const XmlElementPtr& iq) override
    {
        if (iq->attributeStringValue("id") != id_)
            return false;
        answered_ = true;
        return true;
    }

    XmppStream& stream_;
    QString id_;
    bool answered_ = false;
};

} // namespace

void GroupChatTest::advanceAndSettle(qint64 ms)
{
    for (qint64 done = 0; done < ms; done += 1000) {
        advance(std::min<qint64>(1000, ms - done));
        settle();
    }
}

void GroupChatTest::settle()
{
    drainMainQueue(); // what the step sent goes out before the marker
    XmppStream& stream = *manager->xmppStream();
    if (stream.isConnected()) {
        const RoundTripMarker marker(stream);
        ASSERT_TRUE(waitFor([&] { return marker.answered(); })) << "the server did not answer the ping";
    }
    ASSERT_TRUE(runUntilIdle());
}
