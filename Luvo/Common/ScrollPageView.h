// A horizontally paged container of lists, one page per tab, that reports the page shown. Pages
// are kPageWidth wide. A page change made by code is reported once, at its start; pages crossed by
// the scrolling that follows are not reported until the user drags again.
//
//   pages->setPageFactory([](const QVariantMap& item, const QRectF& frame) { return new RoomList(item, frame); });
//   pages->setContentOfTables(items);   // "TitleId" (the catalogue) and "cdnState" per page
//   pages->moveScrollowViewAthIndex(1);
//
// Main thread only.
#pragma once

#include "platform/uikit/protocol.h"
#include "platform/uikit/scroll_view.h"

#include <QList>
#include <QVariantMap>

#include <functional>

class ScrollPageViewDelegate : public Protocol {
public:
    virtual void didScrollPageViewChangedPage(int page) { notImplemented(); }
};

// A page that loads its rows the first time it is asked (the room-list table of a catalogue).
class ScrollPageContent {
public:
    virtual ~ScrollPageContent() = default;
    virtual void forceToFreshData() = 0;
};

class ScrollPageView : public View, private ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kPageWidth = 320;

    explicit ScrollPageView(const QRectF& frame, QWidget* parent = nullptr);

    ScrollPageViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ScrollPageViewDelegate* delegate) { delegate_ = delegate; }

    // Makes the page for an item ("TitleId", "cdnState") in `frame`; a page that is a
    // ScrollPageContent loads on freshContentTableAtIndex. Without a factory pages are empty views.
    using PageFactory = std::function<QWidget*(const QVariantMap& item, const QRectF& frame)>;
    void setPageFactory(PageFactory factory) { factory_ = std::move(factory); }

    // Adds one page per item after those already there; each page's tag is its "TitleId".
    void setContentOfTables(const QList<QVariantMap>& items);
    // Shows page `index` (animated) and tells the delegate.
    void moveScrollowViewAthIndex(int index);
    // Lets page `index` load its rows, the first time only; an index outside the pages does nothing.
    void freshContentTableAtIndex(int index);

    ScrollView* scrollView() const { return scrollView_; }
    const QList<QWidget*>& contentItems() const { return contentItems_; }
    int currentPage() const { return mCurrentPage_; }

private:
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(ScrollView* scrollView) override;
    void tellDelegate(int page);

    WeakDelegate<ScrollPageViewDelegate> delegate_;
    PageFactory factory_;
    ScrollView* scrollView_ = nullptr;
    QList<QWidget*> contentItems_;
    int mCurrentPage_ = 0;
    bool mNeedUseDelegate_ = true;
};
