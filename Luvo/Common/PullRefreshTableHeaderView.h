// The pull-to-refresh header that sits above a list's first row (frame (0, -60, list width, 60),
// added to the list). Pulled down beyond kPullThreshold and let go, it asks its delegate to
// reload, spins while the delegate loads, and slides back when told that loading has finished;
// it also shows when the list was last updated.
//
// It does not watch the list itself: the owner, the list's scroll delegate and the header's
// delegate, forwards scrollViewDidScroll and the end of dragging, and reports the end of loading:
//
//   void HallScreen::scrollViewDidScroll(ScrollView* list) { header_->refreshScrollViewDidScroll(list); }
//   void HallScreen::scrollViewDidEndDraggingWillDecelerate(ScrollView* list, bool)
//   {
//       header_->refreshScrollViewDidEndDragging(list);
//   }
//   ... when the rows are in: header_->refreshScrollViewDataSourceDidFinishedLoading(list);
//
// Main thread only, except refreshScrollViewDataSourceDidFinishedLoadingAsync.
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/scroll_view.h"

#include <QDateTime>

class PullRefreshTableHeaderView;

class PullRefreshTableHeaderDelegate : public Protocol {
public:
    // The owner starts loading.
    virtual void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView* view) = 0;
    // True while the owner is loading; no new refresh starts meanwhile.
    virtual bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView* view) = 0;
    // When the list was last updated (optional: without it the last-updated line stays empty).
    virtual QDateTime refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView* view)
    {
        notImplemented();
        return {};
    }
};

enum PullRefreshState { PullRefreshPulling = 0, PullRefreshNormal = 1, PullRefreshLoading = 2 };

class PullRefreshTableHeaderView : public View {
    Q_OBJECT
public:
    // Pulled strictly beyond this many points the arrow turns; let go at this many or more, the
    // list refreshes.
    static constexpr qreal kPullThreshold = 65;
    // The header's height: the top inset the list keeps while loading.
    static constexpr qreal kLoadingInset = 60;
    static inline const QString kLastRefreshKey = QStringLiteral("FynRefreshTableView_LastRefresh");

    explicit PullRefreshTableHeaderView(const QRectF& frame, QWidget* parent = nullptr);

    PullRefreshTableHeaderDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(PullRefreshTableHeaderDelegate* delegate) { delegate_ = delegate; }
    // The list's own insets, given after creation: restored when loading ends.
    void setTopContentInset(int inset) { topContentInset_ = inset; }
    void setBottomContentInset(int inset) { bottomContentInset_ = inset; }

    int state() const { return state_; }
    void setState(int state);
    void refreshLastUpdatedDate();

    void refreshScrollViewDidScroll(ScrollView* list);
    void refreshScrollViewDidEndDragging(ScrollView* list);
    void refreshScrollViewDataSourceDidFinishedLoading(ScrollView* list);
    // Any thread: the same on the main queue, later (dropped when the header or list went away).
    void refreshScrollViewDataSourceDidFinishedLoadingAsync(ScrollView* list);
    // Starts a refresh without a pull, unless the delegate is loading.
    void forceToRefresh(ScrollView* list);

    Label* lastUpdatedLabel() const { return lastUpdatedLabel_; }
    Label* statusLabel() const { return statusLabel_; }
    ImageView* arrowImage() const { return arrowImage_; }
    ActivityIndicatorView* activityView() const { return activityView_; }
    // The arrow's resting angle: 0 pointing down, pi turned while pulled far enough.
    qreal arrowAngle() const;

protected:
    void layoutSubviews() override;

private:
    bool delegateIsLoading();
    void triggerRefresh(ScrollView* list, int bottomInset);

    WeakDelegate<PullRefreshTableHeaderDelegate> delegate_;
    int state_ = -1;
    int topContentInset_ = 0;
    int bottomContentInset_ = 0;
    Label* lastUpdatedLabel_ = nullptr;
    Label* statusLabel_ = nullptr;
    ImageView* arrowImage_ = nullptr;
    ActivityIndicatorView* activityView_ = nullptr;
};
