// The platform's pan recogniser: follows one touch that starts on its view, begins once the touch
// has moved kRecognitionDistance points, then reports every move and the release, with the
// translation since the touch went down and the velocity of the drag:
//
//   auto* pan = new PanGestureRecognizer(wheel, [this](PanGestureRecognizer* p) {
//       if (p->state() == PanGestureRecognizer::State::Ended)
//           flick(p->velocityInView().y());
//   });
//
// The velocity is the drag tracker's flick speed: points per second over the last
// kVelocityWindowMs of the touch, timed on the platform clock, so a test that moves a finger while
// advancing the virtual clock (Touch::dragOverTime) gets the speed it drew. Touches that arrive
// with no time between them give no speed (0). The recogniser keeps the touches it follows: the
// view's own handlers and those of the views under it do not see them. Owned by its view; main
// thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>

class PanGestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled };
    static constexpr qreal kRecognitionDistance = 10;
    static constexpr qint64 kVelocityWindowMs = 100;

    using Action = std::function<void(PanGestureRecognizer* recognizer)>;
    PanGestureRecognizer(QWidget* view, Action action);

    QWidget* view() const { return view_; }
    State state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Points in the view's coordinates since the touch went down (or since setTranslation).
    QPointF translationInView() const { return current_ - start_; }
    void setTranslation(const QPointF& translation);
    // Points per second; (0, 0) until the touch has moved over measurable time.
    QPointF velocityInView() const { return velocity_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Sample {
        qint64 time;
        QPointF position;
    };
    void track(const QPointF& position);
    void report(State state);

    QPointer<QWidget> view_;
    Action action_;
    State state_ = State::Possible;
    bool enabled_ = true;
    bool touching_ = false;
    QPointF start_;
    QPointF current_;
    QPointF velocity_;
    std::deque<Sample> samples_;
};
