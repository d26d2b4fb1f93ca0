// Frame animations (sprite frames shown one after another, a fixed delay each) and the
// animation cache that keeps them by name.
#pragma once

#include "native/src/giftengine/scene/Ref.h"
#include "native/src/giftengine/scene/SpriteFrame.h"

#include <map>
#include <string>
#include <vector>

namespace scene2d {

class Animation : public Ref {
public:
    Animation(std::vector<RefPtr<SpriteFrame>> frames, float delayPerFrame)
        : frames_(std::move(frames)), delay_(delayPerFrame)
    {}
    static Animation* create(std::vector<RefPtr<SpriteFrame>> frames, float delayPerFrame)
    {
        return makeAutoreleased<Animation>(std::move(frames), delayPerFrame);
    }

    const std::vector<RefPtr<SpriteFrame>>& frames() const { return frames_; }
    float delayPerFrame() const { return delay_; }
    // Seconds for one pass through the frames.
    float duration() const { return delay_ * float(frames_.size()); }

private:
    std::vector<RefPtr<SpriteFrame>> frames_;
    float delay_;
};

class AnimationCache {
public:
    static AnimationCache& instance();

    // A later animation of the same name replaces the earlier one.
    void addAnimation(Animation* animation, const std::string& name) { animations_[name] = animation; }
    void removeAnimationByName(const std::string& name) { animations_.erase(name); }
    Animation* animationByName(const std::string& name) const;
    void removeAll() { animations_.clear(); }
    size_t count() const { return animations_.size(); }

private:
    std::map<std::string, RefPtr<Animation>> animations_;
};

} // namespace scene2d
