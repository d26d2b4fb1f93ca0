/*
 * Drives a LuvoNoticeView from loading to dismissal and checks what a user would see and what the
 * caller is told. The dialog is shown in a host view as plain text, as a one-line or multi-line
 * text form, or as a password form; the tests then read its frames, colours and button states.
 * Touches go through the platform's Touch helper, so hit testing takes part in the result. Answers
 * is the recording delegate: its log is compared with the calls expected for a tap, which shows
 * both the order in which the dialog tries its receivers and where it stops.
 */
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/PWDTextField.h"

#include "platform/uikit/touch.h"
#include "tests/common_ui/common_ui_fixture.h"

#include <set>

namespace {

using Log = std::vector<std::string>;

// A delegate answering the operations named in `answers`, recording every call.
class Answers : public LuvoNoticeViewDelegate {
public:
    // The set holds keys such as "cancel" or "confirmBtn", one for each operation the test wants
    // answered. Operations left out go to the base class, which stands for a delegate that does
    // not implement them.
    explicit Answers(std::set<std::string> answers) : answers_(std::move(answers)) {}
    Log log;
    // Result of the second confirm operation. False refuses the confirm, and a text form then
    // stays open for another try.
    bool accept = true;

    void clickedCancelButton() override
    {
        // The call must reach the base class rather than just return: with only "cancelBtn" in the
        // set, the dialog is expected to go on from here to noticeViewClickedCancelBtn.
        if (!answers_.count("cancel"))
            return LuvoNoticeViewDelegate::clickedCancelButton();
        log.push_back("clickedCancelButton");
    }
    bool noticeViewClickedCancelBtn(LuvoNoticeView* view, Button* button) override
    {
        if (!answers_.count("cancelBtn"))
            return LuvoNoticeViewDelegate::noticeViewClickedCancelBtn(view, button);
        // A background tap cancels without a button, so the pointer is null there; logging
        // "button" or "none" lets a test tell the two ways in apart.
        log.push_back(button ? "noticeViewClickedCancelBtn button" : "noticeViewClickedCancelBtn none");
        return true;
    }
    void clickedConfirmButton() override
    {
        if (!answers_.count("confirm"))
            return LuvoNoticeViewDelegate::clickedConfirmButton();
        log.push_back("clickedConfirmButton");
    }
    bool noticeViewClickedConfirmBtn(LuvoNoticeView* view, Button* button) override
    {
        if (!answers_.count("confirmBtn"))
            return LuvoNoticeViewDelegate::noticeViewClickedConfirmBtn(view, button);
        // The mode is read from the view passed in, which shows that the dialog has recorded it by
        // the time the delegate is asked.
        log.push_back("noticeViewClickedConfirmBtn mode " + std::to_string(view->noticeMode()));
        return accept;
    }
    void clickedConfirmButtonWithUserDataView(const QVariant& data, LuvoNoticeView* view) override
    {
        if (!answers_.count("userData"))
            return LuvoNoticeViewDelegate::clickedConfirmButtonWithUserDataView(data, view);
        log.push_back("clickedConfirmButtonWithUserDataView " + data.toString().toStdString());
    }

private:
    std::set<std::string> answers_;
};

class NoticeViewTest : public CommonUITest {
protected:
    // A new dialog for each test. Holding it here lets a test still query it after
    // dismissNoticeView has taken it out of its superview.
    Retained<LuvoNoticeView> notice{LuvoNoticeView::loadFromNib()};
};

TEST_F(NoticeViewTest, PlainTextLayoutWithTitleAndBothButtons)
{
    notice->showPlainTextNoticeView(root, "Notice", "Delete this account?", "Cancel", "Delete", 3, nullptr);
    EXPECT_EQ(superview(notice), root);
    EXPECT_EQ(viewFrame(notice), QRectF(0, 0, 320, 568));
    auto* text = qobject_cast<Label*>(viewWithTag(notice, LuvoNoticeView::kPlainTextTag));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Delete this account?");
    EXPECT_EQ(text->textColor(), QColor(172, 172, 172));
    // The text height is measured with the label's own font, so the expectations below follow the
    // font instead of fixing a number. The width of 260 is the panel's 280 less 10 on either side.
    const qreal h = textSize(text->text(), text->font(), {260, 1000}).height();
    EXPECT_EQ(viewFrame(text), QRectF(10, 10, 260, h + 30));
    // The label starts at 10 and is h + 30 high, so it ends at h + 40 and leaves 8 below it in a
    // content view of h + 48.
    EXPECT_EQ(viewFrame(notice->contentView()), QRectF(0, 38, 280, h + 48));
    ASSERT_NE(notice->titleBand(), nullptr);
    EXPECT_EQ(viewFrame(notice->titleBand()), QRectF(0, 0, 280, 38));
    EXPECT_EQ(notice->titleBand()->textColor(), QColor(71, 71, 71));
    const QRectF panel = viewFrame(notice->noticeView());
    // Title band, content and button bar are stacked without gaps: with h = 20 the panel is 38 +
    // 68 + 38 = 144 high. Its centre is the middle of the 320 by 568 host.
    EXPECT_EQ(panel.size(), QSizeF(280, 38 + h + 48 + 38));
    EXPECT_EQ(panel.center(), QPointF(160, 284));
    EXPECT_EQ(ViewLayer::find(notice->noticeView())->cornerRadius(), 3);
    EXPECT_EQ(viewFrame(notice->bottomView()), QRectF(0, 38 + h + 48, 280, 38));
    // Two buttons share the 280 equally, 140 each; these frames are relative to the bar, not to
    // the panel.
    EXPECT_EQ(viewFrame(notice->cancelButton()), QRectF(0, 0, 140, 38));
    EXPECT_EQ(viewFrame(notice->confirmButton()), QRectF(140, 0, 140, 38));
    EXPECT_FALSE(isViewHidden(notice->line2View()));
    EXPECT_EQ(viewFrame(notice->line1View()).height(), 0.6);
    EXPECT_EQ(viewFrame(notice->line2View()).width(), 0.6);
    EXPECT_EQ(notice->cancelButton()->titleColorForState(), QColor(129, 129, 129));
    EXPECT_EQ(notice->confirmButton()->titleColorForState(), LuvoPalette::kAccent);
    EXPECT_EQ(notice->confirmButton()->titleColorForState(ControlStateDisabled), QColor(129, 129, 129));
    EXPECT_NE(notice->cancelButton()->backgroundImageForState(ControlStateHighlighted), nullptr);
    EXPECT_EQ(notice->noticeMode(), 3);

    notice->dismissNoticeView();
    EXPECT_EQ(superview(notice), nullptr);
}

TEST_F(NoticeViewTest, ButtonBarFollowsTheTitlesGiven)
{
    struct Case {
        QString cancel, confirm;
        // Expected visibility of the bar, the two buttons and the rule between them. When `bar` is
        // false the remaining expectations are not read.
        bool bar, cancelShown, confirmShown, rule;
        QRectF cancelFrame, confirmFrame;
    };
    const Case cases[] = {
        {"Cancel", "OK", true, true, true, true, {0, 0, 140, 38}, {140, 0, 140, 38}},
        {{}, "OK", true, false, true, false, {}, {0, 0, 280, 38}},
        {"Close", {}, true, true, false, false, {0, 0, 280, 38}, {}},
        {{}, {}, false, false, false, false, {}, {}},
    };
    // A missing title hides its button and gives the other one the full 280, and the rule appears
    // only between two buttons. With neither title the bar itself is hidden.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancel.toStdString() + "/" + c.confirm.toStdString());
        Retained<LuvoNoticeView> dialog(LuvoNoticeView::loadFromNib());
        dialog->showPlainTextNoticeView(root, {}, "Text", c.cancel, c.confirm, 1, nullptr);
        EXPECT_EQ(dialog->titleBand(), nullptr) << "no title, no band";
        EXPECT_EQ(viewFrame(dialog->contentView()).top(), 0);
        EXPECT_EQ(!isViewHidden(dialog->bottomView()), c.bar);
        if (!c.bar)
            continue;
        EXPECT_EQ(!isViewHidden(dialog->cancelButton()), c.cancelShown);
        EXPECT_EQ(!isViewHidden(dialog->confirmButton()), c.confirmShown);
        EXPECT_EQ(!isViewHidden(dialog->line2View()), c.rule);
        // A frame is compared only for a button that is shown, so the empty rectangles in the
        // table are fillers and not expected values.
        if (c.cancelShown) {
            EXPECT_EQ(viewFrame(dialog->cancelButton()), c.cancelFrame);
        }
        if (c.confirmShown) {
            EXPECT_EQ(viewFrame(dialog->confirmButton()), c.confirmFrame);
        }
        dialog->dismissNoticeView();
    }
}

TEST_F(NoticeViewTest, WarningColoursAndAWideHostCentresThePanel)
{
    View wide(QRectF(0, 0, 768, 1024));
    notice->setIsWarning(true);
    notice->showPlainTextNoticeView(&wide, {}, "Leave the room?", "Stay", "Leave", 19, nullptr);
    // The warning flag replaces the accent colour that the confirm title has in the first test.
    EXPECT_EQ(notice->confirmButton()->titleColorForState(), LuvoPalette::kWarningRed);
    EXPECT_EQ(notice->confirmButton()->titleColorForState(ControlStateHighlighted), LuvoPalette::kWarningRed);
    EXPECT_EQ(viewCenter(notice->noticeView()), QPointF(384, 512));
    // Missing host or content: nothing is laid out.
    Retained<LuvoNoticeView> other(LuvoNoticeView::loadFromNib());
    // Here the content is valid and only the host is null. The mode passed is 4 but stays 0
    // afterwards, so the call gives up before it records anything.
    View content(QRectF(0, 0, 280, 40));
    other->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(nullptr, {}, &content, "A",
                                                                                             "B", 4, nullptr);
    EXPECT_EQ(other->superView(), nullptr);
    EXPECT_EQ(other->noticeMode(), 0);
}

// One tap produces at most one log entry: the block wins over the delegate, and among the
// delegate's operations the first one answered ends the search.
TEST_F(NoticeViewTest, TapsGoToTheBlockFirstThenTheDelegatesOperationsInOrder)
{
    struct Case {
        std::string name;
        std::set<std::string> answers;
        bool block;
        QVariant userData;
        const char* tap; // "cancel", "confirm", "background"
        bool backgroundCancels;
        Log expected;
    };
    // In "user data, not answered" the log stays empty although both plain confirm operations are
    // available: once user data is set, a confirm does not fall back to them.
    const std::vector<Case> cases{
        {"block before delegate", {"cancel", "confirm"}, true, {}, "confirm", false, {"block 1"}},
        {"block gets cancel's tag", {"cancel"}, true, {}, "cancel", false, {"block 0"}},
        {"first cancel operation", {"cancel", "cancelBtn"}, false, {}, "cancel", false, {"clickedCancelButton"}},
        {"second cancel operation", {"cancelBtn"}, false, {}, "cancel", false, {"noticeViewClickedCancelBtn button"}},
        {"first confirm operation", {"confirm", "confirmBtn"}, false, {}, "confirm", false, {"clickedConfirmButton"}},
        {"second confirm operation",
         {"confirmBtn"},
         false,
         {},
         "confirm",
         false,
         {"noticeViewClickedConfirmBtn mode 5"}},
        {"user data",
         {"userData", "confirm"},
         false,
         QString("room 9"),
         "confirm",
         false,
         {"clickedConfirmButtonWithUserDataView room 9"}},
        {"user data, not answered", {"confirm", "confirmBtn"}, false, QString("room 9"), "confirm", false, {}},
        {"background tap, off", {"cancel"}, false, {}, "background", false, {}},
        {"background tap, on", {"cancelBtn"}, false, {}, "background", true, {"noticeViewClickedCancelBtn none"}},
        {"background tap, block", {"cancel"}, true, {}, "background", true, {"block 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the dialog so that it is destroyed after it; both the dialog's delegate
        // pointer and the block's captured reference lead here.
        Answers delegate(c.answers);
        Retained<LuvoNoticeView> dialog(LuvoNoticeView::loadFromNib());
        if (c.block)
            dialog->setButtonClick([&](int tag) { delegate.log.push_back("block " + std::to_string(tag)); });
        // Most cases pass an invalid QVariant, which counts as no user data and leaves the confirm
        // on its ordinary path.
        dialog->setUserData(c.userData);
        dialog->setClickBackgroundToCancel(c.backgroundCancels);
        dialog->showPlainTextNoticeView(root, "T", "Text", "Cancel", "OK", 5, &delegate);
        // The panel is 280 wide and centred in 320, so it begins at x = 20 and the point (5, 5)
        // lies on the dialog's background.
        if (std::string(c.tap) == "background")
            Touch::tap(window, QPointF(5, 5));
        else
            Touch::tap(std::string(c.tap) == "cancel" ? dialog->cancelButton() : dialog->confirmButton());
        EXPECT_EQ(delegate.log, c.expected);
        EXPECT_EQ(superview(dialog), root) << "the dialog never removes itself";
        dialog->dismissNoticeView();
    }
}

// Without any button title the dialog drops the delegate and the mode 7 it was given, so an
// enabled background tap finds nobody until a block is set.
TEST_F(NoticeViewTest, WithoutTitlesABackgroundTapReachesOnlyTheBlock)
{
    Answers delegate({"cancel", "cancelBtn"});
    notice->setClickBackgroundToCancel(true);
    notice->showPlainTextNoticeView(root, {}, "Busy", {}, {}, 7, &delegate);
    EXPECT_EQ(notice->delegate(), nullptr) << "no delegate recorded";
    EXPECT_EQ(notice->noticeMode(), 0) << "no mode recorded";
    Touch::tap(window, QPointF(5, 5));
    EXPECT_TRUE(delegate.log.empty());
    // Starts at -1 because cancel's own tag is 0; a block that was not called can thus be told
    // from one called with cancel.
    int tag = -1;
    notice->setButtonClick([&](int t) { tag = t; });
    Touch::tap(window, QPointF(5, 5));
    EXPECT_EQ(tag, 0);
    // A tap on the panel is no background tap; nothing beneath the dialog is reached.
    tag = -1;
    Touch::tap(notice->noticeView());
    EXPECT_EQ(tag, -1);
}

// Base for the text form tests. Its delegate answers only noticeViewClickedConfirmBtn, the
// operation whose return value accepts or refuses the entered text.
class NoticeTextFormTest : public NoticeViewTest {
protected:
    Answers delegate{{"confirmBtn"}};
};

TEST_F(NoticeTextFormTest, OneLineFormKeepsTheLengthWithinItsBounds)
{
    notice->showTextFieldNoticeView(root, "Nickname", QString(), "3 to 10 characters", 3, 10, "Cancel", "Save",
                                    &delegate);
    TextField* field = notice->textField();
    EXPECT_EQ(notice->noticeMode(), LuvoNoticeView::kNoticeModeTextField);
    EXPECT_EQ(notice->contentView(), notice->viewTextField());
    EXPECT_EQ(notice->lblTextField()->text(), "Nickname");
    EXPECT_EQ(field->placeholder(), "3 to 10 characters");
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(viewFrame(field->leftView()).width(), 10);
    EXPECT_EQ(field->leftViewMode(), TextField::ViewMode::Always);
    EXPECT_EQ(ViewLayer::find(field)->borderWidth(), 0.6);
    EXPECT_EQ(ViewLayer::find(field)->cornerRadius(), 5);

    field->insertText("ab");
    EXPECT_FALSE(notice->confirmButton()->isEnabled()) << "2 is below 3";
    // Emptied first so that the paste is measured alone: 12 letters come in and the first 10 stay.
    field->setText({});
    field->insertText("abcdefghijkl"); // pasted 12
    EXPECT_EQ(field->text(), "abcdefghij");
    EXPECT_TRUE(notice->confirmButton()->isEnabled());
    field->deleteBackward();
    EXPECT_EQ(field->text(), "abcdefghi");
    EXPECT_TRUE(notice->confirmButton()->isEnabled());

    // With the Simplified Chinese keyboard the checks wait for the composition to be committed.
    Keyboard::setPrimaryLanguage("zh-Hans");
    field->setText({});
    // Marked text is input still being composed. The button keeps the enabled state left by the
    // nine letters, though one character would be below the minimum of 3.
    field->setMarkedText("n");
    EXPECT_TRUE(notice->confirmButton()->isEnabled()) << "1 character, still composing";
    field->setMarkedText("nihaoshijiehaha");
    // All 15 letters stand while marked, beyond the limit of 10; committing them with unmarkText
    // brings the check, which cuts to the first 10.
    EXPECT_EQ(field->text(), "nihaoshijiehaha");
    field->unmarkText();
    EXPECT_EQ(field->text(), "nihaoshiji");

    // Confirm ends editing first, so the entered text is there.
    Touch::tap(notice->confirmButton());
    EXPECT_EQ(notice->strEntered(), "nihaoshiji");
    EXPECT_EQ(delegate.log, (Log{"noticeViewClickedConfirmBtn mode 17"}));
}

TEST_F(NoticeTextFormTest, ARefusedConfirmOpensTheFormAgainTrimmed)
{
    // The six characters of "  ab  " satisfy the minimum of 3, so the confirm goes through to the
    // delegate. After the refusal the field holds the trimmed "ab", whose length of 2 disables the
    // button, while strEntered keeps the text as it was submitted.
    delegate.accept = false;
    notice->showTextFieldNoticeView(root, "Name", "  ab  ", {}, 3, 10, "Cancel", "Save", &delegate);
    Touch::tap(notice->confirmButton());
    EXPECT_EQ(notice->strEntered(), "  ab  ");
    EXPECT_TRUE(notice->textField()->isFirstResponder());
    EXPECT_EQ(notice->textField()->text(), "ab");
    EXPECT_FALSE(notice->confirmButton()->isEnabled());
}

TEST_F(NoticeTextFormTest, MultiLineFormCountsAndCutsPastedText)
{
    notice->showTextViewNoticeView(root, "About me", QString(), "Say something", 1, 30, "Cancel", "Save", &delegate);
    TextView* view = notice->textView();
    EXPECT_EQ(notice->noticeMode(), LuvoNoticeView::kNoticeModeTextView);
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(isViewHidden(notice->btnTextViewClear()));
    std::vector<QString> counts;
    // Recording each change of the label, not just its final text, makes the intermediate count
    // visible.
    QObject::connect(notice->lblTextViewCount(), &Label::textChanged, [&](const QString& t) { counts.push_back(t); });

    view->insertText(QString(40, u'x'));
    // The count is written before the cut and again after it, so a paste of 40 passes through
    // "40/30" and ends at "30/30".
    EXPECT_EQ(counts, (std::vector<QString>{"40/30", "30/30"}));
    EXPECT_EQ(view->text(), QString(30, u'x'));
    EXPECT_TRUE(isViewHidden(notice->lblTextViewPlaceholder()));
    EXPECT_FALSE(isViewHidden(notice->btnTextViewClear()));
    EXPECT_TRUE(notice->confirmButton()->isEnabled());

    Touch::tap(notice->btnTextViewClear());
    EXPECT_EQ(view->text(), "");
    EXPECT_FALSE(isViewHidden(notice->lblTextViewPlaceholder()));
    EXPECT_TRUE(isViewHidden(notice->btnTextViewClear()));
    // Clearing leaves 0 characters, below this form's minimum of 1.
    EXPECT_FALSE(notice->confirmButton()->isEnabled());
    EXPECT_EQ(notice->lblTextViewCount()->text(), "0/30");
}

TEST_F(NoticeTextFormTest, InitialTextShowsItsCountAndTheClearButton)
{
    // The text is handed over at the start and nothing is typed, so the count and the clear button
    // must be set up by the show call itself.
    notice->showTextViewNoticeView(root, "About me", "hello", "Say something", 0, 30, "Cancel", "Save", &delegate);
    EXPECT_EQ(notice->lblTextViewCount()->text(), "5/30");
    EXPECT_FALSE(isViewHidden(notice->btnTextViewClear()));
    EXPECT_EQ(notice->lblTextViewPlaceholder()->text(), "Say something");
}

TEST_F(NoticeTextFormTest, TheKeyboardLiftsThePanelAboveIt)
{
    notice->showTextViewNoticeView(root, "About me", QString(), {}, 0, 30, "Cancel", "Save", &delegate);
    // The form takes the focus as it opens, which brings up the keyboard; the frame is read only
    // after the animation time has passed.
    advance(Keyboard::kAnimationDurationMs);
    const QRectF panel = viewFrame(notice->noticeView());
    // The panel ends exactly at the keyboard's top edge in a window 568 high.
    EXPECT_EQ(panel.bottom(), 568 - Keyboard::kHeight);
    // The keyboard going leaves it where it is.
    notice->finishEditing();
    advance(Keyboard::kAnimationDurationMs);
    EXPECT_EQ(viewFrame(notice->noticeView()), panel);
}

TEST_F(NoticeViewTest, PasswordFormHandsTheFieldToItsHost)
{
    // The password form reports to its host view and not to a delegate: the host implements
    // LuvoNoticePasswordHost, and the counters show how often each callback arrives.
    class Host : public View, public LuvoNoticePasswordHost {
    public:
        using View::View;
        int edits = 0;
        int shows = 0;
        void textFieldEditchange(TextField*) override { ++edits; }
        void keyboardWillShow(const Notification&) override { ++shows; }
    } host(QRectF(0, 0, 320, 568));
    notice->showPasswordNoticeView(&host, "Set password", "No password yet", "Password 6~16", {}, "Submit", 0, nullptr);
    PWDTextField* field = notice->passwordField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(viewFrame(notice->contentView()).height(), 180);
    EXPECT_EQ(viewFrame(field).size(), QSizeF(260, 40));
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(field->placeholder(), "Password 6~16");
    EXPECT_EQ(notice->delegate(), nullptr);
    EXPECT_EQ(notice->titleBand(), nullptr) << "the form draws its own title";
    field->insertText("secret");
    // One insertion is one edit, however long it is: "secret" counts 1 and not 6.
    EXPECT_EQ(host.edits, 1);
    EXPECT_EQ(host.shows, 1);
    // The eye shows the text and back.
    Touch::tap(field->show1Button());
    // Two buttons take turns: the first reveals the text and makes way for the second, which hides
    // it again.
    EXPECT_FALSE(field->isSecureTextEntry());
    EXPECT_FALSE(isViewHidden(field->show2Button()));
    Touch::tap(field->show2Button());
    EXPECT_TRUE(field->isSecureTextEntry());
}

} // namespace
