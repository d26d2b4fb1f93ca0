// Text input of the toolkit: the on-screen keyboard stand-in with its notices, the first
// responder, TextField (one line) and TextView (several lines).
//
// The keyboard "shows" when a text field or text view becomes first responder and "hides" when
// it resigns without another taking over; it posts the platform's will/did show/hide notices with
// the keyboard's frames (window points) and its animation duration. Its height is 216 points, 252
// for a Simplified Chinese keyboard ("zh-Hans"), which also composes: marked (uncommitted) text
// is part of the text until it is committed.
//
// Typing stand-ins (tests, and the real keyboard in a window): insertText types or pastes at the
// cursor, deleteBackward deletes, setMarkedText / unmarkText compose. Each change asks the
// delegate first where the platform does, then runs the editing-changed actions, tells the
// delegate and posts the text-did-change notice. Setting the text from code does none of that.
#pragma once

#include "platform/uikit/protocol.h"
#include "platform/uikit/target_action.h"
#include "platform/uikit/view.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>
#include <vector>

inline constexpr char kKeyboardWillShowNotification[] = "UIKeyboardWillShowNotification";
inline constexpr char kKeyboardDidShowNotification[] = "UIKeyboardDidShowNotification";
inline constexpr char kKeyboardWillHideNotification[] = "UIKeyboardWillHideNotification";
inline constexpr char kKeyboardDidHideNotification[] = "UIKeyboardDidHideNotification";
// userInfo of the keyboard notices: frames as QRectF in window points, the duration in seconds.
inline constexpr char kKeyboardFrameBeginUserInfoKey[] = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr char kKeyboardFrameEndUserInfoKey[] = "UIKeyboardFrameEndUserInfoKey";
inline constexpr char kKeyboardAnimationDurationUserInfoKey[] = "UIKeyboardAnimationDurationUserInfoKey";

// Posted with the field or view as object.
inline constexpr char kTextFieldTextDidBeginEditingNotification[] = "UITextFieldTextDidBeginEditingNotification";
inline constexpr char kTextFieldTextDidChangeNotification[] = "UITextFieldTextDidChangeNotification";
inline constexpr char kTextFieldTextDidEndEditingNotification[] = "UITextFieldTextDidEndEditingNotification";
inline constexpr char kTextViewTextDidBeginEditingNotification[] = "UITextViewTextDidBeginEditingNotification";
inline constexpr char kTextViewTextDidChangeNotification[] = "UITextViewTextDidChangeNotification";
inline constexpr char kTextViewTextDidEndEditingNotification[] = "UITextViewTextDidEndEditingNotification";

class Keyboard {
public:
    static constexpr qreal kHeight = 216;
    static constexpr qreal kChineseHeight = 252;
    static constexpr qint64 kAnimationDurationMs = 250;

    // The current input mode's primary language ("en-US" unless set; "zh-Hans" composes).
    static QString primaryLanguage();
    static void setPrimaryLanguage(const QString& language);
    static qreal height();
    static bool isVisible();
    // Where the keyboard is (or would be) on screen.
    static QRectF frame();
    // The text field or text view being edited, or nullptr.
    static QWidget* firstResponder();
    // Tests: no responder, keyboard down, English, without notices.
    static void reset();
};

// A range of UTF-16 units in a text (NSRange).
struct TextRange {
    int location = 0;
    int length = 0;
};

class TextField;

class TextFieldDelegate : public Protocol {
public:
    virtual bool textFieldShouldBeginEditing(TextField* textField)
    {
        notImplemented();
        return true;
    }
    virtual void textFieldDidBeginEditing(TextField* textField) {}
    virtual bool textFieldShouldEndEditing(TextField* textField)
    {
        notImplemented();
        return true;
    }
    virtual void textFieldDidEndEditing(TextField* textField) {}
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                         const QString& string)
    {
        notImplemented();
        return true;
    }
    virtual bool textFieldShouldReturn(TextField* textField)
    {
        notImplemented();
        return true;
    }
};

enum class TextFieldEvent { EditingDidBegin, EditingChanged, EditingDidEnd, EditingDidEndOnExit };

class TextField : public QLineEdit {
    Q_OBJECT
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

    explicit TextField(QWidget* parent = nullptr);
    explicit TextField(const QRectF& frame, QWidget* parent = nullptr);
    ~TextField() override;

    // The text, marked text included.
    QString text() const;
    // From code: no delegate, actions or notices.
    void setText(const QString& text);
    QString placeholder() const { return placeholderText(); }
    void setPlaceholder(const QString& placeholder) { setPlaceholderText(placeholder); }
    QColor textColor() const;
    void setTextColor(const QColor& color);
    void setTextAlignment(Qt::Alignment alignment) { setAlignment(alignment | Qt::AlignVCenter); }

    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style);
    ViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(ViewMode mode);
    QWidget* leftView() const { return leftView_; }
    void setLeftView(QWidget* view);
    ViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(ViewMode mode);
    QWidget* rightView() const { return rightView_; }
    void setRightView(QWidget* view);
    ViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(ViewMode mode);
    bool isSecureTextEntry() const { return echoMode() == QLineEdit::Password; }
    void setSecureTextEntry(bool secure);
    // Input traits kept for the screens (the stand-in keyboard ignores them).
    bool autocapitalization() const { return autocapitalization_; }
    void setAutocapitalization(bool on) { autocapitalization_ = on; }
    bool autocorrection() const { return autocorrection_; }
    void setAutocorrection(bool on) { autocorrection_ = on; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSize_ = on; }

    TextFieldDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    void addTarget(QObject* target, std::function<void(TextField* sender)> action, TextFieldEvent event);

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    bool isEditing() const { return isFirstResponder(); }

    // Typing stand-ins (see the file comment).
    void insertText(const QString& text);
    void deleteBackward();
    void setMarkedText(const QString& marked);
    void unmarkText();
    QString markedText() const { return marked_; }
    bool hasMarkedText() const { return !marked_.isEmpty(); }
    // The return key.
    void pressReturn();

    // Where the text goes within the bounds; subclasses move it (the view modes and left view
    // taken into account by the default).
    virtual QRectF textRectForBounds(const QRectF& bounds) const;
    virtual QRectF editingRectForBounds(const QRectF& bounds) const { return textRectForBounds(bounds); }
    virtual QRectF clearButtonRectForBounds(const QRectF& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The editing steps are shared with TextView (TextEditing in the .cpp); these are the
    // field's own parts of them.
    friend class TextEditing;
    static constexpr const char* kDidBeginNotice = kTextFieldTextDidBeginEditingNotification;
    static constexpr const char* kDidChangeNotice = kTextFieldTextDidChangeNotification;
    static constexpr const char* kDidEndNotice = kTextFieldTextDidEndEditingNotification;
    bool canEdit() const { return isEnabled(); }
    bool shouldBeginEditing();
    bool shouldEndEditing();
    bool shouldChange(TextRange range, const QString& text);
    void editingBegan(); // margins, actions, delegate
    void editingEnded(); // margins, actions, delegate
    void textChanged();  // actions
    TextRange selectedRange() const;
    int cursorLocation() const { return cursorPosition(); }
    QString plainText() const { return QLineEdit::text(); }
    void insertPlain(const QString& text) { insert(text); }
    void removeBackward() { backspace(); }
    void showMarked();
    void updateMargins();

    BorderStyle borderStyle_ = BorderStyle::None;
    ViewMode clearButtonMode_ = ViewMode::Never;
    QPointer<QWidget> leftView_;
    ViewMode leftViewMode_ = ViewMode::Never;
    QPointer<QWidget> rightView_;
    ViewMode rightViewMode_ = ViewMode::Never;
    bool autocapitalization_ = true;
    bool autocorrection_ = true;
    bool adjustsFontSize_ = false;
    WeakDelegate<TextFieldDelegate> delegate_;
    TargetActions<TextField, TextFieldEvent> targets_;
    QString marked_;
};

class TextView;

class TextViewDelegate : public Protocol {
public:
    virtual bool textViewShouldBeginEditing(TextView* textView)
    {
        notImplemented();
        return true;
    }
    virtual void textViewDidBeginEditing(TextView* textView) {}
    virtual bool textViewShouldEndEditing(TextView* textView)
    {
        notImplemented();
        return true;
    }
    virtual void textViewDidEndEditing(TextView* textView) {}
    virtual bool textViewShouldChangeTextInRangeReplacementText(TextView* textView, TextRange range,
                                                                const QString& text)
    {
        notImplemented();
        return true;
    }
    virtual void textViewDidChange(TextView* textView) {}
};

class TextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    explicit TextView(const QRectF& frame, QWidget* parent = nullptr);
    ~TextView() override;

    // The text, marked text included.
    QString text() const;
    void setText(const QString& text);
    QColor textColor() const;
    void setTextColor(const QColor& color);
    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable) { setReadOnly(!editable); }

    TextViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    void insertText(const QString& text);
    void deleteBackward();
    void setMarkedText(const QString& marked);
    void unmarkText();
    QString markedText() const { return marked_; }
    bool hasMarkedText() const { return !marked_.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The editing steps are shared with TextField (TextEditing in the .cpp); these are the
    // view's own parts of them.
    friend class TextEditing;
    static constexpr const char* kDidBeginNotice = kTextViewTextDidBeginEditingNotification;
    static constexpr const char* kDidChangeNotice = kTextViewTextDidChangeNotification;
    static constexpr const char* kDidEndNotice = kTextViewTextDidEndEditingNotification;
    bool canEdit() const { return isEnabled() && !isReadOnly(); }
    bool shouldBeginEditing();
    bool shouldEndEditing();
    bool shouldChange(TextRange range, const QString& text);
    void editingBegan(); // delegate
    void editingEnded(); // delegate
    void textChanged();  // delegate
    TextRange selectedRange() const;
    int cursorLocation() const { return textCursor().position(); }
    QString plainText() const { return toPlainText(); }
    void insertPlain(const QString& text) { insertPlainText(text); }
    void removeBackward();
    void showMarked();

    WeakDelegate<TextViewDelegate> delegate_;
    QString marked_;
};
