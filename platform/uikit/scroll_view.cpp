#include "platform/uikit/scroll_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

// Watches every pointer press, move and release of the application: a press inside a scroll view
// starts tracking; once the pointer has moved far enough, the scroll view takes the touch over
// from the control under it (which then sees no more of it) and drags.
class ScrollTracker : public QObject {
public:
    static void ensureInstalled()
    {
        static ScrollTracker* tracker = nullptr;
        if (!tracker) {
            tracker = new ScrollTracker;
            tracker->setParent(qApp);
            qApp->installEventFilter(tracker);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: break;
        default: return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress) {
            if (touch_.active || mouse->button() != Qt::LeftButton)
                return false;
            ScrollView* scrollView = innermostScrollView(static_cast<QWidget*>(watched));
            if (!scrollView)
                return false;
            touch_ = {true, false, scrollView, mouse->globalPosition(), scrollView->contentOffset()};
            scrollView->stopOffsetAnimation();
            scrollView->tracking_ = true;
            return false;
        }
        if (!touch_.active)
            return false;
        if (!touch_.scrollView) {
            touch_ = {};
            return false;
        }
        ScrollView* scrollView = touch_.scrollView;
        const QPointF translation = mouse->globalPosition() - touch_.startGlobal;
        if (event->type() == QEvent::MouseMove) {
            if (!touch_.dragging) {
                const bool sideways =
                    std::abs(translation.x()) > ScrollView::kDragThreshold && scrollView->canScrollHorizontally();
                const bool upDown =
                    std::abs(translation.y()) > ScrollView::kDragThreshold && scrollView->canScrollVertically();
                if (!sideways && !upDown)
                    return false;
                touch_.dragging = true;
                cancelTouches(scrollView);
                // The drag starts from here, without a jump.
                touch_.startGlobal = mouse->globalPosition();
                scrollView->beginDragging();
                return true;
            }
            scrollView->dragTo(touch_.startOffset, translation);
            return true;
        }
        // Release.
        const bool dragged = touch_.dragging;
        touch_ = {};
        scrollView->tracking_ = false;
        if (dragged)
            scrollView->endDragging();
        return dragged;
    }

private:
    static ScrollView* innermostScrollView(QWidget* widget)
    {
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (auto* scrollView = qobject_cast<ScrollView*>(w); scrollView && scrollView->isScrollEnabled())
                return scrollView;
        return nullptr;
    }

    // Controls under a drag let go of their touch.
    static void cancelTouches(QWidget* root)
    {
        QEvent cancel(kTouchesCancelledEvent);
        for (QWidget* child : root->findChildren<QWidget*>()) {
            if (auto* button = qobject_cast<QAbstractButton*>(child); button && button->isDown())
                button->setDown(false);
            QCoreApplication::sendEvent(child, &cancel);
        }
    }

    struct Touch {
        bool active = false;
        bool dragging = false;
        QPointer<ScrollView> scrollView;
        QPointF startGlobal;
        QPointF startOffset;
    } touch_;
};

namespace {

qreal rubberBand(qreal value, qreal low, qreal high)
{
    if (value < low)
        return low + (value - low) / 2;
    if (value > high)
        return high + (value - high) / 2;
    return value;
}

} // namespace

ScrollView::ScrollView(QWidget* parent) : View(parent)
{
    ScrollTracker::ensureInstalled();
}

ScrollView::ScrollView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    ScrollTracker::ensureInstalled();
}

ScrollView::~ScrollView()
{
    stopOffsetAnimation();
}

void ScrollView::setContentOffset(const QPointF& offset, bool animated)
{
    stopOffsetAnimation();
    if (animated) {
        animateOffset(offset, false);
        return;
    }
    applyOffset(offset);
}

void ScrollView::setContentSize(const QSizeF& size)
{
    contentSize_ = size;
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    inset_ = inset;
}

QPointF ScrollView::minimumContentOffset() const
{
    return {-inset_.left, -inset_.top};
}

QPointF ScrollView::maximumContentOffset() const
{
    const QSizeF size = viewFrame(this).size();
    const qreal maxX = std::max(contentSize_.width() + inset_.right - size.width(), -inset_.left);
    const qreal maxY = std::max(contentSize_.height() + inset_.bottom - size.height(), -inset_.top);
    return {maxX, maxY};
}

void ScrollView::scrollRectToVisible(const QRectF& rect, bool animated)
{
    const QSizeF size = viewFrame(this).size();
    QPointF offset = offset_;
    if (rect.bottom() > offset.y() + size.height())
        offset.setY(rect.bottom() - size.height());
    if (rect.top() < offset.y())
        offset.setY(rect.top());
    if (rect.right() > offset.x() + size.width())
        offset.setX(rect.right() - size.width());
    if (rect.left() < offset.x())
        offset.setX(rect.left());
    setContentOffset(restingOffsetFor(offset), animated);
}

QPointF ScrollView::restingOffsetFor(const QPointF& offset) const
{
    const QPointF low = minimumContentOffset(), high = maximumContentOffset();
    return {std::clamp(offset.x(), low.x(), high.x()), std::clamp(offset.y(), low.y(), high.y())};
}

bool ScrollView::canScrollHorizontally() const
{
    return contentSize_.width() + inset_.left + inset_.right > viewFrame(this).width() || alwaysBounceHorizontal_;
}

bool ScrollView::canScrollVertically() const
{
    return contentSize_.height() + inset_.top + inset_.bottom > viewFrame(this).height() || alwaysBounceVertical_;
}

void ScrollView::applyOffset(const QPointF& offset)
{
    if (offset == offset_)
        return;
    QPointer<ScrollView> self(this);
    offset_ = offset;
    setViewBoundsOrigin(this, offset);
    contentOffsetDidChange();
    if (self)
        callOptional(scrollDelegate(), [&](ScrollViewDelegate& d) { d.scrollViewDidScroll(this); });
}

void ScrollView::beginDragging()
{
    dragging_ = true;
    decelerating_ = false;
    callOptional(scrollDelegate(), [&](ScrollViewDelegate& d) { d.scrollViewWillBeginDragging(this); });
}

void ScrollView::dragTo(const QPointF& startOffset, const QPointF& translation)
{
    const QPointF low = minimumContentOffset(), high = maximumContentOffset();
    QPointF offset = startOffset;
    if (canScrollHorizontally())
        offset.setX(startOffset.x() - translation.x());
    if (canScrollVertically())
        offset.setY(startOffset.y() - translation.y());
    if (bounces_)
        offset = {rubberBand(offset.x(), low.x(), high.x()), rubberBand(offset.y(), low.y(), high.y())};
    else
        offset = restingOffsetFor(offset);
    applyOffset(offset);
}

void ScrollView::endDragging()
{
    QPointer<ScrollView> self(this);
    auto restingOffset = [this] {
        const QPointF low = minimumContentOffset(), high = maximumContentOffset();
        QPointF target = restingOffsetFor(offset_);
        if (pagingEnabled_) {
            const QSizeF page = viewFrame(this).size();
            if (page.width() > 0)
                target.setX(std::clamp(std::round(target.x() / page.width()) * page.width(), low.x(), high.x()));
            if (page.height() > 0 && contentSize_.height() > page.height())
                target.setY(std::clamp(std::round(target.y() / page.height()) * page.height(), low.y(), high.y()));
        }
        return target;
    };
    const bool decelerate = restingOffset() != offset_;
    dragging_ = false;
    callOptional(scrollDelegate(),
                 [&](ScrollViewDelegate& d) { d.scrollViewDidEndDraggingWillDecelerate(this, decelerate); });
    if (!self || !decelerate)
        return;
    // The delegate may have changed the insets (a refresh header holding its place).
    decelerating_ = true;
    callOptional(scrollDelegate(), [&](ScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(this); });
    if (self)
        animateOffset(restingOffset(), true);
}

void ScrollView::animateOffset(const QPointF& target, bool decelerating)
{
    offsetAnimation_ = OffsetAnimation{offset_, target, Clock::now(), decelerating, {}};
    offsetAnimation_->tick = Clock::after(16, this, [this] { animationStep(); });
}

void ScrollView::animationStep()
{
    if (!offsetAnimation_)
        return;
    const OffsetAnimation a = *offsetAnimation_;
    qreal p = qreal(Clock::now() - a.start) / kBounceDurationMs;
    const bool done = p >= 1;
    p = std::clamp(p, 0.0, 1.0);
    p = 1 - (1 - p) * (1 - p); // ease out
    QPointer<ScrollView> self(this);
    if (!done) {
        const qint64 left = a.start + kBounceDurationMs - Clock::now();
        offsetAnimation_->tick = Clock::after(std::min<qint64>(16, left), this, [this] { animationStep(); });
    } else {
        offsetAnimation_.reset();
    }
    applyOffset(done ? a.to : a.from + (a.to - a.from) * p);
    if (!self || !done)
        return;
    if (a.decelerating) {
        decelerating_ = false;
        callOptional(scrollDelegate(), [&](ScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(this); });
    } else {
        callOptional(scrollDelegate(), [&](ScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(this); });
    }
}

void ScrollView::stopOffsetAnimation()
{
    if (!offsetAnimation_)
        return;
    offsetAnimation_->tick.cancel();
    offsetAnimation_.reset();
    decelerating_ = false;
}

void ScrollView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    const QPointF delta = QPointF(event->angleDelta()) / 4;
    const QPointF offset =
        offset_ - QPointF(canScrollHorizontally() ? delta.x() : 0, canScrollVertically() ? delta.y() : 0);
    stopOffsetAnimation();
    applyOffset(restingOffsetFor(offset));
    event->accept();
}
