// The room's routing table: exact tags, the exclusive-gift range, modules by "modType" and by a
// module's tag, the open game page, the fallback, and owners that go away; and every tag of the
// normal room's table against what the real room registers.
#include "Luvo/LianMai/RoomLianMai.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomChannel/RoomFrameDispatcher.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/RoomSeats/RoomSeats.h"
#include "Luvo/roomMore/RoomExtras.h"
#include "Luvo/roomMore/RoomMarquee.h"

#include "tests/support/luvo_test.h"
#include "tests/support/room_screen_fixture.h"

#include <memory>

namespace {

class RoomDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto record = [this](const QString& who) {
            return [this, who](int tag, const QVariantMap&) { got << QStringLiteral("%1:%2").arg(who).arg(tag); };
        };
        dispatcher.onTag(&room, RoomMsgTag::kChat, record("chat"));
        dispatcher.onTags(&room, {10010252, 13, 16, 19}, record("cohost"));
        dispatcher.onTagRange(
            &room, RoomMsgTag::kExclusiveGiftFirst, RoomMsgTag::kExclusiveGiftLast,
            [this](int tag, const QVariantMap&) { got << QStringLiteral("exclusive:%1").arg(tag - 4); });
        dispatcher.onModType(&redPackets, RoomModType::kRedPaper, record("redpaper"));
        dispatcher.onModType(&room, RoomModType::kLuckyStar, record("luckystar"));
        dispatcher.onModTypeTag(&redPackets, RoomModType::kLuckyStar, 10010271, record("luckybag"));
        dispatcher.setFallback(&room, record("error"));
    }

    QStringList route(int tag, int modType = -1)
    {
        got.clear();
        QVariantMap frame{{"MsgTag", tag}};
        if (modType >= 0)
            frame.insert("modType", modType);
        dispatcher.dispatch(tag, frame);
        return got;
    }

    QObject room;
    QObject redPackets;
    RoomFrameDispatcher dispatcher;
    QStringList got;
};

TEST_F(RoomDispatchTest, RoutesInTheRoomsOrder)
{
    struct Row {
        int tag;
        int modType;
        QStringList expected;
    };
    const Row rows[] = {
        {RoomMsgTag::kChat, -1, {"chat:10010209"}},
        {RoomMsgTag::kChat, 212, {"chat:10010209"}}, // an exact tag wins over the module
        {5, -1, {"exclusive:1"}},
        {8, -1, {"exclusive:4"}},
        {11, -1, {"exclusive:7"}},
        {13, -1, {"cohost:13"}},
        {12, -1, {}}, // past the range, no module, no game: dropped
        {12, 99, {"error:12"}},
        {10010271, 212, {"redpaper:10010271"}},
        {10010272, 211, {"luckystar:10010272"}},
        {10010271, 211, {"luckybag:10010271"}}, // a module's tag before the module
        {10010271, -1, {}},                     // the tag alone is not the module's
        {10010999, -1, {}},
        {10010999, 5, {"error:10010999"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(route(row.tag, row.modType), row.expected) << row.tag << " modType " << row.modType;
}

TEST_F(RoomDispatchTest, TheGamePageGetsItsFramesOnlyWhileOpen)
{
    auto page = std::make_unique<QObject>();
    dispatcher.openGame(page.get(), 3001,
                        [this](int tag, const QVariantMap&) { got << QStringLiteral("game:%1").arg(tag); });
    EXPECT_EQ(route(10010800, 3001), QStringList{"game:10010800"});
    // With a page open, a leftover frame without a module reaches the error rule.
    EXPECT_EQ(route(10010801), QStringList{"error:10010801"});

    page.reset();
    EXPECT_EQ(dispatcher.gameId(), 0);
    EXPECT_EQ(route(10010800, 3001), QStringList{"error:10010800"});
    EXPECT_EQ(route(10010801), QStringList{});
}

TEST_F(RoomDispatchTest, AGoneOwnerReceivesNothing)
{
    auto panel = std::make_unique<QObject>();
    int calls = 0;
    dispatcher.onTag(panel.get(), 10010213, [&](int, const QVariantMap&) { ++calls; });
    route(10010213);
    panel.reset();
    route(10010213);
    EXPECT_EQ(calls, 1);
    // The tag now falls through like any unknown one.
    EXPECT_EQ(route(10010213, 7), QStringList{"error:10010213"});
}

// --- The real room ---------------------------------------------------------------------------------

class RoomTableTest : public RoomScreenFixture {};

// Each tag of the normal room's table, and each module rule, reaches the registration of the
// feature that holds its handler in the room as it is built: the very feature object this room
// made (a registration left out, one taking another's frames, or one left by a feature of another
// room or an earlier build of this one, shows here).
TEST_F(RoomTableTest, EveryTagOfTheTableReachesItsHandlersFeature)
{
    VideoChatViewController* room = openRoom();
    settle();
    QObject* const handlers = room->frameHandlers();
    QObject* const audience = room->audience();
    QObject* const gifts = room->gifts();
    QObject* const chat = room->chat();
    QObject* const seats = room->seats();
    QObject* const extras = room->extras();
    QObject* const lianMai = room->lianMai();
    QObject* const redPackets = room->redPackets();
    QObject* const marquee = room->marquee();
    for (QObject* feature : {handlers, audience, gifts, chat, seats, extras, lianMai, redPackets, marquee})
        ASSERT_NE(feature, nullptr);
    using Kind = RoomFrameDispatcher::Route::Kind;
    struct Row {
        QList<int> tags;
        int modType;         // -1: none in the frame
        const char* handler; // the feature's handler, for the failure's message
        QObject* owner;      // the feature that registered it; null: nobody takes it
        Kind kind;
    };
    const Row rows[] = {
        {{10010204}, -1, "onReceiveRoomOwnerInfoMsg", handlers, Kind::Tag},
        {{10010206}, -1, "onReceiveAudienceListMsg", audience, Kind::Tag},
        {{10010207}, -1, "onReceiveGiftListMsg", gifts, Kind::Tag},
        {{10010208}, -1, "onReceiveGiftMsg", gifts, Kind::Tag},
        {{10010209}, -1, "onReceiveChatMsg", chat, Kind::Tag},
        {{10010210}, -1, "onReceiveRtmpUrlMsg", handlers, Kind::Tag},
        {{10010211}, -1, "onReceiveLiveEndMsg", handlers, Kind::Tag},
        {{10010213}, -1, "onReceiveSeatChangeMsg", seats, Kind::Tag},
        {{10010216}, -1, "onReceiveVODMsg", extras, Kind::Tag},
        {{10010219}, -1, "onReceiveVODMsgSend", extras, Kind::Tag},
        {{10010221}, -1, "onReceiveAcceptVODMsg", extras, Kind::Tag},
        {{10010223}, -1, "onReceiveKickSomeoneMsg", handlers, Kind::Tag},
        {{10010224}, -1, "onReceiveSilenceSomeoneMsg", handlers, Kind::Tag},
        {{10010229}, -1, "onReceiveRoomNoticeMsg", chat, Kind::Tag},
        {{10010233}, -1, "onReceiveReflashTodayRankListMsg", extras, Kind::Tag},
        {{10010238}, -1, "onReceiveReflashMoneyMsg", handlers, Kind::Tag},
        {{10010239}, -1, "onReceiveSeatListMsg", seats, Kind::Tag},
        {{10010248}, -1, "onReceiveLoginNoticeMsg", chat, Kind::Tag},
        {{10010250}, -1, "onReceiveLiveStateMsg", handlers, Kind::Tag},
        {{10010251}, -1, "onReceiveLianMaiModeMsg", lianMai, Kind::Tag},
        {{10010252, 13, 16, 19}, -1, "onReceiveLianMaiConnectMsg", lianMai, Kind::Tag},
        {{10010253}, -1, "onReceiveLianMaiListInfoMsg", lianMai, Kind::Tag},
        {{10010254}, -1, "onReceiveLianMaiChangeIndexMsg", lianMai, Kind::Tag},
        {{10010257, 10010258, 17}, -1, "onReceiveLianMaiEndMsg", lianMai, Kind::Tag},
        {{10010259, 10010260, 10010262}, -1, "onReceiveLianMaiLiveMsg", lianMai, Kind::Tag},
        {{10010263}, -1, "onReceivePrivateChatMsg", chat, Kind::Tag},
        {{10010264}, -1, "onReceiveChatHistoryMsg", chat, Kind::Tag},
        {{10010265}, -1, "onReceiveNewPrivateChatCountMsg", chat, Kind::Tag},
        {{10010266}, -1, "onReceiveStoreGiftListMsg", gifts, Kind::Tag},
        {{10010267}, -1, "onReceiveStoreGiftCountMsg", gifts, Kind::Tag},
        {{10010268}, -1, "onReceiveStoreGiftFailedMsg", gifts, Kind::Tag},
        {{10010293, 10010294}, -1, "onReceiveLianMaiMediaOrAudioAddressMsg", lianMai, Kind::Tag},
        {{10010300}, -1, "onReceiveSubtitle", chat, Kind::Tag},
        {{10010303}, -1, "onReceiveBuyTicket", handlers, Kind::Tag},
        {{10010305}, -1, "onReceiveSunShineNumber", redPackets, Kind::Tag},
        {{10010307}, -1, "onReceiveSendSun", redPackets, Kind::Tag},
        {{20020102, 20020120}, -1, "onReceiveVODFailedMsg", extras, Kind::Tag},
        {{20020112, 20020113, 20020122, 20020123}, -1, "onReceiveAudienceMsg", audience, Kind::Tag},
        {{20020132}, -1, "onReceiveAwardsMsg", gifts, Kind::Tag},
        {{30000001}, -1, "onReceiveSystemMsg", chat, Kind::Tag},
        {{40000001}, -1, "onReceivePromptMsg", chat, Kind::Tag},
        {{40000002}, -1, "onReceiveBuyVipMsg", handlers, Kind::Tag},
        {{50010102}, -1, "onReceiveImportantMsg", marquee, Kind::Tag},
        {{50010201}, -1, "onReceiveParkInfoMsg", seats, Kind::Tag},
        {{50010203}, -1, "onReceiveParkChangeMsg", seats, Kind::Tag},
        {{60000002}, -1, "onReceiveSystemAlertMsg", chat, Kind::Tag},
        {{5, 6, 7, 8, 9, 10, 11}, -1, "onReceiveExclusiveGiftMsg", gifts, Kind::Range},
        // By "modType", for the tags left.
        {{10010271, 10010275, 12}, 212, "onReceiveRedPaperMsg", redPackets, Kind::ModType},
        {{10010272}, 211, "onReceiveLuckyStarAwardMsg", gifts, Kind::ModType},
        {{10010271}, 211, "onReceiveLuckyStarPrompt", redPackets, Kind::ModTypeTag},
        {{10010270}, 211, "onReceiveLuckyStarProgress", redPackets, Kind::ModTypeTag},
        {{10010270, 10010271, 10010999}, 7, "onReceiveErrorMsg", room, Kind::Fallback},
        // No "modType" and no game page open: dropped, the lucky star's tags among them.
        {{10010270, 10010271, 10010999, 12}, -1, "dropped", nullptr, Kind::None},
    };
    RoomFrameDispatcher& frames = room->channel().dispatcher();
    for (const Row& row : rows) {
        for (const int tag : row.tags) {
            SCOPED_TRACE(testing::Message() << row.handler << ": " << tag << " modType " << row.modType);
            QVariantMap frame{{"MsgTag", tag}};
            if (row.modType >= 0)
                frame.insert("modType", row.modType);
            const RoomFrameDispatcher::Route route = frames.routeOf(tag, frame);
            EXPECT_EQ(route.kind, row.kind);
            EXPECT_EQ(route.owner, row.owner)
                << "taken by " << (route.owner ? route.owner->metaObject()->className() : "nobody") << ", expected "
                << (row.owner ? row.owner->metaObject()->className() : "nobody");
        }
    }
}

} // namespace
