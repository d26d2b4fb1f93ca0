// The moderation, balance and VIP frames from the devserver's room: kicks (under the anonymous id
// too) and silences, and 64-bit balances. The audience frames: the audience feature's suite; the seat
// and parking frames: the seats feature's; the song and today's-fans frames: the extras feature's.
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "tests/room/handlers_fixture.h"

namespace {

class RoomAudienceHandlersTest : public RoomHandlersTest {};

TEST_F(RoomAudienceHandlersTest, KicksAndSilences)
{
    enter();
    const QString me = localizedString("Me");
    state().myMysId = 900; // the audience feature learns it from the user's anonymous entry
    room->calls.clear();   // the entry's own lines
    push({json({{"MsgTag", 10010223},
                {"sUserId", kMe},
                {"sNickname", "self"},
                {"dUserId", 31},
                {"dNickname", "Lily"},
                {"interval", 5}}),
          json({{"MsgTag", 10010224}, {"sUserId", kMe}, {"sNickname", "self"}, {"dUserId", 31}, {"dNickname", "Lily"}}),
          json({{"MsgTag", 10010224}, {"sUserId", 2}, {"sNickname", "Mod"}, {"dUserId", kMe}, {"dNickname", "self"}})});
    EXPECT_EQ(room->calls, (QStringList{"kickLine Lily by " + me + " for 5", "silenceLine Lily by " + me,
                                        "silenceLine " + me + " by Mod"}));
    EXPECT_EQ(room->noticeView(), nullptr);

    // Kicked under the anonymous id: the player stops and the dialog offers the shop or leaving.
    room->calls.clear();
    push({json({{"MsgTag", 10010223}, {"sUserId", 2}, {"sNickname", "Mod"}, {"dUserId", 900}, {"dIsMys", 1}})});
    EXPECT_EQ(room->calls, QStringList{"stop"});
    ASSERT_NE(room->noticeView(), nullptr);
    EXPECT_EQ(room->noticeView()->noticeMode(), LuvoBaseVideoViewController::kNoticeModeKicked);
    settle();
    screenshot("room", "kicked_out");
}

TEST_F(RoomAudienceHandlersTest, BalanceIsKeptIn64Bits)
{
    enter();
    struct Row {
        QVariant leftMoney;
        qint64 money;
    };
    const Row rows[] = {{1234.9, 1234},
                        {3'000'000'000.0, 3'000'000'000LL},
                        {qlonglong(5'000'000'000LL), 5'000'000'000LL},
                        {"77", 77},
                        {QVariant(), 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.leftMoney.toString().toStdString());
        room->calls.clear();
        QVariantMap frame{{"MsgTag", 10010238}};
        if (row.leftMoney.isValid())
            frame.insert("leftMoney", row.leftMoney);
        push({json(frame)});
        EXPECT_EQ(user.me->money, row.money);
        EXPECT_EQ(room->calls, QStringList{QStringLiteral("money %1").arg(row.money)});
    }
}

TEST_F(RoomAudienceHandlersTest, TheVipOffer)
{
    enter();
    push({json({{"MsgTag", 40000002}})});
    EXPECT_EQ(topAlert(), nullptr);
    push({json({{"MsgTag", 40000002}, {"content", "Become a VIP"}})});
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), "Become a VIP");
    EXPECT_EQ(topAlert()->tag(), LuvoBaseVideoViewController::kTagVipAlert);
    screenshot("room", "vip_offer");
    tapAlertButton(0);
    EXPECT_FALSE(room->isExiting()); // the first button only closes it
}

} // namespace
