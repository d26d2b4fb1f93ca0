#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "tests/uikit/uikit_fixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

// What the keyboard hands over: a key carrying the text, to the window, which passes it to the view
// holding its focus.
void typeIntoWindow(QWidget* window, const QString& text)
{
    QCoreApplication::sendPostedEvents();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window->windowHandle(), &press);
}

// A screen that opens with the keyboard: its input begins editing while the view loads, before the
// view is in the window. A second field lies below it.
template <class Input>
class OpensWithKeyboard : public ViewController {
public:
    Input* input = nullptr;
    TextField* other = nullptr;

protected:
    void viewDidLoad() override
    {
        input = new Input(QRectF(10, 100, 200, 40));
        other = new TextField(QRectF(10, 160, 200, 30));
        addSubview(view(), input);
        addSubview(view(), other);
        input->becomeFirstResponder();
    }
};

using Log = std::vector<std::string>;

class TextInputTest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        for (const char* name :
             {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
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

// Refuses the first tap, as an input that shows a one-time notice instead does, and takes later ones.
class RefusesOnce : public TextFieldDelegate, public TextViewDelegate {
public:
    int asked = 0;
    bool textFieldShouldBeginEditing(TextField*) override { return ++asked > 1; }
    bool textViewShouldBeginEditing(TextView*) override { return ++asked > 1; }
};

TEST_F(TextInputTest, ARefusedTapBringsNeitherEditingNorTheKeyboard)
{
    RefusesOnce fieldAsks;
    RefusesOnce viewAsks;
    auto* field = new TextField({10, 100, 200, 30});
    auto* view = new TextView(QRectF(10, 160, 200, 60));
    field->setDelegate(&fieldAsks);
    view->setDelegate(&viewAsks);
    addSubview(window->rootView(), field);
    addSubview(window->rootView(), view);
    // An active window, as on a desktop: a press there brings the focus along.
    window->show();
    window->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isActiveWindow());
    for (QWidget* input : std::initializer_list<QWidget*>{field, view}) {
        SCOPED_TRACE(input == field ? "field" : "view");
        RefusesOnce& asks = input == field ? fieldAsks : viewAsks;
        const auto editing = [&] { return input == field ? field->isFirstResponder() : view->isFirstResponder(); };
        log.clear();
        Touch::tap(input);
        EXPECT_EQ(asks.asked, 1) << "one tap, one question";
        EXPECT_FALSE(editing());
        EXPECT_TRUE(log.empty()) << (log.empty() ? std::string() : log.front());
        Touch::tap(input);
        EXPECT_TRUE(editing());
        EXPECT_EQ(log.back(), "UIKeyboardWillShowNotification 352");
        if (input == field)
            field->resignFirstResponder();
        else
            view->resignFirstResponder();
        advance(Keyboard::kAnimationDurationMs);
    }
}

TEST_F(TextInputTest, TypingAndComposingReportChangesButSettingFromCodeDoesNot)
{
    class Limit : public TextFieldDelegate {
    public:
        bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* field, TextRange range,
                                                                     const QString& s) override
        {
            return field->text().size() - range.length + s.size() <= 5;
        }
    } limit;
    auto* field = new TextField({10, 100, 200, 30});
    addSubview(window->rootView(), field);
    int changes = 0;
    field->addTarget(
        nullptr, [&](TextField*) { ++changes; }, TextFieldEvent::EditingChanged);
    field->setDelegate(&limit);

    field->insertText("abc");
    EXPECT_EQ(field->text(), "abc");
    field->insertText("def"); // refused: would be 6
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

// Both inputs run one set of editing steps: the same script gives the same texts, the same
// ranges asked about and the same count of changes, and ending the edit commits marked text.
TEST_F(TextInputTest, FieldAndViewEditAlike)
{
    struct Seen {
        std::vector<std::string> ranges;
        int changes = 0;
        // Refuses a change that would make the text longer than five characters.
        bool allow(const QString& text, TextRange range, const QString& replacement)
        {
            ranges.push_back(std::to_string(range.location) + "," + std::to_string(range.length));
            return text.size() - range.length + replacement.size() <= 5;
        }
    };
    class FieldDelegate : public TextFieldDelegate {
    public:
        Seen seen;
        bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* f, TextRange r,
                                                                     const QString& s) override
        {
            return seen.allow(f->text(), r, s);
        }
    };
    class ViewDelegate : public TextViewDelegate {
    public:
        Seen seen;
        bool textViewShouldChangeTextInRangeReplacementText(TextView* v, TextRange r, const QString& s) override
        {
            return seen.allow(v->text(), r, s);
        }
        void textViewDidChange(TextView*) override { ++seen.changes; }
    };

    auto script = [](auto* input, Seen& seen) {
        std::vector<QString> texts;
        input->insertText("abc");
        input->setMarkedText("xy");
        texts.push_back(input->text());
        input->insertText("Z");   // replaces the marked text
        input->insertText("123"); // refused
        texts.push_back(input->text());
        input->deleteBackward();
        input->setMarkedText("q");
        EXPECT_TRUE(input->resignFirstResponder());
        texts.push_back(input->text());
        EXPECT_FALSE(input->hasMarkedText());
        EXPECT_FALSE(input->isFirstResponder());
        EXPECT_EQ(texts, (std::vector<QString>{"abcxy", "abcZ", "abcq"}));
        EXPECT_EQ(seen.ranges, (std::vector<std::string>{"0,0", "3,2", "4,0", "3,1"}));
        EXPECT_EQ(seen.changes, 5);
    };
    {
        SCOPED_TRACE("text field");
        FieldDelegate delegate;
        auto* field = new TextField({10, 100, 200, 30});
        addSubview(window->rootView(), field);
        field->setDelegate(&delegate);
        field->addTarget(
            nullptr, [&](TextField*) { ++delegate.seen.changes; }, TextFieldEvent::EditingChanged);
        script(field, delegate.seen);
        field->setDelegate(nullptr);
    }
    {
        SCOPED_TRACE("text view");
        ViewDelegate delegate;
        auto* view = new TextView({10, 140, 200, 90});
        addSubview(window->rootView(), view);
        view->setDelegate(&delegate);
        script(view, delegate.seen);
        view->setDelegate(nullptr);
    }
}

// Keys go to the view holding the window's focus; the input being edited must hold it, however the
// screen came on, and from the first tap into another input on.
TEST_F(TextInputTest, KeysReachTheInputBeingEdited)
{
    struct Opening {
        const char* name;
        std::function<void(ViewController* screen)> open;
    };
    const Opening openings[] = {
        {"root of a stack",
         [&](ViewController* screen) { setRootViewController(window, new NavigationController(screen)); }},
        {"pushed",
         [&](ViewController* screen) {
             auto* nav = new NavigationController(new ViewController);
             setRootViewController(window, nav);
             nav->pushViewController(screen, true);
         }},
        {"presented",
         [&](ViewController* screen) {
             auto* below = new ViewController;
             setRootViewController(window, below);
             below->presentViewController(screen, true);
         }},
    };
    const auto typeAndTap = [&](auto* screen, const Opening& opening) {
        opening.open(screen);
        advance(NavigationController::kTransitionDurationMs + 50);
        ASSERT_NE(screen->input, nullptr);
        typeIntoWindow(window, "hi");
        Touch::tap(screen->other);
        EXPECT_EQ(Keyboard::firstResponder(), screen->other);
        typeIntoWindow(window, "yo");
        Touch::tap(screen->input);
        typeIntoWindow(window, "!");
        EXPECT_EQ(screen->input->text(), "hi!");
        EXPECT_EQ(screen->other->text(), "yo");
        resetKeyWindow();
        Keyboard::reset();
        window = keyWindow();
        window->show();
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        {
            SCOPED_TRACE("text field");
            typeAndTap(new OpensWithKeyboard<TextField>, opening);
        }
        {
            SCOPED_TRACE("text view");
            typeAndTap(new OpensWithKeyboard<TextView>, opening);
        }
    }
}

// A view that leaves the screen holding the focus (a page, a panel) does not pass it on: no field
// of what stays begins editing, as one would when the toolkit handed it the focus, with the
// keyboard up under a screen that never asked for it.
TEST_F(TextInputTest, AViewLeavingWithTheFocusStartsNoEditingInWhatStays)
{
    // The screen that stays has a field; over it (or in it) a view holds the focus.
    struct Way {
        const char* name;
        std::function<QWidget*(ViewController* stays)> open; // answers the view to get the focus
        std::function<void(ViewController* stays, QWidget* focused)> close;
    };
    const auto holder = [](QWidget* parent) {
        auto* view = new View(QRectF(0, 300, 320, 100));
        auto* focusable = new QWidget(view);
        focusable->setObjectName(QStringLiteral("focusable"));
        focusable->setFocusPolicy(Qt::StrongFocus);
        addSubview(parent, view);
        return focusable;
    };
    const auto screenOver = [&](ViewController*) {
        auto* over = new ViewController;
        holder(over->view());
        return over;
    };
    const Way ways[] = {
        {"presented screen dismissed",
         [&](ViewController* stays) {
             ViewController* over = screenOver(stays);
             stays->presentViewController(over, false);
             return over->view()->findChild<QWidget*>(QStringLiteral("focusable"));
         },
         [](ViewController* stays, QWidget*) { stays->dismissViewController(false); }},
        {"pushed screen popped",
         [&](ViewController* stays) {
             ViewController* over = screenOver(stays);
             stays->navigationController()->pushViewController(over, false);
             return over->view()->findChild<QWidget*>(QStringLiteral("focusable"));
         },
         [](ViewController* stays, QWidget*) { stays->navigationController()->popViewController(false); }},
        {"panel removed", [&](ViewController* stays) { return holder(stays->view()); },
         [](ViewController*, QWidget* focused) { removeFromSuperview(focused->parentWidget()); }},
        {"panel hidden", [&](ViewController* stays) { return holder(stays->view()); },
         [](ViewController*, QWidget* focused) { setViewHidden(focused->parentWidget(), true); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        auto* stays = new ViewController;
        auto* field = new TextField(QRectF(10, 100, 200, 30));
        addSubview(stays->view(), field);
        setRootViewController(window, new NavigationController(stays));
        // The window takes the focus as the application's one window does.
        window->activateWindow();
        QCoreApplication::processEvents();
        advance(NavigationController::kTransitionDurationMs + 50);
        QWidget* focused = way.open(stays);
        ASSERT_NE(focused, nullptr);
        advance(NavigationController::kTransitionDurationMs + 50);
        focused->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(focused->hasFocus());
        way.close(stays, focused);
        advance(NavigationController::kTransitionDurationMs + 50);
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_EQ(Keyboard::firstResponder(), nullptr);
        EXPECT_FALSE(Keyboard::isVisible());
        resetKeyWindow();
        Keyboard::reset();
        window = keyWindow();
        window->show();
    }
}

} // namespace
