// The one door from the scene layer to drawing. Nodes hand over vertices already placed in
// window coordinates (points, origin bottom left); a back end turns them into pixels (GLES2)
// or keeps them for checks (recording).
#pragma once

#include "native/src/giftengine/scene/Types.h"

#include <cstddef>
#include <cstdint>

namespace scene2d {

class Texture2D;

class IRenderer {
public:
    virtual ~IRenderer() = default;

    // Starts a frame covering `winSize` points, cleared to fully transparent.
    virtual void beginFrame(Size winSize) = 0;
    // `count` independent quads, two triangles each; a null texture draws plain colour.
    virtual void drawQuads(const Texture2D* texture, const Quad* quads, size_t count, BlendFunc blend) = 0;
    // A triangle list: `vertexCount` / 3 triangles.
    virtual void drawTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                               BlendFunc blend) = 0;
    virtual void drawTriangleStrip(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                   BlendFunc blend) = 0;
    virtual void endFrame() = 0;
    // A texture is gone; drop whatever was made from it.
    virtual void textureDestroyed(uint64_t serial) {}
};

} // namespace scene2d
