// The devserver's services: each key held by one service (a second holder stops the server), the
// one wallet every coin move goes through, the upload storage that keeps files inside its folder,
// and the user's own token that a contest sign-up and a show subscription need.
#include "tests/devserver/http_client.h"

#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/cohost_handlers.h"
#include "devserver/areas/gift_handlers.h"
#include "devserver/areas/hall_handlers.h"
#include "devserver/areas/hd_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/redpacket_handlers.h"
#include "devserver/areas/registration_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/room_controls_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/areas/shell_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "devserver/areas/vote_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/install_all.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QWebSocket>

#include <optional>

using namespace luvo::devserver;

namespace {

// QJsonObject keeps its keys sorted by name, so the text sent does not depend on the order in
// which a test writes the fields. The compact form is a single line, which the room tests send as
// one text frame.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Every function shares one path, so the server picks the handler by the `FuncTag` inside the form
// and not by the URL. Nothing is added for sign-in: a caller that needs it puts `userId` and
// `token` into the parameter itself.
HttpResult callFunc(DevServer& server, const QJsonObject& parameter)
{
    return httpRequest(server.httpUrl(QLatin1String(kMainEntrancePath)), parameterForm(parameter));
}

// ---- Registration ----

Reply answer(int figure)
{
    // The figure tells which registration answered: a test that gives its handlers 7 and 8 can see
    // over HTTP which of the two is in place.
    return Reply::success({{QStringLiteral("figure"), figure}});
}

// Every function for signed-in users asks the one account check: the id and the token must be one
// account's pair.
TEST(DevServerServices, ASignedInFunctionServesOnlyTheUserWhoseTokenItIs)
{
    // The service is called directly, with no server behind it. Each row builds a request and
    // checks both sides of the outcome: whether the callback ran, and what the reply says.
    AccountService accounts;
    DevAccount me;
    me.userId = 7001;
    me.token = QStringLiteral("t-7001");
    accounts.addAccount(me);
    // A copy of the first account with only the id and the token changed, so the "another user's
    // token" row uses a token that really belongs to an account. A check that only asked whether
    // the token exists would let that row through.
    DevAccount other = me;
    other.userId = 7002;
    other.token = QStringLiteral("t-7002");
    accounts.addAccount(other);
    const struct {
        const char* name;
        QJsonValue userId;
        QJsonValue token;
        int servedUser; // 0: refused
    } rows[] = {
        {"own token", 7001, "t-7001", 7001},          {"id as text", "7002", "t-7002", 7002},
        {"another user's token", 7001, "t-7002", 0},  {"empty token", 7001, "", 0},
        {"no token", 7001, QJsonValue::Undefined, 0}, {"unknown user", 7999, "t-7001", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Request request;
        request.parameter.insert(QStringLiteral("userId"), row.userId);
        // Two different requests are kept apart here: the "no token" row leaves the key out
        // altogether, while the "empty token" row sends it with an empty text. Both must be
        // refused.
        if (!row.token.isUndefined())
            request.parameter.insert(QStringLiteral("token"), row.token);
        // The callback is the only place that changes this, and no account here has the id 0. A
        // refusal that never runs the callback therefore leaves exactly the 0 that the row
        // expects.
        int served = 0;
        const Reply reply = accounts.withSignedInAccount(request, [&](const DevAccount& a) {
            served = a.userId;
            return Reply::success();
        });
        EXPECT_EQ(served, row.servedUser);
        const int tagCode = QJsonDocument::fromJson(reply.body).object().value("TagCode").toInt();
        // Checked apart from the callback, because a handler could be skipped and the reply still
        // report success. A served row must carry 0, a refused one the code for an invalid token.
        EXPECT_EQ(tagCode, row.servedUser ? 0 : kTagCodeTokenInvalid);
    }
}

// Each row is one kind of key: a function, an exact path, a path prefix and a frame. Each is tried
// twice, once on a running server and once before the start, because the clash shows itself
// differently in the two situations.
TEST(DevServerServices, ASecondHolderStopsTheServerNamingTheKeyAndBothServices)
{
    // Answers no frames. Only the registration's result is checked, so none of the handlers in
    // this table is ever meant to run.
    const FrameHandler silent = [](const RoomFrame&, const QJsonObject&) { return QStringList(); };
    const struct {
        const char* key;
        // Registers the row's key for whichever service is passed in and hands back whether the
        // claim was granted. The same function thus plays both the first holder and the second.
        std::function<bool(const DevServer::Service&)> claim;
    } cases[] = {
        {"FuncTag 10005013",
         [](const DevServer::Service& s) { return s.handleFunc("10005013", [](auto&) { return answer(1); }); }},
        {"path /upload",
         [](const DevServer::Service& s) { return s.handlePath("/upload", [](auto&) { return answer(1); }); }},
        {"paths under /storage/",
         [](const DevServer::Service& s) { return s.handlePathPrefix("/storage/", [](auto&) { return answer(1); }); }},
        {"frame 10010238", [silent](const DevServer::Service& s) { return s.handleFrame(10010238, silent); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.key);
        // The message names the key, then the holder, then the late comer. For the first row it
        // reads "FuncTag 10005013 is held by SeatService; GiftService registered it too".
        const QString message = QString::fromLatin1(row.key) + " is held by SeatService; GiftService registered it too";
        // While running: the second holder stops it.
        {
            // A new server for each row, as the clash stops the one it happens on and the next row
            // needs a running one to start from.
            ScopedDevServer server;
            const DevServer::Service seats = server->service("SeatService");
            EXPECT_TRUE(row.claim(seats));
            EXPECT_TRUE(row.claim(seats)); // its own key again
            EXPECT_TRUE(server->isRunning());
            EXPECT_FALSE(row.claim(server->service("GiftService")));
            EXPECT_FALSE(server->isRunning());
            EXPECT_EQ(server->registrationError(), message);
            EXPECT_EQ(server->errorString(), message);
        }
        // Before the start: the start is refused.
        DevServer server(ScopedDevServer::defaultOptions());
        // Before the start there is nothing to stop, yet the second claim already returns false.
        // The clash is remembered, so `start()` fails afterwards and `errorString()` gives the
        // same message as in the running case.
        EXPECT_TRUE(row.claim(server.service("SeatService")));
        EXPECT_FALSE(row.claim(server.service("GiftService")));
        EXPECT_FALSE(server.start());
        EXPECT_EQ(server.errorString(), message);
    }
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class DevServerTakeOver : public DevServerTest {};

TEST_F(DevServerTakeOver, DefaultsAreTakenOverAndTestsReplaceOnPurpose)
{
    // The seed's room list holds nothing: a service may answer it instead.
    EXPECT_TRUE(devServer().service("HallService").handleFunc(kFuncRoomList, [](auto&) { return answer(7); }));
    // Asked over HTTP, so this shows that the client really gets the service's answer and not the
    // default one, which the granted claim alone would not prove.
    EXPECT_EQ(callFunc(devServer(), {{"FuncTag", kFuncRoomList}}).json.value("figure").toInt(), 7);
    // A test replaces the service's handler on purpose; the service still holds the key.
    devServer().handleFunc(kFuncRoomList, [](auto&) { return answer(8); });
    // Registering on the server itself, without going through a service, replaces the handler
    // without an ownership check. That is why 8 is answered here and no registration error is
    // recorded below.
    EXPECT_EQ(callFunc(devServer(), {{"FuncTag", kFuncRoomList}}).json.value("figure").toInt(), 8);
    EXPECT_TRUE(devServer().isRunning());
    EXPECT_TRUE(devServer().registrationError().isEmpty());
    // Has to stay last: a claim refused because another service holds the key stops a running
    // server, and the `isRunning()` check above would then fail.
    EXPECT_FALSE(devServer().service("GiftService").handleFunc(kFuncRoomList, [](auto&) { return answer(9); }));
}

// ---- Install order ----

// Every service installed, first to last and last to first: no key is claimed twice, a login in
// the paid show's room gets the same frames in the same order (the services' login frames come by
// their names, after the login's own answer) and a taken-over function answers the same.
TEST(DevServerServices, ServicesInstalledInEitherOrderAnswerTheSame)
{
    constexpr int kUser = 200001; // the seed account "luvofan"
    constexpr int kShowRoom = 100103;
    struct Answers {
        QList<int> loginTags;
        QByteArray profile;
    };
    // Runs the whole scenario on a server of its own and returns plain values, so both runs can be
    // compared after their servers are gone. Only the install order differs between the two calls.
    const auto answersWith = [&](bool reversed) {
        Answers answers;
        ScopedDevServer server;
        InstallOptions options;
        options.reverseOrder = reversed;
        // Kept in a variable for the whole run, not dropped after the call. Being declared after
        // the server, the services are destroyed before it.
        const std::unique_ptr<InstalledServices> services = installAll(server.server(), options);
        EXPECT_TRUE(server->registrationError().isEmpty()) << server->registrationError().toStdString();
        EXPECT_TRUE(server->isRunning());

        QWebSocket socket;
        // Only the tags are recorded, in order of arrival, because the order of the login's frames
        // is what the two runs are compared by.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
            answers.loginTags << QJsonDocument::fromJson(text.toUtf8()).object().value("MsgTag").toInt();
        });
        // `open()` only begins the connection, which is completed by the event loop. The login is
        // sent once the state says connected, since a message sent earlier would not reach the
        // server.
        socket.open(server->roomSocketUrl(kShowRoom));
        EXPECT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.sendTextMessage(
            compact({{"MsgTag", kMsgTagRoomLogin}, {"userId", kUser}, {"token", "dev-token-200001"}}));
        // The seats' lists come last: SeatService is the last name.
        EXPECT_TRUE(runUntil([&] { return answers.loginTags.contains(kMsgParkList); }));
        socket.close();

        // The two runs are separate servers whose ports may differ, and the profile may hold
        // addresses with the port in them. With port 40123, a piece such as ":40123/" becomes
        // ":PORT/", so that the bodies can be compared byte for byte.
        const QString port = QString::number(server->port());
        answers.profile = callFunc(server.server(), {{"FuncTag", kFuncUserInfo}, {"userId", kUser}}).body;
        answers.profile.replace(port.toLatin1(), "PORT");
        return answers;
    };
    const Answers inOrder = answersWith(false);
    const Answers reversed = answersWith(true);
    // An ASSERT and not an EXPECT, because `last()` below needs a list with at least one element.
    ASSERT_FALSE(inOrder.loginTags.isEmpty());
    // `indexOf()` gives -1 for a missing tag and 0 for the first place, so "greater than 0" rules
    // out both a login without the ticket and a ticket sent ahead of the login's own answer.
    EXPECT_GT(inOrder.loginTags.indexOf(kMsgTagBuyTicket), 0) << "the paid show's ticket after the login's answer";
    // The wait ends as soon as this frame is seen. Finding it at the end of the list shows that
    // none of the login's frames was recorded behind it, so the lists compared next are cut at the
    // same point.
    EXPECT_EQ(inOrder.loginTags.last(), kMsgParkList);
    EXPECT_EQ(reversed.loginTags, inOrder.loginTags);
    // Two runs that both fell back to the seed's default would also be equal. The comparison that
    // follows only means something once this holds.
    EXPECT_TRUE(inOrder.profile.contains("photoList")) << "ProfileService answers, not the seed's default";
    EXPECT_EQ(reversed.profile, inOrder.profile);
}

// The login makes the room announce the waiting message with frame 10010265. The client then asks
// with 10010263, and the answer under the same tag carries the lines. The test follows that path
// and then asks again in several forms to see which of them still find the line.
TEST(DevServerServices, AStageRowsPrivateMessageIsAnnouncedInItsRoomAndAnsweredAsTheBacklogOnce)
{
    constexpr int kUser = 200001; // luvofan: 小鹿's stage row, three messages
    constexpr int kRoom = 100101;
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    QList<QJsonObject> received;
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { received << QJsonDocument::fromJson(text.toUtf8()).object(); });
    socket.open(server->roomSocketUrl(kRoom));
    ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Filters all the frames so far into a new list on each call, so it can be used inside a
    // wait's condition, where it sees frames that arrived since the last look.
    const auto tagged = [&](int tag) {
        QList<QJsonObject> out;
        for (const QJsonObject& frame : received)
            if (frame.value("MsgTag").toInt() == tag)
                out << frame;
        return out;
    };
    socket.sendTextMessage(compact({{"MsgTag", kMsgTagRoomLogin}, {"userId", kUser}, {"token", "dev-token-200001"}}));
    ASSERT_TRUE(runUntil([&] { return !tagged(10010265).isEmpty(); }));

    // The answers already received are counted before asking, and the wait is for one more.
    // Without the count, a second ask would be satisfied at once by the first answer, which is
    // still in `received`. The checks here are EXPECTs because an ASSERT cannot be used in a
    // lambda that returns a value.
    const auto backlog = [&](const QJsonObject& ask) {
        const qsizetype before = tagged(10010263).size();
        socket.sendTextMessage(compact(ask));
        EXPECT_TRUE(runUntil([&] { return tagged(10010263).size() > before; }));
        return tagged(10010263).last().value("l").toArray();
    };
    const QJsonArray first = backlog({{"MsgTag", 10010263}});
    ASSERT_EQ(first.size(), 1);
    // The answer's array holds texts, each of them a whole frame written as JSON, so every line
    // has to be parsed a second time before its fields can be read.
    const QJsonObject line = QJsonDocument::fromJson(first.at(0).toString().toUtf8()).object();
    EXPECT_EQ(line.value("MsgTag").toInt(), 10010209);
    EXPECT_EQ(line.value("chatType").toInt(), 2);
    // The sender's id is the room's own number, while the addressee below is the user who logged
    // in.
    EXPECT_EQ(line.value("sUserId").toInt(), kRoom);
    EXPECT_EQ(line.value("sNickname").toString(), "小鹿");
    EXPECT_EQ(line.value("dUserId").toInt(), kUser);
    EXPECT_EQ(line.value("content").toString(), "今晚八点见[x_01good]");
    EXPECT_TRUE(backlog({{"MsgTag", 10010263}}).isEmpty()) << "read once";
    // The order of the asks is part of the check. The plain request above has already used the
    // line up and finds nothing more, while the request with `c` still finds it after that.
    EXPECT_EQ(backlog({{"MsgTag", 10010263}, {"c", 30}}).size(), 1) << "the history's first page keeps it";
    EXPECT_TRUE(backlog({{"MsgTag", 10010263}, {"i", 1.0}, {"c", 30}}).isEmpty());
    socket.close();
}

// The demo's 45 lines come as a page of 30, a page of 15 and an empty one. Each later request
// passes on the `i` of the last line it was given, so the test also shows that pages neither
// overlap nor run on for ever.
TEST(DevServerServices, ThePublicChatHistoryPagesBackThroughTheDemosLinesAndTheRoomsOwn)
{
    constexpr int kUser = 200001;
    constexpr int kRoom = 100102;
    ScopedDevServer server;
    InstallOptions options;
    options.demo = true;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), options);
    QList<QJsonObject> pages;
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value("MsgTag").toInt() == 10010264)
            pages << frame;
    });
    socket.open(server->roomSocketUrl(kRoom));
    ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // The login's answer is not waited for. The first history request follows on the same
    // connection, and messages on one WebSocket arrive in the order they were sent.
    socket.sendTextMessage(compact({{"MsgTag", kMsgTagRoomLogin}, {"userId", kUser}, {"token", "dev-token-200001"}}));
    // Each page's lines, newest first, as the frames they stand for.
    const auto page = [&](double before) {
        // Takes the count of pages before asking and waits for it to grow, so that the page read
        // afterwards is the answer to this request and not an earlier one. Asking with 0 gives the
        // newest lines.
        const qsizetype asked = pages.size();
        socket.sendTextMessage(compact({{"MsgTag", 10010264}, {"i", before}, {"c", 30}}));
        EXPECT_TRUE(runUntil([&] { return pages.size() > asked; }));
        QList<QJsonObject> lines;
        for (const QJsonValue& text : pages.last().value("l").toArray())
            lines << QJsonDocument::fromJson(text.toString().toUtf8()).object();
        return lines;
    };
    const QList<QJsonObject> newest = page(0);
    ASSERT_EQ(newest.size(), 30);
    EXPECT_EQ(newest[0].value("MsgTag").toInt(), 10010209);
    // The `i` of the lines falls from the first to the last, which is what lets the last line's
    // value serve as the starting point of the next page.
    EXPECT_GT(newest[0].value("i").toDouble(), newest[29].value("i").toDouble());
    const QList<QJsonObject> older = page(newest[29].value("i").toDouble());
    ASSERT_EQ(older.size(), 15); // the demo's 45 lines in all
    // Strictly less: the line whose `i` was passed must not be repeated at the top of the next
    // page.
    EXPECT_LT(older[0].value("i").toDouble(), newest[29].value("i").toDouble());
    // 45 - 30 - 15 = 0 lines are left, so going on from the very last line gives an empty page and
    // not an error or the first page again.
    EXPECT_TRUE(page(older[14].value("i").toDouble()).isEmpty());

    // A public line said in the room is the newest of the history; a private one is not kept.
    socket.sendTextMessage(compact({{"MsgTag", 10010209}, {"chatType", 1}, {"dUserId", -1}, {"content", "hi all"}}));
    // Sent after the public line on purpose. If private lines were kept, this one would be the
    // newest and would stand at `now[0]` instead of "hi all".
    socket.sendTextMessage(compact({{"MsgTag", 10010209}, {"chatType", 2}, {"dUserId", kRoom}, {"content", "psst"}}));
    const QList<QJsonObject> now = page(0);
    ASSERT_EQ(now.size(), 30);
    EXPECT_EQ(now[0].value("content").toString(), "hi all");
    EXPECT_EQ(now[0].value("sUserId").toInt(), kUser);
    // The line that was newest before has moved down by exactly one place, so just one of the two
    // lines sent above entered the history.
    EXPECT_EQ(now[1].value("content").toString(), newest[0].value("content").toString());
    socket.close();
}

// Unlike the test above, nothing asks for the history before the user speaks. The first page must
// still be full: the user's two lines on top and 28 of the room's own beneath them.
TEST(DevServerServices, AUserWhoSpeaksBeforeAskingFindsTheRoomsLinesUnderTheirOwnInTheHistory)
{
    constexpr int kUser = 200001;
    constexpr int kRoom = 100102;
    ScopedDevServer server;
    InstallOptions options;
    options.demo = true;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), options);
    QList<QJsonObject> pages;
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value("MsgTag").toInt() == 10010264)
            pages << frame;
    });
    socket.open(server->roomSocketUrl(kRoom));
    ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.sendTextMessage(compact({{"MsgTag", kMsgTagRoomLogin}, {"userId", kUser}, {"token", "dev-token-200001"}}));
    for (const char* said : {"first", "second"})
        socket.sendTextMessage(compact({{"MsgTag", 10010209}, {"chatType", 1}, {"dUserId", -1}, {"content", said}}));
    // Asked without `i` this time; the answer is still the newest page.
    socket.sendTextMessage(compact({{"MsgTag", 10010264}, {"c", 30}}));
    ASSERT_TRUE(runUntil([&] { return !pages.isEmpty(); }));
    QStringList senders;
    for (const QJsonValue& text : pages.last().value("l").toArray())
        senders << QString::number(QJsonDocument::fromJson(text.toString().toUtf8()).object().value("sUserId").toInt());
    ASSERT_EQ(senders.size(), 30);
    // The first two places are checked here and the number of the user's lines in the whole page
    // next. Together they show that the two lines are on top and are not repeated among the other
    // 28.
    EXPECT_EQ(senders.mid(0, 2), QStringList({QString::number(kUser), QString::number(kUser)}));
    EXPECT_EQ(senders.count(QString::number(kUser)), 2) << "the rest is the room's own talk";
    socket.close();
}

// ---- The wallet ----

class DevServerWallet : public DevServerTest {
protected:
    static constexpr int kUser = 200001; // the seed account "luvofan"
    static constexpr int kRoom = 100101;

    // The services are installed one by one, not with `installAll()`, so that a test can reach the
    // wallet and the accounts directly. The gift service must have its seed loaded before it is
    // installed, and the socket is only prepared here: a test that uses it opens it itself.
    void SetUp() override
    {
        DevServerTest::SetUp();
        accounts.install(devServer());
        purchases.install(devServer());
        seats.install(devServer());
        packets.install(devServer());
        QString error;
        ASSERT_TRUE(gifts.load(DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
        // The seats and the packets are built on the purchases service, but the gift service knows
        // only this function. It is what ties gifts to the same balance as everything else in the
        // fixture.
        gifts.setWallet([this](int userId, qint64 coins) { return purchases.spend(userId, coins); });
        gifts.install(devServer());
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received << QJsonDocument::fromJson(text.toUtf8()).object(); });
    }

    // Buys coins the way the application does: an order gives an id, and the confirmation returns
    // that id with a receipt signed for the same product and transaction. Both calls carry the
    // user's id and token.
    void recharge(const QString& productId, const QString& transactionId)
    {
        const QJsonObject user{{"userId", kUser}, {"token", "dev-token-200001"}};
        QJsonObject order = user;
        order.insert("FuncTag", kFuncIAPOrder);
        order.insert("productId", productId);
        const QString orderId = callFunc(devServer(), order).json.value("orderId").toString();
        // An ASSERT in a helper leaves only the helper and not the test that called it. The
        // caller's own check of the balance is what shows there that the recharge did not happen.
        ASSERT_FALSE(orderId.isEmpty());
        QJsonObject confirm = user;
        confirm.insert("FuncTag", kFuncIAPConfirm);
        confirm.insert("orderId", orderId);
        confirm.insert("iphoneChargeId", transactionId);
        confirm.insert("receiptData", signedStoreReceipt(transactionId, productId));
        // The default -1 matters: a reply without a `TagCode` would otherwise read as 0, which
        // means success.
        ASSERT_EQ(callFunc(devServer(), confirm).json.value("TagCode").toInt(-1), 0);
    }

    // Sends the frame and answers the first reply of that tag.
    QJsonObject ask(const QJsonObject& frame, int replyTag)
    {
        // Earlier frames are dropped first, or an old reply with the same tag would be taken for
        // the answer. If none comes in time, the returned object is empty, which is what callers
        // test for. Frames received before the call cannot be looked at afterwards.
        received.clear();
        socket.sendTextMessage(compact(frame));
        QJsonObject reply;
        runUntil([&] {
            for (const QJsonObject& r : received) {
                if (r.value("MsgTag").toInt() == replyTag) {
                    reply = r;
                    return true;
                }
            }
            return false;
        });
        return reply;
    }

    // The balance as the room tells it, so the socket must be open and logged in. Without an
    // answer the result is -1, which no real balance in these tests equals.
    qint64 roomBalance()
    {
        return qint64(ask({{"MsgTag", kMsgReflashMoney}}, kMsgReflashMoney).value("leftMoney").toDouble(-1));
    }
    // The balance as stored in the account's own record, read without going through the wallet.
    // JSON numbers are doubles, hence the conversion. The account must exist, since the pointer is
    // used unchecked.
    qint64 accountMoney() const { return qint64(accounts.account(kUser)->user.value("money").toDouble(-1)); }

    // The order of these members matters. They are constructed from top to bottom, and each
    // service takes a reference to one above it: purchases needs the accounts, seats and packets
    // need the purchases. They are destroyed in the opposite order.
    AccountService accounts;
    PurchaseService purchases{accounts};
    SeatService seats{purchases};
    RedPacketService packets{purchases};
    GiftService gifts;
    QWebSocket socket;
    QList<QJsonObject> received;
};

// One balance is read in three places after the moves: from the wallet, from the room's answer and
// from the account's record. A service that kept a figure of its own would make them drift apart.
TEST_F(DevServerWallet, RechargesBidsAndPacketsMoveOneBalance)
{
    const qint64 seed = purchases.balance(kUser);
    EXPECT_EQ(seed, accountMoney()); // the figure logins report
    // Done before the room is opened, so the room's first balance also shows that coins bought
    // over HTTP are seen by a later room login.
    recharge("com.luvo.vevav.300", "tx-1");
    EXPECT_EQ(purchases.balance(kUser), seed + 300);

    socket.open(devServer().roomSocketUrl(kRoom));
    ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    ASSERT_FALSE(
        ask({{"MsgTag", kMsgTagRoomLogin}, {"userId", kUser}, {"token", "dev-token-200001"}}, kMsgSeatList).isEmpty());
    EXPECT_EQ(roomBalance(), seed + 300);

    // A seat bid of 2 (hundreds) pays from the same balance.
    ASSERT_FALSE(ask({{"MsgTag", kMsgSeat}, {"seatIndex", 2}, {"count", 2}}, kMsgSeat).isEmpty());
    const qint64 afterBid = seed + 300 - 200;
    EXPECT_EQ(purchases.balance(kUser), afterBid);
    EXPECT_EQ(roomBalance(), afterBid);
    EXPECT_EQ(accountMoney(), afterBid);

    // A packet of 10,000 coins: refused while short (nothing taken), paid once the balance holds it.
    const QJsonObject packet{{"MsgTag", kMsgRedPaperSend}, {"giftId", 2002}, {"giftCount", 2}, {"redCount", 2}};
    // Guards the next step: the refusal proves something only while the balance is short. The
    // balance is seed + 100 here, so a seed of 9,900 coins or more would make this fail.
    ASSERT_LT(afterBid, 10000);
    EXPECT_EQ(ask(packet, kMsgRedPaperGiftList).value("result").toInt(-1), 3);
    EXPECT_EQ(roomBalance(), afterBid);
    // 12,000 covers the packet of 10,000 and leaves 2,000. The same packet is sent as before, so
    // the balance alone decides between result 3 and result 0.
    purchases.setBalance(kUser, 12000);
    EXPECT_EQ(ask(packet, kMsgRedPaperGiftList).value("result").toInt(-1), 0);
    EXPECT_EQ(roomBalance(), 2000);
    EXPECT_EQ(purchases.balance(kUser), 2000);
    socket.close();
}

// A song costs the requester what the song list told before it was asked, by the level of the
// room's host: a short balance is refused as a gift's is (nothing taken, no song), an ample one
// pays exactly that price and hears the balance left before the song's success.
TEST_F(DevServerWallet, ASongCostsThePriceTheListToldAndAShortBalanceBuysNone)
{
    // This service is not part of the fixture, so the test adds it to the running server and ties
    // it to the fixture's wallet in the same way as the gifts are.
    RoomExtrasService extras(accounts);
    extras.setWallet([this](int userId, qint64 coins) { return purchases.spend(userId, coins); });
    extras.install(devServer());
    const struct {
        const char* name;
        int roomId; // the seed rooms' hosts: 100102 at level 8, 100101 at level 12
        qint64 balance;
        qint64 left; // the balance afterwards; unchanged: refused
    } cases[] = {
        {"1089 coins for a song of 10000", 100102, 1089, 1089},
        {"9999 coins for a song of 10000", 100102, 9999, 9999},
        {"12000 coins for a song of 10000", 100102, 12000, 2000},
        {"15000 coins for a song of 15000", 100101, 15000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the room login, so each case starts from its own figure whatever the case
        // before it has spent.
        purchases.setBalance(kUser, c.balance);
        QWebSocket room;
        QList<int> tags;
        QJsonObject balanceFrame;
        QObject::connect(&room, &QWebSocket::textMessageReceived, [&](const QString& text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            tags << frame.value("MsgTag").toInt();
            if (tags.last() == kMsgTagVODBalance)
                balanceFrame = frame;
        });
        room.open(devServer().roomSocketUrl(c.roomId));
        ASSERT_TRUE(runUntil([&] { return room.state() == QAbstractSocket::ConnectedState; }));
        room.sendTextMessage(compact({{"MsgTag", kMsgTagRoomLogin}, {"userId", kUser}, {"token", "dev-token-200001"}}));
        // The request names no price. The same frame costs 10,000 in room 100102 (12,000 becomes
        // 2,000) and 15,000 in room 100101 (15,000 becomes 0), so the server has to work the price
        // out from the room.
        room.sendTextMessage(compact({{"MsgTag", kMsgTagVODSend}, {"a", 2}}));
        // Derived from the row: a changed balance means that the song was bought. In the second
        // case 9999 stays 9999, so a refusal is expected although only one coin is missing.
        const bool paid = c.left != c.balance;
        // Waits for the frame that fits the expected outcome. The checks below run straight after
        // it, so the balance and the song's success must both have come by the time the acceptance
        // does.
        ASSERT_TRUE(runUntil([&] { return tags.contains(paid ? kMsgTagVODAccept : kMsgTagVODNotEnoughMoney); }));
        EXPECT_EQ(tags.contains(kMsgTagVODSend), paid);
        EXPECT_EQ(tags.contains(kMsgTagVODNotEnoughMoney), !paid);
        EXPECT_EQ(purchases.balance(kUser), c.left);
        EXPECT_EQ(accountMoney(), c.left); // the figure the next login reports
        if (paid) {
            // The last case really ends at 0, so the default of -1 is needed to tell a balance of
            // 0 from a frame that never came or has no `leftMoney`.
            EXPECT_EQ(balanceFrame.value("leftMoney").toDouble(-1), double(c.left));
            EXPECT_LT(tags.indexOf(kMsgTagVODBalance), tags.indexOf(kMsgTagVODSend));
        }
        room.close();
        // Lets the server notice the closed connection before the next case logs the same user in
        // again.
        runUntil([&] { return devServer().openConnectionCount(c.roomId) == 0; });
    }
}

// What a room's frames buy (gifts, seats, parking spots, red packets) is paid from the balance of
// the connection's user. A login naming a user without that account's token is refused as the
// application knows (the token not valid, the socket closed) and buys nothing; a page of another
// site, whose script may open a socket to any address, gets no socket at all.
TEST_F(DevServerWallet, ARoomSpendsOnlyTheBalanceOfTheUserWhoseTokenLoggedIn)
{
    // Enough for all four purchases together, 10 + 100 + 200 + 10,000 = 10,310, which leaves
    // 9,690. No purchase can then fail for lack of coins and look like a refusal.
    constexpr qint64 kBalance = 20000;
    // In this order they cost 10, 100, 200 and 10,000 coins, the figures subtracted in the last
    // case below.
    const QJsonObject buys[] = {
        {{"MsgTag", kMsgGift}, {"dUserId", 100101}, {"giftId", 1002}, {"giftCount", 1}},
        {{"MsgTag", kMsgSeat}, {"seatIndex", 3}, {"count", 1}},
        {{"MsgTag", kMsgPark}, {"position", 3}, {"price", 200}, {"ucId", 501}},
        {{"MsgTag", kMsgRedPaperSend}, {"giftId", 2001}, {"giftCount", 10}, {"redCount", 2}},
    };
    // Holds no user. Each case adds its own fields, so the cases differ only in how the user is
    // named and in the origin.
    const QJsonObject login{{"MsgTag", kMsgTagRoomLogin}, {"roomId", kRoom}};
    const QJsonObject owner{{"userId", kUser}, {"token", "dev-token-200001"}};
    const struct {
        const char* name;
        QString origin; // the page the socket is opened for; empty: the application's own
        QJsonObject user;
        qint64 balanceAfter;
    } cases[] = {
        {"no token", {}, {{"userId", kUser}}, kBalance},
        {"another account's token", {}, {{"userId", kUser}, {"token", "dev-token-200002"}}, kBalance},
        {"a made-up token", {}, {{"userId", kUser}, {"token", "x"}}, kBalance},
        {"the id as a text, no token", {}, {{"userId", QString::number(kUser)}}, kBalance},
        {"a page of another site, with the token", QStringLiteral("http://pages.example"), owner, kBalance},
        // Last: what the frames buy stays bought.
        {"the user's own token", {}, owner, kBalance - 10 - 100 - 200 - 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        purchases.setBalance(kUser, kBalance);
        // Empties the server's record, so that the first request and the first connection looked
        // up below belong to this case and not to an earlier one.
        devServer().clearRecords();
        // Qt sends the text given to the constructor as the `Origin` header of the upgrade
        // request, which is how a browser tells the server whose page is opening the socket.
        QWebSocket client(c.origin);
        QList<int> tags;
        QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& text) {
            tags << QJsonDocument::fromJson(text.toUtf8()).object().value("MsgTag").toInt();
        });
        bool ended = false;
        QObject::connect(&client, &QWebSocket::disconnected, [&] { ended = true; });
        QObject::connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         [&] { ended = true; }); // a refused upgrade
        client.open(devServer().roomSocketUrl(kRoom));
        // Either outcome ends the wait, as a refused upgrade never reaches the connected state.
        ASSERT_TRUE(runUntil([&] { return ended || client.state() == QAbstractSocket::ConnectedState; }));
        if (!c.origin.isEmpty()) {
            EXPECT_TRUE(ended);
            // The refusal comes at the HTTP upgrade, before any frame. This row carries the right
            // token, so only the origin can be the reason for the 403.
            EXPECT_EQ(devServer().requestsForPath(QStringLiteral("/room/%1").arg(kRoom)).value(0).status, 403);
            EXPECT_EQ(devServer().openConnectionCount(kRoom), 0);
        } else {
            QJsonObject frame = login;
            for (auto it = c.user.begin(); it != c.user.end(); ++it)
                frame.insert(it.key(), it.value());
            client.sendTextMessage(compact(frame));
            // The purchases are sent right behind the login, without waiting for its answer, so
            // they are already on their way when a refusal comes back. They must buy nothing even
            // so.
            for (const QJsonObject& buy : buys)
                client.sendTextMessage(compact(buy));
            if (c.balanceAfter == kBalance) {
                // For a refused case the balance is already right before the server has read
                // anything, so the check further down would pass at once. Waiting for the
                // connection's end first makes sure that the frames had their chance to spend.
                EXPECT_TRUE(runUntil([&] { return ended && devServer().openConnectionCount(kRoom) == 0; }));
                EXPECT_EQ(tags.value(0), kMsgTagTokenInvalid);
                EXPECT_EQ(devServer().connections().value(0).closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
            }
        }
        // In the owner's case this is the wait for all four purchases to be handled, from 20,000
        // down to 9,690. In the refused cases it holds at once, after the waits above.
        EXPECT_TRUE(runUntil([&] { return purchases.balance(kUser) == c.balanceAfter; })) << purchases.balance(kUser);
        client.close();
        runUntil([&] { return devServer().openConnectionCount(kRoom) == 0; });
    }
}

// A gift is paid by, and a chat line signed as, whom its connection logged in as, however many
// frames the rooms have carried since: the server's record of frames keeps only the latest.
TEST(DevServerServices, AGiftsPayerAndAChatLinesSenderAreTheConnectionsUserAfterAnyNumberOfFrames)
{
    constexpr int kUser = 200001; // "luvofan", nicknamed "Luvo Fan"
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const qint64 balance = services->balance(kUser);
    // The gift sent later costs 3 coins, so the account must have more than that for the payment
    // to be the expected outcome.
    ASSERT_GT(balance, 3);
    RoomClient fan(server->roomSocketUrl(100101));
    ASSERT_TRUE(fan.connected());
    fan.send({{"MsgTag", kMsgTagRoomLogin}, {"roomId", 100101}, {"userId", kUser}, {"token", "dev-token-200001"}});
    ASSERT_FALSE(fan.waitFor({kMsgParkList}).isEmpty()); // the seats' lists end the login's answer

    // A guest in another room sends more frames than the record keeps.
    RoomClient guest(server->roomSocketUrl(100102));
    ASSERT_TRUE(guest.connected());
    guest.send({{"MsgTag", kMsgTagRoomLogin}, {"roomId", 100102}});
    // More frames than the record's limit, so the fan's login, sent before them, is no longer
    // among the records. Whoever looked the user up there would find nobody for the gift that
    // follows.
    for (qsizetype i = 0; i < DevServerOptions().maxRecords + 500; ++i)
        guest.send({{"MsgTag", 10010299}}); // the heartbeat
    // Marks the end of the heartbeats: this request was sent behind them on the same connection,
    // so its answer shows that the server has got through them all.
    guest.send({{"MsgTag", kMsgGiftList}, {"giftVersion", 0}});
    ASSERT_FALSE(guest.waitFor({kMsgGiftList}, -1, 120'000).isEmpty());

    fan.send({{"MsgTag", kMsgGift}, {"dUserId", 100101}, {"giftId", 1001}, {"giftCount", 3}});
    // Waits for success or refusal, whichever comes, so a refused gift shows up as a wrong tag
    // straight away and not as a wait that runs out.
    const QJsonObject paid = fan.waitFor({kMsgGiftBalance, kMsgGiftNotEnoughMoney});
    EXPECT_EQ(paid.value("MsgTag").toInt(), kMsgGiftBalance);
    EXPECT_EQ(paid.value("leftMoney").toDouble(), double(balance - 3));
    EXPECT_EQ(services->balance(kUser), balance - 3);
    ASSERT_FALSE(fan.received(kMsgGift).isEmpty());
    EXPECT_EQ(fan.received(kMsgGift).last().value("sUserId").toInt(), kUser);
    EXPECT_EQ(fan.received(kMsgGift).last().value("sNickname").toString(), QStringLiteral("Luvo Fan"));

    fan.send({{"MsgTag", kMsgChat}, {"chatType", 0}, {"contentType", 0}, {"content", "still me"}});
    const QJsonObject line = fan.waitFor({kMsgChat});
    EXPECT_EQ(line.value("sUserId").toInt(), kUser);
    EXPECT_EQ(line.value("sNickname").toString(), QStringLiteral("Luvo Fan"));
    EXPECT_EQ(line.value("content").toString(), QStringLiteral("still me"));
}

// A line reaches whom it is for: a public one everyone in the room, once (its sender sees it only
// as it comes back), a private one its sender and its target only; a member of the demo's audience
// and an account in invisible mode are named as the audience list names them.
TEST(DevServerServices, AChatLineReachesTheRoomOrOnlyItsSenderAndTarget)
{
    constexpr int kRoom = 100101;
    constexpr int kFan = 200001; // "Luvo Fan"
    constexpr int kOwl = 200002; // "夜猫子", in invisible mode
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    RoomClient fan(server->roomSocketUrl(kRoom));
    RoomClient owl(server->roomSocketUrl(kRoom));
    RoomClient guest(server->roomSocketUrl(kRoom));
    // The same account in another room. It shows that a private line follows the room as well as
    // the user: this connection must hear nothing even when the owl is addressed.
    RoomClient owlElsewhere(server->roomSocketUrl(100102));
    const struct {
        RoomClient* client;
        int roomId;
        int userId;
    } logins[] = {{&fan, kRoom, kFan}, {&owl, kRoom, kOwl}, {&guest, kRoom, 0}, {&owlElsewhere, 100102, kOwl}};
    for (const auto& login : logins) {
        QJsonObject frame{{"MsgTag", kMsgTagRoomLogin}, {"roomId", login.roomId}};
        // The guest's 0 means a login without an id and a token, which the room accepts as a
        // visitor.
        if (login.userId) {
            frame.insert("userId", login.userId);
            frame.insert("token", QStringLiteral("dev-token-%1").arg(login.userId));
        }
        login.client->send(frame);
        ASSERT_FALSE(login.client->waitFor({kMsgParkList}).isEmpty()); // the login's answer is whole
    }
    // The id the room gives the invisible owl, as the owl alone is told it.
    const int owlToOthers = owl.received(kMsgUserIn).value(0).value("userInfo").toObject().value("userId").toInt();
    // Each step of the lookup above falls back to an empty value, so a missing frame ends as 0
    // here. The next check makes sure that the id given is not simply the account's real one.
    ASSERT_NE(owlToOthers, 0);
    ASSERT_NE(owlToOthers, kOwl);
    // Each client's copies of the line `content`, once the server has answered everything sent before.
    const auto copies = [&](const QString& content) {
        QList<QList<QJsonObject>> got;
        // The fan is asked first, and its request follows the line it has just sent on the same
        // connection. Once its answer is there the line has been dealt with, and each other
        // client's answer then comes behind any copy sent to it.
        for (const auto& login : logins) {
            login.client->send({{"MsgTag", kMsgAudienceList}, {"startIndex", 0}, {"endIndex", 1}});
            EXPECT_FALSE(login.client->waitFor({kMsgAudienceList}).isEmpty());
            QList<QJsonObject> lines = login.client->received(kMsgChat);
            // The clients keep the lines of all earlier rows too, so the content is what picks out
            // the current one. Each row therefore needs a text that no other row uses.
            lines.removeIf([&](const QJsonObject& line) { return line.value("content").toString() != content; });
            got << lines;
        }
        return got;
    };
    const struct {
        const char* content;
        int chatType;
        int target;
        QString targetName;
        QList<qsizetype> copies; // the fan's, the owl's, the guest's, the owl's in another room
    } rows[] = {
        {"to everyone", 0, -1, {}, {1, 1, 1, 0}},
        {"to the owl, in public", 1, kOwl, "神秘人", {1, 1, 1, 0}},
        {"to the owl, in private", 2, kOwl, "神秘人", {1, 1, 0, 0}},
        {"to the demo's Lily, in private", 2, 20002, "Lily", {1, 0, 0, 0}},
        {"to the demo's Lily, in public", 1, 20002, "Lily", {1, 1, 1, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content);
        fan.send({{"MsgTag", kMsgChat},
                  {"dUserId", row.target},
                  {"chatType", row.chatType},
                  {"contentType", 1},
                  {"content", row.content}});
        const QList<QList<QJsonObject>> got = copies(row.content);
        QList<qsizetype> counts;
        for (const QList<QJsonObject>& lines : got)
            counts << lines.size();
        // For the private line to the owl this is {1, 1, 0, 0}: sender and target hear it, the
        // guest does not, and neither does the owl's connection in room 100102. Lily has no
        // connection here, so a private line to her reaches only the fan: {1, 0, 0, 0}.
        EXPECT_EQ(counts, row.copies);
        // `value()` gives an empty object when there is no copy, so a lost line shows as failed
        // comparisons and not as a crash.
        const QJsonObject line = got.value(0).value(0);
        EXPECT_EQ(line.value("sUserId").toInt(), kFan);
        EXPECT_EQ(line.value("sNickname").toString(), "Luvo Fan");
        // The fan addresses the owl by its real id, but the line comes back with the id the room
        // gave the invisible member. The real id must not be in the frame the others see.
        EXPECT_EQ(line.value("dUserId").toInt(), row.target == kOwl ? owlToOthers : row.target);
        EXPECT_EQ(line.value("chatType").toInt(), row.chatType);
        EXPECT_EQ(line.value("dNickname").toString(), row.targetName);
    }
    // The invisible owl answers in private: the fan hears it from the room's mystery member.
    owl.send({{"MsgTag", kMsgChat}, {"dUserId", kFan}, {"chatType", 2}, {"contentType", 1}, {"content", "psst"}});
    const QList<QList<QJsonObject>> got = copies("psst");
    EXPECT_EQ(got.value(0).size(), 1);
    EXPECT_EQ(got.value(0).value(0).value("sNickname").toString(), "神秘人");
    EXPECT_EQ(got.value(0).value(0).value("dNickname").toString(), "Luvo Fan");
    // Index 2 is the guest, who must not hear the private line between the two others.
    EXPECT_EQ(got.value(2).size(), 0);
}

// A renamed account is called by its new name in the room's notices: its gifts, its red packets,
// the shares it grabs, its lines and comments, the seats it holds and the co-host queue it joins.
TEST(DevServerServices, ARenamedAccountIsCalledByItsNewNameInTheRoomsNotices)
{
    constexpr int kFan = 200001; // "Luvo Fan"
    constexpr int kOwl = 200002; // "夜猫子", rich enough for a packet
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const QUrl entrance = server->httpUrl(QLatin1String(kMainEntrancePath));
    const QString names[] = {QStringLiteral("粉丝新名"), QStringLiteral("夜猫新名")};
    // The owl leaves invisible mode first: a mystery member is named by no name, old or new.
    ASSERT_EQ(signedCallAt(entrance, {{"FuncTag", kFuncSetYinshen}, {"userId", kOwl}, {"token", "dev-token-200002"}})
                  .value("mysType")
                  .toInt(),
              1);
    // Pointers, because a client connects on construction and each may only do so after its
    // account has been renamed in the loop below.
    std::unique_ptr<RoomClient> rooms[2];
    for (int i : {0, 1}) {
        const int user = i == 0 ? kFan : kOwl;
        const QString token = QStringLiteral("dev-token-%1").arg(user);
        ASSERT_EQ(
            signedCallAt(entrance,
                         {{"FuncTag", kFuncUpdateMyInfo}, {"userId", user}, {"token", token}, {"nickname", names[i]}})
                .value("TagCode")
                .toInt(-1),
            0);
        rooms[i] = std::make_unique<RoomClient>(server->roomSocketUrl(100101));
        ASSERT_TRUE(rooms[i]->connected());
        rooms[i]->send({{"MsgTag", kMsgTagRoomLogin}, {"roomId", 100101}, {"userId", user}, {"token", token}});
        ASSERT_FALSE(rooms[i]->waitFor({kMsgParkList}).isEmpty());
    }
    RoomClient& fan = *rooms[0];
    RoomClient& owl = *rooms[1];

    owl.send({{"MsgTag", kMsgRedPaperSend}, {"giftId", 2001}, {"giftCount", 10}, {"redCount", 2}});
    const QJsonObject packet = fan.waitFor({kMsgRedPaperSend});
    EXPECT_EQ(packet.value("sNickname").toString(), names[1]);
    // The id comes from the packet's own notice, so the fan can only grab after the wait above has
    // seen it.
    fan.send({{"MsgTag", kMsgRedPaperGrab}, {"redPaperId", packet.value("redPaperId").toString()}});
    const QJsonObject share = fan.waitFor({kMsgRedPaperGrab});
    // In a share's notice the one who grabs is the `d` side and the one who sent the packet the
    // `s` side, so one frame checks both new names.
    EXPECT_EQ(share.value("dNickname").toString(), names[0]);
    EXPECT_EQ(share.value("sNickname").toString(), names[1]);

    fan.send({{"MsgTag", kMsgGift}, {"dUserId", 100101}, {"giftId", 1001}, {"giftCount", 1}});
    EXPECT_EQ(owl.waitFor({kMsgGift}).value("sNickname").toString(), names[0]);

    // The seat the fan bids for, which the others in the room see taken too.
    fan.send({{"MsgTag", kMsgSeat}, {"seatIndex", 2}, {"count", 2}});
    for (RoomClient* watcher : {&fan, &owl}) {
        const QJsonArray seats = watcher->waitFor({kMsgSeat}).value("seatList").toArray();
        // The size is asserted first because the next line reads the element at index 2, the seat
        // bid for above.
        ASSERT_EQ(seats.size(), 6);
        EXPECT_EQ(seats[2]["userInfo"]["nickname"].toString(), names[0]);
    }

    // A line in the room, and a flying comment, which everyone watching sees too.
    fan.send({{"MsgTag", kMsgChat}, {"dUserId", -1}, {"chatType", 0}, {"contentType", 1}, {"content", "hello"}});
    EXPECT_EQ(owl.waitFor({kMsgChat}).value("sNickname").toString(), names[0]);
    fan.send({{"MsgTag", kMsgTagSubtitle}, {"content", "flying"}});
    for (RoomClient* watcher : {&owl, &fan}) {
        const QJsonObject comment = watcher->waitFor({kMsgTagSubtitle});
        EXPECT_EQ(comment.value("sUserId").toInt(), kFan);
        EXPECT_EQ(comment.value("content").toString(), "flying");
        EXPECT_EQ(comment.value("sNickname").toString(), names[0]);
    }

    // The co-host queue of the seed's co-host room.
    RoomClient cohostRoom(server->roomSocketUrl(100102));
    // A second connection of the same user in another room, with the first one still open. The
    // name must be right here as well, though the rename took place before either login.
    cohostRoom.send(
        {{"MsgTag", kMsgTagRoomLogin}, {"roomId", 100102}, {"userId", kFan}, {"token", "dev-token-200001"}});
    ASSERT_FALSE(cohostRoom.waitFor({kMsgParkList}).isEmpty());
    cohostRoom.send({{"MsgTag", kMsgTagLianMaiConnect}});
    EXPECT_EQ(cohostRoom.waitFor({kMsgTagLianMaiConnect}).value("nickname").toString(), names[0]);
}

// ---- Logout ----

// A logout (10001025) ends the token it names: the functions for signed-in users and the room
// logins refuse it as any stranger's, and the next login is given a new token that both take.
TEST(DevServerServices, ALogoutEndsItsTokenAndTheNextLoginGivesANewOne)
{
    constexpr int kRoom = 100101;
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const QUrl entrance = server->httpUrl(QLatin1String(kMainEntrancePath));
    // `user` is a whole sign-in answer, laid over the call's own fields, so the call goes out with
    // the id and the token of that login. The parameter is taken by value because it is added to
    // here.
    const auto asUser = [&](const QJsonObject& user, QJsonObject parameter) {
        for (auto it = user.begin(); it != user.end(); ++it)
            parameter.insert(it.key(), it.value());
        return callFunc(server.server(), parameter).json.value("TagCode").toInt(-1);
    };
    // Publishing news stands for any function that needs a signed-in user: 0 means that the token
    // was accepted.
    const auto post = [&](const QJsonObject& user) {
        return asUser(user, {{"FuncTag", kFuncPublishNews}, {"type", 1}, {"content", "a post"}});
    };
    // A room login with the user's token: refused (the socket closed), or standing (the room's gift
    // list is answered after it).
    const auto roomLogin = [&](const QJsonObject& user) {
        RoomClient room(server->roomSocketUrl(kRoom));
        QJsonObject login = user;
        login.insert("MsgTag", kMsgTagRoomLogin);
        login.insert("roomId", kRoom);
        room.send(login);
        room.send({{"MsgTag", kMsgGiftList}, {"giftVersion", 0}});
        // The first of the two frames to arrive decides, as the gift list is answered only while
        // the connection stands. If neither comes the result is 0, which matches neither
        // expectation.
        return room.waitFor({kMsgTagTokenInvalid, kMsgGiftList}, 0).value("MsgTag").toInt();
    };

    const QJsonObject before = signIn(entrance, QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
    const QString ended = before.value("token").toString();
    ASSERT_FALSE(ended.isEmpty());
    // This and the room login below show that the token works before the logout. Without them, the
    // refusals afterwards could have some other cause.
    ASSERT_EQ(post(before), 0);
    ASSERT_EQ(roomLogin(before), kMsgGiftList);
    EXPECT_EQ(asUser(before, {{"FuncTag", kFuncLogout}}), 0);
    EXPECT_EQ(post(before), kTagCodeTokenInvalid);
    EXPECT_EQ(roomLogin(before), kMsgTagTokenInvalid);
    EXPECT_EQ(asUser(before, {{"FuncTag", kFuncLogout}}), kTagCodeTokenInvalid) << "a token ends once";

    const QJsonObject after = signIn(entrance, QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
    const QString token = after.value("token").toString();
    EXPECT_FALSE(token.isEmpty());
    EXPECT_NE(token, ended);
    // Only a logout makes the server give out a new token. A further login while signed in must
    // not replace it, or another device using the account would lose its session.
    EXPECT_EQ(signIn(entrance, QStringLiteral("luvofan"), QStringLiteral("luvo2026")).value("token").toString(), token)
        << "a login while signed in keeps the token";
    EXPECT_EQ(post(after), 0);
    EXPECT_EQ(roomLogin(after), kMsgGiftList);
    // The new login must not bring the ended token back to life, so the old one is tried once more
    // at the very end.
    EXPECT_EQ(post(before), kTagCodeTokenInvalid);
}

// A room connection that logged in with a token a logout then ends is closed as a refused login
// is: a gift it sends after the logout is paid by no one. Another user's connection stays.
TEST(DevServerServices, ALogoutClosesTheRoomConnectionsThatLoggedInWithItsToken)
{
    constexpr int kRoom = 100101;
    constexpr int kUser = 200001;
    ScopedDevServer server;
    const std::unique_ptr<InstalledServices> services = installAll(server.server(), InstallOptions());
    const QJsonObject user = signIn(server->httpUrl(QLatin1String(kMainEntrancePath)), QStringLiteral("luvofan"),
                                    QStringLiteral("luvo2026"));
    const QString token = user.value("token").toString();
    ASSERT_FALSE(token.isEmpty());
    RoomClient fan(server->roomSocketUrl(kRoom));
    fan.send({{"MsgTag", kMsgTagRoomLogin}, {"roomId", kRoom}, {"userId", kUser}, {"token", token}});
    ASSERT_FALSE(fan.waitFor({kMsgParkList}).isEmpty());
    // Connected only after the fan's login is complete, so the fan is the first entry in the
    // server's list of connections and the owl the second. The checks of the close code and of the
    // open connection rely on that.
    RoomClient owl(server->roomSocketUrl(kRoom));
    owl.send({{"MsgTag", kMsgTagRoomLogin}, {"roomId", kRoom}, {"userId", 200002}, {"token", "dev-token-200002"}});
    ASSERT_FALSE(owl.waitFor({kMsgParkList}).isEmpty());
    const qint64 balance = services->balance(kUser);
    ASSERT_GT(balance, 3);

    // The number of frames received up to now is handed to the wait below, so that only what
    // arrives from the logout on can satisfy it.
    const qsizetype before = fan.received().size();
    ASSERT_EQ(callFunc(server.server(), {{"FuncTag", kFuncLogout}, {"userId", kUser}, {"token", token}})
                  .json.value("TagCode")
                  .toInt(-1),
              0);
    // Sent without waiting for the connection to close. The wait that follows accepts a paid gift
    // too, so a purchase that slipped through would be seen as the wrong tag.
    fan.send({{"MsgTag", kMsgGift}, {"dUserId", kRoom}, {"giftId", 1001}, {"giftCount", 3}});
    EXPECT_EQ(fan.waitFor({kMsgTagTokenInvalid, kMsgGiftBalance}, before).value("MsgTag").toInt(), kMsgTagTokenInvalid);
    ASSERT_TRUE(fan.waitClosed());
    ASSERT_TRUE(runUntil([&] { return server->openConnectionCount(kRoom) == 1; }));
    const QList<RoomConnection> connections = server->connections();
    EXPECT_EQ(connections.value(0).closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(connections.value(1).open);
    // The purchase is ruled out from every side: the balance is unchanged, the fan hears of no
    // payment, and neither the fan nor the owl is shown a gift.
    EXPECT_EQ(services->balance(kUser), balance);
    EXPECT_TRUE(fan.received(kMsgGiftBalance).isEmpty());
    EXPECT_TRUE(fan.received(kMsgGift).isEmpty());
    EXPECT_TRUE(owl.received(kMsgGift).isEmpty());
}

// ---- Uploads ----

class DevServerUploads : public DevServerTest {
protected:
    luvo::devserver::DevServerOptions devServerOptions() const override
    {
        luvo::devserver::DevServerOptions options = ScopedDevServer::defaultOptions();
        // The form around the file takes room as well, so the server's limit for a body has to be
        // larger than that for a stored file. With 64 KiB to spare, a file one byte too large
        // still fits into the body, and its 413 comes from the storage's own limit.
        options.maxBodyBytes = StorageService::kMaxStoredFileBytes + 64 * 1024;
        return options;
    }

    void SetUp() override
    {
        DevServerTest::SetUp();
        // The store and the folder outside it are neighbours in the test's sandbox, so a key that
        // climbed out by one level would leave its trace where the tests can look for it.
        folder = sandboxPath() + "/store";
        outside = sandboxPath() + "/outside";
        ASSERT_TRUE(QDir().mkpath(outside));
        // Built here and not with the fixture, because its folder depends on the sandbox's path.
        // The optional stays empty until then.
        uploads.emplace(accounts, QString(), folder);
        QString error;
        ASSERT_TRUE(uploads->load(&error)) << error.toStdString();
        uploads->install(devServer());
    }

    // A signed form upload of `data` at `key` to the picture bucket; answers the status.
    int store(const QString& key, const QByteArray& data)
    {
        // The storage is told what it may accept by this text: the bucket, the exact key and an
        // end time 600 seconds from now. It travels base64-encoded in the form.
        const QByteArray policy =
            QJsonDocument(QJsonObject{{"bucket", "luvo-pics"},
                                      {"save-key", key},
                                      {"expiration", double(QDateTime::currentSecsSinceEpoch() + 600)}})
                .toJson(QJsonDocument::Compact)
                .toBase64();
        // The signature covers the base64 text exactly as it is sent, not the JSON inside it, so a
        // changed bucket, key or end time no longer matches.
        const QByteArray signature =
            QCryptographicHash::hash(policy + "&Qm7PwE9fRbNc2TyHoVa4KjLsXu1=", QCryptographicHash::Md5).toHex();
        // Must not occur inside the file's data, or the form would be cut there. The tests store
        // only runs of "x" and short words.
        const QByteArray boundary = "luvo-boundary-7f3a";
        QByteArray body;
        // One form field: the delimiter line, its header, an empty line, the value and a line end.
        // The two dashes before the boundary belong to the delimiter, and the closing one gets two
        // more behind it.
        const auto part = [&](const QByteArray& head, const QByteArray& value) {
            body += "--" + boundary + "\r\nContent-Disposition: form-data; " + head + "\r\n\r\n" + value + "\r\n";
        };
        part("name=\"policy\"", policy);
        part("name=\"signature\"", signature);
        part("name=\"file\"; filename=\"file\"", data);
        body += "--" + boundary + "--\r\n";
        return httpRequest(devServer().httpUrl(QLatin1String(kStorageUploadPath)), body,
                           {{"Content-Type", "multipart/form-data; boundary=" + boundary}})
            .status;
    }

    // The target is written into the request line by hand, so ".." and "%2e" reach the server just
    // as given. A URL class could tidy such a path up before sending it.
    RawResponse get(const QByteArray& target)
    {
        return exchangeRaw(devServer().port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            .responses.value(0);
    }

    AccountService accounts;
    std::optional<UploadService> uploads;
    QString folder;
    QString outside;
};

TEST_F(DevServerUploads, FileNamesStayInsideTheFolderAndSizesAreBounded)
{
    ASSERT_TRUE(QFile::link(outside, folder + "/link")); // a link inside pointing out
    // A badly formed key is refused with 400, and the long row is one character over the limit
    // because the slash comes on top of the permitted number. "/link/escaped.jpg" is well formed
    // and fails only when it is to be stored, hence 500. The last two rows stand on either side of
    // the size limit: one byte over is refused, the exact size accepted.
    const struct {
        QString key;
        qsizetype bytes;
        int status;
    } cases[] = {
        {"/2026/12/fine.jpg", 100, 200},
        {"../escaped.jpg", 100, 400},
        {"/a/../../escaped.jpg", 100, 400},
        {"/./escaped.jpg", 100, 400},
        {"/a//escaped.jpg", 100, 400},
        {"/%2e%2e/escaped.jpg", 100, 400},
        {"/a b.jpg", 100, 400},
        {"/" + QString(StorageService::kMaxSaveKeyChars, u'a'), 100, 400},
        {"/link/escaped.jpg", 100, 500},
        {"/2026/12/large.jpg", StorageService::kMaxStoredFileBytes + 1, 413},
        {"/2026/12/largest.jpg", StorageService::kMaxStoredFileBytes, 200},
    };
    for (const auto& row : cases)
        EXPECT_EQ(store(row.key, QByteArray(row.bytes, 'x')), row.status) << row.key.left(40).toStdString();
    // Has to be checked before the next part puts a file of its own into this folder.
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_FALSE(QFile::exists(sandboxPath() + "/escaped.jpg"));
    EXPECT_EQ(QFile(folder + "/2026/12/fine.jpg").size(), 100);
    EXPECT_FALSE(QFile::exists(folder + "/2026/12/large.jpg"));

    // Reading back: stored and seeded files by their keys, nothing beside or through a link.
    ASSERT_TRUE(QFile(outside + "/secret.txt").open(QIODevice::WriteOnly));
    // This file lies in the seed's folder and not in the store, yet it is read under the same
    // "/storage" path, so both places answer there.
    QFile seeded(DevServerOptions::defaultSeedDir() + "/uploads/seed/picture-1.png");
    ASSERT_TRUE(seeded.open(QIODevice::ReadOnly));
    EXPECT_EQ(get("/storage/2026/12/fine.jpg").body, QByteArray(100, 'x'));
    EXPECT_EQ(get("/storage/seed/picture-1.png").body, seeded.readAll());
    // The file behind the link does exist, as it was created above, so its 404 comes from the link
    // and not from a missing file.
    for (const QByteArray& target :
         {QByteArray("/storage/../uploads.json"), QByteArray("/storage/seed/../../uploads.json"),
          QByteArray("/storage/%2e%2e/uploads.json"), QByteArray("/storage/link/secret.txt")})
        EXPECT_EQ(get(target).status, 404) << target.constData();
}

TEST_F(DevServerUploads, TicketsNeedTheUsersTokenAndAConfirmationItsOwnUpload)
{
    // The id is the same in every call and only the token changes, so "dev-token-200002" is a
    // valid token in the wrong hands.
    const auto ticket = [&](const char* func, const char* token, const char* extension) {
        return callFunc(devServer(), {{"FuncTag", func}, {"userId", 200001}, {"token", token}, {"localUrl", extension}})
            .json;
    };
    const QJsonObject picture = ticket(kFuncUploadPhoto, "dev-token-200001", ".jpg");
    ASSERT_EQ(picture.value("TagCode").toInt(-1), 0);
    EXPECT_EQ(picture.value("bucket").toString(), "luvo-pics");
    EXPECT_EQ(picture.value("domain").toString(), devServer().httpUrl("/storage").toString());
    EXPECT_EQ(picture.value("thumbUrl").toString(), picture.value("url").toString() + kThumbnailSuffix);
    EXPECT_EQ(ticket(kFuncUploadFile, "dev-token-200001", ".amr").value("bucket").toString(), "luvo-media");
    EXPECT_EQ(ticket(kFuncUploadPhoto, "dev-token-200002", ".jpg").value("TagCode").toInt(), kTagCodeTokenInvalid);
    // An empty extension, one without a dot, two with a slash in them and one with nine letters.
    // As the extension comes from the client, a slash in it must not find its way into the stored
    // file's key.
    for (const char* extension : {"", "jpg", ".j/g", "./../x", ".abcdefghi"})
        EXPECT_EQ(ticket(kFuncUploadFile, "dev-token-200001", extension).value("TagCode").toInt(), kTagCodeBadRequest)
            << extension;

    const QString key = picture.value("url").toString();
    const auto confirm = [&](int userId, const char* token) {
        return callFunc(devServer(),
                        {{"FuncTag", kFuncUploadConfirm}, {"userId", userId}, {"token", token}, {"url", key}})
            .json.value("TagCode")
            .toInt(-1);
    };
    // A ticket alone is not enough: until the file has been stored under its key, even the owner's
    // confirmation finds nothing.
    EXPECT_EQ(confirm(200001, "dev-token-200001"), kTagCodeNotFound); // not stored yet
    ASSERT_EQ(store(key, "picture"), 200);
    EXPECT_EQ(confirm(200002, "dev-token-200002"), kTagCodeNotFound); // another user's
    // Also shows that the other user's failed attempt did not use the ticket up.
    EXPECT_EQ(confirm(200001, "dev-token-200001"), 0);
    // Every size is answered with the bytes that were stored: the suffix is accepted, but the
    // picture is not scaled.
    for (const char* form : {kThumbnailSuffix, "!128", "!256", "!1280"})
        EXPECT_EQ(get(("/storage" + key + form).toUtf8()).body, "picture") << form;
    // The first confirmation gave no `pictureType`, so the account's portrait must not have
    // changed.
    EXPECT_FALSE(accounts.account(200001)->user.contains("portrait_path_128")) << "not a head picture";

    // A confirmed head picture (type 0) is the account's portrait in every size.
    const QString head = ticket(kFuncUploadPhoto, "dev-token-200001", ".jpg").value("url").toString();
    ASSERT_EQ(store(head, "head"), 200);
    ASSERT_EQ(callFunc(devServer(), {{"FuncTag", kFuncUploadConfirm},
                                     {"userId", 200001},
                                     {"token", "dev-token-200001"},
                                     {"url", head},
                                     {"pictureType", 0}})
                  .json.value("TagCode")
                  .toInt(-1),
              0);
    // The ticket's `url` is a key relative to the domain, and the account stores the full address.
    // The domain is the same for both tickets, so the first one's serves here.
    const QString url = picture.value("domain").toString() + head;
    const QJsonObject user = accounts.account(200001)->user;
    EXPECT_EQ(user.value("portrait_path_128").toString(), url + "!128");
    EXPECT_EQ(user.value("portrait_path_256").toString(), url + "!256");
    EXPECT_EQ(user.value("portrait_path_1280").toString(), url + "!1280");
    EXPECT_EQ(user.value("portrait_path_original").toString(), url);
}

TEST(DevServerServices, ContestSignUpsAndShowSubscriptionsTakeOnlyTheUsersOwnToken)
{
    ScopedDevServer dev;
    // Not installed itself; the two services built on it use it for the token check. They are made
    // by hand so that the sign-ups can be read from `extras` at the end.
    AccountService accounts;
    HallService hall(accounts);
    QString error;
    ASSERT_TRUE(hall.load(DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
    hall.install(dev.server());
    RoomExtrasService extras(accounts);
    extras.install(dev.server());
    const struct {
        const char* func;
        QJsonObject arguments;
    } calls[] = {
        {kFuncSignUp, {{"matchId", 7}, {"phone", "13800138000"}, {"qq", "12345"}, {"age", "22"}, {"city", "北京"}}},
        {kFuncSubscribe, {{"actId", 1}}},
        {kFuncUnsubscribe, {{"actId", 1}}},
    };
    // The refused tokens come first and the right one last, so each function is refused twice
    // before it is allowed once. The calls above are in order too: the subscription is made before
    // it is ended.
    const std::pair<const char*, int> tokens[] = {
        {"dev-token-200002", kTagCodeTokenInvalid}, {"", kTagCodeTokenInvalid}, {"dev-token-200001", 0}};
    for (const auto& call : calls) {
        for (const auto& [token, tagCode] : tokens) {
            QJsonObject parameter = call.arguments;
            parameter.insert("FuncTag", call.func);
            parameter.insert("userId", 200001);
            parameter.insert("token", token);
            EXPECT_EQ(callFunc(dev.server(), parameter).json.value("TagCode").toInt(-1), tagCode)
                << call.func << " with " << token;
        }
    }
    // Exactly one sign-up, by user 200001 for match 7: the two refused attempts left nothing
    // behind.
    EXPECT_EQ(extras.contests().signUps(), (QList<std::pair<int, int>>{{200001, 7}}));
}

} // namespace
