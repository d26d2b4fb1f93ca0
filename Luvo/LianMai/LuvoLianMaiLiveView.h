// The co-host's camera view: the camera's preview, published with the microphone to the push
// address through a publisher handle. Two layouts: waiting (175 x 104 at the stage's lower left,
// controls in a column at its right) and on air (the whole stage, controls in a row along its
// foot). Its controls switch cameras, switch the back camera's torch and turn the camera off and
// on (the sound goes on). When the engine reports that the sound cannot be sent, publishing and
// the camera stop and the user is asked to retry or end co-hosting.
//
// Threads: pictures arrive on a worker of the global queue and only read the handle under a lock;
// a stop takes the camera's output away (waiting for a picture on its way) before the handle is
// stopped and destroyed, so no picture reaches a handle being destroyed. Engine events arrive on
// an engine thread and only post to the main thread. Everything else is main thread.
#pragma once

#include "platform/media/capture_session.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

struct MEngineHandle;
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
    QString strPushUrl() const { return strPushUrl_; }
    // Closes a showing network alert without acting on it, stops the camera, then stops and
    // destroys the publisher. Tells the room nothing.
    void stopLiveShow();

    void waiteLiveToOnLive(const QRectF& stageFrame);
    void onLiveToWaiteLive(const QRectF& stageFrame);
    bool isOnLive() const { return isOnLive_; }
    bool isBackCamera() const { return isBackCamera_; }

    std::shared_ptr<CameraDevice> startCapture();
    std::shared_ptr<CameraDevice> getCamera(bool back);
    // `backInUse`: the back camera is in use. Answers whether the back camera is in use now.
    bool switchCamera(bool backInUse);
    void onSwitchBtnClicked();
    void onLampBtnClicked();
    void onTorchSwitch();
    void onCameraBtnClicked();

    // One captured picture; any thread.
    void captureOutput(const MCameraFrame& picture);

    // The engine's event callback (user: the view's liveness token).
    static int32_t onEngineEvent(int32_t code, void* object, int32_t argument, void* user, void* user2);
    void onNetBad();
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

    AlertView* wAlertView() const { return wAlertView_; }
    MEngineHandle* publisherHandle() const;
    CaptureSession* captureSession() const { return captureSession_.get(); }
    qint64 picturesHandedIn() const { return picturesHandedIn_; }
    QWidget* canvas() const { return canvas_; }
    Label* titleLabel() const { return titleLabel_; }
    QWidget* cameraBgView() const { return cameraBgView_; }
    ImageView* bgImageView() const { return bgImageView_; }
    Button* btnCameraSwitch() const { return btnCameraSwitch_; }
    Button* btnTorchOn() const { return btnTorchOn_; }
    Button* btnTorchOff() const { return btnTorchOff_; }
    Button* btnCamera() const { return btnCamera_; }
    int cameraSwitchTag() const { return cameraSwitchTag_; }
    int cameraTag() const { return cameraTag_; }
    const std::shared_ptr<CameraDevice>& cameraDeviceBack() const { return cameraDeviceBack_; }
    // The picture a button or the placeholder shows, by name.
    static QString imageName(const QWidget* view);

private:
    struct Token;
    void buildWaitingLayout(bool created);
    void setImage(QWidget* view, const QString& name);
    void configureConnection(bool front);
    bool torchIsOn() const;
    void stopPublisher();

    std::weak_ptr<LuvoLianMaiRoom> videoChatViewCtrller_;
    QPointer<QWidget> canvas_;
    mutable std::mutex handleMutex_; // guards hPE_ against the capture workers
    MEngineHandle* hPE_ = nullptr;
    std::unique_ptr<CaptureSession> captureSession_;
    std::shared_ptr<CameraDevice> cameraDeviceFront_;
    std::shared_ptr<CameraDevice> cameraDeviceBack_;
    bool hasFrontInput_ = false;
    bool hasBackInput_ = false;
    bool isOnLive_ = false;
    bool isBackCamera_ = false;
    QString strPushUrl_;
    QByteArray pushUrlBytes_;
    QPointer<AlertView> wAlertView_;
    QPointer<Label> titleLabel_;
    QPointer<View> cameraBgView_;
    QPointer<ImageView> bgImageView_;
    QPointer<Button> btnCameraSwitch_;
    QPointer<Button> btnTorchOn_;
    QPointer<Button> btnTorchOff_;
    QPointer<Button> btnCamera_;
    int cameraSwitchTag_ = 0;
    int cameraTag_ = 1;
    std::atomic<qint64> picturesHandedIn_{0};
    std::shared_ptr<Token> token_;
};
