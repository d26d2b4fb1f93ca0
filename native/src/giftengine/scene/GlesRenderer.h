// The GLES2 back end: an EGL context without a window (Mesa's surfaceless platform, else a
// pbuffer on the default display) drawing into an offscreen RGBA8 framebuffer that can be read
// back. Main thread only. The renderer keeps the bounds of what each frame drew, so a frame
// clears only what the last one drew, and a host that keeps its copy of the frame reads back only
// what changed (readChangedPixels): a gift over part of the stage costs that part.
//
// The application may draw with GL of its own on the same thread (a window's compositing, a
// browser view), so the renderer does not count on its context staying current between calls:
// `create` leaves the thread's current context as it found it; every call that draws, uploads
// or reads makes the renderer's context current first and, when another EGL context was
// current, gives that one back afterwards. When nothing was current the renderer's context stays
// (no switch per call); a host that shares the thread with other GL holds a ContextScope around
// its work instead, which leaves the thread as it found it. A thread whose current context
// belongs to another API (GLX) must release it first: EGL refuses to take over from it, and the
// renderer then draws nothing. The display is the process's: the renderer never terminates it.
#pragma once

#include "native/src/giftengine/scene/Image.h"
#include "native/src/giftengine/scene/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scene2d {

struct AtlasPlace;

// A rectangle of whole pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

class GlesRenderer : public IRenderer {
public:
    // A renderer for frames of `width` × `height` pixels; none when no GLES2 context can be had
    // (`error` says why).
    static std::unique_ptr<GlesRenderer> create(int width, int height, std::string* error = nullptr);
    ~GlesRenderer() override;

    // Makes the renderer's context current for its lifetime and then makes current again what
    // was current before (or nothing). `ok()` is false when the context could not be made
    // current; the renderer's calls then draw nothing.
    class ContextScope {
    public:
        explicit ContextScope(const GlesRenderer& renderer) : ContextScope(renderer, false) {}
        ~ContextScope();
        ContextScope(const ContextScope&) = delete;
        ContextScope& operator=(const ContextScope&) = delete;
        bool ok() const { return ok_; }

    private:
        friend class GlesRenderer;
        // With `stayWhenNoneWasCurrent`, a thread that had no current context keeps the
        // renderer's.
        ContextScope(const GlesRenderer& renderer, bool stayWhenNoneWasCurrent);
        void* display_ = nullptr;
        void* draw_ = nullptr;
        void* read_ = nullptr;
        void* context_ = nullptr;
        void* ownDisplay_ = nullptr;
        bool switched_ = false;
        bool ok_ = false;
    };

    void beginFrame(Size winSize) override;
    void drawQuads(const Texture2D* texture, const Quad* quads, size_t count, BlendFunc blend) override;
    void drawTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount, BlendFunc blend) override;
    void drawTriangleStrip(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                           BlendFunc blend) override;
    void endFrame() override;
    void textureDestroyed(uint64_t serial) override;

    // Waits for the GPU and returns the frame, rows top to bottom, premultiplied RGBA (empty when
    // the context could not be made current).
    Image readPixels();
    // Brings `frame` up to the framebuffer by reading back only what changed since the last such
    // read: the areas cleared and drawn since then. `frame` must be what the previous call left,
    // or anything of another size: it is then made the frame's size and clear (zero bytes), and
    // what is not clear is read. Returns the pixels read, in the frame's rows top to bottom (empty
    // when nothing changed or the context could not be made current); all else is as it was.
    PixelRect readChangedPixels(Image& frame);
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
    std::vector<uint8_t> readBuffer_; // a changed area as GL reads it, kept between reads
};

} // namespace scene2d
