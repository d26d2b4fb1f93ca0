// The chat line as it leaves the room: the text as typed in the frame (the JSON writer escapes it),
// bad words masked, emoticon codes in their network form, the chat type by target and toggle;
// nothing for an empty line or a guest; the field's cap of 100 units and emoticon choices.
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyEmotionPannel.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomFrameHandlers.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "tests/room_controls/room_controls_fixture.h"

#include <QJsonDocument>

namespace {

using ChatSendTest = RoomControlsTest;

TEST_F(ChatSendTest, TextLeavesAsTypedWithBadWordsAndEmoticonCodesReplaced)
{
    LuvoTools::initFilterDic();
    VideoChatViewController* room = enter();
    struct Row {
        const char* name;
        QString typed;
        QString content;
    };
    const Row rows[] = {
        {"backslash", QStringLiteral("a\\b"), QStringLiteral("a\\b")},
        {"double quote", QStringLiteral("say \"hi\""), QStringLiteral("say \"hi\"")},
        {"backslash before a quote", QStringLiteral("\\\""), QStringLiteral("\\\"")},
        {"newline", QStringLiteral("one\ntwo"), QStringLiteral("one\ntwo")},
        {"control character", QStringLiteral("bell\x07!"), QStringLiteral("bell\x07!")},
        {"bad word", QStringLiteral("Shit!"), QStringLiteral("****!")},
        {"emoticons only, in list order", QStringLiteral("/鼓掌/up"), QStringLiteral("[x_01good][x_02up]")},
        {"a code inside a word", QStringLiteral("/update"), QStringLiteral("[x_02up]date")},
        {"an unknown code", QStringLiteral("/nothing"), QStringLiteral("/nothing")},
    };
    int sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typeAndSend(room, row.typed);
        const QList<QVariantMap> frames = waitForSent(kChat, ++sent);
        ASSERT_EQ(frames.size(), sent);
        EXPECT_EQ(frames.last().value("content").toString(), row.content);
        EXPECT_EQ(frames.last().value("contentType").toInt(), 1);
        EXPECT_TRUE(room->chatTextField()->text().isEmpty());
    }
    // Every frame on the wire is one valid JSON object.
    for (const auto& frame : dev().framesFromClients(kRoom))
        EXPECT_TRUE(QJsonDocument::fromJson(frame.text.toUtf8()).isObject()) << frame.text.toStdString();
    LuvoTools::unInitFilterDic();
}

TEST_F(ChatSendTest, ChatTypeFollowsTargetAndPrivateToggle)
{
    VideoChatViewController* room = enter();
    struct Row {
        const char* name;
        int targetRow; // in the chat-target list: 0 everyone, 1 the host
        bool privateToggle;
        int chatType;
        int dUserId;
        bool privateTab;
    };
    const Row rows[] = {
        {"everyone", 0, false, 0, -1, false},
        {"everyone: the toggle stays off", 0, true, 0, -1, false},
        {"a named target in public", 2, false, 1, 20001, false},
        {"a named target in private", 2, true, 2, 20001, true},
    };
    room->addUserToMsgList(20001, "Lily");
    int sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        room->onSendToBtnClicked();
        room->didSelectItemAt(row.targetRow);
        EXPECT_EQ(room->privateBtn()->isSelected(), false);
        if (row.privateToggle)
            room->onPrivateBtnClicked();
        typeAndSend(room, QStringLiteral("hello"));
        const QVariantMap frame = waitForSent(kChat, ++sent).last();
        EXPECT_EQ(frame.value("chatType").toInt(), row.chatType);
        EXPECT_EQ(frame.value("dUserId").toInt(), row.dUserId);
        EXPECT_EQ(room->isPrivateChatShowing(), row.privateTab);
        room->privateBtn()->setSelected(false);
    }
}

TEST_F(ChatSendTest, EmptyLineAndGuestSendNothing)
{
    VideoChatViewController* room = enter();
    typeAndSend(room, QString());
    signIn(0);
    typeAndSend(room, QStringLiteral("from a guest"));
    EXPECT_NE(room->loginPanel(), nullptr);
    EXPECT_EQ(room->chatTextField()->text(), QStringLiteral("from a guest")); // kept for after the login
    signIn(kViewer);
    typeAndSend(room, QStringLiteral("last"));
    const QList<QVariantMap> frames = waitForSent(kChat, 1);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().value("content").toString(), "last");
}

TEST_F(ChatSendTest, EchoedLineShowsInThePublicPage)
{
    VideoChatViewController* room = enter();
    waitForPage(room->webViewMgr());
    typeAndSend(room, QStringLiteral("hi \"all\" \\o/"));
    EXPECT_TRUE(runUntil([&] { return linesOf(room->chatWebView()).join('|').contains("hi \"all\" \\o/"); }, kPageMs));
    paintedScreenshot("room_controls", "chat_echo");
}

TEST_F(ChatSendTest, ALineToTheHostCallsTheHostAsTheRoomDoes)
{
    signIn(200001); // the seed account luvofan, "Luvo Fan"
    VideoChatViewController* room = enter();
    waitForPage(room->webViewMgr());
    room->onSendToBtnClicked();
    room->didSelectItemAt(1); // the host
    typeAndSend(room, QStringLiteral("晚上好"));
    const QVariantMap frame = waitForSent(kChat, 1).last();
    EXPECT_EQ(frame.value("dUserId").toInt(), kRoom);
    EXPECT_TRUE(
        runUntil([&] { return linesOf(room->chatWebView()).join('|').contains(QStringLiteral("晚上好")); }, kPageMs));
    const QString lines = linesOf(room->chatWebView()).join('|');
    EXPECT_TRUE(lines.contains(QStringLiteral("小鹿"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("user1001"))) << lines.toStdString();
}

TEST_F(ChatSendTest, FieldKeepsOneHundredUnitsWithoutSplittingAPair)
{
    VideoChatViewController* room = enter();
    TextField* field = room->chatTextField();
    const QString smile = QString::fromUtf8("😀");
    struct Row {
        const char* name;
        QString pasted;
        QString kept;
    };
    const Row rows[] = {
        {"150 letters keep 100", QString(150, 'x'), QString(100, 'x')},
        {"exactly 100", QString(100, 'y'), QString(100, 'y')},
        {"a pair across the cut keeps 99", QString(99, 'z') + smile + "tail", QString(99, 'z')},
        {"a pair ending at 100 stays", QString(98, 'w') + smile + "tail", QString(98, 'w') + smile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field->setText(QString());
        field->becomeFirstResponder();
        field->insertText(row.pasted);
        EXPECT_EQ(field->text(), row.kept);
        field->resignFirstResponder();
    }
    EXPECT_EQ(VideoChatViewController::capChatText(QString(99, 'z') + smile).size(), 99);
}

TEST_F(ChatSendTest, EmoticonChoiceAppendsOnlyWithinTheCap)
{
    VideoChatViewController* room = enter();
    const QStringList codes = JyEmotionPannel::getAllEmotions();
    ASSERT_EQ(codes.size(), 35);
    EXPECT_EQ(codes.first(), QString::fromUtf8("/鼓掌"));
    EXPECT_EQ(JyEmotionPannel::networkForm(34), "[x_35grievance]");
    room->chatTextField()->setText(QString(97, 'a'));
    room->onEmotionSelected(QStringLiteral("/up")); // 100: taken
    EXPECT_EQ(room->chatTextField()->text().size(), 100);
    room->chatTextField()->setText(QString(98, 'a'));
    room->onEmotionSelected(QStringLiteral("/up")); // 101: ignored
    EXPECT_EQ(room->chatTextField()->text(), QString(98, 'a'));
}

} // namespace
