#include "platform/uikit/photo_browser.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"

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
    count_ = d ? std::max(0, d->numberOfPhotosInPhotoBrowser(this)) : 0;
    for (int i = 0; i < count_; ++i) {
        const QString url = d->photoBrowserPhotoAtIndex(this, i);
        urls_ << url;
        auto* photo = new ImageView(QRectF(i * bounds.width(), 0, bounds.width(), bounds.height()), pages_);
        photo->setObjectName(QStringLiteral("photo%1").arg(i));
        photo->setContentMode(ContentMode::ScaleAspectFit);
        if (loader_ && !url.isEmpty())
            loader_(photo, url);
    }
    pages_->setContentSize(QSizeF(count_ * bounds.width(), bounds.height()));
    auto* close = new Button(QRectF(bounds.width() - 50, 20, 40, 40), root);
    close->setObjectName(QStringLiteral("photoBrowserClose"));
    close->setTitleForState(QStringLiteral("\u00d7"));
    close->setTitleColorForState(Qt::white);
    close->addTarget(this, [this](Button*) {
        if (NavigationController* nav = navigationController())
            nav->popViewController(true);
    });
    setCurrentPageIndex(current_);
}

void PhotoBrowser::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true);
}

void PhotoBrowser::setCurrentPageIndex(int index)
{
    current_ = count_ > 0 ? std::clamp(index, 0, count_ - 1) : 0;
    if (pages_)
        pages_->setContentOffset(QPointF(current_ * viewBounds(pages_).width(), 0));
}
