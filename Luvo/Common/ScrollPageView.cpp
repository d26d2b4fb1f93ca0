#include "Luvo/Common/ScrollPageView.h"

ScrollPageView::ScrollPageView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    scrollView_ = new ScrollView(QRectF(0, 0, frame.width(), frame.height()));
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setDelegate(this);
    addSubview(this, scrollView_);
}

void ScrollPageView::setContentOfTables(const QList<QVariantMap>& items)
{
    const qreal height = viewFrame(this).height();
    for (const QVariantMap& item : items) {
        const QRectF frame(contentItems_.size() * kPageWidth, 0, kPageWidth, height);
        QWidget* page = factory_ ? factory_(item, frame) : nullptr;
        if (!page)
            page = new View;
        setViewFrame(page, frame);
        setViewTag(page, item.value(QStringLiteral("TitleId")).toInt());
        addSubview(scrollView_, page);
        contentItems_.append(page);
    }
    scrollView_->setContentSize({contentItems_.size() * kPageWidth, height});
}

void ScrollPageView::moveScrollowViewAthIndex(int index)
{
    mNeedUseDelegate_ = false;
    const QRectF bounds = viewBounds(this);
    scrollView_->scrollRectToVisible({index * bounds.width(), 0, bounds.width(), bounds.height()}, true);
    mCurrentPage_ = index;
    tellDelegate(index);
}

void ScrollPageView::freshContentTableAtIndex(int index)
{
    if (index < 0 || index >= contentItems_.size())
        return;
    if (auto* page = dynamic_cast<ScrollPageContent*>(contentItems_[index]))
        page->forceToFreshData();
}

void ScrollPageView::scrollViewDidScroll(ScrollView* scrollView)
{
    const int page = int((scrollView->contentOffset().x() + kPageWidth / 2) / kPageWidth);
    if (page == mCurrentPage_)
        return;
    mCurrentPage_ = page;
    if (mNeedUseDelegate_)
        tellDelegate(page);
}

void ScrollPageView::scrollViewWillBeginDragging(ScrollView*)
{
    mNeedUseDelegate_ = true;
}

void ScrollPageView::tellDelegate(int page)
{
    callOptional(delegate_.get(), [page](ScrollPageViewDelegate& d) { d.didScrollPageViewChangedPage(page); });
}
