// The notice dialog's bar of buttons: cancel (tag 0) and confirm (tag 1) side by side with a rule
// between them and one along the top; a button without a title goes and the other takes the
// whole bar; without either title the bar hides. A warning's confirm is red. Taps are reported
// with the button.
//
//   bar_ = new LuvoNoticeButtonBar(QRectF(0, 138, 280, 38));
//   bar_->onConfirm = [this](Button* b) { ... };
//   bar_->showButtons({"Cancel", "Delete", true}, QRectF(0, 138, 280, 38));
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QString>

#include <functional>

class Button;

struct LuvoNoticeButtons {
    QString cancelTitle;  // null: no cancel button
    QString confirmTitle; // null: no confirm button
    bool warning = false; // the confirm button in red
};

class LuvoNoticeButtonBar : public View {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 38;

    explicit LuvoNoticeButtonBar(const QRectF& frame);

    // Places the bar at `frame` and lays it out; false (the bar hidden where it was) when neither
    // button has a title.
    bool showButtons(const LuvoNoticeButtons& buttons, const QRectF& frame);

    std::function<void(Button*)> onCancel, onConfirm;

    Button* cancelButton() const { return cancelButton_; }
    Button* confirmButton() const { return confirmButton_; }
    View* line1View() const { return line1View_; }
    View* line2View() const { return line2View_; }

private:
    Button* cancelButton_ = nullptr;
    Button* confirmButton_ = nullptr;
    View* line1View_ = nullptr;
    View* line2View_ = nullptr;
};
