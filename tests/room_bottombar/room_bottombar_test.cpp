// The bottom bar on its own: attached to a fake room context whose channel is the real room channel
// on the devserver's room hub, without the room screen, its chat pages or a browser. The chat line
// as it leaves (the text as typed in the frame, bad words masked, emoticon codes in their network
// form, the chat type by target and toggle; nothing for an empty line or a guest), the field's cap
// of 100 units and emoticon choices, the recipient list, and the gift panel, emoticon panel and
// keyboard closing each other.
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyEmotionPannel.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"
#include "tests/support/room_feature_test.h"

#include <QJsonDocument>

namespace {

// What the bar posts for the room and the gifts, as text.
class RecordingPosts : public QObject {
public:
    // Tests compare the whole list, so they clear it before a step whose posts they want to see
    // alone.
    QStringList calls;

    void listen(RoomEvents& events)
    {
        // The flag is written as a number: "giftPanel 1" asks for the panel to open, "giftPanel 0"
        // for it to close.
        events.bar.giftPanelAsked.subscribe(this,
                                            [this](bool show) { calls << QStringLiteral("giftPanel %1").arg(show); });
        events.chat.publicChatAsked.subscribe(this, [this] { calls << QStringLiteral("publicChat"); });
        events.chat.privateChatAsked.subscribe(this, [this] { calls << QStringLiteral("privateChat"); });
        events.bar.speechStarted.subscribe(this, [this] { calls << QStringLiteral("speechStarted"); });
        events.bar.speechEnded.subscribe(this, [this](const QString& error) { calls << "speechEnded " + error; });
        events.bar.listRowChosen.subscribe(
            this, [this](int listType, int row) { calls << QStringLiteral("list %1 %2").arg(listType).arg(row); });
    }
};

std::shared_ptr<UserInfo> user(int userId, const QString& nickname)
{
    auto info = std::make_shared<UserInfo>();
    info->userId = userId;
    info->nickname = nickname;
    return info;
}

} // namespace

class RoomBottomBarTest : public RoomFeatureTest<RoomBottomBar> {
protected:
    // The host's user id is the room's own id, so a line to the host is expected to carry kRoom as
    // its dUserId.
    static constexpr int kHost = kRoom;

    // The bar in its slot, the recipients as the room's frames leave them (everyone, the host),
    // the feature attached, the room joined.
    void attach()
    {
        openScreen(room->screen());
        // The order matters to the tests: row 0 is everyone with id -1, row 1 is the host, and a
        // user added later lands at row 2. The list must also be filled before first() is called
        // on it below.
        room->state().msgToArray = {user(-1, "Everyone"), user(kHost, "Host")};
        feature = std::make_unique<RoomBottomBar>();
        // The recorder subscribes before the bar is attached, so a post made during attaching
        // would be recorded as well.
        host.listen(room->events());
        feature->attach(*room);
        feature->applyRoleLook();
        feature->setRecipientName(room->state().msgToArray.first()->nickname); // as the room does
        room->join();
        // Lines are sent over the room channel, so no test may type before it is connected.
        waitFor([&] { return room->isConnected(); });
        settle(0);
    }
    // Calls the send handler directly, with no tap on a button. The frame reaches the server
    // later, so a caller that needs it goes on to waitForSent.
    void typeAndSend(const QString& text)
    {
        feature->chatTextField()->setText(text);
        feature->onBtnSendText();
        settle(0);
    }
    // Returns all chat frames since the start of the test, not just the new ones, so callers pass
    // a running total. The wait also ends on more frames than asked for, which is why an exact
    // count has to be checked by the caller.
    QList<QVariantMap> waitForSent(int count)
    {
        waitFor([&] { return sentFrames(RoomMsgTag::kChat).size() >= count; });
        return sentFrames(RoomMsgTag::kChat);
    }
    qreal barTop() const { return viewFrame(room->slot(RoomContext::Slot::BottomBar)).top(); }
    // At rest the bar's bottom edge lies on the overlay's bottom edge, so its top is the overlay's
    // height less its own.
    qreal restingTop() const
    {
        return viewFrame(room->slot(RoomContext::Slot::Overlay)).height() -
               viewFrame(room->slot(RoomContext::Slot::BottomBar)).height();
    }

    // This is the recorder standing in for the room around the bar, not the room's host user, who
    // is kHost.
    RecordingPosts host;
};

TEST_F(RoomBottomBarTest, TextLeavesAsTypedWithBadWordsAndEmoticonCodesReplaced)
{
    // The bad word row depends on this dictionary, which is released again at the end of the test.
    LuvoTools::initFilterDic();
    attach();
    struct Row {
        const char* name;
        QString typed;
        QString content;
    };
    // Masking puts one asterisk per letter and keeps the rest, so "Shit!" becomes four asterisks
    // and the exclamation mark. Emoticon codes are replaced wherever they occur, without regard to
    // word ends: "/update" starts with "/up", so "date" is left behind the network form. Quotes,
    // backslashes and control characters must come back from the JSON exactly as typed.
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
        typeAndSend(row.typed);
        // Waiting for the new total ensures that last() is this row's line and not the one before
        // it.
        const QList<QVariantMap> frames = waitForSent(++sent);
        ASSERT_EQ(frames.size(), sent);
        EXPECT_EQ(frames.last().value("content").toString(), row.content);
        EXPECT_EQ(frames.last().value("contentType").toInt(), 1);
        EXPECT_TRUE(feature->chatTextField()->text().isEmpty());
    }
    // Every frame on the wire is one valid JSON object.
    for (const auto& frame : server->server().framesFromClients(kRoom))
        EXPECT_TRUE(QJsonDocument::fromJson(frame.text.toUtf8()).isObject()) << frame.text.toStdString();
    LuvoTools::unInitFilterDic();
}

TEST_F(RoomBottomBarTest, ChatTypeFollowsTargetAndPrivateToggle)
{
    attach();
    struct Row {
        const char* name;
        int targetRow; // in the chat-target list: 0 everyone, 1 the host
        bool privateToggle;
        int chatType;
        int dUserId;
        const char* tab; // the chat tab the room is asked to show after the line
    };
    // The expected type is 0 for everyone, 1 for a named target in public and 2 for one in
    // private. Everyone has no private form, so pressing the toggle there changes neither the type
    // nor the tab.
    const Row rows[] = {
        {"everyone", 0, false, 0, -1, "publicChat"},
        {"everyone: the toggle stays off", 0, true, 0, -1, "publicChat"},
        {"the host in public", 1, false, 1, kHost, "publicChat"},
        {"a named target in public", 2, false, 1, 20001, "publicChat"},
        {"a named target in private", 2, true, 2, 20001, "privateChat"},
    };
    // Adding a user also selects it, as the label shows. Lily becomes the third entry, the row 2
    // used in the table.
    feature->addUserToMsgList(20001, "Lily");
    EXPECT_EQ(feature->recipientLabel()->text(), "Lily");
    feature->addUserToMsgList(20001, "Lily"); // listed once
    EXPECT_EQ(room->state().msgToArray.size(), 3);
    int sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.calls.clear();
        // The list has to be opened before a row is chosen, because didSelectItemAt serves other
        // lists too, such as the gift count below.
        feature->onSendToBtnClicked();
        EXPECT_NE(feature->curPopover(), nullptr);
        feature->didSelectItemAt(row.targetRow);
        EXPECT_EQ(feature->curPopover(), nullptr);
        EXPECT_EQ(feature->recipientLabel()->text(), room->state().msgToArray[row.targetRow]->nickname);
        EXPECT_EQ(feature->privateBtn()->isSelected(), false);
        // The toggle is pressed after the target is chosen, since it is expected to be off at that
        // point.
        if (row.privateToggle)
            feature->onPrivateBtnClicked();
        typeAndSend(QStringLiteral("hello"));
        const QVariantMap frame = waitForSent(++sent).last();
        EXPECT_EQ(frame.value("chatType").toInt(), row.chatType);
        EXPECT_EQ(frame.value("dUserId").toInt(), row.dUserId);
        EXPECT_EQ(host.calls, QStringList{row.tab});
        // Turned off by hand so that a private row cannot carry over into the next one.
        feature->privateBtn()->setSelected(false);
    }
}

TEST_F(RoomBottomBarTest, TheRoomsListsComeBackToTheRoom)
{
    attach();
    QWidget* anchor = feature->giftBtn();
    // The bar shows this list on the room's behalf: the choice is posted as list type and row, and
    // the bar's own chat target must not move. Choosing "5", the second entry, gives row 1 and so
    // "list 2 1".
    feature->showPopoverForView(anchor, {"1", "5"}, 150, RoomBottomBar::kListGiftCount);
    EXPECT_EQ(feature->popType(), RoomBottomBar::kListGiftCount);
    feature->didSelectItemAt(1);
    EXPECT_EQ(host.calls, QStringList{"list 2 1"});
    EXPECT_EQ(room->state().selMsgToIndex, 0) << "the chat target stays";
}

TEST_F(RoomBottomBarTest, TheRecipientTheRoomChoseIsNamedInTheBar)
{
    attach();
    struct Row {
        const char* name;
        int chosen;      // the state's chat recipient
        bool hostRecord; // the host's record has come (the host is listed)
        const char* label;
    };
    // In the last row the chosen index 1 points past a list that holds just everyone. The bar must
    // not read that entry and takes the name from the state's nickName instead.
    const Row rows[] = {
        {"the host, as the stream starts", 1, true, "Host"},
        {"everyone", 0, true, "Everyone"},
        {"the host before the host's record", 1, false, "Host"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RoomState& state = room->state();
        state.nickName = QStringLiteral("Host");
        state.msgToArray = {user(-1, "Everyone")};
        if (row.hostRecord)
            state.msgToArray << user(kHost, "Host");
        // A wrong name goes in first, so a label that merely kept its old text would fail.
        feature->setRecipientName(QStringLiteral("somebody else"));
        state.selMsgToIndex = row.chosen;
        // The fields above are plain assignments; this call is what tells the bar. The label is
        // read with no settling in between, so it must be updated before markChanged returns.
        state.markChanged(RoomState::Area::Recipients);
        EXPECT_EQ(feature->recipientLabel()->text(), row.label);
    }
}

// That nothing was sent cannot be waited for, so a valid line follows the two refused ones. If
// either had gone out, the count would exceed one or the first frame would not read "last".
TEST_F(RoomBottomBarTest, EmptyLineAndGuestSendNothing)
{
    attach();
    typeAndSend(QString());
    // A null user is what makes the sender a guest here; the user is put back below before the
    // final line.
    room->user = nullptr;
    typeAndSend(QStringLiteral("from a guest"));
    EXPECT_EQ(room->loginPrompts, 1);
    EXPECT_EQ(feature->chatTextField()->text(), QStringLiteral("from a guest")); // kept for after the login
    room->user = std::make_shared<MeInfo>();
    room->user->userId = kMe;
    typeAndSend(QStringLiteral("last"));
    const QList<QVariantMap> frames = waitForSent(1);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().value("content").toString(), "last");
}

TEST_F(RoomBottomBarTest, FieldKeepsOneHundredUnitsWithoutSplittingAPair)
{
    attach();
    TextField* field = feature->chatTextField();
    // One visible character but two UTF-16 units, a surrogate pair, and the cap counts units.
    const QString smile = QString::fromUtf8("😀");
    struct Row {
        const char* name;
        QString pasted;
        QString kept;
    };
    // With 99 letters the pair would fill units 100 and 101, so it is dropped whole and 99 remain.
    // With 98 it ends exactly at 100 and stays, while "tail" is cut.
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
        // The text goes in through the focused field's insertion, as a paste does, rather than
        // through setText.
        field->insertText(row.pasted);
        EXPECT_EQ(field->text(), row.kept);
        field->resignFirstResponder();
    }
    // The same rule called directly, without a field: 101 units in, 99 out.
    EXPECT_EQ(RoomBottomBar::capChatText(QString(99, 'z') + smile).size(), 99);
}

TEST_F(RoomBottomBarTest, EmoticonChoiceAppendsOnlyWithinTheCap)
{
    attach();
    const QStringList codes = JyEmotionPannel::getAllEmotions();
    ASSERT_EQ(codes.size(), 35);
    EXPECT_EQ(codes.first(), QString::fromUtf8("/鼓掌"));
    // The number in the network form is the list index plus one, so index 34, the last of the 35,
    // gives 35.
    EXPECT_EQ(JyEmotionPannel::networkForm(34), "[x_35grievance]");
    feature->chatTextField()->setText(QString(97, 'a'));
    feature->onEmotionSelected(QStringLiteral("/up")); // 100: taken
    EXPECT_EQ(feature->chatTextField()->text().size(), 100);
    feature->chatTextField()->setText(QString(98, 'a'));
    // Unlike pasted text, a code that does not fit is not cut: 98 and 3 make 101, so the field
    // stays as it was. A cut code would no longer match the list and would leave as plain text.
    feature->onEmotionSelected(QStringLiteral("/up")); // 101: ignored
    EXPECT_EQ(feature->chatTextField()->text(), QString(98, 'a'));
}

TEST_F(RoomBottomBarTest, GiftEmoticonsAndKeyboardCloseEachOther)
{
    attach();
    feature->onGiftBtnClicked();
    // The wait gives the panels time to reach their end positions before states and frames are
    // compared.
    settle(300);
    EXPECT_TRUE(feature->giftBtn()->isSelected());
    // The bar does not open the gift panel itself; it marks its button and asks the room through
    // the event.
    EXPECT_EQ(host.calls, QStringList{"giftPanel 1"});

    host.calls.clear();
    feature->onEmotionBtnClicked(); // under the gift panel: the emoticon panel takes its place
    settle(300);
    // Closing the gift panel is again a request to the room, while the emoticon panel belongs to
    // the bar and posts nothing here.
    EXPECT_EQ(host.calls, QStringList{"giftPanel 0"});
    EXPECT_FALSE(feature->giftBtn()->isSelected());
    EXPECT_TRUE(feature->emoBtn()->isSelected());
    const qreal emotionHeight = viewFrame(feature->emotionPannel()).height();
    const qreal roomHeight = viewFrame(room->slot(RoomContext::Slot::Overlay)).height();
    // The open panel sits on the overlay's bottom edge and lifts the bar by its own height: a
    // panel 200 high would put the bar 200 above its resting place.
    EXPECT_EQ(viewFrame(feature->emotionPannel()).top(), roomHeight - emotionHeight);
    EXPECT_EQ(barTop(), restingTop() - emotionHeight);
    screenshot("room_bottombar", "emoticon_panel");

    // The result tells whether anything was open to close, hence true here and false on the second
    // call below.
    EXPECT_TRUE(feature->hidePopupViews());
    settle(300);
    EXPECT_FALSE(feature->emoBtn()->isSelected());
    // A closed panel is not removed but parked with its top on the overlay's bottom edge, just out
    // of view.
    EXPECT_EQ(viewFrame(feature->emotionPannel()).top(), roomHeight);
    EXPECT_EQ(barTop(), restingTop());
    EXPECT_FALSE(feature->hidePopupViews()) << "nothing left open";

    // A guest's emoticon tap asks for the login and opens nothing.
    room->user = nullptr;
    feature->onEmotionBtnClicked();
    EXPECT_EQ(room->loginPrompts, 1);
    EXPECT_FALSE(feature->emoBtn()->isSelected());
}
