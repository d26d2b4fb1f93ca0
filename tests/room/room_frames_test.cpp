// The frames the room sends, byte for byte, and the close-code table.
#include "Luvo/RoomChannel/RoomCloseCodes.h"
#include "Luvo/RoomChannel/RoomFrames.h"

#include "tests/support/luvo_test.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct FrameCase {
    const char* name;
    QString frame;
    const char* expected;
};

TEST(RoomFrames, MatchTheServerTemplates)
{
    const FrameCase cases[] = {
        {"user login", RoomFrames::loginRoom(100101, 7, "tk-1", "zh-Hans", 42),
         R"({"MsgTag":10010201,"roomId":100101,"userId":7,"token":"tk-1","platform":3,"softVersion":10030,"language":"zh-Hans"})"},
        {"guest login", RoomFrames::loginRoom(100101, 0, QString(), "en", 42),
         R"({"MsgTag":10010201,"roomId":100101,"platform":3,"softVersion":10030,"language":"en","guestId":42})"},
        {"user without token logs in as a guest", RoomFrames::loginRoom(5, 7, "", "en", 0),
         R"({"MsgTag":10010201,"roomId":5,"platform":3,"softVersion":10030,"language":"en","guestId":0})"},
        {"heartbeat", RoomFrames::heartBeat(), R"({"MsgTag":10010299})"},
        {"gift version 12", RoomFrames::getGiftList(12), R"({"MsgTag":10010207,"giftVersion":12.000000})"},
        {"chat", RoomFrames::chat(-1, 0, 1, QStringLiteral("你好 hi")),
         R"({"MsgTag":10010209,"dUserId":-1,"chatType":0,"contentType":1,"content":"你好 hi"})"},
        {"gift", RoomFrames::gift(9, 31, 10), R"({"MsgTag":10010208,"dUserId":9,"giftId":31,"giftCount":10})"},
        {"stock gift", RoomFrames::storeGift(9, 31, 2),
         R"({"MsgTag":10010208,"dUserId":9,"giftId":31,"storeHouseCount":2})"},
        {"audience page", RoomFrames::audienceList(20), R"({"MsgTag":10010206,"startIndex":20,"endIndex":30})"},
        {"kick", RoomFrames::kickSomeone(8, 60), R"({"MsgTag":10010223,"userId":8,"interval":60})"},
        {"silence", RoomFrames::silenceSomeone(8), R"({"MsgTag":10010224,"userId":8})"},
        {"song list", RoomFrames::vod(), R"({"MsgTag":10010216})"},
        {"song request", RoomFrames::vodSendPre(77), R"({"MsgTag":10010219,"a":77})"},
        {"red packets", RoomFrames::redPaperList(), R"({"MsgTag":10010276,"modType":212})"},
        {"seat bid", RoomFrames::seat(2, 5), R"({"MsgTag":10010213,"seatIndex":2,"count":5})"},
        {"parking bid: third place, count 5", RoomFrames::park(3, 500, 11),
         R"({"MsgTag":10010227,"position":3,"price":500,"ucId":11})"},
        {"newest history page", RoomFrames::publicChatHistory(0, 20), R"({"MsgTag":10010264,"c":20})"},
        {"older history page", RoomFrames::privateChatHistory(1700000000123, 20),
         R"({"MsgTag":10010263,"i":1700000000123.000000,"c":20})"},
        {"live start", RoomFrames::liveStart(2), R"({"MsgTag":10010210,"liveType":2})"},
        {"live end", RoomFrames::liveEnd(3), R"({"MsgTag":10010211,"liveType":3})"},
        {"subtitle: backslash then quote", RoomFrames::subtitle(QStringLiteral(R"(a\"b)")),
         R"({"MsgTag":10010300,"content":"a\\\"b"})"},
        {"try-see", RoomFrames::trySee(), R"({"MsgTag":10010304})"},
    };
    for (const FrameCase& c : cases)
        EXPECT_EQ(c.frame, QString::fromUtf8(c.expected)) << c.name;
}

// Texts the templates would have written raw stay one valid JSON object holding the same text.
TEST(RoomFrames, HostileTextsStayValidJson)
{
    const QString texts[] = {
        QStringLiteral("quote \" inside"),       QStringLiteral("back\\slash"),
        QStringLiteral("line\nbreak\r\ttab"),    QString(QChar(0x01)) + QChar(0x1f) + QStringLiteral("controls"),
        QStringLiteral(R"(","MsgTag":1,"x":")"), QStringLiteral("emoji 😀 and </script>"),
    };
    for (const QString& text : texts) {
        for (const QString& frame : {RoomFrames::chat(1, 1, 1, text), RoomFrames::subtitle(text),
                                     RoomFrames::loginRoom(1, 2, text, text, 0)}) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8(), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << frame.toStdString();
            EXPECT_FALSE(frame.contains(QLatin1Char('\n')));
            const QJsonObject object = doc.object();
            EXPECT_EQ(object.value("MsgTag").toInt() == 1, false) << "a text changed the frame's kind";
            const QString back =
                object.contains("content") ? object.value("content").toString() : object.value("token").toString();
            EXPECT_EQ(back, text);
        }
    }
}

TEST(RoomCloseCodes, AlertsAndActions)
{
    using Kind = RoomCloseAlert::Kind;
    struct Row {
        int code;
        QString desc;
        Kind kind;
        const char* title;
        int buttons;
    };
    const Row rows[] = {
        {0, {}, Kind::ErrorAlert, "Server connection exception", 0},
        {1, {}, Kind::CloseAlert, "Server connection exception, please try again later", 1},
        {2, QStringLiteral("ignored"), Kind::None, "", 0},
        {3, {}, Kind::CloseAlert, "Kicked out of the room by the system, please contact", 1},
        {4, {}, Kind::CloseAlert, "Full, you need to log in or register to enter", 2},
        {5, {}, Kind::CloseAlert, "Full, you need to buy VIP to enter", 2},
        {6, {}, Kind::CloseAlert, "Full, you out,need to log in or register to enter", 2},
        {7, {}, Kind::CloseAlert, "Full, you out,need to buy VIP to enter", 2},
        {8, {}, Kind::CloseAlert, "Into room in other places, disconnected", 1},
        {9, {}, Kind::CloseAlert, "No authority enter", 1},
        {10, {}, Kind::CloseAlert, "Enter in other place", 1},
        {11, {}, Kind::CloseAlert, "No room", 1},
        {12, {}, Kind::CloseAlert, "Enter in other place, exit", 1},
        {13, {}, Kind::ErrorAlert, "Free long time,Server is disconnected", 0},
        {14, {}, Kind::CloseAlert, "forbidden live show", 1},
        {15, {}, Kind::CloseAlert, "You are forbidden live show", 1},
        {16, {}, Kind::CloseAlert, "forbidden usage", 1},
        {17, {}, Kind::CloseAlert, "You are forbidden usage", 1},
        {18, QStringLiteral("房间维护中"), Kind::CloseAlert, "房间维护中", 1},
        {18, {}, Kind::LeaveAtOnce, "", 0},
        {19, {}, Kind::CloseAlert, "Gusest cannot enter paid room,please login", 2},
        {20, {}, Kind::CloseAlert, "Only Officials are allowed", 1},
        {21, {}, Kind::LeaveAtOnce, "", 0},
        {-1, QStringLiteral("bye"), Kind::CloseAlert, "bye", 1},
    };
    for (const Row& row : rows) {
        const RoomCloseAlert alert = roomCloseAlertFor(row.code, row.desc);
        EXPECT_EQ(alert.kind, row.kind) << row.code;
        EXPECT_EQ(alert.title, QString::fromUtf8(row.title)) << row.code;
        EXPECT_EQ(alert.buttons.size(), row.buttons) << row.code;
        EXPECT_EQ(alert.titleIsText, row.kind == Kind::CloseAlert && !row.desc.isEmpty()) << row.code;
    }
    EXPECT_EQ(roomCloseActionFor(4, 1), RoomCloseAction::Login);
    EXPECT_EQ(roomCloseActionFor(19, 1), RoomCloseAction::Login);
    EXPECT_EQ(roomCloseActionFor(5, 1), RoomCloseAction::Shop);
    EXPECT_EQ(roomCloseActionFor(7, 0), RoomCloseAction::Leave);
    EXPECT_EQ(roomCloseActionFor(17, 0), RoomCloseAction::LogoutAndLeave);
    EXPECT_EQ(roomCloseActionFor(3, 0), RoomCloseAction::Leave);
}

} // namespace
