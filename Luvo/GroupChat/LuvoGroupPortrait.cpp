#include "Luvo/GroupChat/LuvoGroupPortrait.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/ProgressView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"

#include "platform/string_table.h"
#include "platform/uikit/progress.h"

LuvoGroupPortrait::LuvoGroupPortrait(LuvoBaseViewController* screen) : QObject(screen), screen_(screen)
{}

void LuvoGroupPortrait::present(bool camera, std::function<void(const ImagePtr&)> picked)
{
    using Source = ImagePickerController::SourceType;
    const Source source = camera ? Source::Camera : Source::PhotoLibrary;
    if (camera && !ImagePickerController::isSourceTypeAvailable(source)) {
        screen_->showToastView(localizedString(QStringLiteral("Camera Not Available")));
        return;
    }
    picked_ = std::move(picked);
    picker_ = new ImagePickerController(source);
    picker_->setDelegate(this);
    screen_->presentViewController(picker_, true);
}

void LuvoGroupPortrait::imagePickerControllerDidFinishPickingImage(ImagePickerController* picker, const ImagePtr& image)
{
    picker->dismissViewController(true);
    if (!image || !LuvoTools::checkNetworkConnection())
        return;
    const ImagePtr upright = LuvoTools::rotateImage(image);
    if (picked_ && upright)
        picked_(ImageTools::imageByScalingProportionallyToMinimumSize(*upright, QSizeF(kSide, kSide)));
}

void LuvoGroupPortrait::imagePickerControllerDidCancel(ImagePickerController* picker)
{
    picker->dismissViewController(true);
}

void LuvoGroupPortrait::upload(const ImagePtr& picture, std::function<void(const QString& url)> done)
{
    if (!progress_)
        progress_ = new ProgressView(screen_->view());
    progress_->show(localizedString(QStringLiteral("Loading ...")));
    LuvoUploadTools::uyUploadNewsPic(
        this, picture ? picture->uprightBitmap() : QImage(), kUploadType, QStringLiteral(".jpg"),
        [this](double fraction) {
            if (ProgressBar* bar = progress_->getProgressView())
                bar->setProgress(float(fraction));
        },
        [this, done = std::move(done)](const QString& domain, const QString& path, const QString&) {
            progress_->hide();
            done(portraitUrl(domain, path));
        },
        [this] {
            progress_->hide();
            screen_->showToastView(localizedString(QStringLiteral("Picture upload failed")));
        });
}
