// The user menu: its rows and size by usage and nickname, and what the room does with its rows,
// the server's refusal included.
#include "Luvo/JyRoomMenu.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomFrameHandlers.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/touch.h"
#include "tests/seats/seats_fixture.h"

namespace {

// Records what the rows ask.
class RecordingTarget : public JyRoomMenuTarget {
public:
    QStringList asked;
    void onMenuNameCard(JyRoomMenu* menu) override { asked << QStringLiteral("nameCard %1").arg(viewTag(menu)); }
    void onMenuSendGift(JyRoomMenu*) override { asked << "gift"; }
    void onMenuChatWith(JyRoomMenu*) override { asked << "chat"; }
    void onMenuKickOneMinOut(JyRoomMenu*) override { asked << "kick1"; }
    void onMenuKickOut(JyRoomMenu*) override { asked << "kick60"; }
    void onMenuShutUp(JyRoomMenu*) override { asked << "silence"; }
};

} // namespace

class JyRoomMenuTest : public ScreenTest {};

TEST_F(JyRoomMenuTest, RowsAndSizeByUsageAndNickname)
{
    const QString longName(60, QChar(u'长'));
    struct Row {
        int usage;
        QString nickname;
        QStringList titles;
        qreal width;
    };
    const Row rows[] = {
        {1, "Ann", {"Ann", "送TA礼物", "与TA聊天", "踢出1分钟", "踢出1小时", "禁言5分钟"}, 120},
        {0, "Ann", {"Ann", "踢出1分钟", "踢出1小时", "禁言5分钟"}, 120},
        {2, "Ann", {"Ann", "送TA礼物", "与TA聊天"}, 120},
        {2, longName, {longName, "送TA礼物", "与TA聊天"}, 300},
    };
    RecordingTarget target;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.usage);
        JyRoomMenu menu(row.usage, &target);
        EXPECT_EQ(menu.entryTitles().value(0), "昵称");
        menu.setNickname(row.nickname);
        EXPECT_EQ(menu.entryTitles(), row.titles);
        EXPECT_EQ(menu.nickname(), row.nickname);
        EXPECT_EQ(viewFrame(&menu).size(), QSizeF(row.width, 40.0 * row.titles.size()));
        EXPECT_EQ(menu.contentSize(), QSizeF(row.width, 40.0 * row.titles.size() + 1));
        for (Button* button : menu.subButtons())
            EXPECT_EQ(viewFrame(button).width(), row.width + 2);
        EXPECT_EQ(viewFrame(menu.subButtons().last()), QRectF(-1, 40.0 * (row.titles.size() - 1), row.width + 2, 41));
    }
}

TEST_F(JyRoomMenuTest, RowsActThenCloseAndTheMaskClosesWithoutAction)
{
    RecordingTarget target;
    View host(QRectF(0, 0, 320, 568));
    for (const bool mystery : {false, true}) {
        auto* menu = new JyRoomMenu(1, &target);
        addSubview(&host, menu);
        setViewTag(menu, 42);
        menu->setIsMys(mystery);
        menu->setCancelable(true);
        menu->setNickname("Ann");
        ASSERT_NE(menu->btnMask(), nullptr);
        EXPECT_EQ(viewFrame(menu->btnMask()), QRectF(0, 0, 320, 568));
        // No name card for a mystery user: the name row is disabled.
        EXPECT_EQ(menu->subButtons()[0]->isEnabled(), !mystery);
        QPointer<JyRoomMenu> guard(menu);
        menu->subButtons()[5]->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        settle(0);
        EXPECT_TRUE(guard.isNull());
        EXPECT_TRUE(subviews(&host).isEmpty()); // the mask went with it
    }
    EXPECT_EQ(target.asked, (QStringList{"silence", "silence"}));

    auto* menu = new JyRoomMenu(0, &target);
    addSubview(&host, menu);
    menu->setCancelable(true);
    QPointer<JyRoomMenu> guard(menu);
    menu->btnMask()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle(0);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(target.asked.size(), 2);
}

class SeatsMenuTest : public SeatsTest {
protected:
    JyRoomMenu* openMenu(int userId, const QString& nickname, bool isMys = false)
    {
        room->onUserClickedAndNameIsMys(userId, nickname, isMys);
        settle(0);
        return room->roomMenu();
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
