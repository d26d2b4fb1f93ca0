// A renderer that draws nothing and keeps what it was asked to draw, for tests.
#pragma once

#include "native/src/giftengine/scene/Renderer.h"

#include <vector>

namespace scene2d {

class RecordingRenderer : public IRenderer {
public:
    enum class Primitive { Quads, Triangles, TriangleStrip };

    struct DrawCall {
        Primitive primitive;
        uint64_t textureSerial;   // 0: no texture
        const Texture2D* texture; // not held: valid while the texture lives
        BlendFunc blend;
        std::vector<Vertex> vertices; // quads as tl, bl, tr, br each
    };

    void beginFrame(Size winSize) override;
    void drawQuads(const Texture2D* texture, const Quad* quads, size_t count, BlendFunc blend) override;
    void drawTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount, BlendFunc blend) override;
    void drawTriangleStrip(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                           BlendFunc blend) override;
    void endFrame() override { ++framesEnded_; }

    // The draw calls of the latest frame.
    const std::vector<DrawCall>& calls() const { return calls_; }
    Size frameSize() const { return frameSize_; }
    int framesBegun() const { return framesBegun_; }
    int framesEnded() const { return framesEnded_; }

private:
    void record(Primitive primitive, const Texture2D* texture, const Vertex* vertices, size_t count, BlendFunc blend);
    std::vector<DrawCall> calls_;
    Size frameSize_;
    int framesBegun_ = 0;
    int framesEnded_ = 0;
};

} // namespace scene2d
