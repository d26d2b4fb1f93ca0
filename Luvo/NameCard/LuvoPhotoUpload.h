// Picks a picture from the library or the camera and uploads it for one of the profile screens:
// the picker, the progress panel, the rotation, the expired-login step and the failure toast are
// the same for every picture those screens send; the screen says what kind of picture it is and
// what happens once it is stored.
//
//   upload_ = new LuvoPhotoUpload(this, {"headPicker", true, kPictureTypeHead, failedText},
//                                 [this](int id, const QString& url, const QString& thumb) { ... });
//   upload_->presentPicker(ImagePickerController::SourceType::Camera);
//
// Lives as a child of its screen. Main thread only.
#pragma once

#include "platform/uikit/image.h"
#include "platform/uikit/image_picker.h"

#include <QObject>
#include <QString>

#include <functional>

class Button;
class LuvoBaseViewController;
class ProgressView;

class LuvoPhotoUpload : public QObject, public ImagePickerControllerDelegate {
    Q_OBJECT
public:
    struct Options {
        QString pickerName; // the picker's object name
        bool allowsEditing = false;
        int pictureType = 0; // the upload's picture type
        QString failedToast; // shown when the upload fails
    };
    using Uploaded = std::function<void(int photoId, const QString& url, const QString& thumbUrl)>;

    LuvoPhotoUpload(LuvoBaseViewController* screen, Options options, Uploaded uploaded);

    // The library, or the camera when the phone has one (a toast says when it has not).
    void presentPicker(ImagePickerController::SourceType source);
    // Sends the picture upright, as its pixels alone, with the progress panel over the screen.
    void upload(const ImagePtr& image);

    void imagePickerControllerDidFinishPickingImage(ImagePickerController* picker, const ImagePtr& image) override;
    void imagePickerControllerDidCancel(ImagePickerController* picker) override;

private:
    LuvoBaseViewController* screen_;
    Options options_;
    Uploaded uploaded_;
    ProgressView* progress_ = nullptr;
};

// A photo strip's tile showing a stored photo's thumbnail filling the tile (cropped, proportions
// kept) while the tile itself stays the button that takes the taps.
void showPhotoInTile(Button* tile, const QString& thumbUrl);
