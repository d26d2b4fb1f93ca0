// The chat history over the whole room: its pages come from the room's server, a pull at the top
// brings the older ones, and a name's choices go back to the room.
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "tests/room_controls/room_controls_fixture.h"

#include <QDateTime>
#include <QJsonObject>

namespace {

using ChatHistoryTest = RoomControlsTest;

TEST_F(ChatHistoryTest, APullBringsTheRoomsOlderLinesAndANamesGiftGoesBackToTheRoom)
{
    // 40 public lines, a minute apart, the newest an hour ago.
    const qint64 newest = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    QList<QJsonObject> lines;
    for (int k = 0; k < 40; ++k) {
        lines << QJsonObject{{"MsgTag", kChat},
                             {"chatType", 1},
                             {"sUserId", 20002},
                             {"sNickname", "Lily"},
                             {"dUserId", -1},
                             {"content", QStringLiteral("line %1").arg(40 - k)},
                             {"i", double(newest - k * 60'000)}};
    }
    controls.setHistory(kRoom, lines);
    VideoChatViewController* room = enter();
    ASSERT_TRUE(runUntil([&] { return room->chat()->chatPagesReady(); }, kPageMs));
    settle(0);
    app.nav = room->navigationController();
    qobject_cast<ChatWebView*>(room->chat()->publicView())
        ->moreBtn()
        ->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
    auto* history = qobject_cast<LuvoChatHistoryViewController*>(app.nav->topViewController());
    ASSERT_NE(history, nullptr);
    const auto shown = [&] {
        QStringList chat = linesOf(history->webView());
        chat.removeIf([](const QString& line) { return !line.startsWith("L:"); });
        return chat;
    };
    ASSERT_TRUE(runUntil([&] { return shown().size() == 30; }, kPageMs));
    EXPECT_TRUE(shown().first().endsWith("line 11"));

    const QPointF middle = Touch::centerInWindow(history->webView());
    drag(middle, middle + QPointF(0, 80));
    ASSERT_TRUE(runUntil([&] { return shown().size() == 40; }, kPageMs));
    EXPECT_TRUE(shown().first().endsWith("line 1"));
    EXPECT_TRUE(shown().last().endsWith("line 40"));
    paintedScreenshot("roomchat", "history_room_older_pages");

    eval(history->webView(), "document.querySelector('#lines .person').click()");
    ASSERT_TRUE(runUntil([&] { return history->popupMenu() != nullptr; }, kPageMs));
    settle(0);
    tapShown("menuSendGift");
    settle(300);
    EXPECT_EQ(app.nav->topViewController(), room);
    EXPECT_TRUE(room->bottomBar()->giftBtn()->isSelected());
    EXPECT_EQ(room->gifts()->giftTargetName(), "Lily");
    EXPECT_EQ(room->gifts()->giftTargetUserId(), 20002);
}

} // namespace
