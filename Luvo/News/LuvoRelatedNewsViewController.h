// The news feed ("动态"): the recommended posts page by page under a pull-to-refresh header, with
// the user's own posts that are still being published above them (sending, or failed with a
// resend). The right bar button opens the publish menu for a host or a user with a bound phone,
// else the phone-binding notice. The screen follows the deleted and updated posts' notifications.
//
//   showViewControllerAnimated(new LuvoRelatedNewsViewController, true);
//
// Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"
#include "Luvo/News/LuvoRelatedNewsDataSource.h"
#include "Luvo/News/PublishNewsManager.h"

#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

class LuvoNewsPostActions;
class LuvoNoticeView;

class LuvoRelatedNewsViewController : public LuvoBaseViewController,
                                      public TableViewDataSource,
                                      public TableViewDelegate,
                                      public PullRefreshTableHeaderDelegate,
                                      public RoomNewsUploadDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("CellIdentifier");
    static constexpr int kRowViewTag = 101;
    static constexpr int kSmsTypeBindPhone = 4;

    explicit LuvoRelatedNewsViewController(QObject* parent = nullptr);
    ~LuvoRelatedNewsViewController() override;

    void requestListArray();
    bool isEmpty() const { return news_->isEmpty(); }
    void onRightBarButton();
    void hideNoticeView();
    // The publish menu hands over a new post.
    void didReadyToUploadUploadInfo(std::shared_ptr<UserNewsInfo> info, const RoomNewsUploadInfo& uploadInfo);
    void deleteNews(int newsId);
    void updateNews(const QVariantMap& userInfo);

    LuvoRelatedNewsDataSource* dataSource() const { return news_; }
    JyTableView* tableView() const { return tableView_; }
    PullRefreshTableHeaderView* headerView() const { return headerView_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }
    bool isReloading() const { return reloading_; }

    // RoomNewsUploadDelegate
    void didUploadStateChanged(RoomNewsObject* item) override;

    // Table
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool decelerate) override;

    // Pull-to-refresh
    void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView* view) override;
    bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView* view) override;
    QDateTime refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView* view) override;

protected:
    void viewDidLoad() override;
    void onRetryButtonTaped(QObject* sender) override;

private:
    // What the publish menu holds: the list's delegate, for as long as a composer needs it.
    struct PublishSink;

    void onPageReply(LuvoRequest::Ending ended);
    void doneRefreshingTableViewData();

    LuvoRelatedNewsDataSource* news_;
    LuvoNewsPostActions* postActions_;
    std::shared_ptr<PublishSink> publishSink_;
    JyTableView* tableView_ = nullptr;
    PullRefreshTableHeaderView* headerView_ = nullptr;
    QPointer<LuvoNoticeView> noticeView_;
    bool reloading_ = false;
};
