#include "Luvo/RoomGifts/CCApplicationImpl.h"

#include "Luvo/CommonTools/DisplayLink.h"
#include "Luvo/RoomGifts/GiftGLView.h"

#include "platform/clock.h"
#include "platform/uikit/view.h"

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/GlesRenderer.h"

#include <QObject>
#include <QOpenGLContext>
#include <QPointer>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

CCApplicationImpl* g_sharedApplication = nullptr;

// The engine's turn on the main thread, which the window's own GL shares (its compositing and
// the browser views keep their context current there): Qt's current context is let go, since
// EGL will not make the engine's context current over another API's (GLX under X11); the
// engine's context is current while the turn lasts; then the thread is given back as it was.
class EngineTurn {
public:
    explicit EngineTurn(const scene2d::GlesRenderer* renderer) : qtContext_(QOpenGLContext::currentContext())
    {
        if (qtContext_) {
            qtSurface_ = qtContext_->surface();
            qtContext_->doneCurrent();
        }
        if (renderer)
            engine_.emplace(*renderer);
    }
    ~EngineTurn()
    {
        engine_.reset();
        if (qtContext_ && qtSurface_)
            qtContext_->makeCurrent(qtSurface_);
    }
    EngineTurn(const EngineTurn&) = delete;
    EngineTurn& operator=(const EngineTurn&) = delete;

private:
    QPointer<QOpenGLContext> qtContext_;
    QSurface* qtSurface_ = nullptr;
    std::optional<scene2d::GlesRenderer::ContextScope> engine_;
};

} // namespace

CCApplicationImpl::CCApplicationImpl() : linkOwner_(std::make_unique<QObject>())
{
    g_sharedApplication = this;
}

CCApplicationImpl::~CCApplicationImpl()
{
    displayLink_.reset();
    if (renderer_) {
        // Textures still cached report to the renderer as they go: purge while it lives.
        endDirector();
    }
    if (g_sharedApplication == this)
        g_sharedApplication = nullptr;
}

CCApplicationImpl* CCApplicationImpl::sharedApplication()
{
    return g_sharedApplication;
}

int CCApplicationImpl::run()
{
    if (!applicationDidFinishLaunching())
        return 1;
    startDisplayLink();
    return 0;
}

bool CCApplicationImpl::isRunning() const
{
    return displayLink_ && displayLink_->isValid();
}

void CCApplicationImpl::setAnimationInterval(double seconds)
{
    scene2d::Director::instance().setAnimationInterval(seconds);
    frameInterval_ = std::max(1, int(std::trunc(double(DisplayLink::kRefreshesPerSecond) * seconds)));
    if (isRunning())
        startDisplayLink();
}

void CCApplicationImpl::startDisplayLink()
{
    lastFrameAt_ = -1;
    displayLink_ = std::make_unique<DisplayLink>(frameInterval_, linkOwner_.get(),
                                                 [this](QObject&, DisplayLink&) { drawFrame(); });
}

void CCApplicationImpl::stopAnimation()
{
    displayLink_.reset();
}

bool CCApplicationImpl::setGLView(GiftGLView* view, int pixelWidth, int pixelHeight, QString* error)
{
    auto& director = scene2d::Director::instance();
    const EngineTurn turn(nullptr);
    if (renderer_) {
        director.setRenderer(nullptr);
        renderer_.reset();
    }
    glView_ = view;
    std::string why;
    renderer_ = scene2d::GlesRenderer::create(pixelWidth, pixelHeight, &why);
    if (!renderer_) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    director.setRenderer(renderer_.get());
    pixelSize_ = QSize(pixelWidth, pixelHeight);
    return true;
}

void CCApplicationImpl::drawFrame()
{
    auto& director = scene2d::Director::instance();
    const qint64 now = Clock::now();
    const float dt = lastFrameAt_ < 0 ? 0.0f : float(now - lastFrameAt_) / 1000.0f;
    lastFrameAt_ = now;
    scene2d::PixelRect changed;
    {
        const EngineTurn turn(renderer_.get());
        director.mainLoop(dt);
        if (!renderer_ || !glView_)
            return;
        changed = renderer_->readChangedPixels(frame_);
    }
    if (frame_.width <= 0 || frame_.height <= 0)
        return;
    // Only what changed is read back, converted into the form the window draws and repainted: a
    // gift over part of the stage leaves the rest of the room as it was.
    glView_->updateFrame(frame_.rgba.data(), frame_.width, frame_.height,
                         QRect(changed.x, changed.y, changed.width, changed.height));
}

void CCApplicationImpl::endDirector()
{
    auto& director = scene2d::Director::instance();
    displayLink_.reset();
    {
        const EngineTurn turn(renderer_.get());
        director.end();
        director.mainLoop(0);
        director.setRenderer(nullptr);
    }
    renderer_.reset();
    pixelSize_ = QSize();
    if (glView_) {
        removeFromSuperview(glView_);
        glView_.clear();
    }
}
