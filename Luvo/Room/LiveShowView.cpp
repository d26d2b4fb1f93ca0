/*
 * Lays out the host's 320 by 240 stage and steers the broadcast from it. startLiveShow starts the
 * camera and decides which buttons show, then setPushUrl starts the publisher on an address. A
 * report of bad sending pauses publishing and opens an alert, whose dismissal resumes or ends the
 * broadcast; the stop button and the alert both end in stopLiveShow. The torch has no flag of its
 * own here: which of its two buttons is hidden is the state that onTorchSwitch and onNetBad read.
 */
#include "Luvo/Room/LiveShowView.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"

namespace {

constexpr QRectF kStageFrame(0, 0, 320, 240);
constexpr QRectF kStopLiveShowButtonFrame(230, 196, 80, 32);
// Shared by both torch buttons, which lie one over the other; from startLiveShow on at most one of
// them shows.
constexpr QRectF kTorchButtonFrame(230, 52, 80, 30);
constexpr QRectF kCameraSwitchButtonFrame(230, 90, 80, 30);

} // namespace

LiveShowView::LiveShowView(std::function<void()> stopped)
    : stopped_(std::move(stopped)), publisher_([this] { onNetBad(); })
{
    setObjectName(QStringLiteral("liveShowView"));
    setViewFrame(this, kStageFrame);
    setViewBackgroundColor(this, Qt::black);

    auto* canvas = new CapturePreviewView(publisher_.session(), this);
    canvas->setObjectName(QStringLiteral("liveShowCanvas"));
    setViewFrame(canvas, kStageFrame);
    canvas_ = canvas;

    const auto makeButton = [this](const char* name, const QRectF& frame, const QString& title) {
        auto* button = new Button(frame, this);
        button->setObjectName(QLatin1String(name));
        button->setTitleForState(title);
        button->setTitleColorForState(Qt::white);
        setViewBackgroundColor(button, LuvoPalette::kControlShade);
        return button;
    };
    btnStopLiveShow_ = makeButton("btnStopLiveShow", kStopLiveShowButtonFrame, QString());
    btnStopLiveShow_->addTarget(this, [this](Button*) { onBtnStopLiveShow(); });
    btnTorchOn_ = makeButton("btnTorchOn", kTorchButtonFrame, localizedString(QStringLiteral("Torch on")));
    btnTorchOn_->addTarget(this, [this](Button*) { onTorchSwitch(); });
    btnTorchOff_ = makeButton("btnTorchOff", kTorchButtonFrame, localizedString(QStringLiteral("Torch off")));
    btnTorchOff_->addTarget(this, [this](Button*) { onTorchSwitch(); });
    btnCameraSwitch_ =
        makeButton("btnCameraSwitch", kCameraSwitchButtonFrame, localizedString(QStringLiteral("Switch camera")));
    btnCameraSwitch_->addTarget(this, [this](Button*) { onBtnCameraSwitch(); });
}

LiveShowView::~LiveShowView() = default;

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
    setViewHidden(btnCameraSwitch_, !(publisher_.frontCamera() && publisher_.backCamera()));
}

// The front camera, or null when the session started on the back one (or on none).
std::shared_ptr<CameraDevice> LiveShowView::startCapture()
{
    publisher_.startCapture();
    return publisher_.frontCamera();
}

void LiveShowView::setPushUrl(const QString& url)
{
    const QByteArray bytes = url.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300
    // and are refused. A refusal leaves a running publisher as it was.
    if (bytes.size() > kMaxPushUrlLength) {
        LUVO_LOG(QStringLiteral("push address refused: %1 bytes").arg(bytes.size()));
        return;
    }
    if (publisher_.handle() && url == publisher_.url())
        return; // the address came again: the publisher goes on
    publisher_.start(url);
}

void LiveShowView::onNetBad()
{
    if (wAlertView_)
        return;
    // This must come before pause(): onTorchSwitch does nothing once the capture session has
    // stopped running.
    if (isViewHidden(btnTorchOn_) && !isViewHidden(btnTorchOff_))
        onTorchSwitch(); // the torch goes off
    publisher_.pause();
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
    // Index 0 is Retry and 1 ends the broadcast. kDismissWithoutAction (600) matches neither, so
    // the dismissal made by stopLiveShow does not call it again.
    if (buttonIndex == 0) {
        publisher_.resume(); // the same handle and address
    } else if (buttonIndex == 1) {
        stopLiveShow();
    }
}

void LiveShowView::stopLiveShow()
{
    if (wAlertView_)
        wAlertView_->dismissWithClickedButtonIndex(kDismissWithoutAction, false);
    wAlertView_ = nullptr;
    publisher_.stop();
    captureSession()->stopRunning();
    if (stopped_)
        stopped_();
}

void LiveShowView::onBtnStopLiveShow()
{
    btnStopLiveShow_->setEnabled(false); // a second tap cannot repeat the stop
    stopLiveShow();
}

void LiveShowView::onTorchSwitch()
{
    if (!captureSession()->isRunning() || !publisher_.backCamera())
        return;
    // With the on button showing, nowOn is true: that button hides, the off button appears and the
    // torch lights. The next call finds it hidden and reverses all three.
    const bool nowOn = !isViewHidden(btnTorchOn_); // the on button was showing: the torch goes on
    setViewHidden(btnTorchOn_, nowOn);
    setViewHidden(btnTorchOff_, !nowOn);
    publisher_.setBackTorch(nowOn);
}

void LiveShowView::onBtnCameraSwitch()
{
    // The tag starts at 0: the first tap asks for the back camera and stores 1, the next asks for
    // the front one and stores 0.
    cameraSwitchTag_ = switchCamera(cameraSwitchTag_) ? 1 : 0;
}

bool LiveShowView::switchCamera(int value)
{
    CaptureSession* session = captureSession();
    session->beginConfiguration();
    if (value) {
        const std::shared_ptr<CameraDevice>& back = publisher_.backCamera();
        // A lit torch is put out while the back camera is still the input, through onTorchSwitch
        // so that the buttons follow.
        if (back && back->torchMode() == CameraDevice::TorchMode::On)
            onTorchSwitch();
        if (publisher_.frontCamera())
            publisher_.useCamera(publisher_.frontCamera());
    } else if (publisher_.backCamera()) {
        publisher_.useCamera(publisher_.backCamera());
    }
    // Both torch buttons are set afresh from the camera now in use, so one without a torch shows
    // neither.
    setViewHidden(btnTorchOff_, true);
    const std::shared_ptr<CameraDevice>& active = session->input();
    setViewHidden(btnTorchOn_, !(active && active->isTorchModeSupported(CameraDevice::TorchMode::On)));
    session->commitConfiguration();
    return !value;
}
