// Sprite frames (a rectangle of a texture, possibly rotated or trimmed in its sheet) and the
// sprite-frame cache filled from property-list sprite sheets.
#pragma once

#include "native/src/giftengine/scene/Ref.h"
#include "native/src/giftengine/scene/Texture.h"
#include "native/src/giftengine/scene/Types.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace scene2d {

class SpriteFrame : public Ref {
public:
    // `rect` in points; a rotated frame is stored turned 90 degrees clockwise in its texture.
    // `offset` is the trimmed rectangle's centre relative to the original's, `originalSize` the
    // untrimmed size (both points).
    SpriteFrame(Texture2D* texture, Rect rect, bool rotated = false, Vec2 offset = {}, Size originalSize = {});

    Texture2D* texture() const { return texture_.get(); }
    const Rect& rect() const { return rect_; }
    Rect rectInPixels() const;
    bool isRotated() const { return rotated_; }
    Vec2 offset() const { return offset_; }
    Size originalSize() const { return originalSize_; }

private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rotated_;
    Vec2 offset_;
    Size originalSize_;
};

class SpriteFrameCache {
public:
    static SpriteFrameCache& instance();

    // Adds the frames of a property-list sprite sheet (formats 0 to 3) and loads its texture,
    // named by the sheet's metadata or, without one, the sheet's path with extension "png".
    // Texture names must stay inside the sheet's folder. A sheet already added is skipped.
    // Returns false when the sheet or its texture cannot be read.
    bool addSpriteFramesWithFile(const std::string& plistPath);
    void removeSpriteFramesFromFile(const std::string& plistPath);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();

    SpriteFrame* spriteFrameByName(const std::string& name) const;
    size_t count() const { return frames_.size(); }

private:
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::vector<std::string>> namesByFile_;
};

} // namespace scene2d
