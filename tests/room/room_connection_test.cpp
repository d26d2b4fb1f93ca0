// The room channel against the devserver's room: permits, login, entry, heartbeat, loading
// time-out, late lookups, closing information, the guarded send and hostile frames. Time is
// virtual; sockets and the lookup run for real on loopback.
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/RoomChannel/LuvoRoomConnection.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

using luvo::devserver::FrameDirection;
using luvo::devserver::Reply;

namespace {

// Checks what a LuvoRoomConnection tells its room, what it sends, and whether its socket stays
// open. openWSByHttp() asks the path "/" for a permit and a socket address, opens that socket and
// logs in; the server's answer then completes the entry. RecordingRoom turns each callback into a
// short text in events, and the tests wait for those texts with runUntil(), while advance() moves
// the timers.
constexpr int kRoom = 100101; // a seed room

// Records what the channel tells its room, and resets the channel when an error alert would be
// shown (as the room does).
class RecordingRoom : public LuvoRoomConnectionListener {
public:
    void roomConnectionWillLookUp() override { events << "lookup"; }
    void roomConnectionDidEnter() override { events << "enter"; }
    // Resets the channel from inside its own callback, so the channel must bear being reset while
    // it is still reporting the failure.
    void roomConnectionFailed(const QString& key) override
    {
        events << "fail:" + key;
        if (connection)
            connection->reset();
    }
    // The description follows the code after a colon, so an empty one leaves the colon at the end,
    // as in "closed:10:". The tests compare the whole text.
    void roomConnectionClosed(int errCode, const QString& desc) override
    {
        events << QStringLiteral("closed:%1:%2").arg(errCode).arg(desc);
    }
    void roomConnectionTokenChanged() override { events << "token"; }
    void roomConnectionNotEnoughMoney(const QVariantMap&) override { events << "money"; }
    void roomConnectionNotAllowEnter(const QString& desc) override { events << "notallowed:" + desc; }

    QStringList events;
    // Not owned; makeConnection() points it at the current channel.
    LuvoRoomConnection* connection = nullptr;
};

class RoomConnectionTest : public VirtualClockTest {
protected:
    // The language and the credentials set here come back word for word in the login frame that
    // UserAndGuestLogIn expects. The connection is made last, when all it asks for is in place.
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        UserDefaults::standardUserDefaults().setObjectForKey(QVariantList{"zh-Hans"}, "AppleLanguages");
        setCurrentUserProvider([] { return CurrentUserCredentials{7, QStringLiteral("tk-7")}; });
        makeConnection(kRoom);
    }
    // The connection goes first, while the server and the user provider it uses still exist.
    void TearDown() override
    {
        connection.reset();
        setCurrentUserProvider(nullptr);
        server.reset();
        VirtualClockTest::TearDown();
    }

    luvo::devserver::DevServer& dev() { return server->server(); }

    // The new channel is built before the assignment destroys the old one. The events are cleared
    // last, so nothing that either reported until then counts in the test.
    void makeConnection(int roomId)
    {
        connection = std::make_unique<LuvoRoomConnection>(roomId, &room);
        room.connection = connection.get();
        room.events.clear();
    }

    QStringList clientFrames(int roomId = kRoom)
    {
        QStringList texts;
        for (const auto& frame : dev().framesFromClients(roomId))
            texts << frame.text;
        return texts;
    }
    // Matches the start of the text, so it counts only frames that have MsgTag as their first key.
    int clientFramesWithTag(int tag)
    {
        const QString prefix = QStringLiteral("{\"MsgTag\":%1").arg(tag);
        int n = 0;
        for (const QString& text : clientFrames())
            n += text.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Looks up, opens and logs in; the devserver's default answer to the login enters the room.
    void enter()
    {
        connection->openWSByHttp();
        ASSERT_TRUE(runUntil([&] { return room.events.contains("enter"); })) << room.events.join(' ').toStdString();
        // The gift list request is part of the entry, too. Waiting for it means a test that goes
        // on from here does not meet it among its own frames.
        ASSERT_TRUE(runUntil([&] { return clientFramesWithTag(RoomMsgTag::kGiftList) == 1; }));
    }

    // Queues an answer for the next lookup and adds the socket address of the room, so a test
    // names only the fields it is about.
    void queueLookup(const QJsonObject& reply)
    {
        QJsonObject body = reply;
        body.insert("ws", dev().roomSocketUrl(kRoom).toString());
        dev().queuePathReply("/", Reply::json(body));
    }

    std::unique_ptr<ScopedDevServer> server;
    RecordingRoom room;
    // Declared after the room it reports to, so it would also be destroyed before it.
    std::unique_ptr<LuvoRoomConnection> connection;
};

// Permits 1 and 3 open the socket for a guest as well. Permit 2 asks for a VIP: another user gets
// code 5, a guest code 4. A missing permit is treated like 0 and closes with 10, even though the
// user is logged in.
TEST_F(RoomConnectionTest, PermitTable)
{
    struct Row {
        const char* name;
        std::optional<int> permit;
        bool loggedIn;
        bool vip;
        const char* expected; // "open" or the close event
    };
    const Row rows[] = {
        {"no permit", std::nullopt, true, false, "closed:10:"},
        {"permit 0", 0, true, true, "closed:10:"},
        {"permit 1", 1, false, false, "open"},
        {"permit 2, VIP", 2, true, true, "open"},
        {"permit 2, no VIP", 2, true, false, "closed:5:"},
        {"permit 2, guest", 2, false, false, "closed:4:"},
        {"permit 3", 3, false, false, "open"},
    };
    for (const Row& row : rows) {
        makeConnection(kRoom);
        // Set again in each round, because makeConnection() has just replaced the channel that
        // held the last provider.
        connection->setUserProvider([&] { return RoomUser{row.loggedIn ? 7 : 0, "tk-7", row.loggedIn, row.vip}; });
        QJsonObject reply;
        if (row.permit)
            reply.insert("permit", *row.permit);
        queueLookup(reply);
        // Earlier rows may have left connections in the list, so each row compares with the count
        // it started from.
        const int openBefore = int(dev().connections().size());
        connection->openWSByHttp();
        if (QString(row.expected) == "open") {
            EXPECT_TRUE(runUntil([&] { return int(dev().connections().size()) == openBefore + 1; })) << row.name;
        } else {
            EXPECT_TRUE(runUntil([&] { return room.events.contains(row.expected); }))
                << row.name << ": " << room.events.join(' ').toStdString();
            // A refusal must come from the lookup's answer alone, without a socket having been
            // opened.
            EXPECT_EQ(int(dev().connections().size()), openBefore) << row.name;
        }
    }
}

// Looks at the request only, so the test ends without waiting for the socket or the entry.
TEST_F(RoomConnectionTest, LookupAsksWithRoomUserAndVersion)
{
    connection->openWSByHttp();
    ASSERT_TRUE(runUntil([&] { return dev().requestsForPath("/").size() == 1; }));
    const auto request = dev().requestsForPath("/").first();
    EXPECT_EQ(request.queryValue(u"roomId"), "100101");
    EXPECT_EQ(request.queryValue(u"userId"), "7");
    EXPECT_EQ(request.queryValue(u"platform"), "3");
    EXPECT_EQ(request.queryValue(u"softVersion"), QString::number(Settings::bundleVersion()));
}

TEST_F(RoomConnectionTest, UserAndGuestLogIn)
{
    // The guest id is stored before the first login to show that a signed-in user does not send
    // it.
    UserDefaults::standardUserDefaults().setIntegerForKey(42, "GuestUserId");
    enter();
    // The whole text is compared, so the order of the keys is fixed as well as their values.
    EXPECT_EQ(
        clientFrames().first(),
        R"({"MsgTag":10010201,"roomId":100101,"userId":7,"token":"tk-7","platform":3,"softVersion":10030,"language":"zh-Hans"})");

    setCurrentUserProvider(nullptr); // a guest
    // Drops the first login from the records, or first() below would return it again.
    dev().clearRecords();
    connection->reopenWS();
    ASSERT_TRUE(runUntil([&] { return !clientFrames().isEmpty(); }));
    // A guest's login leaves out userId and token and carries the stored guest id at the end.
    EXPECT_EQ(
        clientFrames().first(),
        R"({"MsgTag":10010201,"roomId":100101,"platform":3,"softVersion":10030,"language":"zh-Hans","guestId":42})");
}

TEST_F(RoomConnectionTest, FirstStreamAddressEntersOnceThenHeartbeatEveryFiveMinutes)
{
    UserDefaults::standardUserDefaults().setDoubleForKey(12, "giftVersion");
    enter();
    EXPECT_TRUE(connection->isConnected());
    // The stored gift version goes out with six decimals: 12 becomes 12.000000.
    EXPECT_TRUE(clientFrames().contains(R"({"MsgTag":10010207,"giftVersion":12.000000})"));

    // A second stream address neither restarts the heartbeat nor asks for the gifts again.
    advance(200'000);
    dev().pushFrame(kRoom, R"({"MsgTag":10010210,"mediaAddress":"rtmp://x/y"})");
    ASSERT_TRUE(runUntil([&] { return dev().frames().last().direction == FrameDirection::ToClient; }));
    drainMainQueue();
    // A marker sent now reaches the server after anything the room sent on the address.
    ASSERT_TRUE(connection->sendMsg(R"({"marker":1})"));
    ASSERT_TRUE(runUntil([&] { return clientFrames().contains(R"({"marker":1})"); }));
    EXPECT_EQ(room.events.count("enter"), 1);
    EXPECT_EQ(clientFramesWithTag(RoomMsgTag::kGiftList), 1);

    // 200,000 + 99,999 ms is 1 ms short of five minutes, so no heartbeat yet; the next millisecond
    // brings it.
    advance(99'999);
    EXPECT_EQ(clientFramesWithTag(RoomMsgTag::kHeartBeat), 0);
    advance(1);
    ASSERT_TRUE(runUntil([&] { return clientFramesWithTag(RoomMsgTag::kHeartBeat) == 1; }));
    advance(300'000);
    ASSERT_TRUE(runUntil([&] { return clientFramesWithTag(RoomMsgTag::kHeartBeat) == 2; }));
}

// A ticket frame enters the room without any stream address, whatever its state (0 or 1 here). Two
// of them enter twice, unlike a second stream address, which is passed over.
TEST_F(RoomConnectionTest, EveryTicketFrameCompletesTheEntry)
{
    dev().handleFrame(RoomMsgTag::kLogin, [](const auto&, const auto&) {
        return QStringList{R"({"MsgTag":10010303,"ticketState":0})", R"({"MsgTag":10010303,"ticketState":1})"};
    });
    connection->openWSByHttp();
    ASSERT_TRUE(runUntil([&] { return room.events.count("enter") == 2; }));
}

TEST_F(RoomConnectionTest, NoEntryWithinThirtySecondsTimesOut)
{
    // The server takes the login and answers nothing, so the channel stays open without ever
    // entering.
    dev().handleFrame(RoomMsgTag::kLogin, [](const auto&, const auto&) { return QStringList{}; });
    connection->openWSByHttp();
    ASSERT_TRUE(runUntil([&] { return dev().openConnectionCount(kRoom) == 1 && !clientFrames().isEmpty(); }));
    advance(29'999);
    EXPECT_FALSE(room.events.contains("fail:Timeout"));
    advance(1);
    EXPECT_TRUE(room.events.contains("fail:Timeout"));
    // The socket closes because RecordingRoom resets the channel when it hears of the time-out.
    EXPECT_TRUE(runUntil([&] { return dev().openConnectionCount(kRoom) == 0; }));
}

TEST_F(RoomConnectionTest, LateLookupAfterResetOrLeavingIsDropped)
{
    for (const bool leaving : {false, true}) {
        makeConnection(kRoom);
        // The 200 ms delay keeps the answer on its way while the channel is reset or left.
        dev().queuePathReply("/", Reply::json({{"permit", 1}, {"ws", dev().roomSocketUrl(kRoom).toString()}})
                                      .after(std::chrono::milliseconds(200)));
        const int before = int(dev().connections().size());
        connection->openWSByHttp();
        if (leaving)
            connection->leave();
        else
            connection->reset();
        // The background work must end first, and then what it queued for the main thread must
        // run; a check before that would pass even if the late answer still opened a socket.
        ASSERT_TRUE(Dispatch::waitForGlobal(5000));
        drainMainQueue();
        EXPECT_EQ(int(dev().connections().size()), before) << (leaving ? "left" : "reset");
        // Only the lookup itself was reported: a dropped answer is not a failure either.
        EXPECT_EQ(room.events, QStringList{"lookup"});
    }
}

TEST_F(RoomConnectionTest, NoUsableLookupReply)
{
    // No answer at all, a text that is not JSON, and valid JSON that is an array instead of an
    // object all end in the same message.
    const Reply replies[] = {Reply::dropped(), Reply::raw("not json", "text/plain"),
                             Reply::raw("[1,2]", "application/json")};
    for (const Reply& reply : replies) {
        makeConnection(kRoom);
        dev().queuePathReply("/", reply);
        connection->openWSByHttp();
        EXPECT_TRUE(runUntil([&] { return room.events.contains("fail:Get room information failed"); }));
    }
}

TEST_F(RoomConnectionTest, ClosingInformationDecidesTheCloseCode)
{
    // The first close comes with information and must report its code, 3; the second comes without
    // any.
    enter();
    dev().pushFrame(kRoom, R"({"MsgTag":30000003,"errCode":3})");
    dev().closeRoom(kRoom); // right behind it, as the server does
    ASSERT_TRUE(runUntil([&] { return room.events.contains("closed:3:"); })) << room.events.join(' ').toStdString();
    EXPECT_FALSE(connection->isConnected());

    // A new socket starts without the old information: a bare close is code 0.
    room.events.clear();
    connection->reopenWS();
    ASSERT_TRUE(runUntil([&] { return room.events.contains("enter"); }));
    dev().closeRoom(kRoom);
    EXPECT_TRUE(runUntil([&] { return room.events.contains("closed:0:"); })) << room.events.join(' ').toStdString();
}

// The description reaches the room unchanged together with its code, non-ASCII text included.
TEST_F(RoomConnectionTest, CloseWithDescription)
{
    enter();
    dev().pushFrame(kRoom, R"({"MsgTag":30000003,"errCode":18,"desc":"维护中"})");
    dev().closeRoom(kRoom);
    EXPECT_TRUE(runUntil([&] { return room.events.contains("closed:18:维护中"); }));
}

// Of the three frames, the one about money leaves the connection open, while a refused entry and a
// changed token each make the channel close it.
TEST_F(RoomConnectionTest, FramesAboutTheUser)
{
    enter();
    dev().pushFrame(kRoom, R"({"MsgTag":20020111})");
    ASSERT_TRUE(runUntil([&] { return room.events.contains("money"); }));
    EXPECT_TRUE(connection->isConnected());

    dev().pushFrame(kRoom, R"({"MsgTag":20020130,"desc":"请先购票"})");
    ASSERT_TRUE(runUntil([&] { return room.events.contains("notallowed:请先购票"); }));
    EXPECT_FALSE(connection->isConnected());
    EXPECT_TRUE(runUntil([&] { return dev().openConnectionCount(kRoom) == 0; }));

    connection->reopenWS();
    // The events were not cleared, so the second entry is awaited by its count.
    ASSERT_TRUE(runUntil([&] { return room.events.count("enter") == 2; }));
    dev().pushFrame(kRoom, R"({"MsgTag":20020107})");
    ASSERT_TRUE(runUntil([&] { return room.events.contains("token"); }));
    EXPECT_FALSE(connection->isConnected());
    // The room closed the socket itself: no close event follows, even once the server has it closed.
    ASSERT_TRUE(runUntil([&] { return dev().openConnectionCount(kRoom) == 0; }));
    drainMainQueue();
    // Covers the whole test, so neither of the two closings the channel made itself was reported
    // as one by the server.
    EXPECT_FALSE(room.events.join(' ').contains("closed"));
}

TEST_F(RoomConnectionTest, SendIsGuarded)
{
    // Nothing has been opened yet: the send returns false and reports a failure instead of keeping
    // the message for later.
    EXPECT_FALSE(connection->sendMsg(R"({"MsgTag":10010299})"));
    EXPECT_EQ(room.events, QStringList{"fail:Server connection exception"});

    enter();
    room.events.clear();
    Reachability::setStatus(NetworkStatus::NotReachable);
    EXPECT_FALSE(connection->sendMsg(R"({"MsgTag":10010299})"));
    // Restored at once, as the send has already made its decision; the checks below do not need
    // the network to be off.
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    EXPECT_EQ(room.events, QStringList{"fail:NoNetwork"});
    // The failure made RecordingRoom reset the channel, so a send without a network also ends the
    // connection.
    EXPECT_FALSE(connection->isConnected());
}

TEST_F(RoomConnectionTest, OfflineLookupFailsAtOnce)
{
    Reachability::setStatus(NetworkStatus::NotReachable);
    connection->openWSByHttp();
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    // The list has no "lookup" before the failure: the network is checked before the room is told
    // of one.
    EXPECT_EQ(room.events, QStringList{"fail:NoNetwork"});
    EXPECT_EQ(dev().requestsForPath("/").size(), 0);
}

// Feeds the texts straight into receiveText() without a socket. None may reach the chat handler or
// cause an event, and the channel must still deliver a good frame afterwards.
TEST_F(RoomConnectionTest, HostileFramesAreDroppedWithoutHarm)
{
    int chats = 0;
    QObject owner;
    connection->dispatcher().onTag(&owner, RoomMsgTag::kChat, [&](int, const QVariantMap&) { ++chats; });
    // Takes the frames that have no handler of their own, so that they end here quietly.
    connection->dispatcher().setFallback(&owner, [](int, const QVariantMap&) {});
    const QString texts[] = {
        "not json",
        "[1,2,3]",
        "42",
        "",
        R"({"MsgTag":"abc"})",
        R"({"MsgTag":1e300,"modType":"x"})",
        R"({"MsgTag":{"a":1}})",
        R"({"MsgTag":30000003,"errCode":"three","desc":["x"]})",
        QString(2 * 1024 * 1024, QLatin1Char('a')),
        QString(20000, QLatin1Char('[')),
    };
    for (const QString& text : texts)
        connection->receiveText(text);
    connection->receiveText(R"({"MsgTag":10010209})"); // a chat frame without its fields still arrives
    // Exactly one, from the last frame; none of the texts before it was taken for a chat.
    EXPECT_EQ(chats, 1);
    EXPECT_TRUE(room.events.isEmpty()) << room.events.join(' ').toStdString();
}

TEST_F(RoomConnectionTest, AFrameOverTheLimitFromTheServerDoesNotCrash)
{
    enter();
    // The content alone is 1100 * 1024 = 1,126,400 characters long.
    dev().pushFrame(kRoom, QStringLiteral(R"({"MsgTag":10010209,"content":"%1"})").arg(QString(1100 * 1024, 'x')));
    // Sent right behind the large frame: if the socket survives, this one must still arrive as
    // "money".
    dev().pushFrame(kRoom, R"({"MsgTag":20020111})");
    // Whether the socket survives the oversized message or is closed, the room hears of it in order.
    EXPECT_TRUE(runUntil([&] { return room.events.contains("money") || room.events.join(' ').contains("closed"); }));
}

// A room server that answers the handshake, then pings without end and never reads again: the
// socket's answers pile up on the client until the connection is closed as a network fault.
TEST_F(RoomConnectionTest, PeerThatPingsAndNeverReadsIsClosedAsAFault)
{
    QTcpServer pinger;
    ASSERT_TRUE(pinger.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> peer;
    qint64 pingsSent = 0;
    constexpr qint64 kPingLimit = 8'000'000; // far past what the client may keep waiting
    // The length is given because the second byte is zero and would end a plain C string. The
    // block is 64 KiB long and holds 32,768 pings of two bytes each.
    const QByteArray pings = QByteArray("\x89\x00", 2).repeated(32 * 1024);
    // Keeps up to about 256 KiB waiting in the peer's own buffer. The limit is tested before each
    // block, so the count can pass it by part of one: 245 blocks make 8,028,160.
    auto pingMore = [&] {
        while (peer && peer->bytesToWrite() < 256 * 1024 && pingsSent < kPingLimit) {
            peer->write(pings);
            pingsSent += pings.size() / 2;
        }
    };
    QByteArray handshake;
    QObject::connect(&pinger, &QTcpServer::newConnection, [&] {
        peer = pinger.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] {
            // The request may arrive in pieces, so it is collected up to the empty line. After
            // that nothing more is read.
            if (handshake.endsWith("\r\n\r\n"))
                return;
            handshake += peer->readAll();
            if (!handshake.endsWith("\r\n\r\n"))
                return;
            // 18 is the length of "Sec-WebSocket-Key:"; the key runs from there to the end of the
            // line, without the space in front.
            const qsizetype at = handshake.indexOf("Sec-WebSocket-Key:") + 18;
            const QByteArray key = handshake.mid(at, handshake.indexOf("\r\n", at) - at).trimmed();
            // The WebSocket standard's answer to the key: SHA-1 over the key and a fixed text, in
            // base64. The client would refuse the connection without it.
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                    .toBase64();
            peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " +
                        accept + "\r\n\r\n");
            peer->setReadBufferSize(1); // reads no more: the client's writes back up
            pingMore();
        });
        // Each write that goes through calls for more, so the pings run on for as long as the
        // client takes them.
        QObject::connect(peer, &QTcpSocket::bytesWritten, pingMore);
    });
    // queueLookup() would put in the dev server's address, so the lookup is built by hand with
    // that of the pinging server.
    QJsonObject lookup{{"permit", 1}};
    lookup.insert("ws", QStringLiteral("ws://127.0.0.1:%1/room/%2").arg(pinger.serverPort()).arg(kRoom));
    dev().queuePathReply("/", Reply::json(lookup));
    connection->openWSByHttp();
    EXPECT_TRUE(runUntil([&] { return room.events.contains("fail:Server connection exception"); }, 60'000))
        << room.events.join(' ').toStdString() << " after " << pingsSent << " pings";
    // Shows that the fault came while pings were still being sent, and not after the test had run
    // out of them.
    EXPECT_LT(pingsSent, kPingLimit);
    EXPECT_FALSE(connection->isWebSocketOpen());
    // The peer may already be deleted, which the QPointer shows as null; that counts as closed,
    // too.
    EXPECT_TRUE(runUntil([&] { return !peer || peer->state() != QAbstractSocket::ConnectedState; }));
}

} // namespace
