/*
 * Builds a menu of tabs over a paged view of room tables and keeps the two in step. commInit turns
 * the catalogue record into a list of tab maps, gives the same list to both views and clicks the
 * tab to open first. From then on a menu click moves the pages, and a page change marks the menu
 * button and refreshes that page's table, so both views must share one set of indexes.
 */
#include "Luvo/NewMain/home/PartRoomView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/NewMain/home/CustomTableView.h"

PartRoomView::PartRoomView(const QRectF& frame, int cataId, const std::shared_ptr<OneCatalogueInfo>& oneInfo,
                           std::function<void(int roomId, int roomMode)> onRoomTapped, QWidget* parent)
    : View(frame, parent), cataID_(cataId), oneInfo_(oneInfo), onRoomTapped_(std::move(onRoomTapped))
{
    setViewBackgroundColor(this, LuvoPalette::kListBackground);
    commInit();
}

QList<QVariantMap> PartRoomView::tabListOf(const OneCatalogueInfo& info)
{
    QList<QVariantMap> tabs;
    for (const std::shared_ptr<SubCatalogueInfo>& sub : recordsOf<SubCatalogueInfo>(info.cataList)) {
        // Ids and states travel as strings in the map; the page factory in commInit turns them
        // back with toInt.
        tabs.append({{QStringLiteral("TitleName"), sub->cataName},
                     {QStringLiteral("TitleId"), QString::number(sub->cataId)},
                     {QStringLiteral("cdnState"), QString::number(sub->cdnState)}});
    }
    if (tabs.isEmpty()) {
        tabs.append({{QStringLiteral("TitleName"), info.parentCataName},
                     {QStringLiteral("TitleId"), QString::number(info.parentCataId)},
                     {QStringLiteral("cdnState"), QStringLiteral("0")}});
    }
    return tabs;
}

int PartRoomView::firstTabIndex(const QList<QVariantMap>& tabs, int cataId)
{
    int index = 0;
    for (int i = 0; i < tabs.size(); ++i) {
        // There is no break, so a later match replaces an earlier one: ids 3, 7, 7 with cataId 7
        // give 2, and no match gives 0.
        if (tabs[i].value(QStringLiteral("TitleId")).toInt() == cataId)
            index = i;
    }
    return index;
}

void PartRoomView::commInit()
{
    const QList<QVariantMap> tabs = tabListOf(*oneInfo_);
    const QRectF bounds(0, 0, viewFrame(this).width(), viewFrame(this).height());
    mMenuHoriZontal_ = new MenuHorizontal(QRectF(0, 0, bounds.width(), kMenuHeight), tabs, 75, 58);
    mMenuHoriZontal_->setDelegate(this);
    addSubview(this, mMenuHoriZontal_);
    const bool oneTab = tabs.size() <= 1;
    // The menu is made even for a single tab because the first click and the page changes go
    // through it; hidden, it leaves its 36 of height to the pages.
    setViewHidden(mMenuHoriZontal_, oneTab);
    const qreal top = oneTab ? 0 : kMenuHeight;

    mScrollPageView_ = new ScrollPageView(QRectF(0, top, bounds.width(), bounds.height() - top));
    mScrollPageView_->setDelegate(this);
    mScrollPageView_->setPageFactory([this](const QVariantMap& item, const QRectF& frame) -> QWidget* {
        auto* table = new CustomTableView(frame, item.value(QStringLiteral("TitleId")).toInt(),
                                          item.value(QStringLiteral("cdnState")).toInt());
        table->onRoomTapped = onRoomTapped_;
        return table;
    });
    mScrollPageView_->setContentOfTables(tabs);
    addSubview(this, mScrollPageView_);
    // Must stay last: the click can call back into mScrollPageView_, which is null until it is
    // created above.
    mMenuHoriZontal_->clickButtonAtIndex(firstTabIndex(tabs, cataID_));
}

void PartRoomView::didMenuHorizontalClickedButtonAtIndex(int index)
{
    mScrollPageView_->moveScrollowViewAthIndex(index);
}

void PartRoomView::didScrollPageViewChangedPage(int index)
{
    mMenuHoriZontal_->changeButtonStateAtIndex(index);
    mScrollPageView_->freshContentTableAtIndex(index);
}
