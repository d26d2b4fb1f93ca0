#include "platform/uikit/layer_move.h"

#include "platform/clock.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

const char* const kMoveProperty = "luvoLayerMove";

// The state of one move, a child of the moved view so that it ends with it.
class Move : public QObject {
public:
    Move(QWidget* view, const QPointF& from, const QPointF& to, qint64 duration, std::function<void(bool)> completion)
        : QObject(view),
          view_(view),
          from_(from),
          to_(to),
          duration_(std::max<qint64>(0, duration)),
          start_(Clock::now()),
          completion_(std::move(completion))
    {}

    void begin()
    {
        place(0);
        schedule();
    }

    // Lets go without a completion (a newer move took the view).
    void abandon()
    {
        next_.cancel();
        completion_ = nullptr;
        deleteLater();
    }

    // Ends the move; the completion runs after the move has let go of the view.
    void finish(bool finished)
    {
        next_.cancel();
        if (view_ && view_->property(kMoveProperty).value<QObject*>() == this)
            view_->setProperty(kMoveProperty, QVariant());
        auto completion = std::move(completion_);
        deleteLater();
        if (completion)
            completion(finished);
    }

private:
    void place(qreal progress)
    {
        if (!view_)
            return;
        const QRectF frame = viewFrame(view_);
        const QPointF at = from_ + (to_ - from_) * progress;
        setViewFrame(view_, QRectF(at, frame.size()));
    }

    void schedule()
    {
        const qint64 elapsed = Clock::now() - start_;
        // Each step falls on the screen's next refresh, with every other move's (the last one at the end).
        const qint64 wait = duration_ > 0 ? std::clamp<qint64>(duration_ - elapsed, 0, Clock::untilRefresh()) : 0;
        next_ = Clock::after(wait, this, [this] { step(); });
    }

    void step()
    {
        const qint64 elapsed = Clock::now() - start_;
        const qreal progress = duration_ > 0 ? std::min<qreal>(1, qreal(elapsed) / qreal(duration_)) : 1;
        place(progress);
        if (progress >= 1) {
            finish(true);
            return;
        }
        schedule();
    }

    QPointer<QWidget> view_;
    QPointF from_, to_;
    qint64 duration_;
    qint64 start_;
    std::function<void(bool)> completion_;
    TaskHandle next_;
};

Move* runningMove(const QWidget* view)
{
    return view ? static_cast<Move*>(view->property(kMoveProperty).value<QObject*>()) : nullptr;
}

} // namespace

namespace LayerMove {

void move(QWidget* view, const QPointF& from, const QPointF& to, qint64 durationMs,
          std::function<void(bool finished)> completion)
{
    if (!view)
        return;
    if (Move* old = runningMove(view)) {
        view->setProperty(kMoveProperty, QVariant());
        old->abandon();
    }
    auto* m = new Move(view, from, to, durationMs, std::move(completion));
    view->setProperty(kMoveProperty, QVariant::fromValue<QObject*>(m));
    m->begin();
}

void removeAllMoves(QWidget* view)
{
    if (Move* m = runningMove(view))
        m->finish(false);
}

bool isMoving(const QWidget* view)
{
    return runningMove(view) != nullptr;
}

} // namespace LayerMove
