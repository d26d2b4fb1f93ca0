#include "Luvo/NameCard/LuvoReportViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/ProgressView.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"
#include "Luvo/NameCard/LuvoPixelsOnly.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/view.h"

namespace {

constexpr qreal kStripHeight = 73.5;

QString reportText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

} // namespace

LuvoReportViewController::LuvoReportViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoReportViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    // The strip runs left to right, centred on x 160.
    photoTableView_ = new View(QRectF(160 - kMaxPhotos * kSlotLength / 2, 40, kMaxPhotos * kSlotLength, kStripHeight));
    photoTableView_->setObjectName(QStringLiteral("photoTableView"));
    addSubview(view(), photoTableView_);
    reloadStrip();
}

void LuvoReportViewController::reloadStrip()
{
    for (Button* slot : slots_)
        removeFromSuperview(slot);
    slots_.clear();
    const int count = std::min<int>(int(photoArray_.size()) + 1, kMaxPhotos);
    for (int i = 0; i < count; ++i) {
        auto* slot = new Button(QRectF(i * kSlotLength + 1, 0, kSlotLength - 2, kStripHeight));
        slot->setObjectName(QStringLiteral("photoSlot%1").arg(i));
        setViewTag(slot, i);
        setClipsToBounds(slot, true);
        if (i < photoArray_.size()) {
            WebImage::setImageWithURL(slot, photoArray_.at(i)->mobilethumburl,
                                      Image::imageNamed(QStringLiteral("dynamic_Default-bg")));
        } else {
            slot->setImageForState(Image::imageNamed(QStringLiteral("namecard_add_photo")));
        }
        slot->addTarget(this, [this](Button* sender) { onPhotoTouch(sender); });
        addSubview(photoTableView_, slot);
        slots_ << slot;
    }
}

void LuvoReportViewController::onPhotoTouch(Button* sender)
{
    const int index = viewTag(sender);
    if (index == photoArray_.size()) {
        onAddPhotoButtonClicked();
        return;
    }
    auto* sheet = new ActionSheet(reportText("Select Options"), this, reportText("Cancel"), reportText("Delete Photo"),
                                  {reportText("View Photo")});
    sheet->setObjectName(QStringLiteral("photoOptionsSheet"));
    sheet->setTag(index);
    sheet->showInView(view());
}

void LuvoReportViewController::onAddPhotoButtonClicked()
{
    auto* sheet = new ActionSheet(reportText("AddPhoto"), this, reportText("Cancel"), QString(),
                                  {reportText("ChoosePhoto"), reportText("TakePhoto")});
    sheet->setObjectName(QStringLiteral("addPhotoSheet"));
    sheet->setTag(kTagAddSheet);
    sheet->showInView(view());
}

void LuvoReportViewController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    if (buttonIndex == actionSheet->cancelButtonIndex())
        return;
    const int first = actionSheet->firstOtherButtonIndex();
    if (actionSheet->tag() < 0) {
        if (buttonIndex == first)
            presentPicker(ImagePickerController::SourceType::PhotoLibrary);
        else if (buttonIndex == first + 1)
            presentPicker(ImagePickerController::SourceType::Camera);
        return;
    }
    const int index = actionSheet->tag();
    if (buttonIndex == first)
        viewPhoto(index);
    else if (buttonIndex == actionSheet->destructiveButtonIndex() && LuvoTools::checkNetworkConnection())
        deletePhoto(index);
}

void LuvoReportViewController::presentPicker(ImagePickerController::SourceType source)
{
    if (source == ImagePickerController::SourceType::Camera && !ImagePickerController::isSourceTypeAvailable(source)) {
        showToastView(reportText("Camera Not Available"));
        return;
    }
    auto* picker = new ImagePickerController(source);
    picker->setObjectName(QStringLiteral("reportPicker"));
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void LuvoReportViewController::imagePickerControllerDidFinishPickingImage(ImagePickerController* picker,
                                                                          const ImagePtr& image)
{
    picker->dismissViewController(true);
    if (!image || !LuvoTools::checkNetworkConnection())
        return;
    uploadPhoto(LuvoTools::rotateImage(image));
}

void LuvoReportViewController::imagePickerControllerDidCancel(ImagePickerController* picker)
{
    picker->dismissViewController(true);
}

void LuvoReportViewController::uploadPhoto(const ImagePtr& image)
{
    if (!image)
        return;
    if (!progress_)
        progress_ = new ProgressView(view());
    progress_->show(reportText("Loading ..."));
    LuvoUploadTools::uyUploadPic(
        this, pixelsOnly(image->uprightBitmap()), kPictureTypeReport,
        [this] {
            progress_->hide();
            tokenChanged();
        },
        [this](double fraction) {
            if (ProgressBar* bar = progress_->getProgressView())
                bar->setProgress(float(fraction));
        },
        [this](int photoId, const QString& url, const QString& thumbUrl) {
            auto photo = std::make_shared<PhotoInfo>();
            photo->photoId = photoId;
            photo->photoURL = url;
            photo->mobilethumburl = thumbUrl;
            photoArray_ << photo;
            progress_->hide();
            showToastView(reportText("Photo Upload Success"));
            reloadStrip();
        },
        [this] {
            progress_->hide();
            showToastView(reportText("Photo Upload Failed"));
        });
}

void LuvoReportViewController::viewPhoto(int index)
{
    if (!LuvoTools::checkNetworkConnection() || !navigationController())
        return;
    auto* browser =
        new PhotoBrowser(this, [](ImageView* view, const QString& url) { WebImage::setImageWithURL(view, url); });
    browser->setInitialPageIndex(index);
    navigationController()->pushViewController(browser, true);
}

// No server function removes a report photo: it leaves the strip, and so the report.
void LuvoReportViewController::deletePhoto(int index)
{
    if (index < 0 || index >= photoArray_.size())
        return;
    photoArray_.removeAt(index);
    reloadStrip();
}

int LuvoReportViewController::numberOfPhotosInPhotoBrowser(PhotoBrowser*)
{
    return int(photoArray_.size());
}

QString LuvoReportViewController::photoBrowserPhotoAtIndex(PhotoBrowser*, int index)
{
    if (index < 0 || index >= photoArray_.size())
        return {};
    return photoArray_.at(index)->photoURL;
}
