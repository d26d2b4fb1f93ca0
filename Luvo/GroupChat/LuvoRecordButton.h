// The chat's press-and-hold record button: it reports the finger's whole way, not only taps —
// down, sliding off and back on, lifted on or off the button, and a touch the system took away.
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
