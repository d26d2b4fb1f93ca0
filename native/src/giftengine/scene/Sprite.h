// Sprites (one textured quad, whole texture or a sprite frame) and sprite batches (many
// sprites of one texture drawn in one call).
#pragma once

#include "native/src/giftengine/scene/Node.h"
#include "native/src/giftengine/scene/SpriteFrame.h"
#include "native/src/giftengine/scene/Texture.h"

namespace scene2d {

class Sprite : public Node {
public:
    Sprite();
    // A sprite without a texture; it draws nothing until given a frame.
    static Sprite* create();
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);

    // `rect` in points; `untrimmedSize` becomes the content size.
    void setTextureRect(Rect rect, bool rotated, Size untrimmedSize);
    void setDisplayFrame(SpriteFrame* frame);
    bool isFrameDisplayed(const SpriteFrame* frame) const;
    SpriteFrame* displayFrame() const { return frame_.get(); }
    Texture2D* texture() const { return texture_.get(); }
    void setTexture(Texture2D* texture) { texture_ = texture; }
    BlendFunc blendFunc() const { return blend_; }

    // The quad in the sprite's own coordinates.
    const Quad& quad() const { return quad_; }
    void draw(IRenderer& renderer, const Affine& world) override;

private:
    RefPtr<Texture2D> texture_;
    RefPtr<SpriteFrame> frame_;
    Quad quad_{};
    BlendFunc blend_ = kBlendPremultiplied;
};

// Draws its sprite children with its texture in one call. Children must be sprites.
class SpriteBatchNode : public Node {
public:
    // The texture of an image file; none when it cannot be loaded. `capacity` is a size hint.
    static SpriteBatchNode* create(const std::string& imagePath, size_t capacity);
    Texture2D* texture() const { return texture_.get(); }
    void visit(IRenderer& renderer, const Affine& parentTransform) override;

private:
    RefPtr<Texture2D> texture_;
    std::vector<Quad> quads_;
};

// `quad` placed by `transform`.
Quad transformQuad(const Quad& quad, const Affine& transform);

} // namespace scene2d
