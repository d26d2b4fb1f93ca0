// The photos that go with a report: a strip of up to three photos, each uploaded as a report photo
// the moment it is added, viewable full screen and removable from the strip. The screen sends no
// report itself and never reads `reportId`.
//
//   auto* photos = new LuvoReportViewController;
//   photos->setReportId(userId);
//   nav->pushViewController(photos, true);
//
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/photo_browser.h"

#include <QList>

#include <memory>

class Button;
class LuvoPhotoUpload;
class View;

class LuvoReportViewController : public LuvoBaseViewController,
                                 public ActionSheetDelegate,
                                 public PhotoBrowserDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxPhotos = 3;
    static constexpr int kPictureTypeReport = 2;
    static constexpr int kTagAddSheet = -1;
    static constexpr qreal kSlotLength = 100;

    explicit LuvoReportViewController(QObject* parent = nullptr);

    int reportId() const { return reportId_; }
    void setReportId(int reportId) { reportId_ = reportId; }
    const QList<std::shared_ptr<PhotoInfo>>& photoArray() const { return photoArray_; }
    // The strip's slot buttons, left to right.
    QList<Button*> slotButtons() const { return slots_; }
    View* photoTableView() const { return photoTableView_; }

    void onPhotoTouch(Button* sender);
    void onAddPhotoButtonClicked();
    // The picture, as the picker hands it over, is uploaded and joins the strip.
    void uploadPhoto(const ImagePtr& image);
    void viewPhoto(int index);
    void deletePhoto(int index);
    void reloadStrip();

    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    int numberOfPhotosInPhotoBrowser(PhotoBrowser* browser) override;
    QString photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index) override;
    QString photoBrowserCaptionForPhotoAtIndex(PhotoBrowser* browser, int index) override;

protected:
    void viewDidLoad() override;

private:
    int reportId_ = 0;
    QList<std::shared_ptr<PhotoInfo>> photoArray_;
    View* photoTableView_ = nullptr;
    QList<Button*> slots_;
    LuvoPhotoUpload* upload_ = nullptr;
};
