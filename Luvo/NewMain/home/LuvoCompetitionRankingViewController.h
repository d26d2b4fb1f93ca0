// The whole ranking of one contest period, ten entries a page, the advancing places highlighted
// with a line under the last of them, and the period's update-and-deadline line under the title.
// While the period is in progress the list can be pulled down to start again. One page request
// at a time; a reply for a page the list has moved past (a refresh started meanwhile) is dropped.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/NewMain/home/CompetitionDetailCell.h"

#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <memory>

class LuvoCompetitionRankingViewController : public LuvoBaseViewController,
                                             public TableViewDataSource,
                                             public TableViewDelegate,
                                             public CompetitionDetailCellDelegate,
                                             public PullRefreshTableHeaderDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    static constexpr qreal kRiseFooterHeight = 22;

    explicit LuvoCompetitionRankingViewController(QObject* parent = nullptr);

    void setPlayInfo(std::shared_ptr<PlayInfo> play) { playInfo_ = std::move(play); }
    void setIntervalTime(const QString& text) { intervalTime_ = text; }

    void requestRankingList();
    void onBtnDetailCell(int tag, CompetitionDetailCell* cell) override;

    const QList<std::shared_ptr<RankInfo>>& rankingListArray() const { return rankingListArray_; }
    int rankCount() const { return rankCount_; }
    bool isRequesting() const { return requesting_; }
    TableView* tableView() const { return tableView_; }
    PullRefreshTableHeaderView* headerView() const { return headerView_; }
    Label* endTimeLabel() const { return endTimeLabel_; }

    int numberOfSectionsInTableView(TableView* tableView) override;
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForFooterInSection(TableView* tableView, int section) override;
    QWidget* tableViewViewForFooterInSection(TableView* tableView, int section) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool decelerate) override;

    void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView* view) override;
    bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView* view) override;
    QDateTime refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView* view) override;

protected:
    void viewDidLoad() override;

private:
    void doneRefreshingTableViewData();
    int riseCount() const { return playInfo_ ? playInfo_->riseCount : 0; }

    std::shared_ptr<PlayInfo> playInfo_;
    QString intervalTime_;
    QList<std::shared_ptr<RankInfo>> rankingListArray_;
    int rankCount_ = 0;
    bool reloading_ = false;
    bool requesting_ = false;
    int generation_ = 0; // grows with every refresh: an older page's reply is stale
    TableView* tableView_ = nullptr;
    Label* endTimeLabel_ = nullptr;
    PullRefreshTableHeaderView* headerView_ = nullptr;
};
