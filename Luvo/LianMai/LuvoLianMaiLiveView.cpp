/*
 * Lays out and drives this user's camera view while co-hosting: the preview, a state title and the
 * camera controls, either small while waiting or over the whole stage on air. Capturing and
 * sending belong to publisher_; the methods here decide when it starts, pauses and stops, and keep
 * the buttons in step. startLiveShow opens the camera, setPushUrl begins sending, stopLiveShow
 * ends both. The torch state has no field of its own: the visible torch button is the state. A
 * network failure pauses the publisher until the user chooses to resume or to end.
 */
#include "Luvo/LianMai/LuvoLianMaiLiveView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LianMai/LianMaiPictures.h"
#include "Luvo/LianMai/LuvoLianMaiRoom.h"

#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QVariant>

namespace {

const QColor kPlaceholderBackground(60, 60, 60);
constexpr qreal kTitleFontSize = 11;
constexpr QRectF kTitleLabelFrame(0, 0, 103, 20);
const QColor kTitleLabelBackground(23, 140, 0);
constexpr QRectF kOnLiveTitleLabelFrame(0, 0, 68, 20);
const QColor kWaitingTitleBackground(217, 96, 0);

// Width of the controls' column in the waiting layout; it leaves 138 of the view's 175 points for
// the preview.
constexpr qreal kStripWidth = 37;
constexpr qreal kRowHeight = 38;
// Widgets carry the name of their current picture under this key, because a set image cannot be
// asked for its name.
const char* const kImageNameProperty = "lianMaiImageName";

// How many times any co-host view flipped its switch button: each flip turns it half a turn more.
int gSwitchFlips = 0;

} // namespace

// Builds the subviews once; later layout changes only move them and swap their pictures.
// publisher_ is already constructed when the body runs, so the preview can take its session here.
// Nothing is captured or sent until startLiveShow and setPushUrl are called.
LuvoLianMaiLiveView::LuvoLianMaiLiveView(const QRectF& frame, std::weak_ptr<LuvoLianMaiRoom> room)
    : View(frame), videoChatViewCtrller_(std::move(room)), publisher_([this] { onNetBad(); })
{
    setObjectName(QStringLiteral("lianMaiLiveView"));
    setViewBackgroundColor(this, Qt::black);

    auto* canvas = new CapturePreviewView(publisher_.session(), this);
    canvas->setObjectName(QStringLiteral("lianMaiCanvas"));
    canvas_ = canvas;
    auto* placeholder = new ImageView(this);
    placeholder->setObjectName(QStringLiteral("lianMaiPlaceholder"));
    setViewBackgroundColor(placeholder, kPlaceholderBackground);
    setViewHidden(placeholder, true);
    bgImageView_ = placeholder;

    auto* title = new Label(this);
    title->setObjectName(QStringLiteral("lianMaiLiveTitle"));
    title->setTextColor(Qt::white);
    title->setFont(systemFontOfSize(kTitleFontSize));
    title->setTextAlignment(Qt::AlignCenter);
    titleLabel_ = title;

    auto* strip = new View(this);
    strip->setObjectName(QStringLiteral("lianMaiControls"));
    setViewBackgroundColor(strip, LuvoPalette::kDimmingOverlay);
    cameraBgView_ = strip;
    // The buttons are children of the strip, so both layouts give their frames relative to the
    // strip, not to the view.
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
    // Hiding the off button is what makes the torch count as off from the start; see torchIsOn.
    setViewHidden(btnTorchOff_, true);
    btnCamera_ = makeButton("lianMaiCameraBtn");
    btnCamera_->addTarget(this, [this](Button*) { onCameraBtnClicked(); });
    buildWaitingLayout(true);
}

LuvoLianMaiLiveView::~LuvoLianMaiLiveView() = default;

QString LuvoLianMaiLiveView::imageName(const QWidget* view)
{
    return view ? view->property(kImageNameProperty).toString() : QString();
}

// The picture is made for the view's present size, so a layout must set the frame first and the
// image after it. The name is stored for any widget, the picture only for a Button or an
// ImageView.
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
    setViewFrame(titleLabel_, kTitleLabelFrame);
    titleLabel_->setText(localizedString(QStringLiteral("Wait onlive")));
    QColor waiting = kWaitingTitleBackground;
    // The title is see-through only in a newly made view; coming back from the air it is opaque.
    waiting.setAlphaF(created ? 0.7 : 1.0);
    setViewBackgroundColor(titleLabel_, waiting);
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

// The view takes the stage's frame first, since everything below is measured from its new bounds.
// The controls' row is a fixed 320 points wide, with the camera button at its right end (272 + 48
// = 320). On a stage 240 points high the row starts at 240 - 38 = 202.
void LuvoLianMaiLiveView::waiteLiveToOnLive(const QRectF& stageFrame)
{
    isOnLive_ = true;
    setViewFrame(this, stageFrame);
    const QRectF bounds = viewBounds(this);
    setViewFrame(canvas_, bounds);
    setViewFrame(bgImageView_, bounds);
    setImage(bgImageView_, QStringLiteral("room_lianmai_picture_big"));
    titleLabel_->setText(localizedString(QStringLiteral("Onlive")));
    setViewBackgroundColor(titleLabel_, kTitleLabelBackground);
    setViewFrame(titleLabel_, kOnLiveTitleLabelFrame.translated(0, titleTop_));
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

void LuvoLianMaiLiveView::setTitleTop(qreal top)
{
    // The value is kept while waiting too, so the next waiteLiveToOnLive places the title
    // correctly; the waiting title itself stays at the top of the small view.
    titleTop_ = top;
    if (isOnLive_)
        setViewFrame(titleLabel_, kOnLiveTitleLabelFrame.translated(0, titleTop_));
}

void LuvoLianMaiLiveView::onLiveToWaiteLive(const QRectF& stageFrame)
{
    isOnLive_ = false;
    // Back to the stage's lower left: a stage 240 points high puts the view at y = 240 - 104 =
    // 136. The frame must change before buildWaitingLayout, which reads the view's bounds.
    setViewFrame(this, QRectF(0, stageFrame.height() - kWaitHeight, kWaitWidth, kWaitHeight));
    buildWaitingLayout(false);
}

// --- Camera -----------------------------------------------------------------------------------------

std::shared_ptr<CameraDevice> LuvoLianMaiLiveView::startCapture()
{
    // Which cameras exist is noted once here; the switch button shows only when both do.
    hasFrontInput_ = getCamera(false) != nullptr;
    hasBackInput_ = getCamera(true) != nullptr;
    return publisher_.startCapture(); // the room lets nobody co-host without a camera
}

void LuvoLianMaiLiveView::startLiveShow(bool)
{
    // A fresh start counts as torch off. The on button is then offered only if the opened camera
    // has a torch mode to switch on; with no camera at all it stays hidden.
    setViewHidden(btnTorchOff_, true);
    const std::shared_ptr<CameraDevice> device = startCapture();
    setViewHidden(btnTorchOn_, !(device && device->isTorchModeSupported(CameraDevice::TorchMode::On)));
    setViewHidden(btnCameraSwitch_, !(hasFrontInput_ && hasBackInput_));
    // isBackCamera_ and cameraSwitchTag_ (1 for back, 0 for front) hold the same fact and must
    // change together, here and in switchCamera.
    isBackCamera_ = device && device == publisher_.backCamera();
    cameraSwitchTag_ = isBackCamera_ ? 1 : 0;
}

bool LuvoLianMaiLiveView::torchIsOn() const
{
    return !isViewHidden(btnTorchOff_);
}

// Moves to the other camera if there is one. With the back camera in use and a front camera
// present, the answer is false; with no front camera the present input is kept and the answer
// stays true. The change of input lies between beginConfiguration and commitConfiguration, so the
// session takes it as one step.
bool LuvoLianMaiLiveView::switchCamera(bool backInUse)
{
    CaptureSession* session = captureSession();
    session->beginConfiguration();
    ++gSwitchFlips; // the switch button's flip: half a turn per switch
    std::shared_ptr<CameraDevice> device;
    bool result = backInUse;
    if (backInUse && publisher_.frontCamera()) {
        if (torchIsOn())
            onTorchSwitch(); // the torch belongs to the back camera: off before it goes
        device = publisher_.frontCamera();
        result = false;
    } else if (!backInUse && publisher_.backCamera()) {
        device = publisher_.backCamera();
        result = true;
    } else {
        device = session->input();
    }
    publisher_.useCamera(device);
    // The new camera starts with its torch off, and the on button depends on that camera's own
    // support.
    setViewHidden(btnTorchOff_, true);
    setViewHidden(btnTorchOn_, !(device && device->isTorchModeSupported(CameraDevice::TorchMode::On)));
    session->commitConfiguration();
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
    // The torch is left alone while the session is stopped, and the buttons then stay as they
    // were.
    if (!captureSession()->isRunning() || !publisher_.backCamera())
        return;
    // The state is read from the buttons, so this must be called only while one of them shows: the
    // buttons' own taps and the torchIsOn checks see to that.
    const bool nowOn = !isViewHidden(btnTorchOn_); // the on button was showing: the torch goes on
    setViewHidden(btnTorchOn_, nowOn);
    setViewHidden(btnTorchOff_, !nowOn);
    publisher_.setBackTorch(nowOn);
}

void LuvoLianMaiLiveView::onCameraBtnClicked()
{
    const char* size = isOnLive_ ? "big" : "small";
    // cameraTag_ is 1 while the camera is on and flips at the end, so the picture set here must
    // match what both layouts choose for the flipped value. The torch and switch buttons go away
    // with the picture.
    if (cameraTag_ == 1) {
        setImage(btnCamera_, QStringLiteral("room_lianmai_closeshexiangtou_%1").arg(QLatin1String(size)));
        setViewHidden(btnCameraSwitch_, true);
        setViewHidden(btnTorchOff_, true);
        setViewHidden(btnTorchOn_, true);
        setViewHidden(bgImageView_, false);
        captureSession()->stopRunning(); // no pictures while off; the sound goes on
    } else {
        setImage(btnCamera_, QStringLiteral("room_lianmai_openshexiangtou_%1").arg(QLatin1String(size)));
        // isBackCamera_ still holds from before the camera went off, because the switch button was
        // hidden meanwhile. With the front camera the torch buttons simply stay hidden.
        if (isBackCamera_) {
            setViewHidden(btnTorchOff_, true);
            const std::shared_ptr<CameraDevice>& back = publisher_.backCamera();
            setViewHidden(btnTorchOn_, !(back && back->isTorchModeSupported(CameraDevice::TorchMode::On)));
        }
        setViewHidden(btnCameraSwitch_, !(hasFrontInput_ && hasBackInput_));
        setViewHidden(bgImageView_, true);
        captureSession()->startRunning();
    }
    cameraTag_ = cameraTag_ ? 0 : 1;
}

// --- Publisher --------------------------------------------------------------------------------------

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
    publisher_.start(url);
}

void LuvoLianMaiLiveView::stopLiveShow()
{
    if (AlertView* alert = wAlertView_) {
        // The pointer is cleared before the alert closes, and the index is neither button's, so
        // the delegate method returns at once: no resume and no end message comes from a stop.
        wAlertView_ = nullptr;
        alert->dismissWithClickedButtonIndex(kDismissWithoutAction, false);
    }
    // The camera first: once its output is gone no picture can reach the handle.
    publisher_.stopCapture();
    publisher_.stop();
}

// --- Network alert ----------------------------------------------------------------------------------

void LuvoLianMaiLiveView::onNetBad()
{
    if (wAlertView_ || !publisherHandle())
        return; // already asking, or stopped meanwhile
    // The torch goes off before the pause, because onTorchSwitch does nothing once the session has
    // stopped.
    if (torchIsOn())
        onTorchSwitch();
    publisher_.pause();
    // Button order matters: Retry is index 0 and End lianMai index 1 in the dismiss handler.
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
    // Cleared first, so that a later failure can ask again and stopLiveShow finds no alert to
    // close.
    wAlertView_ = nullptr;
    if (buttonIndex == 0) {
        publisher_.resume(); // the same handle, to the stored address
    } else if (buttonIndex == 1) {
        // stopLiveShow does not tell the room, so the end message is sent here, and only if the
        // room still exists.
        stopLiveShow();
        if (auto room = videoChatViewCtrller_.lock())
            room->sendLianMaiEndMsg();
    }
}
