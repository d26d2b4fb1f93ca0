// The body of a category page: a row of tabs (one per sub-catalogue) over one paged room list per
// tab. The tab to open first is the last sub-catalogue equal to the screen's catalogue, else the
// first; a catalogue without sub-catalogues shows one list of itself and no tab row.
#pragma once

#include "Luvo/Common/MenuHorizontal.h"
#include "Luvo/Common/ScrollPageView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include <QPointer>

#include <functional>
#include <memory>

class PartRoomView : public View, public MenuHorizontalDelegate, public ScrollPageViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kMenuHeight = 36;

    // `onRoomTapped`: every tab's room tiles report here (see CustomTableView::onRoomTapped).
    PartRoomView(const QRectF& frame, int cataId, const std::shared_ptr<OneCatalogueInfo>& oneInfo,
                 std::function<void(int roomId, int roomMode)> onRoomTapped, QWidget* parent = nullptr);

    // "TitleName", "TitleId" and "cdnState" per tab.
    static QList<QVariantMap> tabListOf(const OneCatalogueInfo& info);
    // The tab opened first for catalogue `cataId`.
    static int firstTabIndex(const QList<QVariantMap>& tabs, int cataId);

    MenuHorizontal* menu() const { return mMenuHoriZontal_; }
    ScrollPageView* pages() const { return mScrollPageView_; }

    void didMenuHorizontalClickedButtonAtIndex(int index) override;
    void didScrollPageViewChangedPage(int index) override;

private:
    void commInit();

    int cataID_;
    std::shared_ptr<OneCatalogueInfo> oneInfo_;
    std::function<void(int roomId, int roomMode)> onRoomTapped_;
    QPointer<MenuHorizontal> mMenuHoriZontal_;
    QPointer<ScrollPageView> mScrollPageView_;
};
