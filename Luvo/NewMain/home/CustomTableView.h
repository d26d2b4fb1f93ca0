// One paged room list of a category page: rows of two tiles, a pull to reload, the next page asked
// for near the end, a tile tap entering its room. It loads the first time its page is shown.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"
#include "Luvo/Common/ScrollPageView.h"
#include "Luvo/NewMain/home/LuvoCataRoomsDataSource.h"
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
    // `tag`: the sub-catalogue; `cdnState` as the sub-catalogue gives it.
    CustomTableView(const QRectF& frame, int cataId, int cdnState, QWidget* parent = nullptr);

    LuvoCataRoomsDataSource* rooms() const { return rooms_; }
    bool isReloading() const { return reloading_; }

    // The first load, once.
    void forceToFreshData() override;
    // The first page during a pull, else the next page.
    void requestSubCataDetailInfo();

private:
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool decelerate) override;
    void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView* view) override;
    bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView* view) override;
    void onRoomListClicked(RoomInfoButton* tile) override;
    void onPageReply(bool ok);

    QPointer<LuvoCataRoomsDataSource> rooms_;
    QPointer<PullRefreshTableHeaderView> refreshHeaderView_;
    Retained<QWidget> loadingFooter_;
    bool isFirstForceFresh_ = true;
    bool reloading_ = false;
};
