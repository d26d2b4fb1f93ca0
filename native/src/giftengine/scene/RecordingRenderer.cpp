#include "native/src/giftengine/scene/RecordingRenderer.h"

#include "native/src/giftengine/scene/Texture.h"

namespace scene2d {

void RecordingRenderer::beginFrame(Size winSize)
{
    calls_.clear();
    frameSize_ = winSize;
    ++framesBegun_;
}

void RecordingRenderer::record(Primitive primitive, const Texture2D* texture, const Vertex* vertices, size_t count,
                               BlendFunc blend)
{
    calls_.push_back({primitive, texture ? texture->serial() : 0, texture, blend, {vertices, vertices + count}});
}

void RecordingRenderer::drawQuads(const Texture2D* texture, const Quad* quads, size_t count, BlendFunc blend)
{
    record(Primitive::Quads, texture, &quads->tl, count * 4, blend);
}

void RecordingRenderer::drawTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                      BlendFunc blend)
{
    record(Primitive::Triangles, texture, vertices, vertexCount, blend);
}

void RecordingRenderer::drawTriangleStrip(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                          BlendFunc blend)
{
    record(Primitive::TriangleStrip, texture, vertices, vertexCount, blend);
}

} // namespace scene2d
