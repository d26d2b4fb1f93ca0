#include "Luvo/NewMain/home/LuvoBannerScrollView.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include <utility>
#include <vector>

namespace {

const QColor kPictureBackground(208, 208, 208);

// Each turn makes the pictures beside the new page afresh, and every banner row and every reload of
// the hall makes a carousel afresh: the pictures already loaded are kept here by address, so a
// turn shows them at once (no grey page while a copy is read) and asks nothing of the network.
// Main thread only; the most recently loaded few.
class BannerPictureMemory {
public:
    static ImagePtr find(const QString& url)
    {
        for (const auto& [address, image] : entries())
            if (address == url)
                return image;
        return nullptr;
    }
    static void keep(const QString& url, const ImagePtr& image)
    {
        if (url.isEmpty() || !image)
            return;
        auto& list = entries();
        std::erase_if(list, [&url](const auto& entry) { return entry.first == url; });
        list.insert(list.begin(), {url, image});
        if (list.size() > kMaxPictures)
            list.resize(kMaxPictures);
    }

private:
    static constexpr std::size_t kMaxPictures = 16;
    static std::vector<std::pair<QString, ImagePtr>>& entries()
    {
        static std::vector<std::pair<QString, ImagePtr>> list;
        return list;
    }
};

} // namespace

LuvoBannerScrollView::LuvoBannerScrollView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    const QRectF bounds(0, 0, frame.width(), frame.height());
    scrollView_ = new ScrollView(bounds);
    scrollView_->setObjectName(QStringLiteral("bannerScroll"));
    scrollView_->setContentSize(bounds.size());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setDelegate(this);
    addSubview(this, scrollView_);

    pageControl_ = new CustomPageControl(QRectF(200, frame.height() - 15, 90, 15));
    pageControl_->setDotSize(5);
    pageControl_->setActiveImage(QStringLiteral("home_banner_spot_2"));
    pageControl_->setInactiveImage(QStringLiteral("home_banner_spot_1"));
    setUserInteractionEnabled(pageControl_, false);
    addSubview(this, pageControl_);
}

LuvoBannerScrollView::~LuvoBannerScrollView()
{
    nextTurn_.cancel();
}

void LuvoBannerScrollView::setInfoArray(const QList<std::shared_ptr<ActivityInfo>>& list)
{
    picUrlArray_.clear();
    entries_.clear();
    for (const std::shared_ptr<ActivityInfo>& entry : list) {
        if (!entry || entry->topMobileURL.isEmpty())
            continue;
        picUrlArray_.append(entry->topMobileURL);
        entries_.append(entry);
    }
    pageControl_->setNumberOfPages(pageCount());
    const qreal dotsWidth = pageCount() * (pageControl_->dotSize() + 8);
    QRectF dots = viewFrame(pageControl_);
    dots.setX(viewFrame(this).width() - 10 - dotsWidth);
    dots.setWidth(dotsWidth);
    setViewFrame(pageControl_, dots);
    currentPage_ = 0;
    pageControl_->setCurrentPage(0);
    startAutoShow(pageCount() >= 2);
    reloadData();
}

std::shared_ptr<ActivityInfo> LuvoBannerScrollView::entryAtPage(int page) const
{
    if (page < 0 || page >= entries_.size())
        return nullptr;
    return entries_[page];
}

JyButton* LuvoBannerScrollView::getContentView(int index)
{
    const QRectF bounds(0, 0, viewFrame(this).width(), viewFrame(this).height());
    auto* picture = new JyButton(bounds);
    picture->setObjectName(QStringLiteral("bannerPicture"));
    picture->setUserData(index);
    setViewBackgroundColor(picture, kPictureBackground);
    const QString url = picUrlArray_.value(index);
    if (const ImagePtr known = BannerPictureMemory::find(url))
        picture->setImageForState(known);
    else
        WebImage::setImageWithURLCompleted(picture, url, {},
                                           [url](const ImagePtr& image) { BannerPictureMemory::keep(url, image); });
    picture->addTarget(this, [this](Button*) { handleTap(); });
    return picture;
}

void LuvoBannerScrollView::reloadData()
{
    for (QPointer<JyButton>* view : {&firstView_, &middleView_, &lastView_}) {
        if (*view)
            removeFromSuperview(*view);
        *view = nullptr;
    }
    const int count = pageCount();
    const qreal width = viewFrame(this).width();
    const qreal height = viewFrame(this).height();
    if (count == 0)
        return;
    if (count == 1) {
        scrollView_->setContentSize(QSizeF(width, height));
        firstView_ = getContentView(0);
        addSubview(scrollView_, firstView_);
        setViewHidden(pageControl_, true);
        return;
    }
    const int c = currentPage_;
    firstView_ = getContentView(c == 0 ? count - 1 : c - 1);
    middleView_ = getContentView(c);
    lastView_ = getContentView(c == count - 1 ? 0 : c + 1);
    pageControl_->setCurrentPage(c);
    setViewHidden(pageControl_, false);
    scrollView_->setContentSize(QSizeF(width * 3, height));
    int i = 0;
    for (JyButton* view : {firstView_.data(), middleView_.data(), lastView_.data()}) {
        setViewFrame(view, QRectF(width * i++, 0, width, height));
        addSubview(scrollView_, view);
    }
    scrollView_->setContentOffset(QPointF(width, 0), false);
}

void LuvoBannerScrollView::startAutoShow(bool start)
{
    nextTurn_.cancel();
    if (start)
        nextTurn_ = Clock::after(qint64(autoScrollDelayTime_ * 1000), this, [this] { autoShowNext(); });
}

void LuvoBannerScrollView::autoShowNext()
{
    const int count = pageCount();
    if (count < 2)
        return;
    currentPage_ = currentPage_ + 1 >= count ? 0 : currentPage_ + 1;
    scrollView_->setContentOffset(QPointF(viewFrame(this).width() * 2, 0), true);
}

void LuvoBannerScrollView::scrollViewDidEndScrollingAnimation(ScrollView*)
{
    reloadData();
    startAutoShow(pageCount() >= 2);
}

void LuvoBannerScrollView::scrollViewDidEndDecelerating(ScrollView*)
{
    startAutoShow(pageCount() >= 2);
    const int count = pageCount();
    if (count < 2)
        return;
    const qreal x = scrollView_->contentOffset().x();
    const qreal width = viewFrame(this).width();
    if (x >= width * 2)
        currentPage_ = currentPage_ + 1 >= count ? 0 : currentPage_ + 1;
    else if (x <= 0)
        currentPage_ = currentPage_ == 0 ? count - 1 : currentPage_ - 1;
    reloadData();
}

void LuvoBannerScrollView::handleTap()
{
    if (currentPage_ < 0 || currentPage_ >= pageCount())
        return;
    if (LuvoBannerScrollViewDelegate* delegate = delegate_.get())
        delegate->didClickPageAtIndex(this, currentPage_);
}

LuvoBannerScrollView*
LuvoBannerScrollView::bannerScrollViewWithFrameWithArray(const QRectF& frame,
                                                         const QList<std::shared_ptr<ActivityInfo>>& list)
{
    auto* view = new LuvoBannerScrollView(frame);
    view->setAutoScrollDelayTime(kAutoScrollDelayTime);
    view->setInfoArray(list);
    return view;
}
