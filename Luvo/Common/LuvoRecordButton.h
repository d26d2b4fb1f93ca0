// The press-and-hold record button of the chat and of a news post's voice: it reports the finger's
// whole way, not only taps — down, sliding off and back on, moving outside, lifted on or off the
// button, and a touch the system took away.
// Main thread only.
#pragma once

#include "platform/uikit/button.h"

#include <functional>

class LuvoRecordButton : public Button {
    Q_OBJECT
public:
    using Button::Button;

    std::function<void()> onTouchDown;
    std::function<void()> onTouchUpInside;
    std::function<void()> onTouchUpOutside;
    std::function<void()> onDragEnter;
    std::function<void()> onDragExit;
    // Every move while the finger is off the button (after onDragExit for the move that left).
    std::function<void()> onDragOutside;
    std::function<void()> onTouchCancel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    static void call(const std::function<void()>& action)
    {
        if (action)
            action();
    }

    bool tracking_ = false;
    bool inside_ = false;
};
