/*
 * Keeps a page count and a current page and mirrors them in a row of small dot views. A new count
 * or single-page setting throws the dots away and builds them again, while a new page or colour
 * only repaints them. A tap becomes a one-page step through the same clamped setter that callers
 * use.
 */
#include "platform/uikit/page_control.h"

#include <QMouseEvent>

PageControl::PageControl(QWidget* parent) : View(parent)
{}

PageControl::PageControl(const QRectF& frame, QWidget* parent) : View(frame, parent)
{}

void PageControl::setNumberOfPages(int count)
{
    count = std::max(count, 0);
    if (count == numberOfPages_)
        return;
    numberOfPages_ = count;
    // Dropping from 5 pages to 3 while on page 4 moves to page 2. The inner max keeps the upper
    // bound at 0 when no pages are left, since std::clamp needs its bounds in order.
    currentPage_ = std::clamp(currentPage_, 0, std::max(count - 1, 0));
    rebuildDots();
}

void PageControl::setCurrentPage(int page)
{
    currentPage_ = std::clamp(page, 0, std::max(numberOfPages_ - 1, 0));
    colourDots();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    hidesForSinglePage_ = hides;
    rebuildDots();
}

void PageControl::setPageIndicatorTintColor(const QColor& color)
{
    tint_ = color;
    colourDots();
}

void PageControl::setCurrentPageIndicatorTintColor(const QColor& color)
{
    currentTint_ = color;
    colourDots();
}

QList<QWidget*> PageControl::dotViews() const
{
    QList<QWidget*> views;
    for (const QPointer<View>& dot : dots_)
        if (dot)
            views.append(dot);
    return views;
}

void PageControl::rebuildDots()
{
    for (const QPointer<View>& dot : dots_)
        if (dot)
            removeFromSuperview(dot);
    dots_.clear();
    if (hidesForSinglePage_ && numberOfPages_ <= 1)
        return;
    for (int i = 0; i < numberOfPages_; ++i) {
        auto* dot = new View(QRectF(0, 0, kDotSize, kDotSize));
        ViewLayer::of(dot)->setCornerRadius(kDotSize / 2);
        setUserInteractionEnabled(dot, false);
        addSubview(this, dot);
        dots_.append(dot);
    }
    layoutSubviews();
    colourDots();
}

void PageControl::colourDots()
{
    for (int i = 0; i < dots_.size(); ++i)
        if (dots_[i])
            setViewBackgroundColor(dots_[i], i == currentPage_ ? currentTint_ : tint_);
}

void PageControl::layoutSubviews()
{
    const QRectF bounds = viewBounds(this);
    // Three dots take 3 * 7 + 2 * 9 = 39 points, so in a width of 100 the row starts at 30.5.
    const qreal total = dots_.size() * kDotSize + std::max<qsizetype>(dots_.size() - 1, 0) * kDotSpacing;
    qreal x = (bounds.width() - total) / 2;
    for (const QPointer<View>& dot : dots_) {
        if (dot)
            setViewFrame(dot, QRectF(x, (bounds.height() - kDotSize) / 2, kDotSize, kDotSize));
        // Steps on even past a dot that has been destroyed, so the others keep their places.
        x += kDotSize + kDotSpacing;
    }
}

void PageControl::mousePressEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that accepted the press, so without this the tap might
    // not come back here.
    event->accept();
}

void PageControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint()) || dots_.isEmpty())
        return;
    const int before = currentPage_;
    const QWidget* current = dots_.value(currentPage_);
    const qreal middle = current ? viewFrame(current).center().x() : viewBounds(this).center().x();
    setCurrentPage(event->position().x() < middle ? currentPage_ - 1 : currentPage_ + 1);
    // The setter clamps, so a tap left of the first dot or right of the last changes nothing and
    // runs no action.
    if (currentPage_ != before && valueChanged_)
        valueChanged_(this);
}
