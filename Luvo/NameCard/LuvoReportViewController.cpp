#include "Luvo/NameCard/LuvoReportViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/NameCard/LuvoPhotoUpload.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

namespace {

constexpr qreal kStripHeight = 73.5;

QString reportText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

} // namespace

LuvoReportViewController::LuvoReportViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    upload_ = new LuvoPhotoUpload(
        this, {QStringLiteral("reportPicker"), false, kPictureTypeReport, reportText("Photo Upload Failed")},
        [this](int photoId, const QString& url, const QString& thumbUrl) {
            auto photo = std::make_shared<PhotoInfo>();
            photo->photoId = photoId;
            photo->photoURL = url;
            photo->mobilethumburl = thumbUrl;
            photoArray_ << photo;
            showToastView(reportText("Photo Upload Success"));
            reloadStrip();
        });
}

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
        if (i < photoArray_.size())
            showPhotoInTile(slot, photoArray_.at(i)->mobilethumburl);
        else
            slot->setImageForState(Image::imageNamed(QStringLiteral("namecard_add_photo")));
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
            upload_->presentPicker(ImagePickerController::SourceType::PhotoLibrary);
        else if (buttonIndex == first + 1)
            upload_->presentPicker(ImagePickerController::SourceType::Camera);
        return;
    }
    const int index = actionSheet->tag();
    if (buttonIndex == first)
        viewPhoto(index);
    else if (buttonIndex == actionSheet->destructiveButtonIndex() && LuvoTools::checkNetworkConnection())
        deletePhoto(index);
}

void LuvoReportViewController::uploadPhoto(const ImagePtr& image)
{
    upload_->upload(image);
}

void LuvoReportViewController::viewPhoto(int index)
{
    if (!LuvoTools::checkNetworkConnection() || !navigationController())
        return;
    auto* browser =
        new PhotoBrowser(this, [](ImageView* view, const QString& url) { WebImage::setImageWithURL(view, url); });
    browser->setDisplayActionButton(true);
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

QString LuvoReportViewController::photoBrowserCaptionForPhotoAtIndex(PhotoBrowser*, int index)
{
    if (index < 0 || index >= photoArray_.size())
        return {};
    return photoArray_.at(index)->photoName;
}
