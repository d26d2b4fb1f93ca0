// The chat line through the whole room: nothing for an empty line, a guest gets the room's login
// panel and keeps the text; a sent line comes back into the public page, a line to the host names
// the host as the room does; two accounts in one room hear each other, each line with its time, an
// invisible one's lines from the room's mystery member.
// The line itself (escaping, bad words, emoticon codes, chat types, the field's cap):
// tests/room_bottombar.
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QWebSocket>
#include <QWindow>

#include <optional>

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

// Two accounts in one room: each hears the other's public lines, a private line reaches its
// target, and the user's own line shows once, as it comes back from the room.
TEST_F(ChatSendTest, TwoAccountsInOneRoomHearEachOther)
{
    signIn(200001); // "Luvo Fan"
    VideoChatViewController* room = enter();
    waitForPage(webPage(room->chat()->publicPage()));
    waitForPage(webPage(room->chat()->privatePage()));
    WebView* publicPage = webView(room->chat()->publicView());
    WebView* privatePage = webView(room->chat()->privateView());
    // The other account, 夜猫子, on a socket of its own.
    QWebSocket owl;
    QStringList owlHeard;
    QObject::connect(&owl, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value("MsgTag").toInt() == kChat)
            owlHeard << frame.value("sNickname").toString() + ": " + frame.value("content").toString();
    });
    owl.open(dev().roomSocketUrl(kRoom));
    waitFor([&] { return owl.state() == QAbstractSocket::ConnectedState; });
    const auto owlSays = [&](int chatType, int target, const QString& content) {
        owl.sendTextMessage(json({{"MsgTag", kChat},
                                  {"dUserId", target},
                                  {"chatType", chatType},
                                  {"contentType", 1},
                                  {"content", content}}));
    };
    owl.sendTextMessage(json({{"MsgTag", 10010201}, {"roomId", kRoom}, {"userId", 200002}, {"token", "t"}}));

    owlSays(0, -1, QStringLiteral("晚上好"));
    owlSays(2, 200001, QStringLiteral("psst"));
    // Each line, the user's own too, begins with the time it was said.
    const auto timed = [](const QString& line) {
        return QRegularExpression("^L:\\d\\d:\\d\\d " + QRegularExpression::escape(line) + "$");
    };
    const QString said = QStringLiteral("夜猫子") + localizedString("Said:") + QStringLiteral("晚上好");
    ASSERT_TRUE(runUntil([&] { return linesOf(publicPage).indexOf(timed(said)) >= 0; }, kPageMs));
    ASSERT_TRUE(runUntil([&] { return linesOf(privatePage).join('|').contains("psst"); }, kPageMs));
    EXPECT_EQ(room->chat()->newPrivateMsgCount(), 1);

    typeAndSend(room, QStringLiteral("hi owl"));
    waitFor([&] { return owlHeard.contains(QStringLiteral("Luvo Fan: hi owl")); });
    owlSays(0, -1, QStringLiteral("after"));
    ASSERT_TRUE(runUntil([&] { return linesOf(publicPage).join('|').contains("after"); }, kPageMs));
    const QStringList lines = linesOf(publicPage);
    const QStringList own = lines.filter("hi owl");
    ASSERT_EQ(own.size(), 1) << "the own line, once";
    EXPECT_TRUE(timed(localizedString("Me") + localizedString("Said:") + "hi owl").match(own[0]).hasMatch())
        << own[0].toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("晚上好")).size(), 1);
    paintedScreenshot("roomchat", "room_other_users_line");
    owl.close();
}

// An account in invisible mode is the room's mystery member in what it says: another account's
// public and private pages show its lines from 神秘人, with the mystery mark, never its own name.
TEST_F(ChatSendTest, AnInvisibleAccountsLinesReachOthersFromTheMysteryMember)
{
    constexpr int kFan = 200001; // "Luvo Fan"
    constexpr int kOwl = 200002; // the seed's nightowl, 夜猫子, in invisible mode
    controls.setAccounts([](int userId) -> std::optional<QJsonObject> {
        if (userId != kOwl)
            return std::nullopt;
        return QJsonObject{{"nickname", QStringLiteral("夜猫子")}, {"mysType", 2}};
    });
    signIn(kFan);
    VideoChatViewController* room = enter();
    waitForPage(webPage(room->chat()->publicPage()));
    waitForPage(webPage(room->chat()->privatePage()));
    QWebSocket owl;
    owl.open(dev().roomSocketUrl(kRoom));
    waitFor([&] { return owl.state() == QAbstractSocket::ConnectedState; });
    owl.sendTextMessage(json({{"MsgTag", 10010201}, {"roomId", kRoom}, {"userId", kOwl}, {"token", "t"}}));

    const struct {
        const char* content;
        int chatType;
        int target;
        QWidget* page;
        const char* tab;
        const char* screenshot;
    } lines[] = {
        {"大家好", 0, -1, room->chat()->publicView(), "publicChatBtn", "invisible_sender_public"},
        {"悄悄话", 2, kFan, room->chat()->privateView(), "privateChatBtn", "invisible_sender_private"},
    };
    for (const auto& row : lines) {
        SCOPED_TRACE(row.content);
        const QString content = QString::fromUtf8(row.content);
        owl.sendTextMessage(json({{"MsgTag", kChat},
                                  {"dUserId", row.target},
                                  {"chatType", row.chatType},
                                  {"contentType", 1},
                                  {"content", content}}));
        WebView* page = webView(row.page);
        ASSERT_TRUE(runUntil([&] { return linesOf(page).join('|').contains(content); }, kPageMs));
        const QStringList said = linesOf(page).filter(content);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(QStringLiteral("神秘人"))) << said[0].toStdString();
        EXPECT_FALSE(linesOf(page).join('|').contains(QStringLiteral("夜猫子"))) << said[0].toStdString();
        // The name is the mystery member's link, after its mark: a tap on it opens nothing.
        EXPECT_EQ(eval(page, QStringLiteral("Array.from(document.querySelectorAll('#lines .android_from'))"
                                            ".filter(function (a) { return a.getAttribute('isMys') == '1' &&"
                                            " a.previousElementSibling && a.previousElementSibling.src &&"
                                            " a.previousElementSibling.src.indexOf('x_icon.png') >= 0; })"
                                            ".map(function (a) { return a.textContent; }).join('|')")),
                  QStringLiteral("神秘人"));
        tap(QString::fromLatin1(row.tab));
        settle(300);
        paintedScreenshot("room_controls", QString::fromLatin1(row.screenshot));
    }
    owl.close();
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
