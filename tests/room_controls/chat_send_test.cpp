// The chat line through the whole room: nothing for an empty line, a guest gets the room's login
// panel and keeps the text; a sent line comes back into the public page, a line to the host names
// the host as the room does. The line itself (escaping, bad words, emoticon codes, chat types, the
// field's cap): tests/room_bottombar.
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "platform/string_table.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "platform/user_defaults.h"
#include "tests/room_controls/room_controls_fixture.h"
#include "tests/support/idle_wait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

using ChatSendTest = RoomControlsTest;

TEST_F(ChatSendTest, EmptyLineAndGuestSendNothing)
{
    VideoChatViewController* room = enter();
    typeAndSend(room, QString());
    signIn(0);
    typeAndSend(room, QStringLiteral("from a guest"));
    EXPECT_NE(room->loginPrompt()->panel(), nullptr);
    EXPECT_EQ(room->bottomBar()->chatTextField()->text(), QStringLiteral("from a guest")); // kept for after the login
    signIn(kViewer);
    typeAndSend(room, QStringLiteral("last"));
    const QList<QVariantMap> frames = waitForSent(kChat, 1);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().value("content").toString(), "last");
}

TEST_F(ChatSendTest, EchoedLineShowsInThePublicPage)
{
    VideoChatViewController* room = enter();
    waitForPage(webPage(room->chat()->publicPage()));
    typeAndSend(room, QStringLiteral("hi \"all\" \\o/"));
    EXPECT_TRUE(runUntil(
        [&] { return linesOf(webView(room->chat()->publicView())).join('|').contains("hi \"all\" \\o/"); }, kPageMs));
    paintedScreenshot("room_controls", "chat_echo");
}

TEST_F(ChatSendTest, ALineToTheHostCallsTheHostAsTheRoomDoes)
{
    signIn(200001); // the seed account luvofan, "Luvo Fan"
    VideoChatViewController* room = enter();
    waitForPage(webPage(room->chat()->publicPage()));
    room->bottomBar()->onSendToBtnClicked();
    room->bottomBar()->didSelectItemAt(1); // the host
    typeAndSend(room, QStringLiteral("晚上好"));
    const QVariantMap frame = waitForSent(kChat, 1).last();
    EXPECT_EQ(frame.value("dUserId").toInt(), kRoom);
    EXPECT_TRUE(runUntil(
        [&] { return linesOf(webView(room->chat()->publicView())).join('|').contains(QStringLiteral("晚上好")); },
        kPageMs));
    const QString lines = linesOf(webView(room->chat()->publicView())).join('|');
    EXPECT_TRUE(lines.contains(QStringLiteral("小鹿"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("user1001"))) << lines.toStdString();
}

TEST_F(ChatSendTest, TheUsageNoticeHoldsTheChatUntilItIsAnswered)
{
    VideoChatViewController* room = enter();
    UserDefaults::standardUserDefaults().setIntegerForKey(0, "ShowChatWarningLive");
    tap("chatTextField");
    settle(300);
    ASSERT_TRUE(room->bottomBar()->chatTextField()->isFirstResponder());
    type(QStringLiteral("hello"));
    room->showLiveChatWarning(); // the room's information comes while the user types
    settle(300);
    ASSERT_TRUE(showing("noticeDialog"));
    // The keys and the return key go nowhere while the notice shows, nor do taps on the field and
    // the send button.
    const auto key = [&](Qt::Key code, const QString& text) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(window->windowHandle(), &event);
        }
        drainMainQueue();
    };
    key(Qt::Key_unknown, QStringLiteral(" more"));
    key(Qt::Key_Return, QStringLiteral("\r"));
    tap(Touch::centerInWindow(room->bottomBar()->chatTextField()));
    tap("btnSendText");
    settle(300);
    EXPECT_FALSE(room->bottomBar()->chatTextField()->isFirstResponder());
    EXPECT_EQ(room->bottomBar()->chatTextField()->text(), QStringLiteral("hello"));
    runUntilIdle();
    EXPECT_TRUE(sentFrames(kChat).isEmpty());
    EXPECT_TRUE(showing("noticeDialog"));
    screenshot("room_controls", "usage_notice_over_the_chat");

    tapShown("noticeConfirmButton");
    settle(300);
    tap("chatTextField");
    settle(300);
    ASSERT_TRUE(room->bottomBar()->chatTextField()->isFirstResponder());
    key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(waitForSent(kChat, 1).first().value("content").toString(), "hello");
}

} // namespace
