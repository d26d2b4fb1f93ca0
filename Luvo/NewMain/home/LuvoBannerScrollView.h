// A paging picture carousel of banners that turns to the next picture every autoScrollDelayTime
// seconds, runs on from the last picture to the first and back from the first to the last, and
// reports a tap with the page shown. Entries without a picture address are left out, so pages
// count only the entries with one; entryAtPage() maps a page back to the entry it shows.
//
// Every banner row has a carousel of its own, so two rows never fight over one view and a tap
// always reads the list that row shows (the shell's banner manager keeps no carousel).
//
//   auto* banners = LuvoBannerScrollView::bannerScrollViewWithFrameWithArray(frame, list);
//   banners->setDelegate(this);   // didClickPageAtIndex(banners, page)
//
// Main thread only; turns are scheduled on the platform clock.
#pragma once

#include "Luvo/Common/CustomPageControl.h"
#include "Luvo/Common/JyControllers.h"
#include "platform/clock.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/scroll_view.h"

#include <QList>
#include <QPointer>

#include <memory>

class ActivityInfo;
class LuvoBannerScrollView;

class LuvoBannerScrollViewDelegate : public Protocol {
public:
    virtual void didClickPageAtIndex(LuvoBannerScrollView* view, int index) = 0;
};

class LuvoBannerScrollView : public View, public ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr double kAutoScrollDelayTime = 5.0;

    explicit LuvoBannerScrollView(const QRectF& frame, QWidget* parent = nullptr);
    // A carousel of `frame` showing `list`, turning every 5 s.
    static LuvoBannerScrollView* bannerScrollViewWithFrameWithArray(const QRectF& frame,
                                                                    const QList<std::shared_ptr<ActivityInfo>>& list);
    ~LuvoBannerScrollView() override;

    LuvoBannerScrollViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(LuvoBannerScrollViewDelegate* delegate) { delegate_ = delegate; }
    double autoScrollDelayTime() const { return autoScrollDelayTime_; }
    void setAutoScrollDelayTime(double seconds) { autoScrollDelayTime_ = seconds; }

    // Takes the entries with a picture and starts over at page 0.
    void setInfoArray(const QList<std::shared_ptr<ActivityInfo>>& list);
    void reloadData();
    // Cancels a pending turn; with true schedules the next one.
    void startAutoShow(bool start);
    void autoShowNext();

    int currentPage() const { return currentPage_; }
    const QStringList& picUrlArray() const { return picUrlArray_; }
    // The entry shown on `page`, or nullptr outside the pages.
    std::shared_ptr<ActivityInfo> entryAtPage(int page) const;
    CustomPageControl* pageControl() const { return pageControl_; }
    ScrollView* scrollView() const { return scrollView_; }
    // The pictures left, in the middle and right (null where none stands); each carries its page
    // as userData.
    JyButton* firstView() const { return firstView_; }
    JyButton* middleView() const { return middleView_; }
    JyButton* lastView() const { return lastView_; }
    bool isTurnPending() const { return nextTurn_.isPending(); }

    void handleTap();
    void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(ScrollView* scrollView) override;

private:
    JyButton* getContentView(int index);
    int pageCount() const { return int(picUrlArray_.size()); }

    QPointer<ScrollView> scrollView_;
    QPointer<CustomPageControl> pageControl_;
    QPointer<JyButton> firstView_;
    QPointer<JyButton> middleView_;
    QPointer<JyButton> lastView_;
    QStringList picUrlArray_;
    QList<std::shared_ptr<ActivityInfo>> entries_; // the entries of picUrlArray_, page by page
    int currentPage_ = 0;
    double autoScrollDelayTime_ = 5.0;
    TaskHandle nextTurn_;
    WeakDelegate<LuvoBannerScrollViewDelegate> delegate_;
};
