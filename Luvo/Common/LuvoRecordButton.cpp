/*
 * Turns mouse events into touch callbacks: a press starts tracking, moves report crossings of the
 * button's edge, and a release or cancel event ends it, so later moves stay silent. The mouse
 * handlers don't call Button's own, which is why they set the pressed look themselves.
 */
#include "Luvo/Common/LuvoRecordButton.h"

#include <QMouseEvent>

void LuvoRecordButton::mousePressEvent(QMouseEvent* event)
{
    tracking_ = true;
    inside_ = true;
    setDown(true);
    event->accept();
    call(onTouchDown);
}

void LuvoRecordButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!tracking_)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != inside_) {
        inside_ = inside;
        setDown(inside);
        call(inside ? onDragEnter : onDragExit);
    }
    if (!inside)
        call(onDragOutside);
}

void LuvoRecordButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_)
        return;
    tracking_ = false;
    setDown(false);
    const bool inside = rect().contains(event->position().toPoint());
    call(inside ? onTouchUpInside : onTouchUpOutside);
}

bool LuvoRecordButton::event(QEvent* event)
{
    // A cancel with no press under way goes on to Button.
    if (event->type() == kTouchesCancelledEvent && tracking_) {
        tracking_ = false;
        setDown(false);
        call(onTouchCancel);
        return true;
    }
    return Button::event(event);
}
