/*
 * Watches a view from outside as an event filter. A left press books a delayed task, a move too
 * far cancels it, and the release is swallowed if the task has run by then.
 */
#include "platform/uikit/long_press_gesture.h"

#include "platform/uikit/view.h"

#include <QAbstractButton>
#include <QMouseEvent>

#include <cmath>

LongPressGestureRecognizer::LongPressGestureRecognizer(QWidget* view, std::function<void()> action)
    : QObject(view), view_(view), action_(std::move(action))
{
    view->installEventFilter(this);
}

void LongPressGestureRecognizer::reset()
{
    pending_.cancel();
    recognized_ = false;
}

bool LongPressGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        reset();
        if (mouse->button() != Qt::LeftButton || (shouldBegin_ && !shouldBegin_()))
            return false;
        start_ = mouse->globalPosition();
        pending_ = Clock::after(kMinimumPressDurationMs, this, [this] {
            recognized_ = true;
            if (action_)
                action_();
        });
        return false;
    }
    case QEvent::MouseMove: {
        const QPointF moved = static_cast<QMouseEvent*>(event)->globalPosition() - start_;
        // The distance is taken from where the press began: (6, 8) is exactly 10 and still holds,
        // (8, 8) is about 11.3 and cancels.
        if (pending_.isPending() && std::hypot(moved.x(), moved.y()) > kAllowableMovement)
            pending_.cancel();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // Copied first, as reset() clears the flag.
        const bool recognized = recognized_;
        reset();
        // The button took the press but will not get this release, so it is lifted here; setDown()
        // emits no click.
        if (recognized)
            if (auto* button = qobject_cast<QAbstractButton*>(view_.data()))
                button->setDown(false);
        return recognized;
    }
    default:
        if (event->type() == kTouchesCancelledEvent)
            reset();
        return false;
    }
}
