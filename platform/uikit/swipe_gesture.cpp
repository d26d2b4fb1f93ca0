#include "platform/uikit/swipe_gesture.h"

#include <QMouseEvent>

#include <cmath>

SwipeGestureRecognizer::SwipeGestureRecognizer(QWidget* view, int directions, Action action)
    : QObject(view), view_(view), directions_(directions), action_(std::move(action))
{
    view->installEventFilter(this);
}

int SwipeGestureRecognizer::directionOfMove(const QPointF& from, const QPointF& to)
{
    const qreal dx = to.x() - from.x();
    const qreal dy = to.y() - from.y();
    // Mostly along one axis: the other component is under half of it.
    if (std::abs(dx) >= kMinimumDistance && std::abs(dy) * 2 < std::abs(dx))
        return dx > 0 ? Right : Left;
    if (std::abs(dy) >= kMinimumDistance && std::abs(dx) * 2 < std::abs(dy))
        return dy > 0 ? Down : Up;
    return 0;
}

bool SwipeGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        touching_ = mouse->button() == Qt::LeftButton;
        start_ = mouse->position();
    } else if (event->type() == QEvent::MouseButtonRelease && touching_) {
        touching_ = false;
        const int direction = directionOfMove(start_, static_cast<QMouseEvent*>(event)->position());
        if (direction & directions_) {
            direction_ = Direction(direction);
            QPointer<SwipeGestureRecognizer> self(this);
            if (action_)
                action_(this);
            if (self)
                direction_ = Direction(0);
        }
    }
    return false;
}
