// The user menu in the whole room: a name tap opens it centred (not for the user's own ids), a kick
// asks first and the server decides, a guest's kick asks for the login and silence goes at once.
// The menu itself and its rows' routing: tests/room_audience/user_menu_test.cpp.
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/RoomAudience/JyRoomMenu.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/touch.h"
#include "tests/seats/seats_fixture.h"

class SeatsMenuTest : public SeatsTest {
protected:
    JyRoomMenu* openMenu(int userId, const QString& nickname, bool isMys = false)
    {
        room->chat()->onUserClickedAndNameIsMys(userId, nickname, isMys);
        settle(0);
        return room->audience()->menu();
    }
    void tapRow(JyRoomMenu* menu, const QString& title)
    {
        for (Button* row : menu->subButtons())
            if (row->titleForState() == title) {
                Touch::tap(row);
                settle(0);
                return;
            }
        ADD_FAILURE() << "no row " << title.toStdString();
    }
};

TEST_F(SeatsMenuTest, OwnIdsOpenNothingAndOthersACentredMenu)
{
    enterWithLists();
    EXPECT_EQ(openMenu(kViewer, "me"), nullptr);
    room->roomState().myMysId = 99001;
    EXPECT_EQ(openMenu(99001, "me in disguise"), nullptr);
    JyRoomMenu* menu = openMenu(200002, "夜猫子");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(viewTag(menu), 200002);
    EXPECT_EQ(menu->subButtons().size(), 6); // a normal room's usage
    EXPECT_EQ(viewCenter(menu), QPointF(160, 284));
    EXPECT_TRUE(menu->cancelable());
    paintedScreenshot("seats", "user-menu");
}

TEST_F(SeatsMenuTest, KickAsksFirstAndTheServerDecides)
{
    struct Row {
        const char* row;
        int interval;
        bool manager;
    };
    enterWithLists();
    for (const Row& row : {Row{"踢出1分钟", 1, true}, Row{"踢出1小时", 60, false}}) {
        SCOPED_TRACE(row.row);
        seats.setManagers(kRoom, row.manager ? QList<int>{kViewer} : QList<int>{});
        const qsizetype before = sentFrames(RoomMsgTag::kKick).size();
        tapRow(openMenu(200002, "夜猫子"), QString::fromUtf8(row.row));
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->title(), "确定要踢出夜猫子吗？");
        tapAlertButton(1);
        waitFor([&] { return sentFrames(RoomMsgTag::kKick).size() == before + 1; });
        const QVariantMap kick = sentFrames(RoomMsgTag::kKick).last();
        EXPECT_EQ(kick.value("userId").toInt(), 200002);
        EXPECT_EQ(kick.value("interval").toInt(), row.interval);
        if (!row.manager) {
            waitFor([&] { return !toasts().isEmpty(); });
            EXPECT_EQ(toasts(), QStringList{"您没有权限执行此操作"});
        }
        settle(5000);
    }
    // Cancelling the question sends nothing.
    const qsizetype before = sentFrames(RoomMsgTag::kKick).size();
    tapRow(openMenu(200002, "夜猫子"), "踢出1分钟");
    tapAlertButton(0);
    push(room, {});
    EXPECT_EQ(sentFrames(RoomMsgTag::kKick).size(), before);
}

TEST_F(SeatsMenuTest, SignedOutKickAsksForLoginAndSilenceGoesAtOnce)
{
    enterWithLists();
    app.logined = false;
    tapRow(openMenu(200002, "夜猫子"), "踢出1小时");
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_TRUE(app.calls.contains("showLoginView"));
    app.logined = true;
    tapRow(openMenu(200002, "夜猫子"), "禁言5分钟");
    waitFor([&] { return !sentFrames(RoomMsgTag::kSilence).isEmpty(); });
    EXPECT_EQ(sentFrames(RoomMsgTag::kSilence).value(0).value("userId").toInt(), 200002);
    EXPECT_TRUE(sentFrames(RoomMsgTag::kKick).isEmpty());
}
