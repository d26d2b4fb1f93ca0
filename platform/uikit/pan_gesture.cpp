/*
 * Watches a view's mouse events through an event filter and turns a left-button drag into state
 * reports to one action. A press starts a fresh set of samples, and later moves and the release go
 * through track() before anything is reported, so the action reads up-to-date values. When the
 * touch ends or is cancelled, the state falls back to Possible.
 */
#include "platform/uikit/pan_gesture.h"

#include "platform/clock.h"
#include "platform/uikit/view.h"

#include <QMouseEvent>

#include <cmath>

PanGestureRecognizer::PanGestureRecognizer(QWidget* view, Action action)
    : QObject(view), view_(view), action_(std::move(action))
{
    view->installEventFilter(this);
}

void PanGestureRecognizer::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled && touching_) {
        // Cleared before the report, so an action that disables the recogniser again from inside
        // it does not get a second Cancelled.
        touching_ = false;
        if (state_ == State::Began || state_ == State::Changed)
            report(State::Cancelled);
        state_ = State::Possible;
    }
}

void PanGestureRecognizer::setTranslation(const QPointF& translation)
{
    // Moves the start rather than the finger: with the touch at (50, 20), a translation of (0, 0)
    // puts the start at (50, 20) and later moves count from there. The velocity samples are left
    // alone.
    start_ = current_ - translation;
}

bool PanGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_ || !enabled_)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        if (type == kTouchesCancelledEvent && touching_) {
            touching_ = false;
            if (state_ == State::Began || state_ == State::Changed)
                report(State::Cancelled);
            state_ = State::Possible;
        }
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF position = mouse->position();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        touching_ = true;
        state_ = State::Possible;
        start_ = current_ = position;
        velocity_ = {};
        samples_.clear();
        samples_.push_back({Clock::now(), position});
        return true;
    }
    if (!touching_)
        return false;
    track(position);
    if (type == QEvent::MouseMove) {
        if (state_ == State::Possible) {
            const QPointF moved = current_ - start_;
            // Straight-line distance: a move of (6, 8) is exactly 10 and begins the pan, while (6,
            // 7) is about 9.2 and is swallowed without a report.
            if (std::hypot(moved.x(), moved.y()) < kRecognitionDistance)
                return true;
            report(State::Began);
        } else {
            report(State::Changed);
        }
        return true;
    }
    touching_ = false;
    if (state_ == State::Began || state_ == State::Changed)
        report(State::Ended);
    state_ = State::Possible;
    return true;
}

void PanGestureRecognizer::track(const QPointF& position)
{
    const qint64 now = Clock::now();
    current_ = position;
    samples_.push_back({now, position});
    // The newest sample always stays. After a finger rests for 200 ms, the release sample is the
    // only one left, so the speed is 0 and no flick follows.
    while (samples_.size() > 1 && samples_.front().time < now - kVelocityWindowMs)
        samples_.pop_front();
    const Sample& oldest = samples_.front();
    const qint64 elapsed = now - oldest.time;
    // 30 points in 60 ms give 500 points per second.
    velocity_ = elapsed > 0 ? (position - oldest.position) * (1000.0 / qreal(elapsed)) : QPointF();
}

void PanGestureRecognizer::report(State state)
{
    state_ = state;
    if (action_)
        action_(this);
}
