/*
 * Runs timed changes on nodes by turning elapsed seconds into a progress value t between 0 and 1.
 * ActionInterval::step() keeps the clock and calls update(t), where each kind of action sets a
 * position, bends the curve or picks a frame. ActionManager owns the running actions per target,
 * steps them once per pass and drops those that are done.
 */
#include "native/src/giftengine/scene/Actions.h"

#include "native/src/giftengine/scene/Node.h"
#include "native/src/giftengine/scene/Sprite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace scene2d {

AnimationCache& AnimationCache::instance()
{
    static AnimationCache cache;
    return cache;
}

Animation* AnimationCache::animationByName(const std::string& name) const
{
    auto found = animations_.find(name);
    return found == animations_.end() ? nullptr : found->second.get();
}

void ActionInterval::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    elapsed_ = 0;
    firstTick_ = true;
}

void ActionInterval::step(float dt)
{
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    // The clamp makes a late step end exactly at 1: 1.3 s into a 1 s action still gives t = 1. The
    // lower bound on the divisor keeps a zero duration from dividing by zero.
    update(std::clamp(elapsed_ / std::max(duration_, FLT_EPSILON), 0.0f, 1.0f));
}

void MoveTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->position();
    delta_ = end_ - start_;
}

void MoveTo::update(float t)
{
    if (target_)
        target_->setPosition(start_ + delta_ * t);
}

// The inner action is started for its target and start values only; its own step() is not called
// from here, so this action's clock drives both.
void EaseIn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void EaseIn::update(float t)
{
    // With rate 2, half the time gives 0.25 of the inner action's progress; 0 and 1 stay where
    // they are.
    inner_->update(std::pow(t, rate_));
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    nextFrame_ = 0;
}

void Animate::update(float t)
{
    auto* sprite = dynamic_cast<Sprite*>(target_);
    const auto& frames = animation_->frames();
    if (!sprite || frames.empty())
        return;
    // Frame i is shown from t = i / n on; t = 1 shows the last one.
    for (size_t i = nextFrame_; i < frames.size(); ++i) {
        // With 4 frames and t = 0.5, frames 0 to 2 are due and frame 3 waits for 0.75. A long step
        // runs through several frames and leaves the last due one showing; nextFrame_ keeps shown
        // frames from being set again.
        if (float(i) / float(frames.size()) > t)
            break;
        sprite->setDisplayFrame(frames[i].get());
        nextFrame_ = i + 1;
    }
}

void ActionManager::addAction(Action* action, Node* target)
{
    if (!action || !target)
        return;
    actions_[target].emplace_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAllActionsFromTarget(const Node* target)
{
    actions_.erase(target);
}

size_t ActionManager::numberOfRunningActionsInTarget(const Node* target) const
{
    auto found = actions_.find(target);
    return found == actions_.end() ? 0 : found->second.size();
}

void ActionManager::update(float dt)
{
    // Collect first: stepping may add or remove actions.
    std::vector<std::pair<const Node*, RefPtr<Action>>> due;
    // Actions of a target that is not running stay listed without advancing, and go on from the
    // same point later.
    for (auto& [target, list] : actions_)
        if (target->isRunning())
            for (auto& action : list)
                due.emplace_back(target, action);
    for (auto& entry : due) {
        // Named copies: clang 14 cannot capture structured bindings in the lambdas below.
        const Node* target = entry.first;
        Action* action = entry.second.get();
        // An earlier step in this pass may have removed this action or its whole target, so both
        // are checked again. The target serves only as a key here, as the node may be gone.
        auto found = actions_.find(target);
        if (found == actions_.end())
            continue;
        auto& list = found->second;
        if (std::find_if(list.begin(), list.end(), [&](auto& a) { return a.get() == action; }) == list.end())
            continue;
        action->step(dt);
        if (action->isDone()) {
            // Look the list up again: the step may have changed the map.
            found = actions_.find(target);
            if (found == actions_.end())
                continue;
            auto& current = found->second;
            current.erase(std::remove_if(current.begin(), current.end(), [&](auto& a) { return a.get() == action; }),
                          current.end());
            // Dropping empty lists keeps the map to targets that still have actions.
            if (current.empty())
                actions_.erase(found);
        }
    }
}

} // namespace scene2d
