#include "native/src/giftengine/scene/Node.h"

#include "native/src/giftengine/scene/Actions.h"
#include "native/src/giftengine/scene/Director.h"

#include <algorithm>

namespace scene2d {

Node::~Node()
{
    Director::instance().actionManager().removeAllActionsFromTarget(this);
    Director::instance().scheduler().unscheduleUpdate(this);
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
}

void Node::addChild(Node* child)
{
    if (!child || child->parent_)
        return;
    child->retain();
    child->parent_ = this;
    children_.push_back(child);
    if (running_)
        child->onEnter();
}

void Node::removeChild(Node* child, bool cleanupChild)
{
    auto found = std::find(children_.begin(), children_.end(), child);
    if (found == children_.end())
        return;
    children_.erase(found);
    if (running_)
        child->onExit();
    if (cleanupChild)
        child->cleanup();
    child->parent_ = nullptr;
    child->release();
}

void Node::removeAllChildren(bool cleanupChildren)
{
    while (!children_.empty())
        removeChild(children_.back(), cleanupChildren);
}

Affine Node::nodeToParentTransform() const
{
    const Vec2 anchor{anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
    Vec2 origin = position_;
    if (ignoreAnchor_)
        origin = origin + anchor;
    return Affine::translation(origin.x, origin.y) * Affine::scaling(scaleX_, scaleY_) *
           Affine::translation(-anchor.x, -anchor.y);
}

Affine Node::nodeToWorldTransform() const
{
    Affine transform = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_)
        transform = p->nodeToParentTransform() * transform;
    return transform;
}

Action* Node::runAction(Action* action)
{
    Director::instance().actionManager().addAction(action, this);
    return action;
}

void Node::stopAllActions()
{
    Director::instance().actionManager().removeAllActionsFromTarget(this);
}

size_t Node::numberOfRunningActions() const
{
    return Director::instance().actionManager().numberOfRunningActionsInTarget(this);
}

void Node::scheduleUpdate()
{
    Director::instance().scheduler().scheduleUpdate(this);
}
void Node::unscheduleUpdate()
{
    Director::instance().scheduler().unscheduleUpdate(this);
}

void Node::onEnter()
{
    running_ = true;
    for (Node* child : std::vector<Node*>(children_))
        child->onEnter();
}

void Node::onExit()
{
    running_ = false;
    for (Node* child : std::vector<Node*>(children_))
        child->onExit();
}

void Node::cleanup()
{
    stopAllActions();
    unscheduleUpdate();
    for (Node* child : children_)
        child->cleanup();
}

void Node::visit(IRenderer& renderer, const Affine& parentTransform)
{
    if (!visible_)
        return;
    const Affine world = parentTransform * nodeToParentTransform();
    draw(renderer, world);
    for (Node* child : children_)
        child->visit(renderer, world);
}

Layer::Layer()
{
    ignoreAnchor_ = true;
    anchorPoint_ = {0.5f, 0.5f};
}

bool Layer::init()
{
    contentSize_ = Director::instance().winSize();
    return true;
}

bool ColorLayer::initWithColor(Color4B color)
{
    if (!Layer::init())
        return false;
    color_ = color;
    return true;
}

void ColorLayer::draw(IRenderer& renderer, const Affine& world)
{
    // Colour layers use straight alpha: their colour is not premultiplied.
    auto corner = [&](float x, float y) {
        const Vec2 p = world.apply({x, y});
        return Vertex{p.x, p.y, 0, color_, 0, 0};
    };
    const Quad quad{corner(0, contentSize_.height), corner(0, 0), corner(contentSize_.width, contentSize_.height),
                    corner(contentSize_.width, 0)};
    renderer.drawQuads(nullptr, &quad, 1, kBlendStraightAlpha);
}

Scene::Scene()
{
    ignoreAnchor_ = true;
    anchorPoint_ = {0.5f, 0.5f};
    contentSize_ = Director::instance().winSize();
}

Scene* Scene::create()
{
    return makeAutoreleased<Scene>();
}

} // namespace scene2d
