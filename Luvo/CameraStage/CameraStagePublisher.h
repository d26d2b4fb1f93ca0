// One camera on the room's stage, published with the microphone: the host's own camera stage and a
// co-host's view both show its preview and drive it. It owns the capture session (the front camera
// first, mirrored, 640 x 480 at 10 pictures a second), the publisher handle on the push address
// (288 x 352 capture, 320 x 240 video at 10 f/s and 200 kbit/s, stereo AAC at 44.1 kHz and
// 40 kbit/s), and the engine's report that the sound cannot be sent, which reaches `soundDropped`
// on the main thread once until resume() or the next start().
//
// Threads: pictures arrive on a worker of the global queue and only read the handle under a lock
// that stop() also takes, so no picture reaches a handle being destroyed; engine events arrive on an
// engine thread and only post to the main thread. Everything else is main thread.
#pragma once

#include "native/src/engine/mengine.h"
#include "platform/media/capture_session.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The publisher's settings for a camera on the stage; `url` must outlive the configuring.
MPublisherConfig cameraStagePublisherConfig(const char* url);

class CameraStagePublisher {
public:
    explicit CameraStagePublisher(std::function<void()> soundDropped);
    // The camera's output goes first (waiting for a picture being handed in), then the session and
    // the publisher stop.
    ~CameraStagePublisher();
    CameraStagePublisher(const CameraStagePublisher&) = delete;
    CameraStagePublisher& operator=(const CameraStagePublisher&) = delete;

    // --- Camera ------------------------------------------------------------------------------------
    CaptureSession* session() const { return session_.get(); }
    // The front or back camera, looked up the first time it is asked for; null where there is none.
    const std::shared_ptr<CameraDevice>& camera(bool back);
    // The cameras found so far.
    const std::shared_ptr<CameraDevice>& frontCamera() const { return front_; }
    const std::shared_ptr<CameraDevice>& backCamera() const { return back_; }
    // Looks up both cameras and starts the session on the front one, else the back one, with every
    // picture going to the publisher. Answers the camera in use; null (nothing started) without one.
    std::shared_ptr<CameraDevice> startCapture();
    // Puts `device` in (the session's configuration is the caller's): mirrored when it is the front.
    void useCamera(const std::shared_ptr<CameraDevice>& device);
    // The back camera's torch.
    void setBackTorch(bool on);
    // No more pictures: the output goes (waiting for one being handed in), then the session stops.
    void stopCapture();
    // One captured picture; any thread.
    void captureOutput(const MCameraFrame& picture);
    qint64 picturesHandedIn() const { return picturesHandedIn_; }

    // --- Publishing --------------------------------------------------------------------------------
    // Creates, configures and starts a handle on `url` (the caller has checked the address).
    void start(const QString& url);
    // Stops and destroys the handle.
    void stop();
    // The engine stops with the same handle and the camera stops (the network cannot keep up).
    void pause();
    // The camera and the same handle start again; the next report of dropped sound is told.
    void resume();
    MEngineHandle* handle() const;
    QString url() const { return url_; }

private:
    struct Token;
    static int32_t onEngineEvent(int32_t code, void* object, int32_t argument, void* user, void* user2);

    std::unique_ptr<CaptureSession> session_;
    std::shared_ptr<CameraDevice> front_;
    std::shared_ptr<CameraDevice> back_;
    QString url_;
    QByteArray urlBytes_;
    mutable std::mutex handleMutex_; // guards handle_ against the capture workers
    MEngineHandle* handle_ = nullptr;
    std::atomic<qint64> picturesHandedIn_{0};
    std::shared_ptr<Token> token_;
};
