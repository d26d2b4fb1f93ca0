// The devserver end to end: what a client sends is recorded exactly, handlers and scripted
// replies answer, the seed data is served, room sockets carry frames both ways, and malformed
// input gets an error reply without taking the server down.
#include "tests/devserver/http_client.h"

#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QWebSocket>

#include <functional>

using namespace luvo::devserver;

namespace {

class DevServerRoundTrip : public DevServerTest {};

TEST_F(DevServerRoundTrip, FormPostIsRecordedExactly)
{
    QJsonObject seen;
    devServer().handleFunc(QStringLiteral("10007001"), [&seen](const Request& request) {
        return Reply::success({{QStringLiteral("echo"), request.parameter.value(QLatin1String("content"))}});
    });
    // '+' is a space, %2B a plus, %26 an ampersand, and the JSON carries Chinese text.
    const QByteArray body =
        "parameter=%7B%22FuncTag%22%3A%2210007001%22%2C%22content%22%3A%22%E4%BD%A0%E5%A5%BD+a%2Bb%26c%22%7D"
        "&extra=x+y";
    const HttpResult result =
        httpRequest(devServer().httpUrl(QLatin1String(kMainEntrancePath)), body, {{"X-Probe", "one two"}});

    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.json.value(QLatin1String("TagCode")).toInt(-1), 0);
    EXPECT_EQ(result.json.value(QLatin1String("echo")).toString(), QStringLiteral("你好 a+b&c"));

    const QList<Request> requests = devServer().requests();
    ASSERT_EQ(requests.size(), 1);
    const Request& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QLatin1String(kMainEntrancePath));
    EXPECT_EQ(request.target, kMainEntrancePath);
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.header("x-probe"), "one two");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(body.size()));
    const QList<FormField> form = {
        {QStringLiteral("parameter"), QStringLiteral("{\"FuncTag\":\"10007001\",\"content\":\"你好 a+b&c\"}")},
        {QStringLiteral("extra"), QStringLiteral("x y")}};
    EXPECT_EQ(request.form, form);
    EXPECT_EQ(request.parameterText, form[0].value);
    EXPECT_EQ(request.funcTag, QStringLiteral("10007001"));
    EXPECT_EQ(request.status, 200);
}

// A browser posts a form to any address for any page it shows, in the shape of the application's
// own requests, but names the page it comes from; the application's requests name none, and a post
// the browser makes by itself says it comes from no page. Only a change asked by a page of another
// site is refused, and it reaches no handler.
TEST_F(DevServerRoundTrip, AFormPostedFromAPageOfAnotherSiteChangesNothing)
{
    int handled = 0;
    devServer().handleFunc(QStringLiteral("10006002"), [&handled](const Request&) {
        ++handled;
        return Reply::success();
    });
    const QUrl entrance = devServer().httpUrl(QLatin1String(kMainEntrancePath));
    const QByteArray here = QStringLiteral("http://127.0.0.1:%1").arg(devServer().port()).toLatin1();
    struct Case {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool refused;
    };
    const Case cases[] = {
        {"the application's own request", {}, false},
        {"a page served here", {{"Origin", here}, {"Sec-Fetch-Site", "same-origin"}}, false},
        {"a page served here, by its address", {{"Referer", here + "/app/shop"}}, false},
        {"a page of another site", {{"Origin", "http://pages.example"}, {"Sec-Fetch-Site", "cross-site"}}, true},
        {"a page on another port of this host", {{"Origin", "http://127.0.0.1:1"}}, true},
        {"a page of no site (a sandboxed frame, a file)", {{"Origin", "null"}}, true},
        {"the browser's own post, for no page (the in-app page opened with a form)",
         {{"Origin", "null"}, {"Sec-Fetch-Site", "none"}},
         false},
        {"a browser naming the site only", {{"Sec-Fetch-Site", "cross-site"}}, true},
        {"a browser naming the page only", {{"Referer", "https://pages.example/win.html"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handled = 0;
        const HttpResult result =
            httpRequest(entrance, parameterForm({{"FuncTag", "10006002"}, {"content", "posted"}}), c.headers);
        EXPECT_EQ(result.status, c.refused ? 403 : 200);
        EXPECT_EQ(result.json.value(QLatin1String("TagCode")).toInt(-1), c.refused ? kTagCodeForeignPage : 0);
        EXPECT_EQ(handled, c.refused ? 0 : 1);
    }
    // Reading is not changing: a page may still show what a GET answers.
    EXPECT_EQ(
        httpRequest(devServer().httpUrl(QStringLiteral(
                        "/CDN/output/M/3/I/10002002/P/catalogId-1_start-1_offset-5_platform-3_c-501_a-1/json.js")),
                    {}, {{"Origin", "http://pages.example"}})
            .status,
        200);
}

// A GET is asked by any page without a check, so the CDN path serves the lists it publishes and
// runs no other function, a change least of all.
TEST_F(DevServerRoundTrip, ACachedListPathRunsTheListsOnly)
{
    int handled = 0;
    for (const char* funcTag : {"10006002", "10003001", "10005013"}) {
        devServer().handleFunc(QLatin1String(funcTag), [&handled](const Request&) {
            ++handled;
            return Reply::success();
        });
    }
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/CDN/output/M/3/I/10002002/P/catalogId-1_start-1_offset-5_platform-3_c-501_a-1/json.js", 200},
        {"/CDN/output/M/3/I/10006002/P/userId-200001_token-dev-token-200001_type-1_content-x/json.js", 404},
        {"/CDN/output/M/3/I/10003001/P/userId-200001_token-dev-token-200001_followedIds-100103/json.js", 404},
        {"/CDN/output/M/3/I/10005013/P/userId-200001/json.js", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResult result =
            httpRequest(devServer().httpUrl(QLatin1String(c.path)), {}, {{"Origin", "http://pages.example"}});
        EXPECT_EQ(result.status, c.status);
    }
    EXPECT_EQ(handled, 0);
}

// A page of any site can have its own name point at this machine and then ask here as a page of
// its own site: its requests and room sockets name that host. Only the loopback names and the
// configured one are answered; a request naming no host (HTTP/1.0) is no page's.
TEST(DevServerHosts, OnlyTheLoopbackNamesAndTheConfiguredOneAreServed)
{
    DevServerOptions options = ScopedDevServer::defaultOptions();
    options.hostName = QStringLiteral("luvo.test");
    ScopedDevServer server(options);
    int handled = 0;
    server->handleFunc(QStringLiteral("10006002"), [&handled](const Request&) {
        ++handled;
        return Reply::success();
    });
    const QByteArray port = QByteArray::number(server->port());
    const struct {
        const char* name;
        QByteArray host;
        bool served;
    } cases[] = {
        {"the loopback address", "127.0.0.1:" + port, true},
        {"another loopback address", "127.0.0.2:" + port, true},
        {"localhost", "localhost:" + port, true},
        {"a name under localhost", "app.localhost:" + port, true},
        {"the IPv6 loopback address", "[::1]:" + port, true},
        {"the configured name, in capitals", "LUVO.test:" + port, true},
        {"the configured name, no port", "luvo.test", true},
        {"a page's own name", "pages.example:" + port, false},
        {"a name that starts as the loopback address", "127.0.0.1.pages.example:" + port, false},
        {"a name that starts as the configured one", "luvo.test.pages.example", false},
        {"another address", "10.0.0.1:" + port, false},
    };
    const QByteArray body = parameterForm({{"FuncTag", "10006002"}, {"content", "posted"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handled = 0;
        const QByteArray post = "POST /viHall/entrance HTTP/1.1\r\nHost: " + c.host +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const RawResponse answer = exchangeRaw(server->port(), post).responses.value(0);
        EXPECT_EQ(answer.status, c.served ? 200 : 421);
        EXPECT_EQ(answer.tagCode(), c.served ? 0 : kTagCodeUnknownHost);
        EXPECT_EQ(handled, c.served ? 1 : 0);
        const QByteArray upgrade = "GET /room/5 HTTP/1.1\r\nHost: " + c.host +
                                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        EXPECT_EQ(exchangeRaw(server->port(), upgrade).responses.value(0).status, c.served ? 101 : 421);
    }
    EXPECT_EQ(exchangeRaw(server->port(), "POST /viHall/entrance HTTP/1.0\r\nContent-Length: " +
                                              QByteArray::number(body.size()) + "\r\n\r\n" + body)
                  .responses.value(0)
                  .status,
              200);
}

TEST_F(DevServerRoundTrip, EveryFunctionEntranceReachesTheFuncTagHandler)
{
    devServer().handleFunc(QStringLiteral("10005901"), [](const Request& request) {
        return Reply::success({{QStringLiteral("path"), request.path}});
    });
    // Signed texts write FuncTag as a number; plain requests as a text.
    const QJsonObject asText{{QStringLiteral("FuncTag"), QStringLiteral("10005901")}};
    const QJsonObject asNumber{{QStringLiteral("FuncTag"), 10005901}};
    for (const char* path : {kMainEntrancePath, kPaymentS0Path, kPaymentS1Path, kPaymentEntrancePath}) {
        for (const QJsonObject& parameter : {asText, asNumber}) {
            SCOPED_TRACE(path);
            const HttpResult result = httpRequest(devServer().httpUrl(QLatin1String(path)), parameterForm(parameter));
            EXPECT_EQ(result.json.value(QLatin1String("path")).toString(), QLatin1String(path));
        }
    }
    EXPECT_EQ(devServer().requestsForFunc(QStringLiteral("10005901")).size(), 8);
    EXPECT_EQ(devServer().requestsForPath(QLatin1String(kPaymentS1Path)).size(), 2);
}

TEST_F(DevServerRoundTrip, UnescapedCarrierBodyIsReadAsItStands)
{
    // The carrier requests post "parameter=" and the JSON without percent-escaping it.
    const QByteArray json = R"({"FuncTag":"20000005","usermob":"13%2B5&x","openLimit":1})";
    devServer().queueFuncReply(QStringLiteral("20000005"), Reply::success());
    const HttpResult result = httpRequest(devServer().httpUrl(QLatin1String(kMainEntrancePath)), "parameter=" + json);
    EXPECT_EQ(result.json.value(QLatin1String("TagCode")).toInt(-1), 0);
    const Request request = devServer().requests().value(0);
    EXPECT_EQ(request.parameterText, QString::fromUtf8(json));
    EXPECT_EQ(request.parameter.value(QLatin1String("usermob")).toString(), QStringLiteral("13%2B5&x"));
}

TEST_F(DevServerRoundTrip, CachedListGetIsServedFromSeedByFuncTag)
{
    const QString path =
        QStringLiteral("/CDN/output/M/3/I/10002002/P/catalogId-1_start-1_offset-5_platform-3_c-501_a-1/json.js");
    const HttpResult result = httpRequest(devServer().httpUrl(path));

    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.json.value(QLatin1String("TagCode")).toInt(-1), 0);
    EXPECT_EQ(result.json.value(QLatin1String("roomTotal")).toInt(), 3); // catalogue 1 of the seed
    const QJsonArray rooms = result.json.value(QLatin1String("roomList")).toArray();
    ASSERT_EQ(rooms.size(), 2); // rows 1 and 2
    const QJsonObject room = rooms[0].toObject();
    EXPECT_EQ(room.value(QLatin1String("roomId")).toInt(), 100102);
    EXPECT_FALSE(room.contains(QLatin1String("catalogId")));
    EXPECT_FALSE(room.contains(QLatin1String("permit")));
    EXPECT_EQ(room.value(QLatin1String("portrait_path_128")).toString(),
              devServer().httpUrl(QStringLiteral("/CDN/output/img/portrait/100102_128.jpg")).toString());

    const Request request = devServer().requests().value(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(request.funcTag, QStringLiteral("10002002"));
    const QJsonObject expected{{QStringLiteral("catalogId"), 1}, {QStringLiteral("start"), 1},
                               {QStringLiteral("offset"), 5},    {QStringLiteral("platform"), 3},
                               {QStringLiteral("c"), 501},       {QStringLiteral("a"), 1}};
    EXPECT_EQ(request.parameter, expected);
}

TEST_F(DevServerRoundTrip, SeedFunctionsAnswerOnTheMainEntrance)
{
    const QUrl entrance = devServer().httpUrl(QLatin1String(kMainEntrancePath));
    const HttpResult gifts =
        httpRequest(entrance, parameterForm({{QStringLiteral("FuncTag"), QStringLiteral("10009002")}}));
    EXPECT_EQ(gifts.json.value(QLatin1String("TagCode")).toInt(-1), 0);
    EXPECT_EQ(gifts.json.value(QLatin1String("giftList")).toArray().size(), 4);

    const HttpResult user = httpRequest(
        entrance,
        parameterForm({{QStringLiteral("FuncTag"), QStringLiteral("10005001")}, {QStringLiteral("userId"), 100102}}));
    EXPECT_EQ(user.json.value(QLatin1String("TagCode")).toInt(-1), 0);
    EXPECT_EQ(user.json.value(QLatin1String("nickname")).toString(), QStringLiteral("Aria"));

    const HttpResult nobody = httpRequest(
        entrance,
        parameterForm({{QStringLiteral("FuncTag"), QStringLiteral("10005001")}, {QStringLiteral("userId"), 7}}));
    EXPECT_EQ(nobody.json.value(QLatin1String("TagCode")).toInt(-1), kTagCodeNotFound);
}

TEST_F(DevServerRoundTrip, ScriptedRepliesComeFirstInOrderThenTheHandler)
{
    devServer().handleFunc(QStringLiteral("10007005"), [](const Request&) {
        return Reply::success({{QStringLiteral("from"), QStringLiteral("handler")}});
    });
    devServer().queueFuncReply(QStringLiteral("10007005"),
                               Reply::success({{QStringLiteral("from"), QStringLiteral("first")}}));
    Reply failure = Reply::raw("<html>oops</html>", "text/html", 500);
    failure.headers.append(Header{"X-Reason", "scripted"});
    devServer().queueFuncReply(QStringLiteral("10007005"), failure);

    const QUrl entrance = devServer().httpUrl(QLatin1String(kMainEntrancePath));
    const QByteArray body = parameterForm({{QStringLiteral("FuncTag"), QStringLiteral("10007005")}});
    EXPECT_EQ(httpRequest(entrance, body).json.value(QLatin1String("from")).toString(), QStringLiteral("first"));
    const HttpResult second = httpRequest(entrance, body);
    EXPECT_EQ(second.status, 500);
    EXPECT_EQ(second.body, "<html>oops</html>");
    EXPECT_EQ(httpRequest(entrance, body).json.value(QLatin1String("from")).toString(), QStringLiteral("handler"));

    // A path reply wins over everything, even on an entrance.
    devServer().queuePathReply(QLatin1String(kMainEntrancePath), Reply::error(503, 1, QStringLiteral("busy")));
    EXPECT_EQ(httpRequest(entrance, body).status, 503);

    // A dropped connection is a transport failure for the client.
    devServer().queueFuncReply(QStringLiteral("10007005"), Reply::dropped());
    const RawExchange dropped = exchangeRaw(
        devServer().port(),
        "POST /viHall/entrance HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(dropped.closedByServer);
    EXPECT_TRUE(dropped.responses.isEmpty());
}

TEST_F(DevServerRoundTrip, DelayedReplyHoldsTheConnectionAndKeepsOrder)
{
    devServer().queueFuncReply(QStringLiteral("10007005"),
                               Reply::success({{QStringLiteral("n"), 1}}).after(std::chrono::milliseconds(30)));
    devServer().queueFuncReply(QStringLiteral("10007005"), Reply::success({{QStringLiteral("n"), 2}}));
    const QByteArray body = parameterForm({{QStringLiteral("FuncTag"), QStringLiteral("10007005")}});
    const QByteArray request =
        "POST /viHall/entrance HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // Two pipelined requests on one kept-alive connection.
    const RawExchange exchange = exchangeRaw(devServer().port(), request + request, 2);
    ASSERT_EQ(exchange.responses.size(), 2);
    EXPECT_EQ(exchange.responses[0].json.value(QLatin1String("n")).toInt(), 1);
    EXPECT_EQ(exchange.responses[1].json.value(QLatin1String("n")).toInt(), 2);
    EXPECT_FALSE(exchange.closedByServer);
}

TEST_F(DevServerRoundTrip, ExpectContinueGetsAnInterimAnswerBeforeTheBody)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, devServer().port());
    const QByteArray body = parameterForm({{QStringLiteral("FuncTag"), QStringLiteral("10009002")}});
    socket.write("POST /viHall/entrance HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n");
    QByteArray received;
    ASSERT_TRUE(runUntil([&] {
        received += socket.readAll();
        return received.contains("\r\n\r\n");
    }));
    EXPECT_EQ(received, "HTTP/1.1 100 Continue\r\n\r\n");
    socket.write(body);
    ASSERT_TRUE(runUntil([&] {
        received += socket.readAll();
        return received.contains("giftList");
    }));
    EXPECT_TRUE(received.sliced(25).startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(DevServerRoundTrip, AnswersWhileTheTestThreadIsBlocked)
{
    // Start-up code makes some requests synchronously on the main thread; the server must not
    // need that thread to answer.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, devServer().port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /?roomId=100101&userId=0&platform=3&softVersion=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    while (!received.contains("\"permit\"") && socket.waitForReadyRead(5000))
        received += socket.readAll();
    EXPECT_TRUE(received.contains("\"permit\":1"));
}

// ---- Room entry and the room socket ----

class DevServerRoom : public DevServerTest {};

// Opens a client socket on the room and waits until both ends see it open.
bool openRoomSocket(DevServer& server, QWebSocket& client, int roomId)
{
    const int before = server.openConnectionCount(roomId);
    client.open(server.roomSocketUrl(roomId));
    return runUntil([&] {
        return client.state() == QAbstractSocket::ConnectedState && server.openConnectionCount(roomId) == before + 1;
    });
}

TEST_F(DevServerRoom, LookupAnswersPermitAndSocketAddress)
{
    const struct {
        int roomId;
        int permit;
    } cases[] = {{100101, 1}, {100104, 2}, {424242, 1}};
    for (const auto& row : cases) {
        const HttpResult result = httpRequest(devServer().httpUrl(
            QStringLiteral("/?roomId=%1&userId=200001&platform=3&softVersion=10030").arg(row.roomId)));
        EXPECT_EQ(result.json.value(QLatin1String("permit")).toInt(-1), row.permit) << row.roomId;
        EXPECT_EQ(QUrl(result.json.value(QLatin1String("ws")).toString()), devServer().roomSocketUrl(row.roomId));
    }
    const Request request = devServer().requestsForPath(QLatin1String(kRoomEntryPath)).value(0);
    EXPECT_EQ(request.queryValue(u"userId"), QStringLiteral("200001"));
    EXPECT_EQ(request.queryValue(u"softVersion"), QStringLiteral("10030"));

    devServer().queuePathReply(QLatin1String(kRoomEntryPath), Reply::json({{QStringLiteral("permit"), 0}}));
    EXPECT_EQ(httpRequest(devServer().httpUrl(QStringLiteral("/?roomId=1"))).json,
              QJsonObject({{QStringLiteral("permit"), 0}}));
    EXPECT_EQ(httpRequest(devServer().httpUrl(QStringLiteral("/?userId=1"))).status, 400);
}

TEST_F(DevServerRoom, FramesTravelBothWaysAndAreRecorded)
{
    constexpr int kRoom = 100101;
    devServer().handleFrame(10010201, [](const RoomFrame& frame, const QJsonObject& json) {
        return QStringList{
            QStringLiteral("{\"MsgTag\":10010210,\"roomId\":%1}").arg(json.value(QLatin1String("roomId")).toInt()),
            QStringLiteral("{\"MsgTag\":10010299,\"connection\":%1}").arg(frame.connectionId)};
    });

    QWebSocket client;
    QStringList received;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& text) { received.append(text); });
    ASSERT_TRUE(openRoomSocket(devServer(), client, kRoom));

    const QString login =
        QStringLiteral("{\"MsgTag\":10010201,\"roomId\":100101,\"userId\":200001,\"token\":\"t\",\"platform\":3,"
                       "\"softVersion\":10030,\"language\":\"zh-Hans\"}");
    client.sendTextMessage(login);
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], QStringLiteral("{\"MsgTag\":10010210,\"roomId\":100101}"));

    EXPECT_EQ(devServer().pushFrame(kRoom, QStringLiteral("{\"MsgTag\":10010209,\"content\":\"hi\"}")), 1);
    EXPECT_EQ(devServer().pushFrame(kRoom + 1, QStringLiteral("{\"MsgTag\":1}")), 0);
    ASSERT_TRUE(runUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[2], QStringLiteral("{\"MsgTag\":10010209,\"content\":\"hi\"}"));

    const QList<RoomFrame> fromClient = devServer().framesFromClients(kRoom);
    ASSERT_EQ(fromClient.size(), 1);
    EXPECT_EQ(fromClient[0].text, login);
    const QList<RoomFrame> all = devServer().frames();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[3].direction, FrameDirection::ToClient);
    EXPECT_EQ(all[3].text, received[2]);

    // The upgrade request itself is recorded too.
    const Request upgrade = devServer().requestsForPath(QStringLiteral("/room/100101")).value(0);
    EXPECT_EQ(upgrade.status, 101);
    EXPECT_EQ(upgrade.header("Upgrade").toLower(), "websocket");
}

TEST_F(DevServerRoom, ClosingFromEitherSideIsRecorded)
{
    QWebSocket first;
    QWebSocket second;
    ASSERT_TRUE(openRoomSocket(devServer(), first, 7));
    ASSERT_TRUE(openRoomSocket(devServer(), second, 7));

    second.close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("leaving"));
    ASSERT_TRUE(runUntil([&] { return devServer().openConnectionCount(7) == 1; }));

    EXPECT_EQ(devServer().closeRoom(7, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("kicked")), 1);
    ASSERT_TRUE(runUntil([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(first.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    ASSERT_TRUE(runUntil([&] { return devServer().openConnectionCount(7) == 0; }));
    const QList<RoomConnection> connections = devServer().connections();
    ASSERT_EQ(connections.size(), 2);
    EXPECT_TRUE(connections[0].closedByServer);
    EXPECT_EQ(connections[0].closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(connections[0].closeReason, QStringLiteral("kicked"));
    EXPECT_FALSE(connections[1].closedByServer);
    EXPECT_EQ(connections[1].closeCode, QWebSocketProtocol::CloseCodeGoingAway);
}

// A client that leaves while its socket's handshake is answered (a room left right after its
// lookup) is gone from the room at once, not counted open for as long as the server runs.
TEST_F(DevServerRoom, ASocketClosedDuringItsHandshakeIsNotLeftOpen)
{
    constexpr int kRoom = 5;
    const QByteArray upgrade = "GET /room/5 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    const struct {
        const char* name;
        std::function<void(QTcpSocket&)> leave;
    } cases[] = {
        {"closed", [](QTcpSocket& socket) { socket.disconnectFromHost(); }},
        {"reset", [](QTcpSocket& socket) { socket.abort(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devServer().clearRecords();
        for (int i = 0; i < 10; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, devServer().port());
            ASSERT_TRUE(socket.waitForConnected(5000));
            socket.write(upgrade);
            ASSERT_TRUE(socket.waitForBytesWritten(5000));
            c.leave(socket);
        }
        ASSERT_TRUE(runUntil([&] { return devServer().requestsForPath(QStringLiteral("/room/5")).size() == 10; }));
        EXPECT_TRUE(runUntil([&] { return devServer().openConnectionCount(kRoom) == 0; }))
            << devServer().openConnectionCount(kRoom) << " of 10 still open";
    }
}

// Rooms published to a local RTMP server: a login is answered with the host's record, then
// the room's stream under the configured base (none without one); an off-air host's room names no
// stream at all; a paid show's room sends no stream frame, its ticket frame being the one to name it.
TEST_F(DevServerRoom, LoginIsAnsweredWithTheRoomsStreamUnderTheMediaBase)
{
    DevServerOptions withBase = ScopedDevServer::defaultOptions();
    withBase.mediaBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
    ScopedDevServer live(withBase);
    const struct {
        const char* name;
        DevServer& server;
        int roomId;
        QString address;
        bool streamFrame = true;
    } cases[] = {
        {"no base", devServer(), 100101, QString()},
        {"base", live.server(), 100101, QStringLiteral("rtmp://127.0.0.1:1935/live/100101")},
        {"base, another room", live.server(), 100102, QStringLiteral("rtmp://127.0.0.1:1935/live/100102")},
        {"off air", live.server(), 100105, QString()},
        {"a paid show", live.server(), 100103, QString(), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QWebSocket client;
        QStringList received;
        QObject::connect(&client, &QWebSocket::textMessageReceived,
                         [&](const QString& text) { received.append(text); });
        ASSERT_TRUE(openRoomSocket(row.server, client, row.roomId));
        client.sendTextMessage(QStringLiteral("{\"MsgTag\":10010201,\"roomId\":%1,\"userId\":200001}").arg(row.roomId));
        // A comment's echo comes after everything the login was answered with.
        client.sendTextMessage(QStringLiteral("{\"MsgTag\":10010300,\"content\":\"end\"}"));
        ASSERT_TRUE(runUntil([&] { return !received.isEmpty() && received.last().contains("10010300"); }));
        received.removeLast();
        ASSERT_EQ(received.size(), row.streamFrame ? 2 : 1);
        const QJsonObject owner = QJsonDocument::fromJson(received[0].toUtf8()).object();
        EXPECT_EQ(owner.value(QLatin1String("MsgTag")).toInt(), 10010204);
        if (!row.streamFrame)
            continue;
        const QJsonObject stream = QJsonDocument::fromJson(received[1].toUtf8()).object();
        EXPECT_EQ(stream.value(QLatin1String("MsgTag")).toInt(), 10010210);
        EXPECT_EQ(stream.value(QLatin1String("mediaAddress")).toString(), row.address);
        EXPECT_EQ(stream.contains(QLatin1String("mediaAddress")), row.roomId != 100105);
    }
}

// ---- Malformed input ----

class DevServerMalformed : public DevServerTest {
protected:
    DevServerOptions devServerOptions() const override
    {
        DevServerOptions options = ScopedDevServer::defaultOptions();
        options.maxHeadBytes = 1024;
        options.maxBodyBytes = 4096;
        options.maxFrameBytes = 4096;
        return options;
    }
};

QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

TEST_F(DevServerMalformed, EveryMalformedRequestGetsAJsonError)
{
    const QByteArray entrance = kMainEntrancePath;
    const struct {
        const char* name;
        QByteArray bytes;
        int status;
        int tagCode;
    } cases[] = {
        {"bad percent-encoding", post(entrance, "parameter=%zz"), 400, kTagCodeBadForm},
        {"truncated percent-encoding", post(entrance, "parameter=%7"), 400, kTagCodeBadForm},
        {"form text not UTF-8", post(entrance, "parameter=%FF%FE"), 400, kTagCodeBadForm},
        {"not a form", post(entrance, "{}", "Content-Type: application/json\r\n"), 400, kTagCodeBadForm},
        {"invalid JSON", post(entrance, "parameter=%7B%22FuncTag%22%3A"), 400, kTagCodeInvalidJson},
        {"JSON array", post(entrance, "parameter=%5B1%5D"), 400, kTagCodeInvalidJson},
        {"no parameter field", post(entrance, "other=1"), 400, kTagCodeMissingFuncTag},
        {"no FuncTag", post(entrance, "parameter=%7B%7D"), 400, kTagCodeMissingFuncTag},
        {"FuncTag not digits", post(entrance, "parameter=%7B%22FuncTag%22%3A%22x1%22%7D"), 400, kTagCodeMissingFuncTag},
        {"unknown FuncTag", post(entrance, "parameter=%7B%22FuncTag%22%3A%2299999999%22%7D"), 404,
         kTagCodeUnknownFunction},
        {"GET on an entrance", "GET /viHall/entrance HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405,
         kTagCodeMethodNotAllowed},
        {"unknown path", "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, kTagCodeNotFound},
        {"CDN path that is no list", "GET /CDN/output/M/3/I/x/json.js HTTP/1.1\r\n\r\n", 404, kTagCodeNotFound},
        {"body over the limit", post(entrance, QByteArray(5000, 'a')), 413, kTagCodeTooLarge},
        {"body over the limit, client waits",
         "POST /viHall/entrance HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 999999999\r\n\r\n", 413,
         kTagCodeTooLarge},
        {"head over the limit", "GET / HTTP/1.1\r\nX-Long: " + QByteArray(2000, 'h') + "\r\n\r\n", 431,
         kTagCodeTooLarge},
        {"malformed request line", "HELLO\r\n\r\n", 400, kTagCodeBadRequest},
        {"relative target", "GET viHall HTTP/1.1\r\n\r\n", 400, kTagCodeBadRequest},
        {"unknown HTTP version", "GET / HTTP/2.0\r\n\r\n", 400, kTagCodeBadRequest},
        {"header without colon", "GET / HTTP/1.1\r\nBroken\r\n\r\n", 400, kTagCodeBadRequest},
        {"Content-Length not a number", post(entrance, "").replace("Content-Length: 0", "Content-Length: 1x"), 400,
         kTagCodeBadRequest},
        {"conflicting Content-Length", post(entrance, "ab", "Content-Length: 3\r\n"), 400, kTagCodeBadRequest},
        {"chunked body", "POST /viHall/entrance HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501,
         kTagCodeNotImplemented},
        {"socket path that names no room",
         "GET /room/abc HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", 404, kTagCodeNotFound},
        {"socket handshake without a key",
         "GET /room/5 HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n", 400,
         kTagCodeBadRequest},
        {"socket handshake of another version",
         "GET /room/5 HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 8\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         426, kTagCodeBadRequest},
        {"socket handshake without a Host",
         "GET /room/5 HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         400, kTagCodeBadRequest},
        {"socket handshake whose Host names no host",
         "GET /room/5 HTTP/1.1\r\nHost: :80\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         400, kTagCodeBadRequest},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        devServer().clearRecords();
        const RawExchange exchange = exchangeRaw(devServer().port(), row.bytes);
        ASSERT_EQ(exchange.responses.size(), 1);
        EXPECT_EQ(exchange.responses[0].status, row.status);
        EXPECT_EQ(exchange.responses[0].header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(exchange.responses[0].tagCode(), row.tagCode);
        EXPECT_FALSE(exchange.responses[0].json.value(QLatin1String("message")).toString().isEmpty());
        ASSERT_EQ(devServer().requestCount(), 1);
        EXPECT_EQ(devServer().requests()[0].status, row.status);
    }
    // Still serving.
    const HttpResult gifts = httpRequest(devServer().httpUrl(QLatin1String(kMainEntrancePath)),
                                         parameterForm({{QStringLiteral("FuncTag"), QStringLiteral("10009002")}}));
    EXPECT_EQ(gifts.json.value(QLatin1String("TagCode")).toInt(-1), 0);
}

TEST_F(DevServerMalformed, OversizedRoomFrameClosesThatSocketOnly)
{
    QWebSocket client;
    ASSERT_TRUE(openRoomSocket(devServer(), client, 5));
    client.sendTextMessage(QString(5000, QLatin1Char('x')));
    ASSERT_TRUE(runUntil([&] { return devServer().openConnectionCount(5) == 0; }));
    EXPECT_EQ(devServer().connections().value(0).closeCode, QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_TRUE(devServer().framesFromClients(5).isEmpty());
}

// Small limits: a short idle time-out and a ring of three records.
class DevServerLimits : public DevServerTest {
protected:
    DevServerOptions devServerOptions() const override
    {
        DevServerOptions options = ScopedDevServer::defaultOptions();
        options.idleTimeout = std::chrono::milliseconds(100);
        options.maxRecords = 3;
        return options;
    }
};

TEST_F(DevServerLimits, IdleConnectionsAreClosed)
{
    for (const QByteArray& sent : {QByteArray(), QByteArray("GET / HTTP/1.1\r\nHost: x\r\n"),
                                   post(kMainEntrancePath, "parameter=").chopped(3)}) {
        SCOPED_TRACE(sent.constData());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, devServer().port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(sent);
        EXPECT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    }
}

TEST_F(DevServerLimits, RequestLogKeepsTheLatest)
{
    for (int i = 0; i < 5; ++i)
        exchangeRaw(devServer().port(),
                    "GET /nowhere/" + QByteArray::number(i) + " HTTP/1.1\r\nConnection: close\r\n\r\n");
    const QList<Request> requests = devServer().requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path, QStringLiteral("/nowhere/2"));
    EXPECT_EQ(requests[2].path, QStringLiteral("/nowhere/4"));
}

// ---- The fixture ----

TEST(DevServerFixture, PointsTheServerSettingsAtTheServerWhileItRuns)
{
    qputenv("LUVO_SETTING_API_URL", "http://example.invalid:1");
    qunsetenv("LUVO_SETTING_ROOM_ENTRY_URL");
    {
        ScopedDevServer server;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
        EXPECT_EQ(Settings::apiUrl(), base);
        EXPECT_EQ(Settings::webUrl(), base);
        EXPECT_EQ(Settings::paymentUrl(), base);
        EXPECT_EQ(Settings::roomEntryUrl(), base + QLatin1Char('/'));
    }
    EXPECT_EQ(qgetenv("LUVO_SETTING_API_URL"), "http://example.invalid:1");
    EXPECT_FALSE(qEnvironmentVariableIsSet("LUVO_SETTING_ROOM_ENTRY_URL"));
    qunsetenv("LUVO_SETTING_API_URL");
}

// ---- The executable ----

TEST(DevServerExecutable, PrintsItsPortsAndServes)
{
    QProcess process;
    process.start(QStringLiteral(LUVO_DEVSERVER_EXECUTABLE),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")});
    ASSERT_TRUE(process.waitForStarted(10'000));
    QByteArray line;
    ASSERT_TRUE(runUntil(
        [&] {
            line += process.readAllStandardOutput();
            return line.contains('\n') || process.state() == QProcess::NotRunning;
        },
        10'000));
    const QList<QByteArray> words = line.trimmed().split(' ');
    ASSERT_EQ(words.size(), 3) << line.constData();
    EXPECT_EQ(words[0], "luvo-devserver");
    const quint16 port = quint16(words[1].sliced(5).toUInt());
    EXPECT_EQ(words[1], "http=" + QByteArray::number(port));
    EXPECT_EQ(words[2], "ws=" + QByteArray::number(port));

    const HttpResult gifts = httpRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/viHall/entrance").arg(port)),
                                         parameterForm({{QStringLiteral("FuncTag"), QStringLiteral("10009002")}}));
    EXPECT_EQ(gifts.json.value(QLatin1String("giftList")).toArray().size(), 4);
    process.kill();
    process.waitForFinished(10'000);
}

TEST(DevServerExecutable, RefusesAMissingSeedFolder)
{
    QProcess process;
    process.start(QStringLiteral(LUVO_DEVSERVER_EXECUTABLE),
                  {QStringLiteral("--seed"), sandboxPath() + QStringLiteral("/missing")});
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("does not exist"));
}

} // namespace
