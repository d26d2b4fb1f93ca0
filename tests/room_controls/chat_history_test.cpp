// The chat history over the whole room: its pages come from the room's server, a pull at the top
// brings the older ones, and a name's choices go back to the room.
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "tests/room_controls/room_controls_fixture.h"
#include "tests/support/idle_wait.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSet>

#include <atomic>

namespace {

constexpr int kPublicHistory = 10010264;

class ChatHistoryTest : public RoomControlsTest {
protected:
    // `count` public lines from Lily, a minute apart, the newest ("line <count>") an hour ago.
    void setLines(int count)
    {
        const qint64 newest = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        QList<QJsonObject> lines;
        for (int k = 0; k < count; ++k) {
            lines << QJsonObject{{"MsgTag", kChat},
                                 {"chatType", 1},
                                 {"sUserId", 20002},
                                 {"sNickname", "Lily"},
                                 {"dUserId", -1},
                                 {"content", QStringLiteral("line %1").arg(count - k)},
                                 {"i", double(newest - k * 60'000)}};
        }
        controls.setHistory(kRoom, lines);
    }
    // The room's "see history message" opens the public history over it, its first page shown.
    LuvoChatHistoryViewController* openHistory(VideoChatViewController* room)
    {
        app.nav = room->navigationController();
        qobject_cast<ChatWebView*>(room->chat()->publicView())
            ->moreBtn()
            ->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        settle();
        auto* history = qobject_cast<LuvoChatHistoryViewController*>(app.nav->topViewController());
        if (history)
            EXPECT_TRUE(runUntil([&] { return !shown(history).isEmpty(); }, kPageMs));
        return history;
    }
    // The chat lines the history shows, top to bottom.
    QStringList shown(LuvoChatHistoryViewController* history)
    {
        QStringList chat = linesOf(history->webView());
        chat.removeIf([](const QString& line) { return !line.startsWith("L:"); });
        return chat;
    }
    VideoChatViewController* enterWithPages()
    {
        VideoChatViewController* room = enter();
        EXPECT_TRUE(runUntil([&] { return room->chat()->chatPagesReady(); }, kPageMs));
        settle(0);
        return room;
    }
    // Where `view` is in the window.
    QRectF inWindow(QWidget* view) const { return QRectF(view->mapTo(view->window(), QPoint(0, 0)), view->size()); }
};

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

TEST_F(ChatHistoryTest, ATapWhileTheOlderPageLoadsAsksForItOnce)
{
    setLines(70);
    VideoChatViewController* room = enterWithPages();
    LuvoChatHistoryViewController* history = openHistory(room);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(runUntil([&] { return shown(history).size() == 30; }, kPageMs));
    ASSERT_EQ(sentFrames(kPublicHistory).size(), 1);

    // Pull and lift, then a tap on the page while its strip still shows.
    const QPointF middle = Touch::centerInWindow(history->webView());
    drag(middle, middle + QPointF(0, 80));
    ASSERT_NE(history->webView()->loadingMoreView(), nullptr) << "the older page is on its way";
    tap(middle);
    ASSERT_TRUE(runUntil([&] { return shown(history).size() >= 60; }, kPageMs));
    runUntilIdle();
    settle(300);
    const QStringList lines = shown(history);
    EXPECT_EQ(lines.size(), 60) << "30 older lines, once";
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    EXPECT_TRUE(lines.first().endsWith("line 11"));
    EXPECT_EQ(sentFrames(kPublicHistory).size(), 2);
    EXPECT_EQ(history->webView()->loadingMoreView(), nullptr);
}

// An older page asked on a socket the room then replaces (the account changed: a new login) is
// never answered: the strip goes, and a pull asks for the page again on the new socket.
TEST_F(ChatHistoryTest, APageAskedBeforeTheRoomReconnectsIsAskedAgainByAPull)
{
    setLines(70);
    VideoChatViewController* room = enterWithPages();
    LuvoChatHistoryViewController* history = openHistory(room);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(runUntil([&] { return shown(history).size() == 30; }, kPageMs));
    // The server takes the next page's request and never answers it.
    const luvo::devserver::FrameHandler pages = dev().frameHandler(kPublicHistory);
    std::atomic<bool> answering = false;
    dev().handleFrame(kPublicHistory, [&](const luvo::devserver::RoomFrame& frame, const QJsonObject& json) {
        return answering ? pages(frame, json) : QStringList();
    });
    const QPointF middle = Touch::centerInWindow(history->webView());
    drag(middle, middle + QPointF(0, 80));
    waitForSent(kPublicHistory, 2);
    ASSERT_NE(history->webView()->loadingMoreView(), nullptr);

    NotificationCenter::defaultCenter().post(QString::fromLatin1(kMyInfoChangedNotification));
    EXPECT_FALSE(room->isConnected());
    waitFor([&] { return room->isConnected(); });
    settle(0);
    EXPECT_EQ(history->webView()->loadingMoreView(), nullptr) << "the strip of a page that will not come";

    answering = true;
    const double oldest = history->firstMsgTimeInterval();
    drag(middle, middle + QPointF(0, 80));
    const QList<QVariantMap> asked = waitForSent(kPublicHistory, 1); // on the new connection
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().value("i").toDouble(), oldest);
    ASSERT_TRUE(runUntil([&] { return shown(history).size() == 60; }, kPageMs));
    EXPECT_TRUE(shown(history).first().endsWith("line 11"));
    EXPECT_EQ(history->webView()->loadingMoreView(), nullptr);
}

// What a name's choice leaves in the room, back from the history: the room fills the window
// again, with the gift panel or the keyboard where a tap in the room itself puts them.
TEST_F(ChatHistoryTest, BackFromANamesChoiceTheRoomsBarsAreWhereTheyBelong)
{
    setLines(40);
    VideoChatViewController* room = enterWithPages();
    // The gift panel as the room's own button opens it.
    tap("giftButton");
    settle(300);
    ASSERT_TRUE(room->bottomBar()->giftBtn()->isSelected());
    const QRectF giftPanel = inWindow(room->gifts()->existingPanel());
    const QRectF barWithGifts = inWindow(room->bottomPanel());
    tap(QPointF(160, 120));
    settle(300);
    ASSERT_FALSE(room->bottomBar()->giftBtn()->isSelected());

    struct Case {
        const char* choice;
        const char* screenshot;
    };
    for (const Case& c :
         {Case{"menuSendGift", "history_gift_back_in_room"}, Case{"menuChatWith", "history_chat_back_in_room"}}) {
        SCOPED_TRACE(c.choice);
        LuvoChatHistoryViewController* history = openHistory(room);
        ASSERT_NE(history, nullptr);
        eval(history->webView(), "document.querySelector('#lines .person').click()");
        ASSERT_TRUE(runUntil([&] { return history->popupMenu() != nullptr; }, kPageMs));
        settle(0);
        tapShown(c.choice);
        settle(1000);
        ASSERT_EQ(app.nav->topViewController(), room);
        EXPECT_EQ(inWindow(room->view()), QRectF(QPointF(0, 0), window->size()));
        if (QString(c.choice) == "menuSendGift") {
            EXPECT_TRUE(room->bottomBar()->giftBtn()->isSelected());
            EXPECT_EQ(inWindow(room->gifts()->existingPanel()), giftPanel);
            EXPECT_EQ(inWindow(room->bottomPanel()), barWithGifts);
        } else {
            EXPECT_TRUE(room->bottomBar()->chatTextField()->isFirstResponder());
            auto* keyboard = window->findChild<QWidget*>(QStringLiteral("keyboardStandIn"));
            ASSERT_NE(keyboard, nullptr);
            EXPECT_EQ(QRectF(keyboard->geometry()).top(), inWindow(room->bottomPanel()).bottom());
            EXPECT_EQ(QRectF(keyboard->geometry()).bottom(), window->height());
        }
        waitForPaintedPages(window);
        screenshot("roomchat", c.screenshot);
        tap(QPointF(160, 120)); // closes the panel or the keyboard
        settle(300);
    }
}

TEST_F(ChatHistoryTest, AfterTheUserSpeaksTheHistoryStillHoldsTheRoomsTalk)
{
    controls.setDemoHistory(true); // as under `make run`
    VideoChatViewController* room = enterWithPages();
    typeAndSend(room, QStringLiteral("good evening"));
    waitForSent(kChat, 1);
    LuvoChatHistoryViewController* history = openHistory(room);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(runUntil([&] { return shown(history).size() == 30; }, kPageMs));
    const QStringList lines = shown(history);
    EXPECT_TRUE(lines.last().endsWith("good evening")) << lines.last().toStdString();
    EXPECT_EQ(lines.filter("good evening").size(), 1) << "the rest is the room's";
    // The request: the newest page, 30 lines.
    const QVariantMap asked = sentFrames(kPublicHistory).first();
    EXPECT_FALSE(asked.contains("i"));
    EXPECT_EQ(asked.value("c").toInt(), 30);
}

} // namespace
