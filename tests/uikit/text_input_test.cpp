#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

using Log = std::vector<std::string>;

class TextInputTest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                                 kTextFieldTextDidChangeNotification, kTextFieldTextDidEndEditingNotification}) {
            NotificationCenter::defaultCenter().addObserver(&observer, name, [this](const Notification& n) {
                std::string entry = n.name.toStdString();
                if (n.userInfo.contains(kKeyboardFrameEndUserInfoKey))
                    entry += " " + std::to_string(int(n.userInfo.value(kKeyboardFrameEndUserInfoKey).toRectF().top()));
                log.push_back(entry);
            });
        }
    }
    QObject observer;
    Log log;
};

TEST_F(TextInputTest, TakingAndLosingFocusRaisesTheKeyboardNotices)
{
    auto* first = new TextField({10, 100, 200, 30});
    auto* second = new TextField({10, 140, 200, 30});
    addSubview(window->rootView(), first);
    addSubview(window->rootView(), second);

    Touch::tap(first);
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_EQ(log, (Log{"UIKeyboardWillShowNotification 352"}));
    advance(Keyboard::kAnimationDurationMs);
    EXPECT_EQ(log.back(), "UIKeyboardDidShowNotification 352");

    // Moving to another field keeps the keyboard up: the first ends editing, the keyboard shows again.
    log.clear();
    EXPECT_TRUE(second->becomeFirstResponder());
    EXPECT_EQ(log, (Log{"UITextFieldTextDidEndEditingNotification", "UIKeyboardWillShowNotification 352"}));
    EXPECT_EQ(Keyboard::firstResponder(), second);

    log.clear();
    EXPECT_TRUE(second->resignFirstResponder());
    EXPECT_EQ(log, (Log{"UITextFieldTextDidEndEditingNotification", "UIKeyboardWillHideNotification 568"}));
    EXPECT_FALSE(Keyboard::isVisible());

    Keyboard::setPrimaryLanguage("zh-Hans");
    log.clear();
    first->becomeFirstResponder();
    EXPECT_EQ(log, (Log{"UIKeyboardWillShowNotification 316"}));
}

TEST_F(TextInputTest, TypingAndComposingReportChangesButSettingFromCodeDoesNot)
{
    class Limit : public TextFieldDelegate {
    public:
        bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* field, TextRange range, const QString& s) override
        {
            return field->text().size() - range.length + s.size() <= 5;
        }
    } limit;
    auto* field = new TextField({10, 100, 200, 30});
    addSubview(window->rootView(), field);
    int changes = 0;
    field->addTarget(nullptr, [&](TextField*) { ++changes; }, TextFieldEvent::EditingChanged);
    field->setDelegate(&limit);

    field->insertText("abc");
    EXPECT_EQ(field->text(), "abc");
    field->insertText("def");  // refused: would be 6
    EXPECT_EQ(field->text(), "abc");
    field->setMarkedText("ni");
    EXPECT_TRUE(field->hasMarkedText());
    EXPECT_EQ(field->text(), "abcni") << "marked text is part of the text";
    field->unmarkText();
    EXPECT_EQ(field->text(), "abcni");
    EXPECT_FALSE(field->hasMarkedText());
    field->deleteBackward();
    EXPECT_EQ(field->text(), "abcn");
    EXPECT_EQ(changes, 4);
    field->setText("zz");
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(std::count(log.begin(), log.end(), "UITextFieldTextDidChangeNotification"), 4);
}

TEST_F(TextInputTest, TextViewTypesLinesAndTellsItsDelegate)
{
    class Changes : public TextViewDelegate {
    public:
        int count = 0;
        void textViewDidChange(TextView*) override { ++count; }
    } changes;
    auto* view = new TextView({10, 100, 200, 90});
    addSubview(window->rootView(), view);
    view->setDelegate(&changes);
    view->insertText("one");
    view->insertText("\n");
    view->insertText("two");
    view->deleteBackward();
    EXPECT_EQ(view->text(), "one\ntw");
    EXPECT_EQ(changes.count, 4);
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(Keyboard::isVisible());
}

}  // namespace
