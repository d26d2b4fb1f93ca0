// A paged room list in rows of two tiles: a pull to reload, the next page asked for near the end,
// a tile tap entering its room. Over one paged list (LuvoRoomPagesDataSource) at a time: a
// category page's tab (which loads the first time its page is shown and toasts a failed page),
// the hot hosts, a province, a star level, the viewing history. A screen that shows several lists
// in turn switches them with setRooms and hears every list's replies.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"
#include "Luvo/Common/ScrollPageView.h"
#include "Luvo/NewMain/home/LuvoRoomPagesDataSource.h"
#include "Luvo/NewMain/home/RoomListCell.h"

#include <QPointer>

class CustomTableView : public JyTableView,
                        public ScrollPageContent,
                        private TableViewDataSource,
                        private TableViewDelegate,
                        private PullRefreshTableHeaderDelegate,
                        private RoomListCellDelegate {
    Q_OBJECT
public:
    // A category page's list: `cataId` the sub-catalogue (also the view's tag), `cdnState` as the
    // sub-catalogue gives it.
    CustomTableView(const QRectF& frame, int cataId, int cdnState, QWidget* parent = nullptr);
    // A list over `rooms`, which the caller keeps.
    CustomTableView(const QRectF& frame, LuvoRoomPagesDataSource* rooms, QWidget* parent = nullptr);

    LuvoRoomPagesDataSource* rooms() const { return rooms_; }
    // Shows `rooms` from now on (reloaded at once); its replies are heard from now on too.
    void setRooms(LuvoRoomPagesDataSource* rooms);
    bool isReloading() const { return reloading_; }
    void setPullToRefreshEnabled(bool enabled);
    PullRefreshTableHeaderView* refreshHeaderView() const { return refreshHeaderView_; }

    // Every page reply of a list this view was given, after the view has taken it in: `shown`
    // whether it is the list on screen. Without it a failed page shows the toast "Loading Failed".
    std::function<void(LuvoRoomPagesDataSource* rooms, LuvoRequest::Ending ended)> onPageReply;
    // Whether a page may be asked for now (a screen keeping one request over several lists).
    std::function<bool()> canRequest;
    // A room's tile tapped: the screen enters the room (`roomMode` as the record has it).
    std::function<void(int roomId, int roomMode)> onRoomTapped;

    // The first load, once.
    void forceToFreshData() override;
    // The first page during a pull, else the next page.
    void requestSubCataDetailInfo();
    // The first page without a pull (a tab chosen again, the retry view); the rooms stay shown.
    void reloadRooms();

private:
    void listen(LuvoRoomPagesDataSource* rooms);
    void pageReplied(LuvoRoomPagesDataSource* rooms, LuvoRequest::Ending ended);
    void sendPage(bool reload);
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool decelerate) override;
    void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView* view) override;
    bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView* view) override;
    QDateTime refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView* view) override;
    void onRoomListClicked(RoomInfoButton* tile) override;

    QPointer<LuvoRoomPagesDataSource> rooms_;
    QPointer<PullRefreshTableHeaderView> refreshHeaderView_;
    Retained<QWidget> loadingFooter_;
    bool isFirstForceFresh_ = true;
    bool reloading_ = false;
};
