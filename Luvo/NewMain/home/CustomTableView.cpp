/*
 * Shows a paged list two rooms to a row and decides when its pages are asked for. A pull sets
 * reloading_, and the last row coming into view asks for more; both pass through
 * requestSubCataDetailInfo to sendPage. The reply comes back through the callback set in listen to
 * pageReplied, which ends the loading signs before the screen hears of it. Any path that gives up
 * during a pull has to clear reloading_ and tell the header, or the pull never ends.
 */
#include "Luvo/NewMain/home/CustomTableView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/NewMain/home/LuvoCataRoomsDataSource.h"

#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"

CustomTableView::CustomTableView(const QRectF& frame, int cataId, int cdnState, QWidget* parent)
    : CustomTableView(frame, new LuvoCataRoomsDataSource(cataId, cdnState), parent)
{
    // This constructor makes its own source, so the view becomes its parent and frees it. The
    // other constructor leaves ownership with the caller.
    rooms_->setParent(this);
    setViewTag(this, cataId);
    setObjectName(QStringLiteral("roomList%1").arg(cataId));
}

CustomTableView::CustomTableView(const QRectF& frame, LuvoRoomPagesDataSource* rooms, QWidget* parent)
    : JyTableView(frame, Style::Plain, parent)
{
    setDataSource(this);
    setDelegate(this);
    setSeparatorStyle(SeparatorStyle::None);
    setContentInset(EdgeInsets{5, 0, 0, 0});
    rooms_ = rooms;
    listen(rooms);

    refreshHeaderView_ = new PullRefreshTableHeaderView(QRectF(0, -60, frame.width(), 60));
    // The same 5 points as the table's top content inset above; change the two together.
    refreshHeaderView_->setTopContentInset(5);
    refreshHeaderView_->setDelegate(this);
    addSubview(this, refreshHeaderView_);

    auto* footer = new Label(QRectF(0, 0, frame.width(), 40));
    footer->setText(localizedString(QStringLiteral("正在加载...")));
    footer->setTextAlignment(Qt::AlignCenter);
    footer->setTextColor(LuvoPalette::kDimText);
    // Retained because the footer is attached to the table only while a next page loads.
    loadingFooter_ = footer;
}

void CustomTableView::listen(LuvoRoomPagesDataSource* rooms)
{
    // The callback is stored in the source itself, so the source is held weakly there and checked
    // before use.
    QPointer<LuvoRoomPagesDataSource> guard(rooms);
    rooms->onPageReply = [this, guard](LuvoRequest::Ending ended) {
        if (guard)
            pageReplied(guard, ended);
    };
}

void CustomTableView::setRooms(LuvoRoomPagesDataSource* rooms)
{
    // The list shown before keeps its callback, so a late reply of it still reaches pageReplied.
    // Setting the same list again only redraws the rows.
    if (rooms != rooms_)
        listen(rooms);
    rooms_ = rooms;
    reloadData();
}

void CustomTableView::setPullToRefreshEnabled(bool enabled)
{
    setViewHidden(refreshHeaderView_, !enabled);
}

void CustomTableView::forceToFreshData()
{
    if (!isFirstForceFresh_)
        return;
    // Spent before the load starts and not given back if it fails; later loads come from a pull or
    // reloadRooms.
    isFirstForceFresh_ = false;
    refreshHeaderView_->forceToRefresh(this);
}

void CustomTableView::requestSubCataDetailInfo()
{
    if (!LuvoTools::checkNetworkConnection()) {
        if (reloading_) {
            reloading_ = false;
            // A pull gets here from inside the header's own trigger call, so the Async ending is
            // used; pageReplied uses the plain one.
            refreshHeaderView_->refreshScrollViewDataSourceDidFinishedLoadingAsync(this);
        }
        return;
    }
    sendPage(reloading_);
}

void CustomTableView::reloadRooms()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    sendPage(true);
}

void CustomTableView::sendPage(bool reload)
{
    // Only a next page is dropped while one loads. A reload goes on to the source even then.
    if (!reload && rooms_->isLoading())
        return; // that page is on its way
    if (canRequest && !canRequest()) {
        if (reloading_) {
            reloading_ = false;
            refreshHeaderView_->refreshScrollViewDataSourceDidFinishedLoadingAsync(this);
        }
        return;
    }
    // The footer goes under rooms already shown; a reload or an empty list gets none.
    if (!reload && !rooms_->rooms().isEmpty())
        setTableFooterView(loadingFooter_);
    // Stays off until a good reply for the list on screen, so a failed page does not bring the
    // placeholder back.
    setPlaceHolderEnabled(false);
    rooms_->requestPage(reload);
}

void CustomTableView::pageReplied(LuvoRoomPagesDataSource* rooms, LuvoRequest::Ending ended)
{
    const bool ok = ended.ok;
    // Done for a reply of any list, shown or not, and before onPageReply, so the screen finds
    // isReloading() false there.
    if (tableFooterView())
        setTableFooterView(nullptr);
    if (reloading_) {
        reloading_ = false;
        refreshHeaderView_->refreshScrollViewDataSourceDidFinishedLoading(this);
    }
    // Another list's reply leaves the rows alone; its rooms appear when setRooms switches to it.
    if (ok && rooms == rooms_) {
        reloadData();
        setPlaceHolderEnabled(true);
    }
    if (onPageReply)
        onPageReply(rooms, ended);
    else if (!ok)
        (new ToastView(this, localizedString(QStringLiteral("Loading Failed"))))->show();
}

int CustomTableView::tableViewNumberOfRowsInSection(TableView*, int)
{
    // Rounds up, so an odd last room gets its own row: 5 rooms make 3 rows, 0 rooms none.
    return int((rooms_->rooms().size() + 1) / 2);
}

qreal CustomTableView::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return RoomListCell::kRowHeight;
}

TableViewCell* CustomTableView::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("CellIdentifier");
    auto* cell = static_cast<RoomListCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = new RoomListCell(identifier);
        cell->setDelegate(this);
    }
    cell->settingRoomContentWithIndex(rooms_->rooms(), indexPath.row);
    return cell;
}

void CustomTableView::tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell*, const IndexPath& indexPath)
{
    const int rows = tableViewNumberOfRowsInSection(this, 0);
    // True for the last row only: of 5 rows, row 4 gives 5 - 4 = 1 and asks, row 3 gives 2 and
    // does not.
    if (rooms_->roomCount() != 0 && rooms_->hasMore() && rows - indexPath.row <= 1)
        requestSubCataDetailInfo();
}

void CustomTableView::scrollViewDidScroll(ScrollView* scrollView)
{
    // A hidden header means pulling is switched off, so it must not hear of scrolling.
    if (!isViewHidden(refreshHeaderView_))
        refreshHeaderView_->refreshScrollViewDidScroll(scrollView);
}

void CustomTableView::scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool)
{
    if (!isViewHidden(refreshHeaderView_))
        refreshHeaderView_->refreshScrollViewDidEndDragging(scrollView);
}

void CustomTableView::refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView*)
{
    // Set before the request, which reads it to choose the first page over the next one.
    reloading_ = true;
    requestSubCataDetailInfo();
}

bool CustomTableView::refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView*)
{
    return reloading_;
}

QDateTime CustomTableView::refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView*)
{
    return QDateTime::fromMSecsSinceEpoch(Clock::now());
}

void CustomTableView::onRoomListClicked(RoomInfoButton* tile)
{
    // A null tile, or one carrying no room record, ends as a null room and the tap is ignored.
    const std::shared_ptr<UserRoomInfo> room = tile ? recordCast<UserRoomInfo>(tile->userData()) : nullptr;
    if (room && onRoomTapped)
        onRoomTapped(room->roomId, room->roomMode);
}
