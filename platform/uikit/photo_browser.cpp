/*
 * Asks the delegate for its photos once, when the view loads, and lays them out as image views in
 * a paging scroll view. The current page changes either through setCurrentPageIndex(), which
 * scrolls the pages, or through the user's scrolling, which arrives in scrollViewDidScroll(); both
 * refresh the caption bar. The action button opens a sheet whose choice works on the image held by
 * the current page's view, and a short notice tells the outcome. The start page and the action
 * button setting are read while the view loads, so they must be set before that.
 */
#include "platform/uikit/photo_browser.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kBarHeight = 44;
constexpr qreal kCaptionFontSize = 14;
const QColor kBarColor(0, 0, 0, 140);

// The platform's action mark: a tray open at the top with an arrow rising out of it, white, 22
// points square at twice the screen's points.
ImagePtr actionMark()
{
    // Painted on the first call and kept, so later browsers share the same image.
    static const ImagePtr mark = [] {
        QImage bitmap(44, 44, QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath tray;
        tray.moveTo(15, 17);
        tray.lineTo(8, 17);
        tray.lineTo(8, 41);
        tray.lineTo(36, 41);
        tray.lineTo(36, 17);
        tray.lineTo(29, 17);
        painter.drawPath(tray);
        painter.drawLine(QPointF(22, 4), QPointF(22, 28));
        painter.drawLine(QPointF(15, 11), QPointF(22, 4));
        painter.drawLine(QPointF(29, 11), QPointF(22, 4));
        return Image::create(bitmap, 2);
    }();
    return mark;
}

} // namespace

PhotoBrowser::PhotoBrowser(PhotoBrowserDelegate* delegate, Loader loader, QObject* parent)
    : ViewController(parent), delegate_(delegate), loader_(std::move(loader))
{}

void PhotoBrowser::viewDidLoad()
{
    QWidget* root = view();
    setViewBackgroundColor(root, Qt::black);
    const QRectF bounds = viewBounds(root);
    pages_ = new ScrollView(bounds, root);
    pages_->setObjectName(QStringLiteral("photoPages"));
    pages_->setPagingEnabled(true);
    PhotoBrowserDelegate* d = delegate_.get();
    // With the delegate gone the count is 0, so the loop below never reaches the null pointer. A
    // negative answer also counts as no photos.
    count_ = d ? std::max(0, d->numberOfPhotosInPhotoBrowser(this)) : 0;
    for (int i = 0; i < count_; ++i) {
        const QString url = d->photoBrowserPhotoAtIndex(this, i);
        // The addresses, captions and image views grow in step, so one page index serves all three
        // lists.
        urls_ << url;
        captions_ << d->photoBrowserCaptionForPhotoAtIndex(this, i);
        // At a width of 320, photo 2 starts at x = 640, and three photos make the content 960
        // wide.
        auto* photo = new ImageView(QRectF(i * bounds.width(), 0, bounds.width(), bounds.height()), pages_);
        photo->setObjectName(QStringLiteral("photo%1").arg(i));
        photo->setContentMode(ContentMode::ScaleAspectFit);
        photos_ << photo;
        // Loading is asked for all pages at once, not as they are swiped into view. A photo with
        // an empty address keeps its page, so the later ones do not shift.
        if (loader_ && !url.isEmpty())
            loader_(photo, url);
    }
    pages_->setContentSize(QSizeF(count_ * bounds.width(), bounds.height()));
    // Created after the pages on the same parent, so it lies above them and can be tapped.
    auto* close = new Button(QRectF(bounds.width() - 50, 20, 40, 40), root);
    close->setObjectName(QStringLiteral("photoBrowserClose"));
    close->setTitleForState(QStringLiteral("\u00d7"));
    close->setTitleColorForState(Qt::white);
    close->addTarget(this, [this](Button*) {
        if (NavigationController* nav = navigationController())
            nav->popViewController(true);
    });
    buildBottomBar(bounds);
    // Needs the count, the pages and the bar in place: it clamps the start page (7 of 3 photos
    // becomes 2), scrolls to it and fills in the caption.
    setCurrentPageIndex(current_);
    // Set last, so the scroll just made does not come back through scrollViewDidScroll() during
    // set-up.
    pages_->setDelegate(this);
}

// Along the bottom: the caption of the photo in view at the left, the action button at the right.
// The bar shows only while it holds something.
void PhotoBrowser::buildBottomBar(const QRectF& bounds)
{
    bottomBar_ = new View(QRectF(0, bounds.height() - kBarHeight, bounds.width(), kBarHeight), view());
    bottomBar_->setObjectName(QStringLiteral("photoBrowserBar"));
    setViewBackgroundColor(bottomBar_, kBarColor);
    // The caption starts at 10 and stops 10 short of the edge or of the button: at a width of 320
    // it gets 300 points, or 256 beside the button.
    const qreal captionWidth = bounds.width() - 20 - (displayActionButton_ ? kBarHeight : 0);
    caption_ = new Label(QRectF(10, 0, captionWidth, kBarHeight), bottomBar_);
    caption_->setObjectName(QStringLiteral("photoBrowserCaption"));
    caption_->setTextColor(Qt::white);
    caption_->setFont(systemFontOfSize(kCaptionFontSize));
    caption_->setNumberOfLines(2);
    caption_->setLineBreakMode(LineBreakMode::WordWrap);
    if (displayActionButton_) {
        action_ = new Button(QRectF(bounds.width() - kBarHeight, 0, kBarHeight, kBarHeight), bottomBar_);
        action_->setObjectName(QStringLiteral("photoBrowserAction"));
        action_->setImageForState(actionMark());
        action_->addTarget(this, [this](Button*) { onActionButton(); });
    }
}

void PhotoBrowser::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true);
}

void PhotoBrowser::setCurrentPageIndex(int index)
{
    // Until viewDidLoad() has counted the photos, any index given here becomes 0; a start page
    // goes through setInitialPageIndex() instead.
    current_ = count_ > 0 ? std::clamp(index, 0, count_ - 1) : 0;
    if (pages_)
        pages_->setContentOffset(QPointF(current_ * viewBounds(pages_).width(), 0));
    // Called directly because current_ already holds the new page, and scrollViewDidScroll()
    // returns early when the page is unchanged.
    showCaption();
}

void PhotoBrowser::scrollViewDidScroll(ScrollView* scrollView)
{
    const qreal width = viewBounds(scrollView).width();
    if (width <= 0 || count_ == 0)
        return;
    // The page changes at the halfway point: at a width of 320, an offset of 150 is still page 0
    // and 170 is page 1. The clamp covers offsets dragged past either end.
    const int page = std::clamp(int(std::lround(scrollView->contentOffset().x() / width)), 0, count_ - 1);
    if (page == current_)
        return;
    current_ = page;
    showCaption();
}

void PhotoBrowser::showCaption()
{
    if (!bottomBar_)
        return;
    // With no photos current_ is 0 and the list is empty, so the check avoids reading past its
    // end.
    const QString caption = current_ < captions_.size() ? captions_.at(current_) : QString();
    caption_->setText(caption);
    setViewHidden(bottomBar_, caption.isEmpty() && !displayActionButton_);
}

ImagePtr PhotoBrowser::currentPhoto() const
{
    return current_ < photos_.size() ? photos_.at(current_)->image() : nullptr;
}

void PhotoBrowser::onActionButton()
{
    // The order of Save and Copy must match kActionSave and kActionCopy, because the answer comes
    // back only as an index.
    auto* sheet = new ActionSheet(QString(), this, localizedString(QStringLiteral("Cancel")), QString(),
                                  {localizedString(QStringLiteral("Save")), localizedString(QStringLiteral("Copy"))});
    sheet->setObjectName(QStringLiteral("photoActionSheet"));
    sheet->showInView(view());
}

void PhotoBrowser::actionSheetClickedButtonAtIndex(ActionSheet*, int buttonIndex)
{
    // Any other index, Cancel included, does nothing.
    if (buttonIndex == kActionSave)
        savePhoto();
    else if (buttonIndex == kActionCopy)
        copyPhoto();
}

void PhotoBrowser::savePhoto()
{
    const ImagePtr photo = currentPhoto();
    if (!photo) {
        showNotice(QStringLiteral("Photo Not Loaded"));
        return;
    }
    // The result is told only from the callback, where an empty path means that the photo was not
    // saved.
    ImagePickerController::writeImageToSavedPhotosAlbum(photo, this, [this](const QString& path) {
        showNotice(path.isEmpty() ? QStringLiteral("Photo Not Saved") : QStringLiteral("Photo Saved"));
    });
}

void PhotoBrowser::copyPhoto()
{
    const ImagePtr photo = currentPhoto();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!photo || !clipboard) {
        showNotice(QStringLiteral("Photo Not Loaded"));
        return;
    }
    clipboard->setImage(photo->uprightBitmap());
    showNotice(QStringLiteral("Photo Copied"));
}

void PhotoBrowser::showNotice(const QString& key)
{
    auto* hud = new ProgressHUD(view());
    hud->setObjectName(QStringLiteral("photoBrowserNotice"));
    hud->setMode(ProgressHUD::ModeText);
    hud->setLabelText(localizedString(key));
    // Each notice makes a new HUD, so one that stayed after hiding would pile up on the view.
    hud->setRemoveFromSuperViewOnHide(true);
    // The photos stay in reach of the finger while it shows.
    setUserInteractionEnabled(hud, false);
    addSubview(view(), hud);
    hud->show(true);
    hud->hideAfterDelay(true, kNoticeMs);
}
