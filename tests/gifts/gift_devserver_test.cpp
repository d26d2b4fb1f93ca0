// The devserver's gift frames: a gift a client sends comes back to everyone in the room as the
// room's gift frame, and the demo's rounds reach every seed room.
#include "devserver/areas/gift_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

using namespace luvo::devserver;

namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A client socket on a room that keeps the frames it receives.
struct RoomClient {
    QWebSocket socket;
    QList<QJsonObject> received;

    bool open(DevServer& server, int roomId, int userId)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received << QJsonDocument::fromJson(text.toUtf8()).object(); });
        const int before = server.openConnectionCount(roomId);
        socket.open(server.roomSocketUrl(roomId));
        if (!runUntil([&] {
                return socket.state() == QAbstractSocket::ConnectedState &&
                       server.openConnectionCount(roomId) == before + 1;
            }))
            return false;
        socket.sendTextMessage(
            compact({{"MsgTag", 10010201}, {"roomId", roomId}, {"userId", userId}, {"platform", 3}}));
        // The login is answered with the host's record and the stream address.
        return runUntil([&] { return received.size() >= 2; });
    }
    QList<QJsonObject> gifts() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& frame : received) {
            if (frame.value("MsgTag").toInt() == kMsgGift)
                out << frame;
        }
        return out;
    }
};

class GiftEchoTest : public DevServerTest {
protected:
    void SetUp() override
    {
        DevServerTest::SetUp();
        QString error;
        ASSERT_TRUE(gifts.load(DevServerOptions::defaultSeedDir(), &error)) << qPrintable(error);
        gifts.install(devServer());
    }
    GiftService gifts;
};

// A sent gift, bought or from the stock, reaches every connection of the room (the sender's too)
// naming the sender by its login and the receiver, with the gift's catalogue fields; other rooms
// hear nothing; a gift not in the list or a count below 1 goes nowhere.
TEST_F(GiftEchoTest, SentGiftReachesTheWholeRoom)
{
    RoomClient sender, guest, elsewhere;
    ASSERT_TRUE(sender.open(devServer(), 100101, 200001));
    ASSERT_TRUE(guest.open(devServer(), 100101, 0));
    ASSERT_TRUE(elsewhere.open(devServer(), 100102, 0));

    struct Row {
        const char* name;
        QJsonObject sent;
        int count; // 0: nothing comes back
    };
    const Row rows[] = {
        {"bought", {{"MsgTag", kMsgGift}, {"dUserId", 100101}, {"giftId", 1002}, {"giftCount", 3}}, 3},
        {"stock", {{"MsgTag", kMsgGift}, {"dUserId", 100101}, {"giftId", 2001}, {"storeHouseCount", 2}}, 2},
        {"unknown gift", {{"MsgTag", kMsgGift}, {"dUserId", 100101}, {"giftId", 9999}, {"giftCount", 1}}, 0},
        {"no count", {{"MsgTag", kMsgGift}, {"dUserId", 100101}, {"giftId", 1001}, {"giftCount", 0}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = guest.gifts().size();
        sender.socket.sendTextMessage(compact(row.sent));
        // A marker frame after it: once the server has seen it, the gift has been handled.
        sender.socket.sendTextMessage(compact({{"MsgTag", 10010300}, {"content", row.name}}));
        ASSERT_TRUE(runUntil([&] {
            for (const QJsonObject& frame : sender.received)
                if (frame.value("MsgTag").toInt() == 10010300 && frame.value("content").toString() == row.name)
                    return true;
            return false;
        }));
        if (row.count == 0) {
            EXPECT_EQ(guest.gifts().size(), before);
            continue;
        }
        ASSERT_TRUE(runUntil([&] { return guest.gifts().size() == before + 1; }));
        for (RoomClient* client : {&sender, &guest}) {
            const QJsonObject frame = client->gifts().last();
            EXPECT_EQ(frame.value("roomId").toInt(), 100101);
            EXPECT_EQ(frame.value("giftId").toInt(), row.sent.value("giftId").toInt());
            EXPECT_EQ(frame.value("giftCount").toInt(), row.count);
            EXPECT_EQ(frame.value("sUserId").toInt(), 200001);
            EXPECT_EQ(frame.value("sNickname").toString(), "Luvo Fan");
            EXPECT_EQ(frame.value("dUserId").toInt(), 100101);
            EXPECT_EQ(frame.value("dNickname").toString(), "小鹿");
            EXPECT_TRUE(frame.contains("sendPrice"));
            EXPECT_TRUE(frame.contains("luxury"));
        }
    }
    EXPECT_EQ(sender.gifts().size(), 2);
    EXPECT_TRUE(elsewhere.gifts().isEmpty());
}

// The demo's round goes to every seed room: the gift from the demo viewer to the room's host,
// then the award.
TEST_F(GiftEchoTest, DemoRoundReachesEverySeedRoom)
{
    RoomClient first, last;
    ASSERT_TRUE(first.open(devServer(), 100101, 0));
    ASSERT_TRUE(last.open(devServer(), 100104, 0));
    gifts.startDemo(devServer(), 50);
    ASSERT_TRUE(runUntil([&] { return first.received.size() >= 4 && last.received.size() >= 4; }));
    for (RoomClient* client : {&first, &last}) {
        const QJsonObject gift = client->received.value(2);
        const QJsonObject award = client->received.value(3);
        EXPECT_EQ(gift.value("MsgTag").toInt(), kMsgGift);
        EXPECT_EQ(gift.value("dUserId").toInt(), gift.value("roomId").toInt());
        EXPECT_EQ(award.value("MsgTag").toInt(), kMsgAward);
        EXPECT_EQ(award.value("playFlash").toInt(), 1);
    }
    EXPECT_EQ(first.received.value(2).value("roomId").toInt(), 100101);
    EXPECT_EQ(last.received.value(2).value("roomId").toInt(), 100104);
    EXPECT_TRUE(gifts.demoFrames(424242, 0).isEmpty());
}

// The demo's gifts come from a viewer to the host, in every seed room, the room of a host who also
// has an account among them.
TEST_F(GiftEchoTest, TheDemosGiverIsNeverTheRoomsOwnHost)
{
    QFile file(DevServerOptions::defaultSeedDir() + "/rooms.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rooms = QJsonDocument::fromJson(file.readAll()).object().value("rooms").toArray();
    ASSERT_FALSE(rooms.isEmpty());
    for (const QJsonValue& room : rooms) {
        const int roomId = room.toObject().value("roomId").toInt();
        SCOPED_TRACE(roomId);
        const QJsonObject gift = QJsonDocument::fromJson(gifts.demoFrames(roomId, 0).value(0).toUtf8()).object();
        ASSERT_EQ(gift.value("MsgTag").toInt(), kMsgGift);
        EXPECT_EQ(gift.value("dUserId").toInt(), room.toObject().value("userId").toInt());
        EXPECT_GT(gift.value("sUserId").toInt(), 0);
        EXPECT_NE(gift.value("sUserId").toInt(), gift.value("dUserId").toInt());
        EXPECT_NE(gift.value("sNickname").toString(), gift.value("dNickname").toString());
    }
}

} // namespace
