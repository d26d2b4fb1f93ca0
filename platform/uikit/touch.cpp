/*
 * Turns taps and drags into left-button mouse events, sent synchronously. Each gesture passes
 * through topLevel, which settles pending work and shows the widget, and then send, which hands
 * the event to the native window or, without one, to the widget hitTest finds. A press from
 * dragAndHold stays down until lift sends the release; drag pairs the two. Nothing is remembered
 * between calls, so the caller gives lift its own point.
 */
#include "platform/uikit/touch.h"

#include "platform/clock.h"
#include "platform/uikit/view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

QWidget* topLevel(QWidget* root)
{
    // The screen has been laid out and drawn before a finger lands: work already posted to the
    // main queue (pending layouts among it) runs first.
    QCoreApplication::sendPostedEvents();
    QWidget* top = root->window();
    if (!top->isVisible())
        top->show();
    return top;
}

void send(QWidget* top, QEvent::Type type, const QPointF& point, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWindow* window = top->windowHandle();
    const QPointF global = top->mapToGlobal(point);
    if (window) {
        // Through the window, as the platform delivers it: hit testing, grabbing, propagation.
        QMouseEvent event(type, point, point, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        return;
    }
    QWidget* target = Touch::hitTest(top, point);
    if (!target)
        return;
    // Without a window nothing translates the point, so it is mapped here into the target's own
    // coordinates.
    const QPointF local = target->mapFrom(top, point);
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

void Touch::tap(QWidget* root, const QPointF& point)
{
    QWidget* top = topLevel(root);
    send(top, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    send(top, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

bool Touch::tap(QWidget* root, const QString& name)
{
    QWidget* top = root->window();
    QWidget* view = top->objectName() == name ? top : top->findChild<QWidget*>(name);
    // Visibility is judged relative to the top-level widget, so a view in a window not yet shown
    // still counts; tap(view) then shows it.
    if (!view || !view->isVisibleTo(top))
        return false;
    tap(view);
    return true;
}

void Touch::tap(QWidget* view)
{
    // On screen first: a view shown only now gets its final geometry on the way.
    topLevel(view);
    tap(view, centerInWindow(view));
}

void Touch::drag(QWidget* root, const QPointF& from, const QPointF& to, int steps)
{
    dragAndHold(root, from, to, steps);
    lift(root, to);
}

void Touch::dragAndHold(QWidget* root, const QPointF& from, const QPointF& to, int steps)
{
    QWidget* top = topLevel(root);
    // At least one move, which also keeps the division by steps below from hitting zero.
    steps = std::max(steps, 1);
    send(top, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // From y 400 to 200 in 10 steps, the first move lands at 380 and the last exactly at 200.
    for (int i = 1; i <= steps; ++i)
        send(top, QEvent::MouseMove, from + (to - from) * (qreal(i) / steps), Qt::NoButton, Qt::LeftButton);
}

void Touch::lift(QWidget* root, const QPointF& point)
{
    send(topLevel(root), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void Touch::dragOverTime(QWidget* root, const QPointF& from, const QPointF& to, qint64 durationMs, int steps)
{
    QWidget* top = topLevel(root);
    steps = std::max(steps, 1);
    send(top, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
        // Whole-number division: 105 ms in 10 steps advances 10 ms per move, 100 in total.
        if (Clock::isVirtual())
            Clock::advance(durationMs / steps);
        send(top, QEvent::MouseMove, from + (to - from) * (qreal(i) / steps), Qt::NoButton, Qt::LeftButton);
    }
    send(top, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QWidget* Touch::hitTest(QWidget* root, const QPointF& point)
{
    QWidget* top = root->window();
    QWidget* hit = top->childAt(point.toPoint());
    // Where no child lies under the point, the top-level widget itself is the hit.
    return hit ? hit : top;
}

QPointF Touch::centerInWindow(const QWidget* view)
{
    const QWidget* top = view->window();
    // QRect's centre is a whole pixel; the half moves to that pixel's middle, so a 101-wide view
    // gives x 50.5.
    return QPointF(view->mapTo(top, QPointF(view->rect().center()) + QPointF(0.5, 0.5)));
}
