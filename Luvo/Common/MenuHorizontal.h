// A horizontally scrolling row of text tabs with a sliding selection bar, for screens that page
// between lists. Tabs are at least `titleWidth` wide (a row of four or fewer shares the screen's
// width), wider when their text needs it; selecting a tab scrolls the row so that the tab shows
// and slides the bar under it. A hairline runs along the bottom.
//
//   auto* menu = new MenuHorizontal({0, 64, 320, 40}, {{{"TitleName", "热门"}}, {{"TitleName", "新秀"}}}, 60, 40);
//   menu->setDelegate(this);
//   menu->changeButtonStateAtIndex(0);   // no tab is selected until then
//
// Main thread only.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/scroll_view.h"

#include <QList>
#include <QVariantMap>

class MenuHorizontalDelegate : public Protocol {
public:
    virtual void didMenuHorizontalClickedButtonAtIndex(int index) { notImplemented(); }
};

class MenuHorizontal : public View {
    Q_OBJECT
public:
    static constexpr qint64 kBarSlideMs = 250;
    static constexpr qreal kBarHeight = 3;

    // `items`: one dictionary per tab with its text under "TitleName".
    MenuHorizontal(const QRectF& frame, const QList<QVariantMap>& items, int titleWidth, int selectViewWidth,
                   QWidget* parent = nullptr);

    MenuHorizontalDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(MenuHorizontalDelegate* delegate) { delegate_ = delegate; }

    // As a tap on that tab: selects it and tells the delegate. An index outside the tabs does nothing.
    void clickButtonAtIndex(int index);
    // Selects that tab without telling the delegate. An index outside the tabs does nothing.
    void changeButtonStateAtIndex(int index);

    // Where a row `contentWidth` wide scrolls to show a tab whose right edge is at `tabRight`: the
    // start while the edge is short of kNoScrollBelow, the end once the tab is within kLeftOfTab of
    // it, else kLeftOfTab left of the edge.
    static constexpr qreal kNoScrollBelow = 300;
    static constexpr qreal kLeftOfTab = 180;
    static qreal rowOffsetForTab(qreal tabRight, qreal contentWidth);

    const QList<Button*>& mButtonArray() const { return buttons_; }
    // Per tab, its item with "totalWidth": the tab's right edge in the row.
    const QList<QVariantMap>& mItemInfoArray() const { return itemInfos_; }
    ScrollView* mScrollView() const { return scrollView_; }
    qreal mTotalWidth() const { return totalWidth_; }
    View* selectView() const { return selectView_; }

private:
    void menuButtonClicked(Button* sender);
    void scrollToTab(int index);

    WeakDelegate<MenuHorizontalDelegate> delegate_;
    QList<Button*> buttons_;
    QList<QVariantMap> itemInfos_;
    ScrollView* scrollView_ = nullptr;
    qreal totalWidth_ = 0;
    View* selectView_ = nullptr;
    int titleWidth_ = 0;
    int selectViewWidth_ = 0;
};
