// The audience, moderation, balance and VIP frames from the devserver's room: the user's
// anonymous entry, the signed "more audience" test, places in the list, enter lines in full rooms,
// kicks, and 64-bit balances. The seat and parking frames: the seats feature's suite; the song and
// today's-fans frames: the extras feature's.
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "tests/room/handlers_fixture.h"

#include <QJsonArray>

namespace {

QVariantMap viewer(int userId, const QString& nickname, QVariantMap extra = {})
{
    extra.insert("userId", userId);
    extra.insert("nickname", nickname);
    return extra;
}

QString userIn(const QVariantMap& userInfo, int sortIndex, int userCount, bool withCar = false)
{
    QVariantMap frame{{"MsgTag", 20020123},
                      {"userInfo", userInfo},
                      {"sortIndex", sortIndex},
                      {"userCount", userCount},
                      {"guestCount", 1}};
    if (withCar)
        frame.insert("carInfo", QVariantMap{{"carId", 3}});
    return json(frame);
}

QString page(int userCount, int guestCount, const QVariantList& users)
{
    return json({{"MsgTag", 10010206}, {"userCount", userCount}, {"guestCount", guestCount}, {"userList", users}});
}

class RoomAudienceHandlersTest : public RoomHandlersTest {};

TEST_F(RoomAudienceHandlersTest, PagesTheUsersAnonymousEntryAndTheSignedMoreTest)
{
    enter();
    room->audienceShowing = true;
    // The user's own anonymous entry teaches the anonymous id.
    push({userIn(viewer(900, "神秘人", {{"isMys", 1}, {"originalId", kMe}}), 0, 10)});
    EXPECT_EQ(state().myMysId, 900);
    EXPECT_TRUE(room->calls.contains("placeholder " + localizedString("匿名身份：") + "神秘人"));

    handlers().clearAudience();
    room->calls.clear();
    push({page(5, 2,
               {viewer(900, "神秘人", {{"isMys", 1}}),
                viewer(31, "Lily", {{"userMedal", QVariantList{QVariantMap{{"medalId", 4}}}}})})});
    RoomState& h = state();
    ASSERT_EQ(h.userArray.size(), 2);
    EXPECT_EQ(h.userArray[0]->userId, kMe); // points to the real account
    ASSERT_EQ(h.userArray[1]->userMedal.size(), 1);
    EXPECT_EQ(recordCast<MedalInfo>(h.userArray[1]->userMedal[0])->medalId, 4);
    EXPECT_TRUE(h.bHasMoreAudience); // 2 < 5 - 2
    EXPECT_TRUE(room->calls.contains("title " + localizedString("Audience(%d)").replace("%d", "5")));

    // More guests than people: nothing more to load (an unsigned test would page forever).
    h.bLoadingMoreAudience = true;
    room->calls.clear();
    push({page(3, 10, {})});
    EXPECT_FALSE(h.bHasMoreAudience);
    EXPECT_FALSE(h.bLoadingMoreAudience);
    EXPECT_TRUE(room->calls.contains("removeFooter"));
}

TEST_F(RoomAudienceHandlersTest, EnterFramesTakeTheirPlaceOnlyWithinTheLoadedList)
{
    enter();
    room->audienceShowing = true;
    struct Row {
        bool hasMore;
        int sortIndex;
        int insertedAt; // -1: not inserted
    };
    const Row rows[] = {{false, 2, 2}, {true, 2, -1}, {true, 1, 1}, {false, 0, 0}, {false, -1, -1}, {false, 3, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("more %1, place %2").arg(row.hasMore).arg(row.sortIndex).toStdString());
        RoomState& h = state();
        handlers().clearAudience();
        push({page(40, 0, {viewer(1, "a"), viewer(2, "b")})});
        h.bHasMoreAudience = row.hasMore;
        room->calls.clear();
        push({userIn(viewer(50, "new"), row.sortIndex, 40)});
        int at = -1;
        for (int i = 0; i < h.userArray.size(); ++i) {
            if (h.userArray[i]->userId == 50)
                at = i;
        }
        EXPECT_EQ(at, row.insertedAt);
        EXPECT_EQ(room->calls.contains("reload"), row.insertedAt >= 0);
    }
    // Leaving: the first entry of that id goes; an unknown id changes nothing.
    room->calls.clear();
    push({json({{"MsgTag", 20020113}, {"userId", 1}, {"userCount", 39}}),
          json({{"MsgTag", 20020113}, {"userId", 77}, {"userCount", 39}})});
    EXPECT_EQ(room->calls.filter("reload").size(), 1);
}

TEST_F(RoomAudienceHandlersTest, EnterLinesInFullRooms)
{
    enter();
    struct Row {
        const char* name;
        QString frame;
        bool line;
    };
    const QVariantMap plain{{"richLevel", 0}, {"actorLevel", 1}};
    const Row rows[] = {
        {"4999 people", userIn(viewer(60, "plain", plain), 0, 4999), true},
        {"5000 people", userIn(viewer(60, "plain", plain), 0, 5000), false},
        {"5000 people, with a car", userIn(viewer(60, "plain", plain), 0, 5000, true), true},
        {"5000 people, rich level 1", userIn(viewer(60, "plain", {{"richLevel", 1}}), 0, 5000), true},
        {"5000 people, host level 2", userIn(viewer(60, "plain", {{"actorLevel", 2}}), 0, 5000), true},
        {"5000 people, VIP", userIn(viewer(60, "plain", {{"propList", QVariantList{100002}}}), 0, 5000), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        room->calls.clear();
        push({row.frame});
        EXPECT_EQ(room->calls.contains("enterLine plain"), row.line);
        EXPECT_EQ(room->calls.filter("title ").size(), 1); // the count follows in any case
    }
}

TEST_F(RoomAudienceHandlersTest, KicksAndSilences)
{
    enter();
    const QString me = localizedString("Me");
    push({userIn(viewer(900, "神秘人", {{"isMys", 1}, {"originalId", kMe}}), 0, 10)});
    room->calls.clear();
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
