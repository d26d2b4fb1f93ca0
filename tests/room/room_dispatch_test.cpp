// The room's routing table: exact tags, the exclusive-gift range, modules by "modType", the open
// game page, the fallback, and owners that go away.
#include "Luvo/RoomChannel/RoomFrameDispatcher.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "tests/support/luvo_test.h"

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

} // namespace
