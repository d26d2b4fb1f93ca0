// The GLES2 back end: an EGL context without a window (Mesa's surfaceless platform, else a
// pbuffer on the default display) drawing into an offscreen RGBA8 framebuffer that can be read
// back. Main thread only; one instance makes its context current on the calling thread.
#pragma once

#include "native/src/giftengine/scene/Image.h"
#include "native/src/giftengine/scene/Renderer.h"

#include <memory>
#include <string>

namespace scene2d {

struct AtlasPlace;

class GlesRenderer : public IRenderer {
public:
    // A renderer for frames of `width` × `height` pixels; none when no GLES2 context can be had
    // (`error` says why).
    static std::unique_ptr<GlesRenderer> create(int width, int height, std::string* error = nullptr);
    ~GlesRenderer() override;

    void beginFrame(Size winSize) override;
    void drawQuads(const Texture2D* texture, const Quad* quads, size_t count, BlendFunc blend) override;
    void drawTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount, BlendFunc blend) override;
    void drawTriangleStrip(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                           BlendFunc blend) override;
    void endFrame() override;
    void textureDestroyed(uint64_t serial) override;

    // Waits for the GPU and returns the frame, rows top to bottom, premultiplied RGBA.
    Image readPixels();
    void finish();
    // "surfaceless" or "pbuffer", and the GL renderer string.
    const std::string& platform() const { return platform_; }
    const std::string& glRenderer() const { return glRenderer_; }
    // The scene's draw calls since beginFrame; runs that share their state reach GLES as one.
    int drawCallsInFrame() const { return drawCalls_; }

private:
    struct State;
    explicit GlesRenderer(std::unique_ptr<State> state);
    enum class Shape { Quads, Triangles, Strip };
    // Queues one draw.
    void draw(const Texture2D* texture, const Vertex* vertices, size_t count, BlendFunc blend, Shape shape);
    // Uploads the queued vertices and issues the queued draws.
    void flush();
    unsigned textureId(const Texture2D* texture);
    // Where a small image sits in the shared atlas (placed there at its first draw), or null for
    // an image that keeps its own texture.
    const AtlasPlace* atlasPlace(const Texture2D* texture);

    std::unique_ptr<State> state_;
    std::string platform_;
    std::string glRenderer_;
    int drawCalls_ = 0;
};

} // namespace scene2d
