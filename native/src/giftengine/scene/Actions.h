// Timed actions run on nodes (move-to, ease-in, frame animation) and the manager that steps
// them every main-loop step.
#pragma once

#include "native/src/giftengine/scene/Animation.h"
#include "native/src/giftengine/scene/Ref.h"
#include "native/src/giftengine/scene/Types.h"

#include <map>
#include <vector>

namespace scene2d {

class Node;

class Action : public Ref {
public:
    virtual void startWithTarget(Node* target) { target_ = target; }
    // Advances by `dt` seconds.
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    // Shows the state at `t`, 0 (start) to 1 (end).
    virtual void update(float t) {}
    Node* target() const { return target_; }

protected:
    Node* target_ = nullptr; // not owned: a node removes its actions when it goes
};

// An action with a duration. The first step after the start shows t = 0 and does not advance,
// so an action begins where its target is at the first frame it is stepped.
class ActionInterval : public Action {
public:
    explicit ActionInterval(float duration) : duration_(duration) {}
    float duration() const { return duration_; }
    float elapsed() const { return elapsed_; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return elapsed_ >= duration_; }

protected:
    float duration_;
    float elapsed_ = 0;
    bool firstTick_ = true;
};

class MoveTo : public ActionInterval {
public:
    MoveTo(float duration, Vec2 target) : ActionInterval(duration), end_(target) {}
    static MoveTo* create(float duration, Vec2 target) { return makeAutoreleased<MoveTo>(duration, target); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 end_, start_, delta_;
};

// Runs an inner action on the time curve t^rate: slow at first, fast at the end.
class EaseIn : public ActionInterval {
public:
    EaseIn(ActionInterval* inner, float rate) : ActionInterval(inner->duration()), inner_(inner), rate_(rate) {}
    static EaseIn* create(ActionInterval* inner, float rate) { return makeAutoreleased<EaseIn>(inner, rate); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    RefPtr<ActionInterval> inner_;
    float rate_;
};

// Shows an animation's frames on a sprite, each for the animation's delay, once.
class Animate : public ActionInterval {
public:
    explicit Animate(Animation* animation) : ActionInterval(animation->duration()), animation_(animation) {}
    static Animate* create(Animation* animation) { return makeAutoreleased<Animate>(animation); }
    Animation* animation() const { return animation_.get(); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    RefPtr<Animation> animation_;
    size_t nextFrame_ = 0;
};

class ActionManager {
public:
    void addAction(Action* action, Node* target);
    void removeAllActionsFromTarget(const Node* target);
    size_t numberOfRunningActionsInTarget(const Node* target) const;
    // Steps the actions of running targets; finished actions are dropped.
    void update(float dt);
    void removeAll() { actions_.clear(); }

private:
    std::map<const Node*, std::vector<RefPtr<Action>>> actions_;
};

} // namespace scene2d
