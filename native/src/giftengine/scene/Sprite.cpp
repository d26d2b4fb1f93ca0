/*
 * Turns a texture rectangle into a quad in the sprite's own coordinates and hands it to the
 * renderer placed in the world. createWithTexture() and setDisplayFrame() both end in
 * setTextureRect(), which fills in corner positions and texture coordinates; drawing later only
 * transforms a copy of that stored quad. A batch node takes the same quads from its children,
 * places them itself and sends them in a single call.
 */
#include "native/src/giftengine/scene/Sprite.h"
#include "native/src/giftengine/scene/Director.h"

namespace scene2d {

Quad transformQuad(const Quad& quad, const Affine& transform)
{
    // Starting from a copy keeps z, colour and texture coordinates; only x and y are replaced
    // below.
    Quad out = quad;
    for (Vertex* v : {&out.tl, &out.bl, &out.tr, &out.br}) {
        const Vec2 p = transform.apply({v->x, v->y});
        v->x = p.x;
        v->y = p.y;
    }
    return out;
}

Sprite::Sprite()
{
    anchorPoint_ = {0.5f, 0.5f};
    for (Vertex* v : {&quad_.tl, &quad_.bl, &quad_.tr, &quad_.br})
        v->color = {255, 255, 255, 255};
}

Sprite* Sprite::create()
{
    return makeAutoreleased<Sprite>();
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    auto* sprite = makeAutoreleased<Sprite>();
    // Set before setTextureRect(), which leaves the texture coordinates alone while there is no
    // texture.
    sprite->texture_ = texture;
    if (texture) {
        const Size size = texture->contentSize();
        sprite->setTextureRect({{0, 0}, size}, false, size);
    }
    return sprite;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    auto* sprite = makeAutoreleased<Sprite>();
    if (frame)
        sprite->setDisplayFrame(frame);
    return sprite;
}

void Sprite::setTextureRect(Rect rect, bool rotated, Size untrimmedSize)
{
    contentSize_ = untrimmedSize;
    // Centres the trimmed rectangle in the untrimmed size, then shifts it by the frame's offset.
    // With an untrimmed size of 100 x 80, a rectangle of 60 x 40 and an offset of (5, -10), x runs
    // from 25 to 85 and y from 10 to 50.
    const Vec2 offsetFromCentre = frame_ ? frame_->offset() : Vec2{};
    const float x1 = offsetFromCentre.x + (untrimmedSize.width - rect.size.width) / 2;
    const float y1 = offsetFromCentre.y + (untrimmedSize.height - rect.size.height) / 2;
    const float x2 = x1 + rect.size.width, y2 = y1 + rect.size.height;
    quad_.bl.x = x1, quad_.bl.y = y1;
    quad_.br.x = x2, quad_.br.y = y1;
    quad_.tl.x = x1, quad_.tl.y = y2;
    quad_.tr.x = x2, quad_.tr.y = y2;
    if (!texture_)
        return;

    // Texture coordinates: v = 0 is the image's top row.
    const float scale = Director::instance().contentScaleFactor();
    const float tw = float(texture_->pixelsWide()), th = float(texture_->pixelsHigh());
    const float rx = rect.origin.x * scale, ry = rect.origin.y * scale;
    const float rw = rect.size.width * scale, rh = rect.size.height * scale;
    if (rotated) {
        // Stored turned clockwise in the sheet: its width runs down the texture.
        const float left = rx / tw, right = (rx + rh) / tw, top = ry / th, bottom = (ry + rw) / th;
        quad_.bl.u = left, quad_.bl.v = top;
        quad_.br.u = left, quad_.br.v = bottom;
        quad_.tl.u = right, quad_.tl.v = top;
        quad_.tr.u = right, quad_.tr.v = bottom;
    } else {
        const float left = rx / tw, right = (rx + rw) / tw, top = ry / th, bottom = (ry + rh) / th;
        quad_.bl.u = left, quad_.bl.v = bottom;
        quad_.br.u = right, quad_.br.v = bottom;
        quad_.tl.u = left, quad_.tl.v = top;
        quad_.tr.u = right, quad_.tr.v = top;
    }
}

void Sprite::setDisplayFrame(SpriteFrame* frame)
{
    if (!frame)
        return;
    // Frame and texture must be in place before setTextureRect(), which reads the offset from one
    // and the pixel size from the other.
    frame_ = frame;
    texture_ = frame->texture();
    setTextureRect(frame->rect(), frame->isRotated(), frame->originalSize());
}

bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const
{
    return frame_.get() == frame;
}

void Sprite::draw(IRenderer& renderer, const Affine& world)
{
    if (!texture_)
        return;
    const Quad placed = transformQuad(quad_, world);
    renderer.drawQuads(texture_.get(), &placed, 1, blend_);
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& imagePath, size_t capacity)
{
    Texture2D* texture = TextureCache::instance().addImage(imagePath);
    if (!texture)
        return nullptr;
    auto* batch = makeAutoreleased<SpriteBatchNode>();
    batch->texture_ = texture;
    batch->quads_.reserve(capacity);
    return batch;
}

void SpriteBatchNode::visit(IRenderer& renderer, const Affine& parentTransform)
{
    if (!visible_)
        return;
    const Affine world = parentTransform * nodeToParentTransform();
    quads_.clear();
    for (Node* child : children_) {
        // Children that are not sprites or are hidden are skipped. Only the child's quad is used:
        // its draw(), its blend function and its own children play no part here.
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (!sprite || !sprite->isVisible())
            continue;
        quads_.push_back(transformQuad(sprite->quad(), world * sprite->nodeToParentTransform()));
    }
    if (!quads_.empty())
        renderer.drawQuads(texture_.get(), quads_.data(), quads_.size(), kBlendPremultiplied);
}

} // namespace scene2d
