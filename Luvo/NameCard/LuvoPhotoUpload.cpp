#include "Luvo/NameCard/LuvoPhotoUpload.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/ProgressView.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"
#include "Luvo/NameCard/LuvoPixelsOnly.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/view.h"

LuvoPhotoUpload::LuvoPhotoUpload(LuvoBaseViewController* screen, Options options, Uploaded uploaded)
    : QObject(screen), screen_(screen), options_(std::move(options)), uploaded_(std::move(uploaded))
{}

void LuvoPhotoUpload::presentPicker(ImagePickerController::SourceType source)
{
    if (source == ImagePickerController::SourceType::Camera && !ImagePickerController::isSourceTypeAvailable(source)) {
        screen_->showToastView(localizedString(QStringLiteral("Camera Not Available")));
        return;
    }
    auto* picker = new ImagePickerController(source);
    picker->setObjectName(options_.pickerName);
    picker->setAllowsEditing(options_.allowsEditing);
    picker->setDelegate(this);
    screen_->presentViewController(picker, true);
}

void LuvoPhotoUpload::imagePickerControllerDidFinishPickingImage(ImagePickerController* picker, const ImagePtr& image)
{
    picker->dismissViewController(true);
    if (!image || !LuvoTools::checkNetworkConnection())
        return;
    upload(LuvoTools::rotateImage(image));
}

void LuvoPhotoUpload::imagePickerControllerDidCancel(ImagePickerController* picker)
{
    picker->dismissViewController(true);
}

void LuvoPhotoUpload::upload(const ImagePtr& image)
{
    if (!image)
        return;
    if (!progress_)
        progress_ = new ProgressView(screen_->view());
    progress_->show(localizedString(QStringLiteral("Loading ...")));
    LuvoUploadTools::uyUploadPic(
        this, pixelsOnly(image->uprightBitmap()), options_.pictureType,
        [this] {
            progress_->hide();
            screen_->tokenChanged();
        },
        [this](double fraction) {
            if (ProgressBar* bar = progress_->getProgressView())
                bar->setProgress(float(fraction));
        },
        [this](int photoId, const QString& url, const QString& thumbUrl) {
            progress_->hide();
            uploaded_(photoId, url, thumbUrl);
        },
        [this] {
            progress_->hide();
            screen_->showToastView(options_.failedToast);
        });
}

void showPhotoInTile(Button* tile, const QString& thumbUrl)
{
    setClipsToBounds(tile, true);
    auto* photo = new ImageView(viewBounds(tile));
    photo->setObjectName(QStringLiteral("photo"));
    photo->setContentMode(ContentMode::ScaleAspectFill);
    setUserInteractionEnabled(photo, false);
    WebImage::setImageWithURL(photo, thumbUrl, Image::imageNamed(QStringLiteral("dynamic_Default-bg")));
    addSubview(tile, photo);
}
