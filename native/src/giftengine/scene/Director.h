// The director: window (design) size, content scale, animation interval, the running scene,
// and one main-loop step (actions and updates, then drawing through the renderer). One per
// process, main thread only.
#pragma once

#include "native/src/giftengine/scene/Actions.h"
#include "native/src/giftengine/scene/Node.h"
#include "native/src/giftengine/scene/Renderer.h"

#include <vector>

namespace scene2d {

// Calls update(dt) on scheduled nodes that are on the running scene.
class Scheduler {
public:
    void scheduleUpdate(Node* node);
    void unscheduleUpdate(Node* node);
    bool isScheduled(const Node* node) const;
    void update(float dt);
    void removeAll() { nodes_.clear(); }

private:
    std::vector<Node*> nodes_; // not owned: a node unschedules itself when it goes
};

class Director {
public:
    static Director& instance();

    float contentScaleFactor() const { return contentScale_; }
    void setContentScaleFactor(float scale) { contentScale_ = scale; }
    // The window size in points, which is the design resolution the host sets.
    Size winSize() const { return winSize_; }
    void setDesignResolutionSize(Size size) { winSize_ = size; }
    double animationInterval() const { return animationInterval_; }
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }

    // Not owned; null draws nothing.
    void setRenderer(IRenderer* renderer) { renderer_ = renderer; }
    IRenderer* renderer() const { return renderer_; }

    // The scene becomes the running one at the next main-loop step.
    void runWithScene(Scene* scene);
    Scene* runningScene() const { return running_.get(); }
    // Purges the director at the next main-loop step: scenes, actions, caches.
    void end() { purgeRequested_ = true; }

    // One frame: `dt` seconds have passed since the last one (zero when asked to, see below).
    void mainLoop(float dt);
    // Runs the scheduled updates and actions only (no drawing).
    void tick(float dt);
    void drawScene();
    // The next step reports an elapsed time of zero (a section start shows its first frame).
    void setNextDeltaTimeZero(bool zero) { nextDeltaZero_ = zero; }
    float lastDeltaTime() const { return lastDelta_; }
    unsigned long frameCount() const { return frames_; }

    Scheduler& scheduler() { return scheduler_; }
    ActionManager& actionManager() { return actions_; }
    void textureDestroyed(uint64_t serial)
    {
        if (renderer_)
            renderer_->textureDestroyed(serial);
    }
    // Drops the scenes and everything cached; the director can run a new scene afterwards.
    void purge();

private:
    void setNextScene();

    float contentScale_ = 1;
    Size winSize_{640, 1136};
    double animationInterval_ = 1.0 / 60;
    IRenderer* renderer_ = nullptr;
    RefPtr<Scene> running_;
    RefPtr<Scene> next_;
    bool purgeRequested_ = false;
    bool nextDeltaZero_ = false;
    float lastDelta_ = 0;
    unsigned long frames_ = 0;
    Scheduler scheduler_;
    ActionManager actions_;
};

} // namespace scene2d
