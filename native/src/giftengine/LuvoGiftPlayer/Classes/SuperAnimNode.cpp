/*
 * Plays one loaded animation file as a scene node and turns its current frame into textured
 * triangles. Loading first puts the optional sprite sheet beside the file into the frame cache,
 * then opens a handler that holds the playing position. A started section is advanced by update()
 * and read by draw(), which places each object through the node's world transform. With a sheet,
 * objects share one texture and are collected in a process-wide batch; without one, each is drawn
 * by its own call.
 */
#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimNode.h"

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/MessageBox.h"
#include "native/src/giftengine/scene/SpriteFrame.h"

#include <array>

namespace SuperAnim {

using scene2d::Director;
using scene2d::FileUtils;

namespace {

// Process-wide: one node draws at a time, and a frame never allocates.
SuperAnimObjDrawInfo sharedDrawInfo;
std::array<scene2d::Vertex, SuperAnimNode::kBatchVertices> batch;

// Having no sheet is a normal case, so the message box is switched off for the probe and its
// earlier setting restored afterwards.
bool sheetReadable(const std::string& path)
{
    FileUtils& files = FileUtils::instance();
    const bool popup = files.isPopupNotify();
    files.setPopupNotify(false);
    const bool readable = files.isFileReadable(path);
    files.setPopupNotify(popup);
    return readable;
}

} // namespace

// The caller gets an autoreleased node and must retain it or add it to a parent before the pool is
// next drained. On failure the creating reference is dropped here instead.
SuperAnimNode* createSuperAnimNode(const std::string& fullPath, int ownerId, SuperAnimNodeListener* listener)
{
    auto* node = new SuperAnimNode;
    if (!node->init(fullPath, ownerId, listener)) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

// The path is set even when no sheet was found, hence the second probe before the frames are taken
// out of the shared cache.
SuperAnimNode::~SuperAnimNode()
{
    if (!sheetPlistPath_.empty() && sheetReadable(sheetPlistPath_))
        scene2d::SpriteFrameCache::instance().removeSpriteFramesFromFile(sheetPlistPath_);
}

bool SuperAnimNode::init(const std::string& fullPath, int ownerId, SuperAnimNodeListener* listener)
{
    // The sheet's names come from the file's own: "a/gift.sam" gives "a/gift.plist" and
    // "a/gift.png". The stem keeps its dot, and a path without one gets it appended.
    const size_t dot = fullPath.find_last_of('.');
    const std::string stem = dot == std::string::npos ? fullPath + "." : fullPath.substr(0, dot + 1);
    sheetPlistPath_ = stem + "plist";
    // The sheet must be in the frame cache before the file loads, so its images are found there.
    if (sheetReadable(sheetPlistPath_) &&
        scene2d::SpriteFrameCache::instance().addSpriteFramesWithFile(sheetPlistPath_)) {
        sheetTexture_ = scene2d::TextureCache::instance().addImage(stem + "png");
        usesSheet_ = sheetTexture_.get() != nullptr;
    }

    handler_ = openHandler(fullPath);
    // Returning here leaves playState_ at -1, the state in which startSection() refuses every
    // name.
    if (!handler_.valid) {
        scene2d::messageBox("Can't load the SuperAnim " + fullPath + ".", "Error");
        return false;
    }
    const float c = Director::instance().contentScaleFactor();
    setContentSize({handler_.width / c, handler_.height / c});
    ownerId_ = ownerId;
    listener_ = listener;
    playState_ = 0;
    scheduleUpdate();
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

bool SuperAnimNode::startSection(const std::string& name)
{
    if (playState_ == -1 || name.empty())
        return false;
    const bool started = handler_.startSection(name);
    if (started) {
        playState_ = 1;
        // The next tick then advances by zero, so time spent on loading or starting cannot skip
        // the section's opening frames.
        Director::instance().setNextDeltaTimeZero(true);
    }
    return started;
}

void SuperAnimNode::update(float dt)
{
    if (playState_ != 1)
        return;
    // The listener may start another section from inside this call. The handler then holds the new
    // range, and the clamp below compares against that.
    if (advanceFrame(handler_, dt) && listener_)
        listener_->sectionFinished(ownerId_, handler_.currentSection);
    // Nobody moved on from the finished section: hold its last frame rather than run past it.
    if (handler_.valid && int(handler_.currentFrame) > handler_.sectionLastFrame)
        handler_.currentFrame = float(handler_.sectionLastFrame);
}

void SuperAnimNode::draw(scene2d::IRenderer& renderer, const scene2d::Affine& world)
{
    if (playState_ != 1 || !handler_.valid)
        return;
    const float c = Director::instance().contentScaleFactor();
    // Back to pixels, undoing the division in init(), because the matrices from the file are in
    // pixels too.
    const float height = contentSize_.height * c;
    size_t used = 0;
    auto flush = [&] {
        if (used)
            renderer.drawTriangles(sheetTexture_.get(), batch.data(), used, scene2d::kBlendPremultiplied);
        used = 0;
    };

    BeginIterateAnimObjDrawInfo();
    while (IterateAnimObjDrawInfo(handler_, sharedDrawInfo)) {
        if (sharedDrawInfo.spriteId.empty())
            continue;
        const SuperAnimSprite* sprite = findSprite(sharedDrawInfo.spriteId);
        if (!sprite)
            continue;
        const auto& m = sharedDrawInfo.transform.m;
        // The file's y axis points down from the top of the node.
        const scene2d::Affine place{m[0][0] / c, m[1][0] / c, m[0][1] / c,
                                    m[1][1] / c, m[0][2] / c, (height - m[1][2]) / c};
        const scene2d::Affine toWindow = world * place;
        const scene2d::Color4B color{uint8_t(sharedDrawInfo.color.red), uint8_t(sharedDrawInfo.color.green),
                                     uint8_t(sharedDrawInfo.color.blue), uint8_t(sharedDrawInfo.color.alpha)};
        scene2d::Quad quad = sprite->quad;
        for (scene2d::Vertex* v : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
            const scene2d::Vec2 p = toWindow.apply({v->x, v->y});
            v->x = p.x, v->y = p.y;
            v->color = color;
        }
        // Two triangles take six vertices, so 4096 slots hold 682 objects (4092 vertices) and the
        // next one forces a flush.
        if (usesSheet_) {
            // A frame with more objects than the batch holds is drawn in several calls.
            if (used + 6 > batch.size())
                flush();
            for (const scene2d::Vertex& v : {quad.bl, quad.tl, quad.br, quad.tl, quad.tr, quad.br})
                batch[used++] = v;
        } else {
            const scene2d::Vertex strip[4] = {quad.tl, quad.bl, quad.tr, quad.br};
            renderer.drawTriangleStrip(sprite->texture.get(), strip, 4, scene2d::kBlendPremultiplied);
        }
    }
    if (usesSheet_)
        flush();
}

} // namespace SuperAnim
