/*
 * Gives the image picker a live back camera by owning one capture session per preview.
 * startPreview() replaces any earlier session and ties a new view to the new one, takePicture()
 * copies out the session's latest preview image, and stop() ends the session.
 */
#include "platform/media/picker_camera.h"

#include "platform/media/capture_authorization.h"
#include "platform/media/capture_session.h"

CapturePickerCamera::CapturePickerCamera() = default;

CapturePickerCamera::~CapturePickerCamera() = default;

bool CapturePickerCamera::isAvailable() const
{
    return CameraDevice::backCamera() != nullptr;
}

QWidget* CapturePickerCamera::startPreview(QWidget* parent, const QRectF& frame)
{
    stop();
    const CaptureAuthorizationStatus access =
        CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType::Video);
    // A status not yet determined passes like an authorised one.
    if (access != CaptureAuthorizationStatus::Denied && access != CaptureAuthorizationStatus::Restricted) {
        session_ = std::make_unique<CaptureSession>();
        session_->beginConfiguration();
        // Without a back camera this sets no input, and startRunning() then does nothing.
        session_->setInput(CameraDevice::backCamera());
        session_->commitConfiguration();
        session_->startRunning();
    }
    // Without a session the preview stays black.
    auto* preview = new CapturePreviewView(session_.get(), parent);
    preview->setGeometry(frame.toRect());
    preview->show();
    return preview;
}

void CapturePickerCamera::stop()
{
    if (session_)
        session_->stopRunning();
    // The view holds a guarded pointer, so it may outlive the session and then paints black.
    session_.reset();
}

ImagePtr CapturePickerCamera::takePicture()
{
    // The image stays null until the first picture has arrived, so an early shutter press returns
    // nothing.
    if (!session_ || !session_->isRunning() || session_->previewImage().isNull())
        return nullptr;
    return Image::create(session_->previewImage());
}

void installPickerCamera()
{
    ImagePickerController::setCamera(std::make_shared<CapturePickerCamera>());
}
