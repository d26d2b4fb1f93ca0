// The image picker's camera over the capture session: the back camera, started while a camera
// picker shows, its live picture in the picker and the current picture taken on the shutter.
// Nothing is captured when camera access was denied or restricted.
//
//   installPickerCamera();  // once, at start-up
//
// Main thread only.
#pragma once

#include "platform/uikit/image_picker.h"

#include <memory>

class CaptureSession;

class CapturePickerCamera : public ImagePickerCamera {
public:
    CapturePickerCamera();
    ~CapturePickerCamera() override;

    // A device with a back camera.
    bool isAvailable() const override;
    QWidget* startPreview(QWidget* parent, const QRectF& frame) override;
    void stop() override;
    ImagePtr takePicture() override;

    // Tests: the running session, or nullptr.
    CaptureSession* session() const { return session_.get(); }

private:
    std::unique_ptr<CaptureSession> session_;
};

void installPickerCamera();
