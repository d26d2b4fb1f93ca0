// The frames that set a room up, from the devserver's room: the stream address (none, refused,
// the host's own room, a viewer with the carrier's check, later frames), the host's record, the
// end and state of the broadcast.
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "tests/room/handlers_fixture.h"

#include <QJsonArray>

#include <optional>

namespace {

using luvo::devserver::Reply;

QString owner(const QString& nickname, int userId = 100101, double nextStart = 0)
{
    QVariantMap info{{"userId", userId}, {"nickname", nickname}, {"actorLevel", 9}};
    if (nextStart > 0)
        info.insert("nextstarttime", nextStart);
    return json({{"MsgTag", 10010204}, {"roomOwner", QVariantMap{{"userInfo", info}}}});
}

QString stream(const std::optional<QVariant>& address)
{
    QVariantMap frame{{"MsgTag", 10010210}};
    if (address)
        frame.insert("mediaAddress", *address);
    return json(frame);
}

// The calls of the stage and the player, in order.
QStringList stageCalls(const QStringList& calls)
{
    QStringList picked;
    for (const QString& call : calls) {
        for (const char* prefix : {"stage", "pushUrl", "play", "stop", "sendTo", "startHD", "endHD"}) {
            if (call.startsWith(QLatin1String(prefix))) {
                picked << call;
                break;
            }
        }
    }
    return picked;
}

class RoomEntryHandlersTest : public RoomHandlersTest {};

TEST_F(RoomEntryHandlersTest, StreamAddressChoosesTheStageAndCompletesTheEntryOnce)
{
    const QString rtmp = "rtmp://127.0.0.1/live/100101";
    const double next = double(Clock::now()) + 86'400'000.0;
    struct Row {
        const char* name;
        std::optional<QVariant> address; // none: the key is absent
        bool ownRoom;
        QStringList calls;
        QString videoUrl;
    };
    const Row rows[] = {
        {"null", QVariant::fromValue(nullptr), false, {"stage 3"}, {}},
        {"absent", std::nullopt, false, {"stage 3"}, {}},
        {"empty", QString(""), false, {"stage 3"}, {}},
        {"not a stream address", QString("file:///etc/passwd"), false, {"stage 3"}, {}},
        {"javascript", QString("javascript:alert(1)"), false, {"stage 3"}, {}},
        {"a number", 12, false, {"stage 3"}, {}},
        {"own room", rtmp, true, {"stage 2", "pushUrl " + rtmp}, rtmp},
        {"own room without a stream", QString(""), true, {"stage 3"}, {}},
        {"viewer", rtmp, false, {"sendTo Host", "stop", "play " + rtmp}, rtmp},
        {"viewer over http",
         QString("http://127.0.0.1/live.flv"),
         false,
         {"sendTo Host", "stop", "play http://127.0.0.1/live.flv"},
         "http://127.0.0.1/live.flv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        myId = row.ownRoom ? kRoom : kMe;
        enter({owner("Host", kRoom, next), stream(row.address)});
        EXPECT_EQ(stageCalls(room->calls), row.calls);
        EXPECT_EQ(room->videoUrl(), row.videoUrl);
        EXPECT_EQ(state().nextstarttime, next);
        EXPECT_EQ(sentFrames(10010207), 1); // the entry asked for the gift list once
        if (!row.ownRoom && !row.videoUrl.isEmpty()) {
            EXPECT_EQ(state().selMsgToIndex, 1); // the host is the chat recipient
        }
        room->onBackButtonTaped(nullptr);
        settle();
        dev().clearRecords();
    }
}

TEST_F(RoomEntryHandlersTest, ViewerOnMobileDataGetsOneWiFiToastAndLaterFramesDoNotEnterAgain)
{
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    const QString rtmp = "rtmp://127.0.0.1/live/100101";
    enter({owner("Host"), stream(rtmp)});
    settle();
    const QString advice = localizedString("Have a greater flow, using Wi-Fi");
    EXPECT_EQ(toasts(), QStringList{advice});
    settle(5000);

    // Connected: the stage is chosen again and the player started when none runs; no entry.
    room->calls.clear();
    push({stream(QString("rtmp://127.0.0.1/live/other")), stream(QString(""))});
    settle();
    EXPECT_EQ(stageCalls(room->calls), (QStringList{"play rtmp://127.0.0.1/live/other", "stage 3"}));
    EXPECT_EQ(sentFrames(10010207), 1);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(RoomEntryHandlersTest, CarrierCheckDecidesWhetherTheViewerPlays)
{
    user.unicom = std::make_shared<UnicomOrderInfo>();
    user.unicom->isUnicom = true;
    user.unicom->setUsermob("18600000000");
    user.unicom->setState(1);
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    const QString rtmp = "rtmp://127.0.0.1/live/100101";
    const QString free = "rtmp://127.0.0.1/free/100101";
    struct Row {
        const char* name;
        Reply reply;
        QStringList calls;
    };
    const Row rows[] = {
        {"free address", Reply::success({{"freeurl", QJsonArray{free}}}), {"sendTo Host", "stop", "play " + free}},
        {"refused", Reply::error(200, 9, "x"), {"stage 3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dev().queueFuncReply("20000004", row.reply);
        enter({owner("Host"), stream(rtmp)});
        waitFor([&] { return stageCalls(room->calls).size() >= row.calls.size(); });
        EXPECT_EQ(stageCalls(room->calls), row.calls);
        EXPECT_EQ(dev().requestsForFunc("20000004").size(), 1);
        settle();
        EXPECT_TRUE(toasts().isEmpty()); // free data: no advice to use Wi-Fi
        room->onBackButtonTaped(nullptr);
        settle();
        dev().clearRecords();
    }
}

TEST_F(RoomEntryHandlersTest, AnHDModeRoomOffersTheHDViewerWhileItHasAStream)
{
    enter();
    room->setRoomMode(1);
    const QString rtmp = "rtmp://127.0.0.1/live/100101";
    const struct {
        const char* name;
        QString frame;
        bool offered;
        QStringList calls; // what the screen shows of the offer's changes
    } steps[] = {
        {"a stream", stream(rtmp), true, {"startHD"}},
        {"the live end", json({{"MsgTag", 10010211}}), false, {"endHD"}},
        {"a stream again", stream(rtmp), true, {"startHD"}},
        {"an empty address", stream(QString("")), false, {"endHD"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        room->calls.clear();
        push({step.frame});
        EXPECT_EQ(state().hdOffered, step.offered);
        EXPECT_EQ(room->calls.filter("HD"), step.calls);
    }
}

TEST_F(RoomEntryHandlersTest, HostRecordReplacesTheHostInTheRecipientListsAndWelcomesTheUser)
{
    enter();
    room->setExtraInfoDic({{"VideoType", 0}});
    room->calls.clear();
    push({owner("Host"), owner("Host renamed")});
    RoomState& h = state();
    ASSERT_EQ(h.msgToArray.size(), 2);
    EXPECT_EQ(h.msgToArray[0]->userId, -1);
    EXPECT_EQ(h.msgToArray[1]->nickname, "Host renamed");
    ASSERT_EQ(h.giftToArray.size(), 1);
    EXPECT_EQ(h.giftToArray[0]->nickname, "Host renamed");
    EXPECT_EQ(room->nickName(), "Host renamed");
    EXPECT_EQ(h.actorLevel, 9);
    EXPECT_TRUE(room->extraInfoDic().isEmpty()); // applied once
    EXPECT_EQ(sentFrames(10010276), 1);          // the red packets are asked for once
    // Each host record welcomes the user in the chat (its lines: the chat feature's suite).
    EXPECT_EQ(room->calls.filter("welcome").size(), 2);

    // A reconnection trims the lists back to "Everyone".
    handlers().resetRecipients();
    EXPECT_EQ(h.msgToArray.size(), 1);
    EXPECT_TRUE(h.giftToArray.isEmpty());
}

TEST_F(RoomEntryHandlersTest, LiveEndAndLiveState)
{
    struct Row {
        const char* name;
        bool ownRoom;
        QString frame;
        QStringList calls;
        QStringList toasts;
    };
    const QString ends = localizedString("Broadcast ends");
    const Row rows[] = {
        {"live end", false, json({{"MsgTag", 10010211}}), {"stop", "stage 3"}, {ends}},
        {"live end, own room", true, json({{"MsgTag", 10010211}}), {"stop", "stage 3"}, {}},
        {"state 1", false, json({{"MsgTag", 10010250}, {"a", 1}}), {"stage 1"}, {}},
        {"state 2, another room", false, json({{"MsgTag", 10010250}, {"a", 2}}), {"stage 1"}, {}},
        {"state 2, own room", true, json({{"MsgTag", 10010250}, {"a", 2}}), {"stage 2"}, {}},
        {"state missing", false, json({{"MsgTag", 10010250}}), {"stage 3"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        myId = row.ownRoom ? kRoom : kMe;
        enter();
        settle(5000);
        room->calls.clear();
        push({row.frame});
        EXPECT_EQ(stageCalls(room->calls), row.calls);
        EXPECT_EQ(toasts(), row.toasts);
        room->onBackButtonTaped(nullptr);
        settle(5000);
    }
}

} // namespace
