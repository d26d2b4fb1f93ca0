#include "Luvo/LianMai/LuvoLianMaiLiveView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LianMai/LianMaiPictures.h"
#include "Luvo/LianMai/LuvoLianMaiRoom.h"

#include "Luvo/CameraStagePublisher.h"
#include "native/src/engine/mengine.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QVariant>

namespace {

constexpr int kFrameIntervalMs = 100; // 10 pictures a second
constexpr qreal kStripWidth = 37;
constexpr qreal kRowHeight = 38;
const char* const kImageNameProperty = "lianMaiImageName";

// How many times any co-host view flipped its switch button: each flip turns it half a turn more.
int gSwitchFlips = 0;

} // namespace

// Shared with the engine's callback: the view while it lives, and whether an alert is on its way.
struct LuvoLianMaiLiveView::Token {
    QPointer<LuvoLianMaiLiveView> view; // read on the main thread only
    std::atomic<bool> netBadPosted{false};
    std::weak_ptr<Token> self;
};

LuvoLianMaiLiveView::LuvoLianMaiLiveView(const QRectF& frame, std::weak_ptr<LuvoLianMaiRoom> room)
    : View(frame), videoChatViewCtrller_(std::move(room)), token_(std::make_shared<Token>())
{
    token_->view = this;
    token_->self = token_;
    setObjectName(QStringLiteral("lianMaiLiveView"));
    setViewBackgroundColor(this, Qt::black);
    captureSession_ = std::make_unique<CaptureSession>();

    auto* canvas = new CapturePreviewView(captureSession_.get(), this);
    canvas->setObjectName(QStringLiteral("lianMaiCanvas"));
    canvas_ = canvas;
    auto* placeholder = new ImageView(this);
    placeholder->setObjectName(QStringLiteral("lianMaiPlaceholder"));
    setViewBackgroundColor(placeholder, QColor(60, 60, 60));
    setViewHidden(placeholder, true);
    bgImageView_ = placeholder;

    auto* title = new Label(this);
    title->setObjectName(QStringLiteral("lianMaiLiveTitle"));
    title->setTextColor(Qt::white);
    title->setFont(systemFontOfSize(11));
    title->setTextAlignment(Qt::AlignCenter);
    titleLabel_ = title;

    auto* strip = new View(this);
    strip->setObjectName(QStringLiteral("lianMaiControls"));
    setViewBackgroundColor(strip, LuvoPalette::kDimmingOverlay);
    cameraBgView_ = strip;
    const auto makeButton = [strip](const char* name) {
        auto* button = new Button(strip);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    btnCameraSwitch_ = makeButton("lianMaiSwitchBtn");
    btnCameraSwitch_->addTarget(this, [this](Button*) { onSwitchBtnClicked(); });
    btnTorchOn_ = makeButton("lianMaiTorchOnBtn");
    btnTorchOn_->addTarget(this, [this](Button*) { onLampBtnClicked(); });
    btnTorchOff_ = makeButton("lianMaiTorchOffBtn");
    btnTorchOff_->addTarget(this, [this](Button*) { onLampBtnClicked(); });
    setViewHidden(btnTorchOff_, true);
    btnCamera_ = makeButton("lianMaiCameraBtn");
    btnCamera_->addTarget(this, [this](Button*) { onCameraBtnClicked(); });
    buildWaitingLayout(true);
}

LuvoLianMaiLiveView::~LuvoLianMaiLiveView()
{
    captureSession_->setOutputHandler(nullptr); // waits for a picture being handed in
    captureSession_->stopRunning();
    stopPublisher();
}

QString LuvoLianMaiLiveView::imageName(const QWidget* view)
{
    return view ? view->property(kImageNameProperty).toString() : QString();
}

void LuvoLianMaiLiveView::setImage(QWidget* view, const QString& name)
{
    view->setProperty(kImageNameProperty, name);
    if (auto* button = qobject_cast<Button*>(view))
        button->setImageForState(lianMaiImageNamed(name, viewFrame(view).size()));
    else if (auto* image = qobject_cast<ImageView*>(view))
        image->setImage(lianMaiImageNamed(name, viewFrame(view).size()));
}

// --- Layouts ----------------------------------------------------------------------------------------

void LuvoLianMaiLiveView::buildWaitingLayout(bool created)
{
    const QRectF bounds = viewBounds(this);
    const QRectF canvas(0, 0, bounds.width() - kStripWidth, bounds.height());
    setViewFrame(canvas_, canvas);
    setViewFrame(bgImageView_, canvas);
    setImage(bgImageView_, QStringLiteral("room_lianmai_picture_small"));
    setViewFrame(titleLabel_, QRectF(0, 0, 103, 20));
    titleLabel_->setText(localizedString(QStringLiteral("Wait onlive")));
    QColor orange(217, 96, 0);
    orange.setAlphaF(created ? 0.7 : 1.0);
    setViewBackgroundColor(titleLabel_, orange);
    setViewFrame(cameraBgView_, QRectF(bounds.width() - kStripWidth, 0, kStripWidth, kWaitHeight));
    setViewFrame(btnCameraSwitch_, QRectF(0, 0, kStripWidth, 35));
    setImage(btnCameraSwitch_, QStringLiteral("room_lianmai_exchange_small"));
    setViewFrame(btnTorchOn_, QRectF(0, 36, kStripWidth, 35));
    setImage(btnTorchOn_, QStringLiteral("room_lianmai_closelamp_small"));
    setViewFrame(btnTorchOff_, QRectF(0, 36, kStripWidth, 35));
    setImage(btnTorchOff_, QStringLiteral("room_lianmai_openlamp_small"));
    setViewFrame(btnCamera_, QRectF(0, 72, kStripWidth, 35));
    // The camera button keeps showing whether the camera is on.
    setImage(btnCamera_, cameraTag_ ? QStringLiteral("room_lianmai_openshexiangtou_small")
                                    : QStringLiteral("room_lianmai_closeshexiangtou_small"));
}

void LuvoLianMaiLiveView::waiteLiveToOnLive(const QRectF& stageFrame)
{
    isOnLive_ = true;
    setViewFrame(this, stageFrame);
    const QRectF bounds = viewBounds(this);
    setViewFrame(canvas_, bounds);
    setViewFrame(bgImageView_, bounds);
    setImage(bgImageView_, QStringLiteral("room_lianmai_picture_big"));
    titleLabel_->setText(localizedString(QStringLiteral("Onlive")));
    setViewBackgroundColor(titleLabel_, QColor(23, 140, 0));
    setViewFrame(titleLabel_, QRectF(0, 0, 68, 20));
    setViewFrame(cameraBgView_, QRectF(0, bounds.height() - kRowHeight, 320, kRowHeight));
    setViewFrame(btnCameraSwitch_, QRectF(0, 0, 48, kRowHeight));
    setImage(btnCameraSwitch_, QStringLiteral("room_lianmai_exchange_big"));
    setViewFrame(btnTorchOn_, QRectF(49, 0, 48, kRowHeight));
    setImage(btnTorchOn_, QStringLiteral("room_lianmai_closelamp_big"));
    setViewFrame(btnTorchOff_, QRectF(49, 0, 48, kRowHeight));
    setImage(btnTorchOff_, QStringLiteral("room_lianmai_openlamp_big"));
    setViewFrame(btnCamera_, QRectF(272, 0, 48, kRowHeight));
    setImage(btnCamera_, cameraTag_ ? QStringLiteral("room_lianmai_openshexiangtou_big")
                                    : QStringLiteral("room_lianmai_closeshexiangtou_big"));
}

void LuvoLianMaiLiveView::onLiveToWaiteLive(const QRectF& stageFrame)
{
    isOnLive_ = false;
    setViewFrame(this, QRectF(0, stageFrame.height() - kWaitHeight, kWaitWidth, kWaitHeight));
    buildWaitingLayout(false);
}

// --- Camera -----------------------------------------------------------------------------------------

std::shared_ptr<CameraDevice> LuvoLianMaiLiveView::getCamera(bool back)
{
    std::shared_ptr<CameraDevice>& kept = back ? cameraDeviceBack_ : cameraDeviceFront_;
    if (!kept)
        kept = back ? CameraDevice::backCamera() : CameraDevice::frontCamera();
    return kept;
}

void LuvoLianMaiLiveView::configureConnection(bool front)
{
    captureSession_->setVideoMirrored(front);
    captureSession_->setVideoMinFrameDuration(kFrameIntervalMs);
}

std::shared_ptr<CameraDevice> LuvoLianMaiLiveView::startCapture()
{
    const std::shared_ptr<CameraDevice> front = getCamera(false);
    const std::shared_ptr<CameraDevice> back = getCamera(true);
    hasFrontInput_ = front != nullptr;
    hasBackInput_ = back != nullptr;
    const std::shared_ptr<CameraDevice> chosen = front ? front : back;
    if (!chosen)
        return nullptr; // the room lets nobody co-host without a camera
    captureSession_->setOutputHandler([this](const MCameraFrame& picture) { captureOutput(picture); });
    captureSession_->setSessionPreset(640, 480);
    captureSession_->setInput(chosen);
    configureConnection(chosen == front);
    captureSession_->startRunning();
    return chosen;
}

void LuvoLianMaiLiveView::startLiveShow(bool)
{
    setViewHidden(btnTorchOff_, true);
    const std::shared_ptr<CameraDevice> device = startCapture();
    setViewHidden(btnTorchOn_, !(device && device->isTorchModeSupported(CameraDevice::TorchMode::On)));
    setViewHidden(btnCameraSwitch_, !(hasFrontInput_ && hasBackInput_));
    isBackCamera_ = device && device == cameraDeviceBack_;
    cameraSwitchTag_ = isBackCamera_ ? 1 : 0;
}

bool LuvoLianMaiLiveView::torchIsOn() const
{
    return !isViewHidden(btnTorchOff_);
}

bool LuvoLianMaiLiveView::switchCamera(bool backInUse)
{
    captureSession_->beginConfiguration();
    ++gSwitchFlips; // the switch button's flip: half a turn per switch
    std::shared_ptr<CameraDevice> device;
    bool result = backInUse;
    if (backInUse && cameraDeviceFront_) {
        if (torchIsOn())
            onTorchSwitch(); // the torch belongs to the back camera: off before it goes
        captureSession_->setInput(cameraDeviceFront_);
        device = cameraDeviceFront_;
        result = false;
    } else if (!backInUse && cameraDeviceBack_) {
        captureSession_->setInput(cameraDeviceBack_);
        device = cameraDeviceBack_;
        result = true;
    } else {
        device = captureSession_->input();
    }
    setViewHidden(btnTorchOff_, true);
    setViewHidden(btnTorchOn_, !(device && device->isTorchModeSupported(CameraDevice::TorchMode::On)));
    configureConnection(!result);
    captureSession_->commitConfiguration();
    isBackCamera_ = result;
    cameraSwitchTag_ = result ? 1 : 0;
    return result;
}

void LuvoLianMaiLiveView::onSwitchBtnClicked()
{
    switchCamera(cameraSwitchTag_ != 0);
}

void LuvoLianMaiLiveView::onLampBtnClicked()
{
    onTorchSwitch();
}

void LuvoLianMaiLiveView::onTorchSwitch()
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

void LuvoLianMaiLiveView::onCameraBtnClicked()
{
    const char* size = isOnLive_ ? "big" : "small";
    if (cameraTag_ == 1) {
        setImage(btnCamera_, QStringLiteral("room_lianmai_closeshexiangtou_%1").arg(QLatin1String(size)));
        setViewHidden(btnCameraSwitch_, true);
        setViewHidden(btnTorchOff_, true);
        setViewHidden(btnTorchOn_, true);
        setViewHidden(bgImageView_, false);
        captureSession_->stopRunning(); // no pictures while off; the sound goes on
    } else {
        setImage(btnCamera_, QStringLiteral("room_lianmai_openshexiangtou_%1").arg(QLatin1String(size)));
        if (isBackCamera_) {
            setViewHidden(btnTorchOff_, true);
            setViewHidden(btnTorchOn_,
                          !(cameraDeviceBack_ && cameraDeviceBack_->isTorchModeSupported(CameraDevice::TorchMode::On)));
        }
        setViewHidden(btnCameraSwitch_, !(hasFrontInput_ && hasBackInput_));
        setViewHidden(bgImageView_, true);
        captureSession_->startRunning();
    }
    cameraTag_ = cameraTag_ ? 0 : 1;
}

void LuvoLianMaiLiveView::captureOutput(const MCameraFrame& picture)
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (!hPE_)
        return; // before the push address, or after a stop
    MCameraFrame frame = picture;
    MPublisherSetCameraParam(hPE_, kMParamCameraPicture, &frame);
    ++picturesHandedIn_;
}

// --- Publisher --------------------------------------------------------------------------------------

MEngineHandle* LuvoLianMaiLiveView::publisherHandle() const
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    return hPE_;
}

bool LuvoLianMaiLiveView::isUsablePushUrl(const QString& url)
{
    const QByteArray bytes = url.toUtf8();
    return bytes.size() < kMPublisherUrlSize && bytes.startsWith("rtmp://") && bytes.size() > 7;
}

void LuvoLianMaiLiveView::setPushUrl(const QString& url)
{
    if (!isUsablePushUrl(url)) {
        LUVO_LOG(QStringLiteral("co-host push address refused (%1 bytes)").arg(url.toUtf8().size()));
        return;
    }
    if (publisherHandle())
        return; // one publisher per view
    strPushUrl_ = url;
    pushUrlBytes_ = url.toUtf8();
    token_->netBadPosted = false;
    MEngineHandle* handle = MPublisherCreate(&LuvoLianMaiLiveView::onEngineEvent, token_.get(), nullptr);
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

void LuvoLianMaiLiveView::stopPublisher()
{
    MEngineHandle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        handle = std::exchange(hPE_, nullptr);
    }
    if (!handle)
        return;
    MPublisherStop(handle);
    MPublisherDestroy(handle);
}

void LuvoLianMaiLiveView::stopLiveShow()
{
    if (AlertView* alert = wAlertView_) {
        wAlertView_ = nullptr;
        alert->dismissWithClickedButtonIndex(kDismissWithoutAction, false);
    }
    // The camera first: once its output is gone no picture can reach the handle.
    captureSession_->setOutputHandler(nullptr);
    captureSession_->stopRunning();
    stopPublisher();
}

// --- Network alert ----------------------------------------------------------------------------------

int32_t LuvoLianMaiLiveView::onEngineEvent(int32_t code, void*, int32_t, void* user, void*)
{
    if (code != kMEngineEventSoundDropped || !user)
        return 0;
    auto* token = static_cast<Token*>(user);
    if (token->netBadPosted.exchange(true))
        return 0; // an alert is already on its way or showing
    // The token outlives the handle (the view destroys the handle before the token goes).
    std::shared_ptr<Token> keep = token->self.lock();
    if (!keep)
        return 0;
    Dispatch::main([keep] {
        if (keep->view)
            keep->view->onNetBad();
    });
    return 0;
}

void LuvoLianMaiLiveView::onNetBad()
{
    if (wAlertView_ || !publisherHandle())
        return; // already asking, or stopped meanwhile
    MPublisherStop(publisherHandle());
    if (torchIsOn())
        onTorchSwitch();
    captureSession_->stopRunning();
    auto* alert =
        new AlertView(QString(), localizedString(QStringLiteral("连麦网络状态不佳")), this,
                      localizedString(QStringLiteral("Retry")), {localizedString(QStringLiteral("End lianMai"))});
    alert->setTag(kTagNetworkAlert);
    alert->show();
    wAlertView_ = alert;
}

void LuvoLianMaiLiveView::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    if (alertView->tag() != kTagNetworkAlert || buttonIndex == kDismissWithoutAction)
        return;
    wAlertView_ = nullptr;
    if (buttonIndex == 0) {
        token_->netBadPosted = false;
        captureSession_->startRunning();
        if (MEngineHandle* handle = publisherHandle())
            MPublisherStart(handle); // the same handle, to the stored address
    } else if (buttonIndex == 1) {
        stopLiveShow();
        if (auto room = videoChatViewCtrller_.lock())
            room->sendLianMaiEndMsg();
    }
}
