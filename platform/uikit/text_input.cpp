#include "platform/uikit/text_input.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/label.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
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

void postKeyboard(bool show)
{
    KeyboardState& k = keyboard();
    k.visible = show;
    const QVariantMap info{
        {kKeyboardFrameBeginUserInfoKey, keyboardFrame(!show)},
        {kKeyboardFrameEndUserInfoKey, keyboardFrame(show)},
        {kKeyboardAnimationDurationUserInfoKey, Keyboard::kAnimationDurationMs / 1000.0},
    };
    NotificationCenter::defaultCenter().post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, info);
    k.pendingDid.cancel();
    k.pendingDid = Clock::after(Keyboard::kAnimationDurationMs, nullptr, [show, info] {
        if (keyboard().visible == show)
            NotificationCenter::defaultCenter().post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, info);
    });
}

}  // namespace

// Who edits: one text input at a time; handing over keeps the keyboard up.
class TextInputResponder {
public:
    static QWidget* current() { return keyboard().responder; }

    // Ends the current responder's editing so `next` can begin; false when it refuses.
    static bool handOver(QWidget* next)
    {
        QWidget* previous = current();
        if (!previous || previous == next)
            return true;
        if (auto* field = qobject_cast<TextField*>(previous))
            return field->endEditing(true);
        if (auto* view = qobject_cast<TextView*>(previous))
            return view->endEditing(true);
        return true;
    }

    static void begin(QWidget* responder)
    {
        keyboard().responder = responder;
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
        else if (!event->text().isEmpty() && event->text().at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier))
            input->insertText(event->text());
        else
            return false;
        event->accept();
        return true;
    }

    // Composing from the typing stand-in: the marked text is shown and counts as a change.
    template <class Input>
    static void setMarkedText(Input* input, const QString& marked)
    {
        if (!input->isFirstResponder() && !input->becomeFirstResponder())
            return;
        input->marked_ = marked;
        input->showMarked();
        input->changed();
    }

    template <class Input>
    static QString takeMarkedText(Input* input)
    {
        QString marked = std::exchange(input->marked_, QString());
        input->showMarked();
        return marked;
    }

    // Focus given to an input begins editing, except when it only comes back with its window.
    template <class Input>
    static void focusGained(Input* input, QFocusEvent* event)
    {
        if (!input->isFirstResponder() && event->reason() != Qt::ActiveWindowFocusReason)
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
};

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
    QString text = QLineEdit::text();
    if (!marked_.isEmpty())
        text.insert(std::clamp(cursorPosition(), 0, int(text.size())), marked_);
    return text;
}

void TextField::setText(const QString& text)
{
    if (!marked_.isEmpty())
        takeMarkedText();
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
    case TextField::ViewMode::Never:
        return false;
    case TextField::ViewMode::WhileEditing:
        return editing;
    case TextField::ViewMode::UnlessEditing:
        return !editing;
    case TextField::ViewMode::Always:
        return true;
    }
    return false;
}

QRectF TextField::textRectForBounds(const QRectF& bounds) const
{
    QRectF rect = bounds;
    if (borderStyle_ == BorderStyle::RoundedRect || borderStyle_ == BorderStyle::Bezel || borderStyle_ == BorderStyle::Line)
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
        setViewFrame(rightView_, {bounds.width() - size.width(), (bounds.height() - size.height()) / 2, size.width(), size.height()});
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
    if (isFirstResponder())
        return true;
    if (!isEnabled())
        return false;
    QPointer<TextField> self(this);
    if (!askOptional(delegate(), [this](TextFieldDelegate& d) { return d.textFieldShouldBeginEditing(this); }).value_or(true))
        return false;
    if (!self || !TextInputResponder::handOver(this) || !self)
        return false;
    TextInputResponder::begin(this);
    updateMargins();
    targets_.run(this, TextFieldEvent::EditingDidBegin);
    if (!self)
        return true;
    callOptional(delegate(), [this](TextFieldDelegate& d) { d.textFieldDidBeginEditing(this); });
    if (!self)
        return true;
    NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, {}, this);
    if (self && isFirstResponder())
        postKeyboard(true);
    return true;
}

bool TextField::resignFirstResponder()
{
    return endEditing(false);
}

bool TextField::endEditing(bool keyboardStays)
{
    if (!isFirstResponder())
        return true;
    QPointer<TextField> self(this);
    if (!askOptional(delegate(), [this](TextFieldDelegate& d) { return d.textFieldShouldEndEditing(this); }).value_or(true))
        return false;
    if (!self)
        return true;
    // What was being composed is taken as typed.
    if (!marked_.isEmpty())
        insert(takeMarkedText());
    TextInputResponder::end(this);
    updateMargins();
    targets_.run(this, TextFieldEvent::EditingDidEnd);
    if (self)
        callOptional(delegate(), [this](TextFieldDelegate& d) { d.textFieldDidEndEditing(this); });
    if (self)
        NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, {}, this);
    if (!keyboardStays)
        TextInputResponder::lowerKeyboard();
    return true;
}

void TextField::changed()
{
    QPointer<TextField> self(this);
    targets_.run(this, TextFieldEvent::EditingChanged);
    if (self)
        NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, {}, this);
}

void TextField::insertText(const QString& text)
{
    if (!isFirstResponder() && !becomeFirstResponder())
        return;
    TextRange range{cursorPosition(), 0};
    if (!marked_.isEmpty())
        range.length = int(marked_.size());
    else if (hasSelectedText())
        range = {selectionStart(), int(selectedText().size())};
    QPointer<TextField> self(this);
    const bool allowed = askOptional(delegate(), [&](TextFieldDelegate& d) {
                             return d.textFieldShouldChangeCharactersInRangeReplacementString(this, range, text);
                         }).value_or(true);
    if (!self || !allowed)
        return;
    if (!marked_.isEmpty())
        takeMarkedText();
    insert(text);
    changed();
}

void TextField::deleteBackward()
{
    if (!isFirstResponder() && !becomeFirstResponder())
        return;
    if (!marked_.isEmpty()) {
        setMarkedText(marked_.chopped(1));
        return;
    }
    TextRange range;
    if (hasSelectedText())
        range = {selectionStart(), int(selectedText().size())};
    else if (cursorPosition() > 0)
        range = {cursorPosition() - 1, 1};
    else
        return;
    QPointer<TextField> self(this);
    const bool allowed = askOptional(delegate(), [&](TextFieldDelegate& d) {
                             return d.textFieldShouldChangeCharactersInRangeReplacementString(this, range, QString(""));
                         }).value_or(true);
    if (!self || !allowed)
        return;
    backspace();
    changed();
}

void TextField::setMarkedText(const QString& marked)
{
    TextInputResponder::setMarkedText(this, marked);
}

void TextField::unmarkText()
{
    if (marked_.isEmpty())
        return;
    insert(takeMarkedText());
    changed();
}

void TextField::showMarked()
{
    QInputMethodEvent preedit(marked_, {});
    QLineEdit::inputMethodEvent(&preedit);
}

QString TextField::takeMarkedText()
{
    return TextInputResponder::takeMarkedText(this);
}

void TextField::pressReturn()
{
    QPointer<TextField> self(this);
    const bool ends = askOptional(delegate(), [this](TextFieldDelegate& d) { return d.textFieldShouldReturn(this); }).value_or(true);
    if (self && ends)
        targets_.run(this, TextFieldEvent::EditingDidEndOnExit);
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    if (!TextInputResponder::typeKey(this, event, [this] { pressReturn(); }))
        QLineEdit::keyPressEvent(event);
}

void TextField::inputMethodEvent(QInputMethodEvent* event)
{
    TextInputResponder::compose(this, event);
}

void TextField::mousePressEvent(QMouseEvent* event)
{
    becomeFirstResponder();
    QLineEdit::mousePressEvent(event);
}

void TextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    TextInputResponder::focusGained(this, event);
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
    QString text = toPlainText();
    if (!marked_.isEmpty())
        text.insert(std::clamp(textCursor().position(), 0, int(text.size())), marked_);
    return text;
}

void TextView::setText(const QString& text)
{
    if (!marked_.isEmpty())
        takeMarkedText();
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
    if (isFirstResponder())
        return true;
    if (!isEnabled() || isReadOnly())
        return false;
    QPointer<TextView> self(this);
    if (!askOptional(delegate(), [this](TextViewDelegate& d) { return d.textViewShouldBeginEditing(this); }).value_or(true))
        return false;
    if (!self || !TextInputResponder::handOver(this) || !self)
        return false;
    TextInputResponder::begin(this);
    callOptional(delegate(), [this](TextViewDelegate& d) { d.textViewDidBeginEditing(this); });
    if (!self)
        return true;
    NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification, {}, this);
    if (self && isFirstResponder())
        postKeyboard(true);
    return true;
}

bool TextView::resignFirstResponder()
{
    return endEditing(false);
}

bool TextView::endEditing(bool keyboardStays)
{
    if (!isFirstResponder())
        return true;
    QPointer<TextView> self(this);
    if (!askOptional(delegate(), [this](TextViewDelegate& d) { return d.textViewShouldEndEditing(this); }).value_or(true))
        return false;
    if (!self)
        return true;
    if (!marked_.isEmpty())
        insertPlainText(takeMarkedText());
    TextInputResponder::end(this);
    callOptional(delegate(), [this](TextViewDelegate& d) { d.textViewDidEndEditing(this); });
    if (self)
        NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification, {}, this);
    if (!keyboardStays)
        TextInputResponder::lowerKeyboard();
    return true;
}

void TextView::changed()
{
    QPointer<TextView> self(this);
    callOptional(delegate(), [this](TextViewDelegate& d) { d.textViewDidChange(this); });
    if (self)
        NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, {}, this);
}

void TextView::insertText(const QString& text)
{
    if (!isFirstResponder() && !becomeFirstResponder())
        return;
    const QTextCursor cursor = textCursor();
    TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    if (!marked_.isEmpty())
        range = {cursor.position(), int(marked_.size())};
    QPointer<TextView> self(this);
    const bool allowed = askOptional(delegate(), [&](TextViewDelegate& d) {
                             return d.textViewShouldChangeTextInRangeReplacementText(this, range, text);
                         }).value_or(true);
    if (!self || !allowed)
        return;
    if (!marked_.isEmpty())
        takeMarkedText();
    insertPlainText(text);
    changed();
}

void TextView::deleteBackward()
{
    if (!isFirstResponder() && !becomeFirstResponder())
        return;
    if (!marked_.isEmpty()) {
        setMarkedText(marked_.chopped(1));
        return;
    }
    QTextCursor cursor = textCursor();
    TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    if (range.length == 0) {
        if (cursor.position() == 0)
            return;
        range = {cursor.position() - 1, 1};
    }
    QPointer<TextView> self(this);
    const bool allowed = askOptional(delegate(), [&](TextViewDelegate& d) {
                             return d.textViewShouldChangeTextInRangeReplacementText(this, range, QString(""));
                         }).value_or(true);
    if (!self || !allowed)
        return;
    cursor.deletePreviousChar();
    setTextCursor(cursor);
    changed();
}

void TextView::setMarkedText(const QString& marked)
{
    TextInputResponder::setMarkedText(this, marked);
}

void TextView::unmarkText()
{
    if (marked_.isEmpty())
        return;
    insertPlainText(takeMarkedText());
    changed();
}

void TextView::showMarked()
{
    QInputMethodEvent preedit(marked_, {});
    QPlainTextEdit::inputMethodEvent(&preedit);
}

QString TextView::takeMarkedText()
{
    return TextInputResponder::takeMarkedText(this);
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    if (!TextInputResponder::typeKey(this, event, [this] { insertText(QStringLiteral("\n")); }))
        QPlainTextEdit::keyPressEvent(event);
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    TextInputResponder::compose(this, event);
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    becomeFirstResponder();
    QPlainTextEdit::mousePressEvent(event);
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    TextInputResponder::focusGained(this, event);
}
