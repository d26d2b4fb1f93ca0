// The room's panels through the window: the gift panel, the emoticon panel and the keyboard close
// each other; the gift panel takes the bar away; background taps close, in order, the login panel,
// the open panels, then toggle the bar; the bar hides itself five seconds after entry; the tabs
// show their content and the bottom panel; a guest's emoticon or speech tap gets the login panel.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/LuvoGiftStarView.h"
#include "Luvo/RoomGifts/RoomGiftStar.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "platform/speech_recognizer.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"
#include "tests/room_controls/room_controls_fixture.h"

namespace {

constexpr QPointF kStagePoint(160, 120); // the video, under no control (the seats strip stands below)

class PanelsTest : public RoomControlsTest {
protected:
    static qreal bottomY(VideoChatViewController* room) { return viewFrame(room->bottomPanel()).top(); }
    static qreal restingY(VideoChatViewController* room)
    {
        return viewFrame(room->view()).height() - viewFrame(room->bottomPanel()).height();
    }
};

TEST_F(PanelsTest, GiftEmoticonsAndKeyboardCloseEachOther)
{
    VideoChatViewController* room = enter();
    tap("giftButton");
    settle(300);
    EXPECT_TRUE(room->bottomBar()->giftBtn()->isSelected());

    room->bottomBar()->onEmotionBtnClicked(); // under the gift panel: the emoticon panel takes its place
    settle(300);
    EXPECT_FALSE(room->bottomBar()->giftBtn()->isSelected());
    EXPECT_TRUE(room->bottomBar()->emoBtn()->isSelected());
    const qreal emotionHeight = viewFrame(room->bottomBar()->emotionPannel()).height();
    EXPECT_EQ(viewFrame(room->bottomBar()->emotionPannel()).top(), viewFrame(room->view()).height() - emotionHeight);
    EXPECT_EQ(bottomY(room), restingY(room) - emotionHeight);
    screenshot("room_controls", "emoticon_panel");

    tap("chatTextField"); // the keyboard closes the emoticon panel
    settle(300);
    EXPECT_TRUE(room->bottomBar()->chatTextField()->isFirstResponder());
    EXPECT_FALSE(room->bottomBar()->emoBtn()->isSelected());
    const qreal raised = bottomY(room);
    EXPECT_LT(raised, restingY(room));

    tap("emoBtn"); // while typing: the panel replaces the keyboard, the bottom stays raised
    settle(300);
    EXPECT_FALSE(room->bottomBar()->chatTextField()->isFirstResponder());
    EXPECT_TRUE(room->bottomBar()->emoBtn()->isSelected());
    EXPECT_EQ(bottomY(room), restingY(room) - emotionHeight);
}

TEST_F(PanelsTest, BackgroundTapsCloseBeforeTheyToggleTheBar)
{
    VideoChatViewController* room = enter();
    EXPECT_TRUE(room->header()->isShowing());
    settle(5'000); // the bar hides itself after entry
    EXPECT_FALSE(room->header()->isShowing());

    tap("giftButton");
    settle(300);
    tap(kStagePoint); // first the panel
    settle(300);
    EXPECT_FALSE(room->bottomBar()->giftBtn()->isSelected());
    EXPECT_FALSE(room->header()->isShowing());
    tap(kStagePoint); // then the bar
    settle(300);
    EXPECT_TRUE(room->header()->isShowing());

    room->gifts()->giftStar()->show(room->nickName(), room->roomState().giftStarArray);
    ASSERT_NE(room->gifts()->giftStar()->bubble(), nullptr);
    setViewHidden(room->gifts()->giftStar()->bubble(), false);
    tap(kStagePoint); // the gift star picture goes first
    EXPECT_TRUE(isViewHidden(room->gifts()->giftStar()->bubble()));
    EXPECT_TRUE(room->header()->isShowing());

    signIn(0);
    tap("emoBtn"); // a guest: the login panel, no emoticons
    settle(300);
    EXPECT_FALSE(room->bottomBar()->emoBtn()->isSelected());
    ASSERT_NE(room->loginPrompt()->panel(), nullptr);
    screenshot("room_controls", "login_panel");
    tap(QPointF(160, 100)); // over the dimmed room
    settle(300);
    EXPECT_EQ(room->loginPrompt()->panel(), nullptr);
    EXPECT_TRUE(room->header()->isShowing());
}

TEST_F(PanelsTest, TheGiftPanelTakesTheBarAwayAndItStaysAwayWhenThePanelCloses)
{
    VideoChatViewController* room = enter();
    ASSERT_TRUE(room->header()->isShowing());
    tap("giftButton");
    settle(300);
    EXPECT_TRUE(room->bottomBar()->giftBtn()->isSelected());
    EXPECT_FALSE(room->header()->isShowing());
    EXPECT_LE(viewFrame(room->header()->view()).bottom(), 0) << "the bar has slid up out of sight";
    screenshot("room_controls", "gift_panel_open");
    settle(5'000); // the bar's own hiding after entry does not bring it back
    EXPECT_FALSE(room->header()->isShowing());

    tap(kStagePoint); // the panel closes; the bar stays away
    settle(300);
    EXPECT_FALSE(room->bottomBar()->giftBtn()->isSelected());
    EXPECT_FALSE(room->header()->isShowing());
    tap(kStagePoint); // then a tap brings it back
    settle(300);
    EXPECT_TRUE(room->header()->isShowing());
}

TEST_F(PanelsTest, TabsShowTheirContentAndTheBottomPanel)
{
    VideoChatViewController* room = enter();
    tap("audienceBtn");
    settle(300);
    EXPECT_FALSE(isViewHidden(room->audienceView()));
    EXPECT_EQ(bottomY(room), viewFrame(room->view()).height()); // hidden below the screen
    EXPECT_EQ(waitForSent(kAudienceList, 1).first().value("startIndex").toInt(), 0);
    tap("audienceBtn"); // already selected: nothing more
    settle(300);
    EXPECT_EQ(sentFrames(kAudienceList).size(), 1);

    tap("magicBoxButton");
    settle(300);
    EXPECT_TRUE(isViewHidden(room->audienceView()));
    EXPECT_FALSE(isViewHidden(room->magicPannel()));
    EXPECT_TRUE(room->roomState().userArray.isEmpty()); // leaving the audience empties it

    tap("privateChatBtn");
    settle(300);
    EXPECT_TRUE(room->chat()->isPrivateChatShowing());
    EXPECT_EQ(bottomY(room), restingY(room));
    EXPECT_EQ(viewFrame(room->tabs()->publicChatBtnArrow()).center().x(),
              RoomTabsBar::markerCentreX(room->tabs()->privateChatBtn()));
}

TEST_F(PanelsTest, SpeechInputBlocksBackgroundTapsAndKeepsTheSound)
{
    VideoChatViewController* room = enter();
    SpeechRecognizer::shared()->setAvailable(false);
    room->bottomBar()->onSpeechBtnClicked(); // no recognizer: nothing changes
    EXPECT_FALSE(room->bShowGuideView());
    SpeechRecognizer::shared()->setAvailable(true);
    tap("speechBtn");
    EXPECT_TRUE(SpeechRecognizer::shared()->isRunning());
    EXPECT_TRUE(room->bShowGuideView());
    EXPECT_FALSE(room->bottomBar()->chatTextField()->isEnabled());
    const bool bar = room->header()->isShowing();
    tap(kStagePoint); // outside the box: it ends the recognition, and the room sees no tap
    EXPECT_EQ(room->header()->isShowing(), bar);
    EXPECT_FALSE(SpeechRecognizer::shared()->isRunning());
    tap("speechBtn");
    // What is heard goes after the typed text, and the field is editable again.
    room->bottomBar()->chatTextField()->setText(QStringLiteral("你好"));
    SpeechRecognizer::shared()->finishWithResult(QStringLiteral("主播"));
    EXPECT_EQ(room->bottomBar()->chatTextField()->text(), QStringLiteral("你好主播"));
    EXPECT_TRUE(room->bottomBar()->chatTextField()->isEnabled());
    EXPECT_FALSE(room->bShowGuideView());
    // A cancelled recognition ends the same way, adding nothing.
    tap("speechBtn");
    EXPECT_FALSE(room->bottomBar()->chatTextField()->isEnabled());
    SpeechRecognizer::shared()->cancel();
    EXPECT_TRUE(room->bottomBar()->chatTextField()->isEnabled());
    EXPECT_EQ(room->bottomBar()->chatTextField()->text(), QStringLiteral("你好主播"));
}

TEST_F(PanelsTest, TheSpeechBoxEndsOnItsCloseButtonATapOutsideOrSilenceAndTheRoomsTapsComeBack)
{
    VideoChatViewController* room = enter();
    SpeechRecognizer* recognizer = SpeechRecognizer::shared();
    const struct {
        const char* how;
        std::function<void()> end;
    } rows[] = {
        {"its close button",
         [&] {
             QWidget* box = recognizer->listeningBox();
             ASSERT_NE(box, nullptr);
             tap(QPointF(box->mapTo(window, QPoint(box->width() - 16, 16))));
         }},
        {"a tap outside it", [&] { tap(kStagePoint); }},
        {"nothing heard for a while", [&] { settle(SpeechRecognizer::kListenMs); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        tap("speechBtn");
        ASSERT_TRUE(recognizer->isRunning());
        EXPECT_TRUE(room->bShowGuideView());
        if (std::string(r.how) == "its close button")
            screenshot("room", "speech_box");
        settle(SpeechRecognizer::kListenMs - 1000); // still listening
        ASSERT_TRUE(recognizer->isRunning());
        r.end();
        settle(300);
        EXPECT_FALSE(recognizer->isRunning());
        EXPECT_FALSE(room->bShowGuideView());
        EXPECT_TRUE(room->bottomBar()->chatTextField()->isEnabled());
    }
    screenshot("room", "speech_closed");
    // The room's own taps are back: one on the stage toggles the bar.
    const bool bar = room->header()->isShowing();
    tap(kStagePoint);
    settle(300);
    EXPECT_NE(room->header()->isShowing(), bar);
}

TEST_F(PanelsTest, TheChatFieldKeepsItsWholeTextAndTheKeyboardTakesItsPlace)
{
    VideoChatViewController* room = enter();
    tap("chatTextField");
    settle(300);
    ASSERT_TRUE(room->bottomBar()->chatTextField()->isFirstResponder());
    const QString line = QStringLiteral("hello there, how is the show tonight");
    type(line);
    settle(300);
    EXPECT_EQ(room->bottomBar()->chatTextField()->text(), line);
    // The keyboard stand-in fills the space the bar rose by, right under it.
    auto* keyboard = window->findChild<QWidget*>(QStringLiteral("keyboardStandIn"));
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->isVisible());
    const QRectF bar(room->bottomPanel()->mapTo(window, QPoint(0, 0)), viewFrame(room->bottomPanel()).size());
    EXPECT_EQ(QRectF(keyboard->geometry()).top(), bar.bottom());
    EXPECT_EQ(QRectF(keyboard->geometry()).bottom(), window->height());
    screenshot("room", "chat_typing");

    room->bottomBar()->chatTextField()->resignFirstResponder();
    settle(300);
    QWidget* gone = window->findChild<QWidget*>(QStringLiteral("keyboardStandIn"));
    EXPECT_TRUE(!gone || !gone->isVisible());
    EXPECT_EQ(bottomY(room), restingY(room));
}

// The chat target's name stands whole in its button, left of the button's arrow, as long as a
// name of a few characters or a short word or two.
TEST_F(PanelsTest, TheChatTargetsNameStandsWholeBesideItsArrow)
{
    VideoChatViewController* room = enter();
    RoomBottomBar* bar = room->bottomBar();
    Label* label = bar->recipientLabel();
    ASSERT_NE(label, nullptr);
    // Its arrow, when the package has the picture.
    const auto arrowLeft = [&] {
        if (!bar->sendToBtn()->imageForState())
            return viewFrame(bar->sendToBtn()).right();
        return convertRect(bar->sendToBtn()->imageRect(), bar->sendToBtn(), label->parentWidget()).left();
    };
    for (const QString& name : {localizedString(QStringLiteral("Everyone")), QStringLiteral("VIP Lounge"),
                                QStringLiteral("小鹿"), QStringLiteral("Lily")}) {
        SCOPED_TRACE(name.toStdString());
        bar->setRecipientName(name);
        settle(0);
        EXPECT_EQ(label->drawnLines(), QStringList{name});
        EXPECT_LE(viewFrame(label).right(), arrowLeft());
        EXPECT_LE(viewFrame(bar->sendToBtn()).right(), viewFrame(bar->privateBtn()).left());
        EXPECT_LE(viewFrame(bar->privateBtn()).right(), viewFrame(bar->chatTextField()).left());
        EXPECT_GE(viewFrame(bar->chatTextField()).width(), 52);
        if (name == QStringLiteral("VIP Lounge"))
            screenshot("room_controls", "chat_target_long_name");
    }
    bar->setRecipientName(localizedString(QStringLiteral("Everyone")));
    settle(0);
    screenshot("room_controls", "chat_target_everyone");
}

} // namespace
