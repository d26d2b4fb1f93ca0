#include "Luvo/CommonTools/DisplayLink.h"

#include <algorithm>

DisplayLink::DisplayLink(int frameInterval, QObject* target, Action action)
    : frameInterval_(std::max(frameInterval, 1)), target_(target), action_(std::move(action))
{
    // Bound to the target: the timer stops by itself when the target goes.
    timer_ = std::make_unique<Timer>(tickIntervalMs(frameInterval_), true, target, [this] { onTick(); });
}

qint64 DisplayLink::tickIntervalMs(int frameInterval)
{
    const qint64 frames = std::max(frameInterval, 1);
    return (frames * 1000 + kRefreshesPerSecond / 2) / kRefreshesPerSecond;
}

void DisplayLink::invalidate()
{
    timer_->invalidate();
}

bool DisplayLink::isValid() const
{
    return timer_->isValid();
}

void DisplayLink::onTick()
{
    timestamp_ = Clock::now();
    QObject* target = target_.data();
    if (!target || !action_)
        return;
    const Action action = action_; // the action may destroy this link; nothing here is used after
    action(*target, *this);
}
