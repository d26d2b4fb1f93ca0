// The gift engine's application: while one engine gift plays, it owns what the engine draws with
// (the offscreen GLES renderer and the view that shows its frames) and drives the director's main
// loop from a display link. Constructing it makes it the shared application; there is at most
// one, and it lives only while its gift plays. Main thread only.
//
//   auto* app = new CCApplicationImpl;        // the shared application from now on
//   app->run();                               // the display loop starts
//   app->setGLView(glView);                   // frames of glView's size in pixels
//   scene2d::Director::instance().runWithScene(scene);
//   ...
//   app->endDirector();                       // scenes and caches purged, view off the stage
//   delete app;
#pragma once

#include "native/src/giftengine/scene/Image.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class DisplayLink;
class GiftGLView;
class QObject;

namespace scene2d {
class GlesRenderer;
}

class CCApplicationImpl {
public:
    CCApplicationImpl();
    virtual ~CCApplicationImpl();
    CCApplicationImpl(const CCApplicationImpl&) = delete;
    CCApplicationImpl& operator=(const CCApplicationImpl&) = delete;

    // The application now running, or nullptr.
    static CCApplicationImpl* sharedApplication();

    virtual bool applicationDidFinishLaunching() { return true; }
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}

    // Launches and, when launching succeeds, starts the display loop. 0 on success.
    int run();
    bool isRunning() const;
    // The director's frame time; the display link fires every trunc(60 × seconds) refreshes.
    void setAnimationInterval(double seconds);
    int frameInterval() const { return frameInterval_; }
    // Stops the display loop (frames stop until run() again).
    void stopAnimation();

    // The view the frames go to, and a renderer of its size in pixels; false (and no renderer)
    // when no GLES context can be had. `error` says why.
    bool setGLView(GiftGLView* view, int pixelWidth, int pixelHeight, QString* error = nullptr);
    GiftGLView* glView() const { return glView_; }
    scene2d::GlesRenderer* renderer() const { return renderer_.get(); }
    QSize pixelSize() const { return pixelSize_; }

    // One frame: the director steps by the clock time since the last frame and draws; the frame
    // is read back into the GL view (only the part that changed).
    void drawFrame();
    // Ends the director at once: one more main-loop pass purges its scenes and caches; the
    // renderer goes and the GL view leaves its superview.
    void endDirector();

private:
    void startDisplayLink();

    int frameInterval_ = 1;
    std::unique_ptr<DisplayLink> displayLink_;
    std::unique_ptr<scene2d::GlesRenderer> renderer_;
    QPointer<GiftGLView> glView_;
    std::unique_ptr<QObject> linkOwner_;
    qint64 lastFrameAt_ = -1;
    QSize pixelSize_;
    scene2d::Image frame_; // the renderer's frame as last read back
};
