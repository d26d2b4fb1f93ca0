// A scene node that plays a loaded ".sam" file one section at a time: it advances with the
// engine's clock, tells its listener when a section has run out, and draws the current
// frame's objects as textured quads, interpolated between whole frames. Main thread only.
#pragma once

#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimCore.h"

#include "native/src/giftengine/scene/Node.h"

#include <string>

namespace SuperAnim {

class SuperAnimNodeListener {
public:
    virtual ~SuperAnimNodeListener() = default;
    virtual void sectionFinished(int ownerId, const std::string& sectionName) = 0;
};

class SuperAnimNode : public scene2d::Node {
public:
    // Vertices in the shared batch: a sheet draws up to this many / 6 objects per call.
    static constexpr size_t kBatchVertices = 4096;

    ~SuperAnimNode() override;
    bool init(const std::string& fullPath, int ownerId, SuperAnimNodeListener* listener);

    // Plays the named section from its first frame; false leaves the node stopped.
    bool startSection(const std::string& name);
    // Stops advancing and drawing for good.
    void invalidate() { handler_.valid = false; }

    const animationHandler& handler() const { return handler_; }
    int playState() const { return playState_; }
    bool usesSheet() const { return usesSheet_; }
    const std::string& sheetPlistPath() const { return sheetPlistPath_; }

    void update(float dt) override;
    void draw(scene2d::IRenderer& renderer, const scene2d::Affine& world) override;

private:
    int ownerId_ = 0;
    SuperAnimNodeListener* listener_ = nullptr; // not owned
    animationHandler handler_;
    int playState_ = -1; // -1 constructed, 0 loaded, 1 playing
    std::string sheetPlistPath_;
    bool usesSheet_ = false;
    scene2d::RefPtr<scene2d::Texture2D> sheetTexture_;
};

// An autoreleased node for the file, or none (after the message box) when it cannot be loaded.
SuperAnimNode* createSuperAnimNode(const std::string& fullPath, int ownerId, SuperAnimNodeListener* listener);

} // namespace SuperAnim
