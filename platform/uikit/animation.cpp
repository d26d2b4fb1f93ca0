#include "platform/uikit/animation.h"

#include "platform/clock.h"
#include "platform/uikit/view.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kFrameIntervalMs = 16;

struct Track {
    QPointer<QWidget> view;
    bool isFrame = true;
    QRect fromRect, toRect;
    QPoint shiftAtCapture; // the superview's bounds origin when the block ran
    qreal fromAlpha = 1, toAlpha = 1;
};

struct Animation {
    qint64 start = 0;
    qint64 duration = 0;
    std::vector<Track> tracks;
    TaskHandle done; // the completion; an animation whose completion was dropped is dead
};

// Collects the changes made inside one animation block.
struct Transaction {
    qint64 duration = 0;
    std::vector<Track> tracks;
    const Transaction* outer = nullptr; // the block this one runs inside
};

Transaction* current = nullptr;

qreal eased(qreal p)
{
    p = std::clamp(p, 0.0, 1.0);
    return p * p * (3 - 2 * p); // ease in, ease out
}

// Where the superview's bounds origin puts its subviews (a scroll view's content offset).
QPoint boundsShiftOfSuperview(const QWidget* view)
{
    const QWidget* parent = view->parentWidget();
    if (!parent)
        return {};
    const QPointF origin = viewBounds(parent).topLeft();
    return {int(std::lround(origin.x())), int(std::lround(origin.y()))};
}

void applyTrack(const Track& track, qreal p)
{
    if (!track.view)
        return;
    if (track.isFrame) {
        // A scroll under way moves the whole path with the content.
        const QPoint scrolled = boundsShiftOfSuperview(track.view) - track.shiftAtCapture;
        const QRect a = track.fromRect.translated(-scrolled);
        const QRect b = track.toRect.translated(-scrolled);
        auto mix = [p](int x, int y) { return int(std::lround(x + (y - x) * p)); };
        track.view->setGeometry(QRect(QPoint(mix(a.left(), b.left()), mix(a.top(), b.top())),
                                      QSize(mix(a.width(), b.width()), mix(a.height(), b.height()))));
    } else {
        animation_detail::applyAlpha(track.view, track.fromAlpha + (track.toAlpha - track.fromAlpha) * p);
    }
}

// Draws every running animation from one timer that lives while there is work.
class Driver {
public:
    static Driver& instance()
    {
        static Driver driver;
        return driver;
    }

    std::shared_ptr<Animation> start(Transaction&& transaction)
    {
        auto animation = std::make_shared<Animation>();
        animation->start = Clock::now();
        animation->duration = transaction.duration;
        for (Track& track : transaction.tracks) {
            dropTrack(track.view, track.isFrame);
            animation->tracks.push_back(std::move(track));
        }
        running_.push_back(animation);
        if (!nextTick_.isPending())
            nextTick_ = Clock::after(kFrameIntervalMs, nullptr, [this] { tick(); });
        return animation;
    }

    void finish(const std::shared_ptr<Animation>& animation)
    {
        for (const Track& track : animation->tracks)
            applyTrack(track, 1);
        std::erase(running_, animation);
    }

    // A value set outside any animation block takes over from a running animation of it.
    void cancel(const QWidget* view, bool frame) { dropTrack(view, frame); }

    bool isAnimating(const QWidget* view, bool frame)
    {
        pruneDead();
        for (const auto& animation : running_)
            for (const Track& track : animation->tracks)
                if (track.view == view && track.isFrame == frame)
                    return true;
        return false;
    }

    int runningCount()
    {
        pruneDead();
        return int(running_.size());
    }

private:
    // A new animation of the same view and property takes over from the old one.
    void dropTrack(const QWidget* view, bool frame)
    {
        for (const auto& animation : running_)
            std::erase_if(animation->tracks, [&](const Track& t) { return t.view == view && t.isFrame == frame; });
    }

    // Animations whose completion will never come (the clock was switched under them).
    void pruneDead()
    {
        std::erase_if(running_, [](const auto& animation) { return !animation->done.isPending(); });
    }

    // One frame of every running animation; the ticks go on while there is something to draw.
    void tick()
    {
        pruneDead();
        const qint64 now = Clock::now();
        for (const auto& animation : std::vector(running_)) {
            const qreal p = animation->duration > 0 ? qreal(now - animation->start) / animation->duration : 1;
            for (const Track& track : animation->tracks)
                applyTrack(track, eased(p));
        }
        if (!running_.empty())
            nextTick_ = Clock::after(kFrameIntervalMs, nullptr, [this] { tick(); });
    }

    std::vector<std::shared_ptr<Animation>> running_;
    TaskHandle nextTick_;
};

} // namespace

void ViewAnimation::animateWithDuration(qint64 durationMs, const std::function<void()>& changes,
                                        std::function<void(bool)> completion)
{
    Transaction transaction;
    transaction.duration = std::max<qint64>(durationMs, 0);
    Transaction* outer = current;
    transaction.outer = outer;
    current = &transaction;
    if (changes)
        changes();
    current = outer;

    if (transaction.duration == 0) {
        for (const Track& track : transaction.tracks)
            applyTrack(track, 1);
        if (completion)
            Clock::after(0, nullptr, [completion] { completion(true); });
        return;
    }
    auto animation = Driver::instance().start(std::move(transaction));
    std::weak_ptr<Animation> weak = animation;
    animation->done = Clock::after(durationMs, nullptr, [weak, completion] {
        if (auto running = weak.lock())
            Driver::instance().finish(running);
        if (completion)
            completion(true);
    });
}

void ViewAnimation::animateWithDurationDelay(qint64 durationMs, qint64 delayMs, std::function<void()> changes,
                                             std::function<void(bool)> completion)
{
    if (delayMs <= 0) {
        animateWithDuration(durationMs, changes, std::move(completion));
        return;
    }
    Clock::after(delayMs, nullptr, [durationMs, changes = std::move(changes), completion = std::move(completion)] {
        animateWithDuration(durationMs, changes, completion);
    });
}

int ViewAnimation::runningCount()
{
    return Driver::instance().runningCount();
}

qint64 ViewAnimation::enclosingDurationMs()
{
    return current ? current->duration : 0;
}

namespace animation_detail {

bool captureFrame(QWidget* view, const QRect& to)
{
    if (!current)
        return false;
    Track track;
    track.view = view;
    track.isFrame = true;
    track.fromRect = view->geometry();
    track.toRect = to;
    track.shiftAtCapture = boundsShiftOfSuperview(view);
    current->tracks.push_back(track);
    return true;
}

void cancelFrame(QWidget* view)
{
    Driver::instance().cancel(view, true);
}

bool isAnimatingFrame(const QWidget* view)
{
    // A frame set earlier in the block being run counts too: later changes in it read the new one.
    for (const Transaction* open = current; open; open = open->outer)
        for (const Track& track : open->tracks)
            if (track.isFrame && track.view == view)
                return true;
    return Driver::instance().isAnimating(view, true);
}

bool captureAlpha(QWidget* view, qreal from, qreal to)
{
    if (!current)
        return false;
    Track track;
    track.view = view;
    track.isFrame = false;
    track.fromAlpha = from;
    track.toAlpha = to;
    current->tracks.push_back(track);
    return true;
}

qreal presentedAlpha(const QWidget* view)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void applyAlpha(QWidget* view, qreal alpha)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (alpha >= 1) {
        if (effect)
            view->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

} // namespace animation_detail
