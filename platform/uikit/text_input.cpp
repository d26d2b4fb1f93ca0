#include "platform/uikit/text_input.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/label.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>

#include <utility>

namespace {

struct KeyboardState {
    QString language = QStringLiteral("en-US");
    bool visible = false;
    QPointer<QWidget> responder;
    TaskHandle pendingDid;
    QPointer<QWidget> standIn;
};

KeyboardState& keyboard()
{
    static KeyboardState state;
    return state;
}

QRectF keyboardFrame(bool shown)
{
    const qreal h = Keyboard::height();
    return {0, shown ? Screen::kHeight - h : Screen::kHeight, Screen::kWidth, h};
}

// What the user sees where the keyboard is: rows of keys along the window's bottom edge, over
// everything else, so that a screen that moves its bar up for the keyboard leaves no blank space.
// Only a picture: typing comes from the real keyboard, and taps go to what lies under it.
class KeyboardStandIn : public QWidget {
public:
    explicit KeyboardStandIn(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("keyboardStandIn"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const qreal h = Keyboard::height();
        setGeometry(QRectF(0, window->height() - h, window->width(), h).toRect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(209, 213, 219));
        static const int keysPerRow[] = {10, 9, 9, 5};
        const qreal rowHeight = (height() - 8) / 4.0;
        const qreal keyWidth = width() / 10.0;
        p.setPen(Qt::NoPen);
        for (int row = 0; row < 4; ++row) {
            const int keys = keysPerRow[row];
            const qreal y = 4 + row * rowHeight;
            if (row == 3) {
                // The bottom row: two wide keys, the space bar and the return key.
                const qreal w[] = {keyWidth * 1.5, keyWidth * 1.5, keyWidth * 4.5, keyWidth * 2.5};
                qreal x = 0;
                for (qreal kw : w) {
                    p.setBrush(kw > keyWidth * 4 ? Qt::white : QColor(171, 177, 186));
                    p.drawRoundedRect(QRectF(x + 3, y + 5, kw - 6, rowHeight - 10), 5, 5);
                    x += kw;
                }
                continue;
            }
            const qreal left = (width() - keys * keyWidth) / 2;
            p.setBrush(Qt::white);
            for (int key = 0; key < keys; ++key)
                p.drawRoundedRect(QRectF(left + key * keyWidth + 3, y + 5, keyWidth - 6, rowHeight - 10), 5, 5);
        }
    }
};

void showKeyboardStandIn(bool show)
{
    KeyboardState& k = keyboard();
    if (!show) {
        if (k.standIn) {
            k.standIn->hide();
            k.standIn->deleteLater();
        }
        k.standIn = nullptr;
        return;
    }
    QWidget* window = k.responder ? k.responder->window() : nullptr;
    if (!window || (k.standIn && k.standIn->parentWidget() == window))
        return;
    if (k.standIn)
        k.standIn->deleteLater();
    k.standIn = new KeyboardStandIn(window);
    k.standIn->show();
    k.standIn->raise();
}

void postKeyboard(bool show)
{
    KeyboardState& k = keyboard();
    k.visible = show;
    showKeyboardStandIn(show);
    const QVariantMap info{
        {kKeyboardFrameBeginUserInfoKey, keyboardFrame(!show)},
        {kKeyboardFrameEndUserInfoKey, keyboardFrame(show)},
        {kKeyboardAnimationDurationUserInfoKey, Keyboard::kAnimationDurationMs / 1000.0},
    };
    NotificationCenter::defaultCenter().post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification,
                                             info);
    k.pendingDid.cancel();
    k.pendingDid = Clock::after(Keyboard::kAnimationDurationMs, nullptr, [show, info] {
        if (keyboard().visible == show)
            NotificationCenter::defaultCenter().post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification,
                                                     info);
    });
}

// An input that began editing before it was on screen (a screen that opens with the keyboard
// makes its field the first responder while it loads) takes the keys once it shows: a window drops
// the focus of the views it takes in, so the focus is given again when the input appears.
class FocusOnShow : public QObject {
public:
    static void watch(QWidget* input)
    {
        static FocusOnShow* keeper = new FocusOnShow; // lives as long as the process
        input->installEventFilter(keeper);            // once per input: Qt keeps one entry per filter
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == keyboard().responder) {
            auto* input = static_cast<QWidget*>(watched);
            if (input->window()->focusWidget() != input)
                input->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
};

} // namespace

// Who edits: one text input at a time; handing over keeps the keyboard up.
class TextInputResponder {
public:
    static QWidget* current() { return keyboard().responder; }

    // Ends the current responder's editing so `next` can begin; false when it refuses.
    static bool handOver(QWidget* next);

    static void begin(QWidget* responder)
    {
        keyboard().responder = responder;
        FocusOnShow::watch(responder);
        responder->setFocus(Qt::OtherFocusReason);
    }

    static void end(QWidget* responder)
    {
        if (keyboard().responder == responder)
            keyboard().responder = nullptr;
        responder->clearFocus();
    }

    // After the end of editing has been told: down, unless another input took over meanwhile.
    static void lowerKeyboard()
    {
        if (keyboard().visible && !keyboard().responder)
            postKeyboard(false);
    }

    // An input that goes away while it edits takes the keyboard down with it.
    static void forget(QWidget* input)
    {
        if (keyboard().responder != input)
            return;
        keyboard().responder = nullptr;
        if (keyboard().visible)
            postKeyboard(false);
    }
};

// The editing steps of TextField and TextView, written once. Each step asks the input's
// delegate where the platform does, and checks after every call out whether the input still
// exists (a delegate or action may destroy it). The inputs supply their own parts: the
// delegate's questions and news, their notices, and how their text is read and changed.
class TextEditing {
public:
    template <class Input>
    static bool becomeFirstResponder(Input* input)
    {
        if (input->isFirstResponder())
            return true;
        if (!input->canEdit())
            return false;
        QPointer<Input> self(input);
        if (!input->shouldBeginEditing())
            return false;
        if (!self || !TextInputResponder::handOver(input) || !self)
            return false;
        TextInputResponder::begin(input);
        input->editingBegan();
        if (!self)
            return true;
        NotificationCenter::defaultCenter().post(Input::kDidBeginNotice, {}, input);
        if (self && input->isFirstResponder())
            postKeyboard(true);
        return true;
    }

    // `keyboardStays` when another input takes over.
    template <class Input>
    static bool endEditing(Input* input, bool keyboardStays)
    {
        if (!input->isFirstResponder())
            return true;
        QPointer<Input> self(input);
        if (!input->shouldEndEditing())
            return false;
        if (!self)
            return true;
        // What was being composed is taken as typed.
        if (!input->marked_.isEmpty())
            input->insertPlain(takeMarkedText(input));
        TextInputResponder::end(input);
        input->editingEnded();
        if (self)
            NotificationCenter::defaultCenter().post(Input::kDidEndNotice, {}, input);
        if (!keyboardStays)
            TextInputResponder::lowerKeyboard();
        return true;
    }

    // The text, marked text included at the cursor.
    template <class Input>
    static QString text(const Input* input)
    {
        QString text = input->plainText();
        if (!input->marked_.isEmpty())
            text.insert(std::clamp(input->cursorLocation(), 0, int(text.size())), input->marked_);
        return text;
    }

    template <class Input>
    static void insertText(Input* input, const QString& text)
    {
        if (!input->isFirstResponder() && !input->becomeFirstResponder())
            return;
        const TextRange range = input->marked_.isEmpty()
                                    ? input->selectedRange()
                                    : TextRange{input->cursorLocation(), int(input->marked_.size())};
        QPointer<Input> self(input);
        const bool allowed = input->shouldChange(range, text);
        if (!self || !allowed)
            return;
        if (!input->marked_.isEmpty())
            takeMarkedText(input);
        input->insertPlain(text);
        changed(input);
    }

    template <class Input>
    static void deleteBackward(Input* input)
    {
        if (!input->isFirstResponder() && !input->becomeFirstResponder())
            return;
        if (!input->marked_.isEmpty()) {
            setMarkedText(input, input->marked_.chopped(1));
            return;
        }
        TextRange range = input->selectedRange();
        if (range.length == 0) {
            if (range.location == 0)
                return;
            range = {range.location - 1, 1};
        }
        QPointer<Input> self(input);
        const bool allowed = input->shouldChange(range, QString(""));
        if (!self || !allowed)
            return;
        input->removeBackward();
        changed(input);
    }

    // Composing from the typing stand-in: the marked text is shown and counts as a change.
    template <class Input>
    static void setMarkedText(Input* input, const QString& marked)
    {
        if (!input->isFirstResponder() && !input->becomeFirstResponder())
            return;
        input->marked_ = marked;
        input->showMarked();
        changed(input);
    }

    template <class Input>
    static void unmarkText(Input* input)
    {
        if (input->marked_.isEmpty())
            return;
        input->insertPlain(takeMarkedText(input));
        changed(input);
    }

    // Ends the composition: the marked text leaves the display and is handed back.
    template <class Input>
    static QString takeMarkedText(Input* input)
    {
        QString marked = std::exchange(input->marked_, QString());
        input->showMarked();
        return marked;
    }

    // Keys from the window's keyboard go through the typing stand-ins, so the delegate, the actions
    // and the notices see them; false for a key the input handles itself.
    template <class Input>
    static bool typeKey(Input* input, QKeyEvent* event, const std::function<void()>& returnKey)
    {
        if (event->matches(QKeySequence::Paste))
            input->insertText(QApplication::clipboard()->text());
        else if (event->key() == Qt::Key_Backspace)
            input->deleteBackward();
        else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            returnKey();
        else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
                 !(event->modifiers() & Qt::ControlModifier))
            input->insertText(event->text());
        else
            return false;
        event->accept();
        return true;
    }

    // Focus given to an input begins editing, except when it only comes back with its window.
    template <class Input>
    static void focusGained(Input* input, QFocusEvent* event)
    {
        // A press asks once, from the input's own press handler (the focus comes just before it).
        if (!input->isFirstResponder() && event->reason() != Qt::ActiveWindowFocusReason &&
            event->reason() != Qt::MouseFocusReason)
            input->becomeFirstResponder();
    }

    // An input method's commit is typed; its preedit text becomes the marked text.
    template <class Input>
    static void compose(Input* input, QInputMethodEvent* event)
    {
        if (!event->commitString().isEmpty())
            input->insertText(event->commitString());
        if (event->preeditString() != input->markedText())
            input->setMarkedText(event->preeditString());
        event->accept();
    }

private:
    template <class Input>
    static void changed(Input* input)
    {
        QPointer<Input> self(input);
        input->textChanged();
        if (self)
            NotificationCenter::defaultCenter().post(Input::kDidChangeNotice, {}, input);
    }
};

bool TextInputResponder::handOver(QWidget* next)
{
    QWidget* previous = current();
    if (!previous || previous == next)
        return true;
    if (auto* field = qobject_cast<TextField*>(previous))
        return TextEditing::endEditing(field, true);
    if (auto* view = qobject_cast<TextView*>(previous))
        return TextEditing::endEditing(view, true);
    return true;
}

// --- Keyboard ------------------------------------------------------------------------------------

QString Keyboard::primaryLanguage()
{
    return keyboard().language;
}

void Keyboard::setPrimaryLanguage(const QString& language)
{
    keyboard().language = language;
}

qreal Keyboard::height()
{
    return keyboard().language == QLatin1String("zh-Hans") ? kChineseHeight : kHeight;
}

bool Keyboard::isVisible()
{
    return keyboard().visible;
}

QRectF Keyboard::frame()
{
    return keyboardFrame(true);
}

QWidget* Keyboard::firstResponder()
{
    return keyboard().responder;
}

void Keyboard::reset()
{
    KeyboardState& k = keyboard();
    k.pendingDid.cancel();
    if (k.standIn)
        k.standIn->deleteLater();
    k.standIn = nullptr;
    k.responder = nullptr;
    k.visible = false;
    k.language = QStringLiteral("en-US");
}

// --- TextField -----------------------------------------------------------------------------------

TextField::TextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setMaxLength(32767);
    setFont(systemFontOfSize(17));
    setPaintsOwnLayer(this);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::PlaceholderText, SystemColor::kPlaceholder);
    setPalette(p);
    setAttribute(Qt::WA_InputMethodEnabled);
}

TextField::TextField(const QRectF& frame, QWidget* parent) : TextField(parent)
{
    setViewFrame(this, frame);
}

TextField::~TextField()
{
    TextInputResponder::forget(this);
}

QString TextField::text() const
{
    return TextEditing::text(this);
}

void TextField::setText(const QString& text)
{
    if (!marked_.isEmpty())
        TextEditing::takeMarkedText(this);
    QLineEdit::setText(text);
}

QColor TextField::textColor() const
{
    return palette().color(QPalette::Text);
}

void TextField::setTextColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void TextField::setBorderStyle(BorderStyle style)
{
    borderStyle_ = style;
    updateMargins();
    update();
}

void TextField::setClearButtonMode(ViewMode mode)
{
    clearButtonMode_ = mode;
    updateMargins();
}

void TextField::setLeftView(QWidget* view)
{
    if (leftView_ == view)
        return;
    if (leftView_)
        removeFromSuperview(leftView_);
    leftView_ = view;
    if (view)
        addSubview(this, view);
    updateMargins();
}

void TextField::setLeftViewMode(ViewMode mode)
{
    leftViewMode_ = mode;
    updateMargins();
}

void TextField::setRightView(QWidget* view)
{
    if (rightView_ == view)
        return;
    if (rightView_)
        removeFromSuperview(rightView_);
    rightView_ = view;
    if (view)
        addSubview(this, view);
    updateMargins();
}

void TextField::setRightViewMode(ViewMode mode)
{
    rightViewMode_ = mode;
    updateMargins();
}

void TextField::setSecureTextEntry(bool secure)
{
    setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::addTarget(QObject* target, std::function<void(TextField*)> action, TextFieldEvent event)
{
    targets_.add(target, std::move(action), event);
}

static bool shows(TextField::ViewMode mode, bool editing)
{
    switch (mode) {
    case TextField::ViewMode::Never: return false;
    case TextField::ViewMode::WhileEditing: return editing;
    case TextField::ViewMode::UnlessEditing: return !editing;
    case TextField::ViewMode::Always: return true;
    }
    return false;
}

QRectF TextField::textRectForBounds(const QRectF& bounds) const
{
    QRectF rect = bounds;
    if (borderStyle_ == BorderStyle::RoundedRect || borderStyle_ == BorderStyle::Bezel ||
        borderStyle_ == BorderStyle::Line)
        rect.adjust(7, 0, -7, 0);
    const bool editing = isFirstResponder();
    if (leftView_ && shows(leftViewMode_, editing))
        rect.setLeft(std::max(rect.left(), bounds.left() + viewFrame(leftView_).width()));
    if (rightView_ && shows(rightViewMode_, editing))
        rect.setRight(std::min(rect.right(), bounds.right() - viewFrame(rightView_).width()));
    else if (shows(clearButtonMode_, editing) && !QLineEdit::text().isEmpty())
        rect.setRight(std::min(rect.right(), clearButtonRectForBounds(bounds).left()));
    return rect;
}

QRectF TextField::clearButtonRectForBounds(const QRectF& bounds) const
{
    return {bounds.right() - 26, bounds.top() + (bounds.height() - 19) / 2, 19, 19};
}

void TextField::updateMargins()
{
    const QRectF bounds(QPointF(), viewFrame(this).size());
    const bool editing = isFirstResponder();
    if (leftView_) {
        const QSizeF size = viewFrame(leftView_).size();
        setViewFrame(leftView_, {0, (bounds.height() - size.height()) / 2, size.width(), size.height()});
        setViewHidden(leftView_, !shows(leftViewMode_, editing));
    }
    if (rightView_) {
        const QSizeF size = viewFrame(rightView_).size();
        setViewFrame(rightView_, {bounds.width() - size.width(), (bounds.height() - size.height()) / 2, size.width(),
                                  size.height()});
        setViewHidden(rightView_, !shows(rightViewMode_, editing));
    }
    const QRectF text = editing ? editingRectForBounds(bounds) : textRectForBounds(bounds);
    setTextMargins(int(std::lround(text.left())), int(std::lround(text.top())),
                   int(std::lround(bounds.right() - text.right())), int(std::lround(bounds.bottom() - text.bottom())));
}

void TextField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    updateMargins();
}

void TextField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        const ViewLayer* layer = ViewLayer::find(this);
        if (layer)
            layer->paintBackground(painter);
        const QRectF bounds(rect());
        painter.setRenderHint(QPainter::Antialiasing);
        if (borderStyle_ == BorderStyle::RoundedRect) {
            painter.setPen(QPen(QColor(204, 204, 204), 0.5));
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
        } else if (borderStyle_ == BorderStyle::Line || borderStyle_ == BorderStyle::Bezel) {
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    if (const ViewLayer* layer = ViewLayer::find(this))
        layer->paintBorder(painter);
}

bool TextField::isFirstResponder() const
{
    return keyboard().responder == this;
}

bool TextField::becomeFirstResponder()
{
    return TextEditing::becomeFirstResponder(this);
}

bool TextField::resignFirstResponder()
{
    return TextEditing::endEditing(this, false);
}

bool TextField::shouldBeginEditing()
{
    return askOptional(delegate(), [this](TextFieldDelegate& d) { return d.textFieldShouldBeginEditing(this); })
        .value_or(true);
}

bool TextField::shouldEndEditing()
{
    return askOptional(delegate(), [this](TextFieldDelegate& d) { return d.textFieldShouldEndEditing(this); })
        .value_or(true);
}

bool TextField::shouldChange(TextRange range, const QString& text)
{
    return askOptional(delegate(),
                       [&](TextFieldDelegate& d) {
                           return d.textFieldShouldChangeCharactersInRangeReplacementString(this, range, text);
                       })
        .value_or(true);
}

void TextField::editingBegan()
{
    QPointer<TextField> self(this);
    updateMargins();
    targets_.run(this, TextFieldEvent::EditingDidBegin);
    if (self)
        callOptional(delegate(), [this](TextFieldDelegate& d) { d.textFieldDidBeginEditing(this); });
}

void TextField::editingEnded()
{
    QPointer<TextField> self(this);
    updateMargins();
    targets_.run(this, TextFieldEvent::EditingDidEnd);
    if (self)
        callOptional(delegate(), [this](TextFieldDelegate& d) { d.textFieldDidEndEditing(this); });
}

void TextField::textChanged()
{
    targets_.run(this, TextFieldEvent::EditingChanged);
}

TextRange TextField::selectedRange() const
{
    if (hasSelectedText())
        return {selectionStart(), int(selectedText().size())};
    return {cursorPosition(), 0};
}

void TextField::insertText(const QString& text)
{
    TextEditing::insertText(this, text);
}

void TextField::deleteBackward()
{
    TextEditing::deleteBackward(this);
}

void TextField::setMarkedText(const QString& marked)
{
    TextEditing::setMarkedText(this, marked);
}

void TextField::unmarkText()
{
    TextEditing::unmarkText(this);
}

void TextField::showMarked()
{
    QInputMethodEvent preedit(marked_, {});
    QLineEdit::inputMethodEvent(&preedit);
}

void TextField::pressReturn()
{
    QPointer<TextField> self(this);
    const bool ends =
        askOptional(delegate(), [this](TextFieldDelegate& d) { return d.textFieldShouldReturn(this); }).value_or(true);
    if (self && ends)
        targets_.run(this, TextFieldEvent::EditingDidEndOnExit);
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    if (!TextEditing::typeKey(this, event, [this] { pressReturn(); }))
        QLineEdit::keyPressEvent(event);
}

void TextField::inputMethodEvent(QInputMethodEvent* event)
{
    TextEditing::compose(this, event);
}

void TextField::mousePressEvent(QMouseEvent* event)
{
    // A refusal stands for the whole tap: the focus the press brought goes again, the cursor with it.
    if (!becomeFirstResponder() && canEdit()) {
        clearFocus();
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    TextEditing::focusGained(this, event);
}

// --- TextView ------------------------------------------------------------------------------------

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFont(systemFontOfSize(12));
    setPaintsOwnLayer(this);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_InputMethodEnabled);
    // A layer on the viewport would hide the text view's own; the background is painted below.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TextView::TextView(const QRectF& frame, QWidget* parent) : TextView(parent)
{
    setViewFrame(this, frame);
}

TextView::~TextView()
{
    TextInputResponder::forget(this);
}

QString TextView::text() const
{
    return TextEditing::text(this);
}

void TextView::setText(const QString& text)
{
    if (!marked_.isEmpty())
        TextEditing::takeMarkedText(this);
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

QColor TextView::textColor() const
{
    return palette().color(QPalette::Text);
}

void TextView::setTextColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void TextView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        if (const ViewLayer* layer = ViewLayer::find(this)) {
            // The layer belongs to the text view; its viewport fills it.
            layer->paintBackground(painter);
        }
    }
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    if (const ViewLayer* layer = ViewLayer::find(this))
        layer->paintBorder(painter);
}

bool TextView::isFirstResponder() const
{
    return keyboard().responder == this;
}

bool TextView::becomeFirstResponder()
{
    return TextEditing::becomeFirstResponder(this);
}

bool TextView::resignFirstResponder()
{
    return TextEditing::endEditing(this, false);
}

bool TextView::shouldBeginEditing()
{
    return askOptional(delegate(), [this](TextViewDelegate& d) { return d.textViewShouldBeginEditing(this); })
        .value_or(true);
}

bool TextView::shouldEndEditing()
{
    return askOptional(delegate(), [this](TextViewDelegate& d) { return d.textViewShouldEndEditing(this); })
        .value_or(true);
}

bool TextView::shouldChange(TextRange range, const QString& text)
{
    return askOptional(
               delegate(),
               [&](TextViewDelegate& d) { return d.textViewShouldChangeTextInRangeReplacementText(this, range, text); })
        .value_or(true);
}

void TextView::editingBegan()
{
    callOptional(delegate(), [this](TextViewDelegate& d) { d.textViewDidBeginEditing(this); });
}

void TextView::editingEnded()
{
    callOptional(delegate(), [this](TextViewDelegate& d) { d.textViewDidEndEditing(this); });
}

void TextView::textChanged()
{
    callOptional(delegate(), [this](TextViewDelegate& d) { d.textViewDidChange(this); });
}

TextRange TextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void TextView::removeBackward()
{
    QTextCursor cursor = textCursor();
    cursor.deletePreviousChar();
    setTextCursor(cursor);
}

void TextView::insertText(const QString& text)
{
    TextEditing::insertText(this, text);
}

void TextView::deleteBackward()
{
    TextEditing::deleteBackward(this);
}

void TextView::setMarkedText(const QString& marked)
{
    TextEditing::setMarkedText(this, marked);
}

void TextView::unmarkText()
{
    TextEditing::unmarkText(this);
}

void TextView::showMarked()
{
    QInputMethodEvent preedit(marked_, {});
    QPlainTextEdit::inputMethodEvent(&preedit);
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    if (!TextEditing::typeKey(this, event, [this] { insertText(QStringLiteral("\n")); }))
        QPlainTextEdit::keyPressEvent(event);
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    TextEditing::compose(this, event);
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    // As for the field: a refused tap brings no focus that would ask again.
    if (!becomeFirstResponder() && canEdit()) {
        clearFocus();
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    TextEditing::focusGained(this, event);
}
