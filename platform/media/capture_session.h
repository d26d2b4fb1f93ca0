// Camera capture in the platform's manner: capture devices (front and back, the back one with a
// torch), a capture session with one camera input and a picture output, and a preview view. Each
// picture reaches the output handler as NV12 on a worker of the global queue, one at a time.
//
//   auto session = std::make_unique<CaptureSession>();
//   session->setInput(CameraDevice::frontCamera());
//   session->setOutputHandler([](const MCameraFrame& picture) { hand(picture); });  // a worker
//   session->startRunning();
//
// Where the machine has a camera (and system cameras are allowed) the pictures come from it;
// otherwise, and always in tests, a generated 480 x 640 moving pattern stands in, on a platform
// timer, so the virtual clock drives it. Main thread only, except for the output handler.
#pragma once

#include "native/src/engine/mengine.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CameraFeed;

class CameraDevice {
public:
    enum class Position { Front, Back };
    enum class TorchMode { Off, On };

    CameraDevice(Position position, bool hasTorch) : position_(position), hasTorch_(hasTorch) {}

    // The device's cameras (the back one has the torch). Nothing for a position the device lacks.
    static std::shared_ptr<CameraDevice> frontCamera();
    static std::shared_ptr<CameraDevice> backCamera();
    // Tests: which cameras the device has (both by default).
    static void setAvailableCameras(bool front, bool back);

    Position position() const { return position_; }
    bool hasTorch() const { return hasTorch_; }
    bool isTorchModeSupported(TorchMode mode) const { return mode == TorchMode::Off || hasTorch_; }
    bool lockForConfiguration();
    void unlockForConfiguration();
    // Only while locked, and only a supported mode.
    void setTorchMode(TorchMode mode);
    TorchMode torchMode() const { return torchMode_; }

private:
    Position position_;
    bool hasTorch_;
    bool locked_ = false;
    TorchMode torchMode_ = TorchMode::Off;
};

class CaptureSession : public QObject {
    Q_OBJECT
public:
    using OutputHandler = std::function<void(const MCameraFrame& picture)>;

    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;

    // Whether the system's camera may be used where there is one (tests turn it off).
    static void setUsesSystemCamera(bool uses);

    void setSessionPreset(int width, int height);
    void beginConfiguration();
    void commitConfiguration();
    void setInput(std::shared_ptr<CameraDevice> device);
    const std::shared_ptr<CameraDevice>& input() const { return input_; }
    // The connection's settings: mirrored pictures, and the shortest time between two pictures.
    void setVideoMirrored(bool mirrored);
    bool isVideoMirrored() const { return mirrored_; }
    void setVideoMinFrameDuration(int milliseconds);
    int videoMinFrameDuration() const { return minFrameMs_; }
    // Late pictures are dropped: a picture arriving while the handler still runs is skipped.
    void setOutputHandler(OutputHandler handler);

    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_; }

    // The latest picture, as the preview shows it (mirrored when the connection is).
    const QImage& previewImage() const { return preview_; }
    qint64 picturesCaptured() const { return captured_; }

signals:
    void previewChanged();

private:
    struct Output;
    void take(const MCameraFrame& picture);

    std::shared_ptr<CameraDevice> input_;
    std::unique_ptr<CameraFeed> feed_;
    std::shared_ptr<Output> output_;
    bool mirrored_ = false;
    int minFrameMs_ = 100;
    bool running_ = false;
    bool configuring_ = false;
    QImage preview_;
    qint64 captured_ = 0;
};

// Shows the session's pictures filling the view, cut to its proportions (aspect fill).
class CapturePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit CapturePreviewView(CaptureSession* session, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CaptureSession> session_;
};
