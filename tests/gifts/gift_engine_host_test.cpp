// The engine host inside the application: the window's own GL (its compositing, the browser
// views) keeps a context current on the main thread between the engine's frames; the gift must
// still draw, and the window's context must find itself current and untouched afterwards.
#include "tests/gifts/gift_fixture.h"

#include "Luvo/RoomGifts/CCApplicationImpl.h"
#include "Luvo/RoomGifts/GiftGLView.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

namespace {

// A GLES2 context on the same surfaceless display the engine uses, drawing into a small
// framebuffer of its own filled with blue: the stand-in for the window's GL.
class WindowGl {
public:
    WindowGl()
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return;
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API))
            return;
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count < 1)
            return;
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
        if (context_ == EGL_NO_CONTEXT || !makeCurrent())
            return;
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, 4, 4);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        glViewport(0, 0, 4, 4);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
    }
    ~WindowGl()
    {
        if (context_ == EGL_NO_CONTEXT)
            return;
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }

    bool valid() const { return framebuffer_ != 0; }
    bool makeCurrent() { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }
    bool isCurrent() const { return eglGetCurrentContext() == context_; }
    // Still all blue: nobody else drew into it.
    bool untouched()
    {
        if (!isCurrent())
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        unsigned char pixels[4 * 4 * 4] = {};
        glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        for (int i = 0; i < 16; ++i) {
            if (pixels[i * 4] != 0 || pixels[i * 4 + 1] != 0 || pixels[i * 4 + 2] != 255)
                return false;
        }
        return true;
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
};

class GiftEngineHostTest : public GiftAnimTest {};

// The window's context is current before every frame, as after each of its paints: the particles
// still fly over the video, the window's context is current again after each frame with its
// picture as it was, and it still works once the gift has gone.
TEST_F(GiftEngineHostTest, DrawsBetweenTheWindowsOwnGl)
{
    WindowGl window;
    ASSERT_TRUE(window.valid()) << "no GLES2 context for the window's stand-in";
    cache(url(801, "small.png"), makeDiscPng(48, QColor(255, 120, 40)));

    room->gifts()->player().queueGift(gift(801, 2, 51));
    settleWorkers();
    ASSERT_NE(giftOnStage(), nullptr);
    for (int step = 0; step < 40; ++step) {
        ASSERT_TRUE(window.makeCurrent());
        play(50);
        ASSERT_TRUE(window.isCurrent()) << "after " << step << " steps";
        ASSERT_TRUE(window.untouched()) << "after " << step << " steps";
    }
    EXPECT_GT(shownPixels(), 200);
    screenshot("gifts", "particle_window_gl");

    for (int i = 0; i < 200 && giftOnStage(); ++i)
        play(50);
    EXPECT_EQ(giftOnStage(), nullptr);
    EXPECT_EQ(CCApplicationImpl::sharedApplication(), nullptr);
    EXPECT_TRUE(window.makeCurrent());
    EXPECT_TRUE(window.untouched());
}

// The GL view takes each frame as premultiplied RGBA with the part that changed, converts only
// that part and, given a frame of two pixels a point (one drawn for a sharper screen than the
// window's), scales only that part again: what it paints must be what a whole conversion and a
// whole smooth scaling give.
TEST(GiftGLViewFrames, APartChangedPaintsAsTheWholeFrameWould)
{
    const int w = 64, h = 48;
    std::vector<uchar> rgba(size_t(w) * h * 4);
    quint32 seed = 7;
    const auto fill = [&](const QRect& part) {
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                uchar* p = &rgba[(size_t(y) * w + x) * 4];
                seed = seed * 1103515245 + 12345;
                const int a = int(seed >> 24);
                for (int c = 0; c < 3; ++c)
                    p[c] = uchar(int((seed >> (8 * c)) & 0xff) * a / 255);
                p[3] = uchar(a);
            }
    };
    GiftGLView view(QRectF(0, 0, w / 2, h / 2));
    const auto painted = [&] {
        QImage out(view.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        view.render(&out, {}, {}, QWidget::DrawChildren);
        return out;
    };
    const auto expectedOf = [&] {
        const QImage whole = QImage(rgba.data(), w, h, w * 4, QImage::Format_RGBA8888_Premultiplied)
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage expected(view.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter(&expected).drawImage(0, 0, whole.scaled(view.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return std::pair(whole, expected);
    };
    // The first frame: clear but for a part.
    fill(QRect(21, 13, 11, 9));
    view.updateFrame(rgba.data(), w, h, QRect(21, 13, 11, 9));
    EXPECT_EQ(painted(), expectedOf().second);
    fill(QRect(0, 0, w, h));
    view.updateFrame(rgba.data(), w, h, QRect(0, 0, w, h));
    painted();
    for (const QRect& part : {QRect(10, 6, 9, 7), QRect(0, 0, 3, 3), QRect(61, 45, 3, 3)}) {
        SCOPED_TRACE(part.x());
        fill(part);
        view.updateFrame(rgba.data(), w, h, part);
        const auto [whole, expected] = expectedOf();
        EXPECT_EQ(view.frameImage(), whole);
        EXPECT_EQ(painted(), expected);
    }
    // Parts cleared again: one inside what is drawn, then all of it but for a part elsewhere,
    // then everything. What is drawn is still all that is not clear.
    const auto clear = [&](const QRect& part) {
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::fill_n(&rgba[(size_t(y) * w + part.left()) * 4], size_t(part.width()) * 4, uchar(0));
    };
    struct Step {
        QRect cleared, drawn;
    };
    for (const Step& step : {Step{QRect(10, 6, 30, 20), QRect()}, Step{QRect(0, 0, w, h), QRect(50, 30, 5, 4)},
                             Step{QRect(0, 0, w, h), QRect()}}) {
        SCOPED_TRACE(step.cleared.width());
        clear(step.cleared);
        if (!step.drawn.isEmpty())
            fill(step.drawn);
        view.updateFrame(rgba.data(), w, h, step.cleared);
        const auto [whole, expected] = expectedOf();
        EXPECT_EQ(view.frameImage(), whole);
        EXPECT_EQ(painted(), expected);
    }
}

} // namespace
