#include "Luvo/CommonTools/DisplayLink.h"

#include <algorithm>

DisplayLink::DisplayLink(int frameInterval, QObject* target, Action action)
    : frameInterval_(std::max(frameInterval, 1)), target_(target), bound_(target != nullptr), action_(std::move(action))
{
    schedule();
}

DisplayLink::~DisplayLink()
{
    next_.cancel();
}

void DisplayLink::schedule()
{
    // Bound to the target: the ticks stop by themselves when the target goes.
    next_ = Clock::after(Clock::untilRefresh(frameInterval_), target_.data(), [this] { onTick(); });
}

void DisplayLink::invalidate()
{
    valid_ = false;
    next_.cancel();
}

bool DisplayLink::isValid() const
{
    return valid_ && !(bound_ && !target_);
}

void DisplayLink::onTick()
{
    timestamp_ = Clock::now();
    QObject* target = target_.data();
    if (!target || !action_)
        return;
    schedule();
    const Action action = action_; // the action may destroy this link; nothing here is used after
    action(*target, *this);
}
