#include "Luvo/LiveShowView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/VideoChatViewController.h"

#include "Luvo/CameraStagePublisher.h"
#include "native/src/engine/mengine.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"

namespace {

constexpr int kFrameIntervalMs = 100; // 10 pictures a second

} // namespace

// Shared with the engine's callback: the view while it lives, and whether an alert is on its way.
struct LiveShowView::Token {
    QPointer<LiveShowView> view; // read on the main thread only
    std::atomic<bool> netBadPosted{false};
    std::weak_ptr<Token> self;
};

LiveShowView::LiveShowView(VideoChatViewController* owner) : owner_(owner), token_(std::make_shared<Token>())
{
    token_->view = this;
    token_->self = token_;
    setObjectName(QStringLiteral("liveShowView"));
    setViewFrame(this, QRectF(0, 0, 320, 240));
    setViewBackgroundColor(this, Qt::black);

    captureSession_ = std::make_unique<CaptureSession>();
    auto* canvas = new CapturePreviewView(captureSession_.get(), this);
    canvas->setObjectName(QStringLiteral("liveShowCanvas"));
    setViewFrame(canvas, QRectF(0, 0, 320, 240));
    canvas_ = canvas;

    const auto makeButton = [this](const char* name, const QRectF& frame, const QString& title) {
        auto* button = new Button(frame, this);
        button->setObjectName(QLatin1String(name));
        button->setTitleForState(title);
        button->setTitleColorForState(Qt::white);
        setViewBackgroundColor(button, QColor(0, 0, 0, 110));
        return button;
    };
    btnStopLiveShow_ = makeButton("btnStopLiveShow", QRectF(230, 196, 80, 32), QString());
    btnStopLiveShow_->addTarget(this, [this](Button*) { onBtnStopLiveShow(); });
    btnTorchOn_ = makeButton("btnTorchOn", QRectF(230, 52, 80, 30), localizedString(QStringLiteral("Torch on")));
    btnTorchOn_->addTarget(this, [this](Button*) { onTorchSwitch(); });
    btnTorchOff_ = makeButton("btnTorchOff", QRectF(230, 52, 80, 30), localizedString(QStringLiteral("Torch off")));
    btnTorchOff_->addTarget(this, [this](Button*) { onTorchSwitch(); });
    btnCameraSwitch_ =
        makeButton("btnCameraSwitch", QRectF(230, 90, 80, 30), localizedString(QStringLiteral("Switch camera")));
    btnCameraSwitch_->addTarget(this, [this](Button*) { onBtnCameraSwitch(); });
}

LiveShowView::~LiveShowView()
{
    captureSession_->setOutputHandler(nullptr); // waits for a picture being handed in
    stopPublisher();
    captureSession_->stopRunning();
}

MEngineHandle* LiveShowView::publisherHandle() const
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    return hPE_;
}

void LiveShowView::startLiveShow(QWidget* parent)
{
    insertSubviewAtIndex(parent, this, 0);
    btnStopLiveShow_->setTitleForState(localizedString(QStringLiteral("结束直播")));
    setViewBackgroundColor(btnStopLiveShow_, LuvoPalette::kAccent);
    ViewLayer::of(btnStopLiveShow_)->setCornerRadius(3);
    setClipsToBounds(btnStopLiveShow_, true);
    setViewHidden(btnTorchOff_, true);
    const std::shared_ptr<CameraDevice> front = startCapture();
    setViewHidden(btnTorchOn_, !(front && front->isTorchModeSupported(CameraDevice::TorchMode::On)));
    setViewHidden(btnCameraSwitch_, !(cameraDeviceFront_ && cameraDeviceBack_));
}

std::shared_ptr<CameraDevice> LiveShowView::startCapture()
{
    cameraDeviceFront_ = CameraDevice::frontCamera();
    cameraDeviceBack_ = CameraDevice::backCamera();
    captureSession_->setOutputHandler([this](const MCameraFrame& picture) { captureOutput(picture); });
    captureSession_->setSessionPreset(640, 480);
    captureSession_->setInput(cameraDeviceFront_ ? cameraDeviceFront_ : cameraDeviceBack_);
    configureConnection(cameraDeviceFront_ != nullptr);
    captureSession_->startRunning();
    return cameraDeviceFront_;
}

void LiveShowView::configureConnection(bool front)
{
    captureSession_->setVideoMirrored(front);
    captureSession_->setVideoMinFrameDuration(kFrameIntervalMs);
}

void LiveShowView::captureOutput(const MCameraFrame& picture)
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (!hPE_)
        return; // before the push address, or after a stop
    MCameraFrame frame = picture;
    MPublisherSetCameraParam(hPE_, kMParamCameraPicture, &frame);
    ++picturesHandedIn_;
}

void LiveShowView::setPushUrl(const QString& url)
{
    const QByteArray bytes = url.toUtf8();
    if (bytes.size() > kMaxPushUrlLength) {
        LUVO_LOG(QStringLiteral("push address refused: %1 bytes").arg(bytes.size()));
        return;
    }
    if (publisherHandle()) {
        if (url == strPushUrl_)
            return; // the address came again: the publisher goes on
        stopPublisher();
    }
    strPushUrl_ = url;
    pushUrlBytes_ = bytes;
    token_->netBadPosted = false;
    MEngineHandle* handle = MPublisherCreate(&LiveShowView::onEngineEvent, token_.get(), nullptr);
    if (!handle)
        return;
    MPublisherConfig config = cameraStagePublisherConfig(pushUrlBytes_.constData());
    MPublisherConfigure(handle, &config);
    MPublisherStartCapture(handle);
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        hPE_ = handle;
    }
    MPublisherStart(handle);
}

void LiveShowView::stopPublisher()
{
    MEngineHandle* handle = nullptr;
    {
        // A picture being handed in holds the lock: the handle is taken away only after it.
        std::lock_guard<std::mutex> lock(handleMutex_);
        handle = std::exchange(hPE_, nullptr);
    }
    if (!handle)
        return;
    MPublisherStop(handle);
    MPublisherDestroy(handle);
}

int32_t LiveShowView::onEngineEvent(int32_t code, void*, int32_t, void* user, void*)
{
    if (code != kMEngineEventSoundDropped || !user)
        return 0;
    auto* token = static_cast<Token*>(user);
    if (token->netBadPosted.exchange(true))
        return 0; // an alert is already on its way or showing
    // The token outlives the handle (the view destroys the handle first), so it is safe here; the
    // posted call keeps it alive and looks at the view only on the main thread.
    std::shared_ptr<Token> keep = token->self.lock();
    if (!keep)
        return 0;
    Dispatch::main([keep] {
        if (keep->view)
            keep->view->onNetBad();
    });
    return 0;
}

void LiveShowView::onNetBad()
{
    if (wAlertView_)
        return;
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        if (hPE_)
            MPublisherStop(hPE_);
    }
    if (isViewHidden(btnTorchOn_) && !isViewHidden(btnTorchOff_))
        onTorchSwitch(); // the torch goes off
    captureSession_->stopRunning();
    auto* alert =
        new AlertView(QString(), localizedString(QStringLiteral("网络状态不佳")), this,
                      localizedString(QStringLiteral("Retry")), {localizedString(QStringLiteral("结束直播"))});
    alert->setTag(kTagNetworkAlert);
    alert->show();
    wAlertView_ = alert;
}

void LiveShowView::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    if (alertView->tag() != kTagNetworkAlert)
        return;
    wAlertView_ = nullptr;
    if (buttonIndex == 0) {
        token_->netBadPosted = false;
        captureSession_->startRunning();
        std::lock_guard<std::mutex> lock(handleMutex_);
        if (hPE_)
            MPublisherStart(hPE_); // the same handle and address
    } else if (buttonIndex == 1) {
        stopLiveShow();
    }
}

void LiveShowView::stopLiveShow()
{
    if (wAlertView_)
        wAlertView_->dismissWithClickedButtonIndex(kDismissWithoutAction, false);
    wAlertView_ = nullptr;
    stopPublisher();
    captureSession_->stopRunning();
    if (owner_)
        owner_->sendLiveEndMsg();
}

void LiveShowView::onBtnStopLiveShow()
{
    btnStopLiveShow_->setEnabled(false); // a second tap cannot repeat the stop
    stopLiveShow();
}

void LiveShowView::onTorchSwitch()
{
    if (!captureSession_->isRunning() || !cameraDeviceBack_)
        return;
    const bool nowOn = !isViewHidden(btnTorchOn_); // the on button was showing: the torch goes on
    setViewHidden(btnTorchOn_, nowOn);
    setViewHidden(btnTorchOff_, !nowOn);
    cameraDeviceBack_->lockForConfiguration();
    cameraDeviceBack_->setTorchMode(nowOn ? CameraDevice::TorchMode::On : CameraDevice::TorchMode::Off);
    cameraDeviceBack_->unlockForConfiguration();
}

void LiveShowView::onBtnCameraSwitch()
{
    cameraSwitchTag_ = switchCamera(cameraSwitchTag_) ? 1 : 0;
}

bool LiveShowView::switchCamera(int value)
{
    captureSession_->beginConfiguration();
    if (value) {
        if (cameraDeviceBack_ && cameraDeviceBack_->torchMode() == CameraDevice::TorchMode::On)
            onTorchSwitch();
        if (cameraDeviceFront_)
            captureSession_->setInput(cameraDeviceFront_);
    } else if (cameraDeviceBack_) {
        captureSession_->setInput(cameraDeviceBack_);
    }
    setViewHidden(btnTorchOff_, true);
    const std::shared_ptr<CameraDevice>& active = captureSession_->input();
    setViewHidden(btnTorchOn_, !(active && active->isTorchModeSupported(CameraDevice::TorchMode::On)));
    configureConnection(value != 0);
    captureSession_->commitConfiguration();
    return !value;
}
