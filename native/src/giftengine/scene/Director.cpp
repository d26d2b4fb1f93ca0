/*
 * Drives the main loop: each step advances time, draws the running scene and then drains the
 * autorelease pool. A tick runs actions before scheduled node updates, so updates see positions
 * already moved for this step. Scene changes and purges are only requested by others and carried
 * out at fixed points of the loop.
 */
#include "native/src/giftengine/scene/Director.h"

#include "native/src/giftengine/scene/Animation.h"
#include "native/src/giftengine/scene/SpriteFrame.h"
#include "native/src/giftengine/scene/Texture.h"

#include <algorithm>

namespace scene2d {

void Scheduler::scheduleUpdate(Node* node)
{
    if (!isScheduled(node))
        nodes_.push_back(node);
}

void Scheduler::unscheduleUpdate(Node* node)
{
    // Leave a hole while an update pass may be walking the list; update() compacts it.
    std::replace(nodes_.begin(), nodes_.end(), node, static_cast<Node*>(nullptr));
}

bool Scheduler::isScheduled(const Node* node) const
{
    return std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end();
}

void Scheduler::update(float dt)
{
    // The size is read anew each round and nodes are reached by index, because an update may
    // schedule more nodes and reallocate the list. Those appended are updated in the same pass.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        Node* node = nodes_[i];
        if (!node || !node->isRunning())
            continue;
        RefPtr<Node> keep(node); // an update may remove the node from its parent
        node->update(dt);
    }
    nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), nullptr), nodes_.end());
}

Director& Director::instance()
{
    // Never destroyed: textures held by other process-wide caches still report to it at exit.
    static Director* director = new Director;
    return *director;
}

void Director::runWithScene(Scene* scene)
{
    next_ = scene;
}

void Director::setNextScene()
{
    // The old scene exits and is cleaned up before the new one enters, so the two are not running
    // together.
    if (running_) {
        running_->onExit();
        running_->cleanup();
    }
    running_ = next_;
    next_.reset();
    if (running_)
        running_->onEnter();
}

void Director::tick(float dt)
{
    // The flag covers one tick, for actions and updates alike.
    if (nextDeltaZero_) {
        dt = 0;
        nextDeltaZero_ = false;
    }
    lastDelta_ = dt;
    actions_.update(dt);
    scheduler_.update(dt);
}

void Director::drawScene()
{
    if (next_)
        setNextScene();
    if (!renderer_)
        return;
    renderer_->beginFrame(winSize_);
    if (running_)
        running_->visit(*renderer_, Affine{});
    renderer_->endFrame();
}

void Director::mainLoop(float dt)
{
    if (purgeRequested_) {
        purge();
        return;
    }
    tick(dt);
    drawScene();
    ++frames_;
    AutoreleasePool::drain();
}

// Autoreleased objects may still hold textures, so the pool is drained before the texture cache is
// emptied.
void Director::purge()
{
    purgeRequested_ = false;
    if (running_) {
        running_->onExit();
        running_->cleanup();
    }
    running_.reset();
    next_.reset();
    actions_.removeAll();
    scheduler_.removeAll();
    AnimationCache::instance().removeAll();
    SpriteFrameCache::instance().removeSpriteFrames();
    AutoreleasePool::drain();
    TextureCache::instance().removeAllTextures();
    nextDeltaZero_ = false;
}

} // namespace scene2d
