// The scene graph: nodes with children, placement (position, scale, anchor, size), actions,
// a per-frame update, and drawing; layers, colour layers and scenes on top.
#pragma once

#include "native/src/giftengine/scene/Ref.h"
#include "native/src/giftengine/scene/Renderer.h"
#include "native/src/giftengine/scene/Types.h"

#include <vector>

namespace scene2d {

class Action;

class Node : public Ref {
public:
    Node() = default;
    ~Node() override;

    // Children are retained and drawn after their parent, in the order they were added.
    void addChild(Node* child);
    void removeChild(Node* child, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent()
    {
        if (parent_)
            parent_->removeChild(this);
    }
    const std::vector<Node*>& children() const { return children_; }
    Node* parent() const { return parent_; }

    Vec2 position() const { return position_; }
    void setPosition(Vec2 position) { position_ = position; }
    void setPosition(float x, float y) { position_ = {x, y}; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void setScale(float scale) { scaleX_ = scaleY_ = scale; }
    Vec2 anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Vec2 anchor) { anchorPoint_ = anchor; }
    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size size) { contentSize_ = size; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    // Layers and scenes place their bottom-left corner at their position whatever the anchor.
    void ignoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }

    Affine nodeToParentTransform() const;
    Affine nodeToWorldTransform() const;
    Vec2 convertToWorldSpace(Vec2 point) const { return nodeToWorldTransform().apply(point); }

    // Runs an action on this node; the node holds it until it is done.
    Action* runAction(Action* action);
    void stopAllActions();
    size_t numberOfRunningActions() const;

    // update(dt) is called every main-loop step while the node is on a running scene.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) {}

    virtual void onEnter();
    virtual void onExit();
    bool isRunning() const { return running_; }
    // Stops actions and updates of this node and its children for good.
    virtual void cleanup();

    virtual void visit(IRenderer& renderer, const Affine& parentTransform);
    // Draws this node alone; `world` maps its own coordinates to window points.
    virtual void draw(IRenderer& renderer, const Affine& world) {}

protected:
    Vec2 position_;
    float scaleX_ = 1, scaleY_ = 1;
    Vec2 anchorPoint_;
    Size contentSize_;
    bool visible_ = true;
    bool ignoreAnchor_ = false;
    bool running_ = false;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
};

// A full-window node; the scenes' layers derive from it.
class Layer : public Node {
public:
    Layer();
    virtual bool init();
};

// A layer filled with one colour; the default is fully transparent.
class ColorLayer : public Layer {
public:
    bool init() override { return initWithColor({0, 0, 0, 0}); }
    bool initWithColor(Color4B color);
    Color4B color() const { return color_; }
    void draw(IRenderer& renderer, const Affine& world) override;

private:
    Color4B color_{0, 0, 0, 0};
};

// The root of what the director shows.
class Scene : public Node {
public:
    Scene();
    static Scene* create();
};

} // namespace scene2d
