// The notice dialog's multi-line text form: a title, the text view with its placeholder, the
// counter "count/limit" and a clear button that shows while there is text. It draws what it is
// given and reports the clear button's tap; the dialog keeps the text within its limits.
//
//   form_ = new LuvoNoticeTextViewForm(280);
//   form_->onClear = [this](Button* b) { ... };
//   form_->fill({"Description", text, "Say something", 40});
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QString>

#include <functional>

class Button;
class Label;
class TextView;

struct LuvoNoticeTextForm {
    QString title;
    QString text; // null: the counter keeps what it showed
    QString placeholder;
    int maxLength = 0;
};

class LuvoNoticeTextViewForm : public View {
    Q_OBJECT
public:
    explicit LuvoNoticeTextViewForm(qreal width);

    // The dialog's text inputs: a hairline border with rounded corners.
    static void styleInput(QWidget* input);

    void fill(const LuvoNoticeTextForm& form);
    // The placeholder and the clear button as the text view's text has it, and the counter.
    void showTyped(int maxLength);
    // The counter "count/maxLength".
    void showCount(int count, int maxLength);
    // The text gone, the placeholder back, the counter at 0.
    void clear(int maxLength);

    std::function<void(Button*)> onClear;

    Label* titleLabel() const { return lblTextViewTitle_; }
    Label* placeholderLabel() const { return lblTextViewPlaceholder_; }
    TextView* textView() const { return textView_; }
    Button* clearButton() const { return btnTextViewClear_; }
    Label* countLabel() const { return lblTextViewCount_; }

private:
    Label* lblTextViewTitle_ = nullptr;
    Label* lblTextViewPlaceholder_ = nullptr;
    TextView* textView_ = nullptr;
    Button* btnTextViewClear_ = nullptr;
    Label* lblTextViewCount_ = nullptr;
};
