// The platform's swipe recogniser: a touch on its view that lifts at least kMinimumDistance points
// from where it went down, mostly along one of the directions it watches, is a swipe in that
// direction; the action hears it once the finger lifts.
//
//   auto* left = new SwipeGestureRecognizer(view, SwipeGestureRecognizer::Left,
//                                           [this](SwipeGestureRecognizer* s) { openPanel(); });
//
// It only watches: the view and its other watchers still receive the touches. A recogniser installed
// after another event filter of the view sees the touches before it. Owned by its view; main
// thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class SwipeGestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum Direction { Right = 1, Left = 2, Up = 4, Down = 8 };
    static constexpr qreal kMinimumDistance = 50;

    using Action = std::function<void(SwipeGestureRecognizer* recognizer)>;
    // `directions`: one or more Direction values or-ed together.
    SwipeGestureRecognizer(QWidget* view, int directions, Action action);

    QWidget* view() const { return view_; }
    int directions() const { return directions_; }
    // The direction of the swipe being reported (0 outside the action).
    Direction direction() const { return direction_; }

    // The direction a finger's move from `from` to `to` makes, or 0 when it is no swipe: too short,
    // or as much across as along.
    static int directionOfMove(const QPointF& from, const QPointF& to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> view_;
    int directions_ = 0;
    Action action_;
    bool touching_ = false;
    QPointF start_;
    Direction direction_ = Direction(0);
};
