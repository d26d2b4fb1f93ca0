// The platform's scroll view: a content offset that shifts the subviews, a content size and
// insets, dragging with rubber-banding past the edges, bouncing back, paging, and the delegate's
// scroll callbacks in the platform's order:
//
//   drag:      scrollViewWillBeginDragging, scrollViewDidScroll..., then on release
//              scrollViewDidEndDraggingWillDecelerate(decelerate)
//   bounce or page (decelerate YES): scrollViewWillBeginDecelerating, scrollViewDidScroll...,
//              scrollViewDidEndDecelerating
//   setContentOffset(animated YES): scrollViewDidScroll..., scrollViewDidEndScrollingAnimation
//
// Drags come from a real pointer or the touch stand-in (Touch::drag). A drag starts once the
// pointer has moved 10 points; the touches of the controls under it are then cancelled, as the
// platform does. Past an edge the content follows the pointer by half. A released drag without
// overshoot stops where it is (there is no flinging).
#pragma once

#include "platform/clock.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/view.h"

class ScrollView;

class ScrollViewDelegate : public Protocol {
public:
    virtual void scrollViewDidScroll(ScrollView* scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView* scrollView) {}
    virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool decelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView* scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView* scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) {}
};

class ScrollView : public View {
    Q_OBJECT
public:
    static constexpr qreal kDragThreshold = 10;
    static constexpr qint64 kBounceDurationMs = 300;

    explicit ScrollView(QWidget* parent = nullptr);
    explicit ScrollView(const QRectF& frame, QWidget* parent = nullptr);
    ~ScrollView() override;

    ScrollViewDelegate* delegate() const { return scrollDelegate_.get(); }
    void setDelegate(ScrollViewDelegate* delegate) { scrollDelegate_ = delegate; }

    QPointF contentOffset() const { return offset_; }
    // Not clamped, as on the platform. Animated: moves over kBounceDurationMs.
    void setContentOffset(const QPointF& offset, bool animated = false);
    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(const QSizeF& size);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(const EdgeInsets& inset);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // The offsets the content rests between (the insets included).
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;
    void scrollRectToVisible(const QRectF& rect, bool animated);

protected:
    // After every change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    void wheelEvent(QWheelEvent* event) override;
    // A scroll view keeps the touches that reach it (its own drags); they go no further.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Delegate calls go through these, so a table view can tell its own delegate.
    ScrollViewDelegate* scrollDelegate() const { return scrollDelegate_.get(); }

private:
    friend class ScrollTracker;
    // `offset` brought between the minimum and maximum content offsets.
    QPointF restingOffsetFor(const QPointF& offset) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    void applyOffset(const QPointF& offset);
    void beginDragging();
    void dragTo(const QPointF& startOffset, const QPointF& translation);
    void endDragging();
    void animateOffset(const QPointF& target, bool decelerating);
    void animationStep();
    void stopOffsetAnimation();

    WeakDelegate<ScrollViewDelegate> scrollDelegate_;
    QPointF offset_;
    QSizeF contentSize_;
    EdgeInsets inset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool scrollsToTop_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;

    struct OffsetAnimation {
        QPointF from, to;
        qint64 start = 0;
        bool decelerating = false;
        TaskHandle tick;
    };
    std::optional<OffsetAnimation> offsetAnimation_;
};
