// The host's own stage while broadcasting: the camera's preview fills it, and every captured
// picture goes to the publisher handle, which encodes camera and microphone and pushes them to
// the room's push address. Buttons stop the broadcast, switch the torch and switch cameras; when
// the engine reports that the sound cannot be sent the host is asked to retry or stop.
//
// The camera and the publisher are a CameraStagePublisher (its threads: there). The view is main
// thread only.
#pragma once

#include "Luvo/CameraStage/CameraStagePublisher.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>
#include <memory>

class Button;

class LiveShowView : public View, public AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int kTagNetworkAlert = 1110;
    // Index a stop closes the network alert with: neither of its buttons.
    static constexpr int kDismissWithoutAction = 600;
    // The longest push address the publisher takes (a longer one is refused, never cut).
    static constexpr int kMaxPushUrlLength = 255;

    // `stopped` runs each time the broadcast stops (the stage sends the live end frame).
    explicit LiveShowView(std::function<void()> stopped);
    ~LiveShowView() override;

    // Goes into `parent` at index 0 and starts the camera.
    void startLiveShow(QWidget* parent);
    // Starts publishing to `url`. A view keeps one publisher: the same address again changes
    // nothing, another address replaces the publisher.
    void setPushUrl(const QString& url);
    QString pushUrl() const { return publisher_.url(); }
    // Stops publishing and the camera; tells the room (once per broadcast).
    void stopLiveShow();

    void onBtnStopLiveShow();
    void onTorchSwitch();
    void onBtnCameraSwitch();
    // Non-zero: the front camera, zero: the back one. Answers NOT value (the switch's new tag).
    bool switchCamera(int value);
    std::shared_ptr<CameraDevice> startCapture();

    // One captured picture; any thread.
    void captureOutput(const MCameraFrame& picture) { publisher_.captureOutput(picture); }

    AlertView* wAlertView() const { return wAlertView_; }
    MEngineHandle* publisherHandle() const { return publisher_.handle(); }
    CaptureSession* captureSession() const { return publisher_.session(); }
    QWidget* canvas() const { return canvas_; }
    Button* btnStopLiveShow() const { return btnStopLiveShow_; }
    Button* btnTorchOn() const { return btnTorchOn_; }
    Button* btnTorchOff() const { return btnTorchOff_; }
    Button* btnCameraSwitch() const { return btnCameraSwitch_; }
    int cameraSwitchTag() const { return cameraSwitchTag_; }
    const std::shared_ptr<CameraDevice>& cameraDeviceBack() const { return publisher_.backCamera(); }
    qint64 picturesHandedIn() const { return publisher_.picturesHandedIn(); }

    // The engine could not send the sound: publishing and the camera pause, the host is asked.
    void onNetBad();

    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

private:
    std::function<void()> stopped_;
    QPointer<QWidget> canvas_;
    QPointer<Button> btnStopLiveShow_;
    QPointer<Button> btnTorchOn_;
    QPointer<Button> btnTorchOff_;
    QPointer<Button> btnCameraSwitch_;
    int cameraSwitchTag_ = 0;
    QPointer<AlertView> wAlertView_;
    CameraStagePublisher publisher_; // last: it goes first, while the buttons its report touches live
};
