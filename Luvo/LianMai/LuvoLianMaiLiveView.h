// The co-host's camera view: the camera's preview, published with the microphone to the push
// address through a publisher handle. Two layouts: waiting (175 x 104 at the stage's lower left,
// controls in a column at its right) and on air (the whole stage, controls in a row along its
// foot). Its controls switch cameras, switch the back camera's torch and turn the camera off and
// on (the sound goes on). When the engine reports that the sound cannot be sent, publishing and
// the camera stop and the user is asked to retry or end co-hosting.
//
// The camera and the publisher are a CameraStagePublisher (its threads: there); a stop takes the
// camera's output away before the handle goes. The view is main thread only.
#pragma once

#include "Luvo/CameraStage/CameraStagePublisher.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <memory>

class Button;
class ImageView;
class Label;
class LuvoLianMaiRoom;

class LuvoLianMaiLiveView : public View, public AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int kTagNetworkAlert = 1110;
    // Index a stop closes the network alert with: neither of its buttons.
    static constexpr int kDismissWithoutAction = 600;
    static constexpr qreal kWaitWidth = 175;
    static constexpr qreal kWaitHeight = 104;

    LuvoLianMaiLiveView(const QRectF& frame, std::weak_ptr<LuvoLianMaiRoom> room);
    ~LuvoLianMaiLiveView() override;

    // A push address the publisher takes: rtmp://, shorter than 256 bytes.
    static bool isUsablePushUrl(const QString& url);

    // Starts the camera and its preview (the argument is not used).
    void startLiveShow(bool unused = false);
    // Creates, configures and starts the publisher on `url`; once per view. An address that is not
    // usable starts nothing.
    void setPushUrl(const QString& url);
    QString strPushUrl() const { return publisher_.url(); }
    // Closes a showing network alert without acting on it, stops the camera, then stops and
    // destroys the publisher. Tells the room nothing.
    void stopLiveShow();

    void waiteLiveToOnLive(const QRectF& stageFrame);
    void onLiveToWaiteLive(const QRectF& stageFrame);
    bool isOnLive() const { return isOnLive_; }
    bool isBackCamera() const { return isBackCamera_; }

    std::shared_ptr<CameraDevice> startCapture();
    std::shared_ptr<CameraDevice> getCamera(bool back) { return publisher_.camera(back); }
    // `backInUse`: the back camera is in use. Answers whether the back camera is in use now.
    bool switchCamera(bool backInUse);
    void onSwitchBtnClicked();
    void onLampBtnClicked();
    void onTorchSwitch();
    void onCameraBtnClicked();

    // One captured picture; any thread.
    void captureOutput(const MCameraFrame& picture) { publisher_.captureOutput(picture); }

    // The engine could not send the sound: publishing and the camera pause, the user is asked.
    void onNetBad();
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

    AlertView* wAlertView() const { return wAlertView_; }
    MEngineHandle* publisherHandle() const { return publisher_.handle(); }
    CaptureSession* captureSession() const { return publisher_.session(); }
    qint64 picturesHandedIn() const { return publisher_.picturesHandedIn(); }
    QWidget* canvas() const { return canvas_; }
    Label* titleLabel() const { return titleLabel_; }
    // How far down the room's bar covers the stage now: on air the title stands just below it
    // (at the top left of what shows), so it never lies over the bar's back arrow.
    void setTitleTop(qreal top);
    QWidget* cameraBgView() const { return cameraBgView_; }
    ImageView* bgImageView() const { return bgImageView_; }
    Button* btnCameraSwitch() const { return btnCameraSwitch_; }
    Button* btnTorchOn() const { return btnTorchOn_; }
    Button* btnTorchOff() const { return btnTorchOff_; }
    Button* btnCamera() const { return btnCamera_; }
    int cameraSwitchTag() const { return cameraSwitchTag_; }
    int cameraTag() const { return cameraTag_; }
    const std::shared_ptr<CameraDevice>& cameraDeviceBack() const { return publisher_.backCamera(); }
    // The picture a button or the placeholder shows, by name.
    static QString imageName(const QWidget* view);

private:
    void buildWaitingLayout(bool created);
    void setImage(QWidget* view, const QString& name);
    bool torchIsOn() const;

    std::weak_ptr<LuvoLianMaiRoom> videoChatViewCtrller_;
    QPointer<QWidget> canvas_;
    bool hasFrontInput_ = false;
    bool hasBackInput_ = false;
    bool isOnLive_ = false;
    bool isBackCamera_ = false;
    QPointer<AlertView> wAlertView_;
    QPointer<Label> titleLabel_;
    qreal titleTop_ = 0;
    QPointer<View> cameraBgView_;
    QPointer<ImageView> bgImageView_;
    QPointer<Button> btnCameraSwitch_;
    QPointer<Button> btnTorchOn_;
    QPointer<Button> btnTorchOff_;
    QPointer<Button> btnCamera_;
    int cameraSwitchTag_ = 0;
    int cameraTag_ = 1;
    CameraStagePublisher publisher_; // last: it goes first, while the buttons its report touches live
};
