// The user menu alone: its rows and size by usage and nickname, rows that act and close it, and the
// mask that closes it without an action. What the room does with the rows: room_audience_test.cpp.
#include "Luvo/RoomAudience/JyRoomMenu.h"

#include "platform/uikit/button.h"
#include "platform/uikit/view.h"
#include "tests/support/screen_test_kit.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace {

// Records what the rows ask.
class RecordingTarget : public JyRoomMenuTarget {
public:
    // Entries stay in call order and are never cleared, so one target shared by several menus adds
    // up what all of them asked.
    QStringList asked;
    // The name card entry alone carries the menu's tag, read while the callback runs, so it tells
    // which menu asked.
    void onMenuNameCard(JyRoomMenu* menu) override { asked << QStringLiteral("nameCard %1").arg(viewTag(menu)); }
    void onMenuSendGift(JyRoomMenu*) override { asked << "gift"; }
    void onMenuChatWith(JyRoomMenu*) override { asked << "chat"; }
    void onMenuKickOneMinOut(JyRoomMenu*) override { asked << "kick1"; }
    void onMenuKickOut(JyRoomMenu*) override { asked << "kick60"; }
    void onMenuShutUp(JyRoomMenu*) override { asked << "silence"; }
};

} // namespace

class JyRoomMenuTest : public ScreenTest {};

// Each menu is built for one usage, then named, and its geometry is checked against 40 points per
// row.
TEST_F(JyRoomMenuTest, RowsAndSizeByUsageAndNickname)
{
    const QString longName(60, QChar(u'长'));
    struct Row {
        int usage;
        QString nickname;
        QStringList titles;
        qreal width;
    };
    // Usage 1 shows all six rows, usage 0 drops the gift and chat rows, and usage 2 drops the two
    // kicks and the silencing. The last two rows differ in nickname alone: the width goes from 120
    // to 300 with the 60-character name.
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
        // Until a nickname is set, the first row holds a placeholder title, which setNickname
        // replaces in place without adding a row.
        EXPECT_EQ(menu.entryTitles().value(0), "昵称");
        menu.setNickname(row.nickname);
        EXPECT_EQ(menu.entryTitles(), row.titles);
        EXPECT_EQ(menu.nickname(), row.nickname);
        EXPECT_EQ(viewFrame(&menu).size(), QSizeF(row.width, 40.0 * row.titles.size()));
        // The content is one point higher than the frame because the last button is 41 high. With
        // six rows the frame is 240 high, the last button runs from 200 to 241, and the content
        // height is 241.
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
        // The test holds no owner for the menu and never deletes it: closing has to do that, which
        // the QPointer below detects by turning null.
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
        // Index 5 is the silencing row, the last of the six that usage 1 gives, and it has to work
        // for a mystery user too.
        menu->subButtons()[5]->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        // The guard is read after settling, so the menu need not be gone the moment the tap
        // returns.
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
    // Both entries come from the loop above, one silencing per pass, so the mask tap added none.
    EXPECT_EQ(target.asked.size(), 2);
}
