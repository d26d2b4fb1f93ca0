// The live hall, the first tab: the top banners, the forecast strip, the plates of rooms (grids,
// card rows, banner rows), the recommended plate first and the hot anchors last. A tile enters
// its room, a plate's title opens its category page, a banner opens its room, contest or web
// page. The hall reloads every 180 s while on screen and on a pull; LuvoHallDataSource owns the
// requests and lists. Two prompts float over it: the task-reward prompt and the one-time hint on
// the recommended plate's title.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"
#include "Luvo/NewMain/home/LuvoBannerScrollView.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"
#include "platform/clock.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

class PartTitleButton;

class LuvoHomeViewController : public LuvoBaseViewController,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public PullRefreshTableHeaderDelegate,
                               public LuvoBannerScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshIntervalMs = 180'000;
    static constexpr qint64 kNoticeCheckMs = 1'000;
    static constexpr int kActionTimeLine = 4;
    static constexpr int kActionPartTitle = 5;
    static constexpr int kActionBanner = 35;
    static constexpr int kActionTaskReward = 130;
    static constexpr qreal kBannerHeight = 84;
    static constexpr qreal kTimeLineRowHeight = 82;
    static constexpr qreal kTitleHeight = 34;

    explicit LuvoHomeViewController(QObject* parent = nullptr);
    ~LuvoHomeViewController() override;

    LuvoHallDataSource* dataSource() const { return dataSource_; }
    TableView* tableView() const { return tableView_; }
    bool isReloading() const { return reloading_; }

    // --- What a banner opens -----------------------------------------------------------------
    struct BannerRoute {
        enum class Kind { Room, Contest, Web };
        Kind kind = Kind::Web;
        int roomId = 0;
        int roomMode = 0;
        int matchId = 0;
        QString url; // Web: the page, with the user's credentials on the service's own web host
    };
    // `userId` 0 for a guest. Credentials go only onto a link whose scheme, host and port are the
    // configured web host's.
    static BannerRoute routeForBanner(const QString& activityURL, int userId, const QString& token);

    // --- Table -------------------------------------------------------------------------------
    int numberOfSectionsInTableView(TableView* tableView) override;
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForHeaderInSection(TableView* tableView, int section) override;
    QWidget* tableViewViewForHeaderInSection(TableView* tableView, int section) override;
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool decelerate) override;

    // --- Pull to refresh ---------------------------------------------------------------------
    void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView* view) override;
    bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView* view) override;
    QDateTime refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView* view) override;

    // --- Loading -----------------------------------------------------------------------------
    void requestPartsListArray();
    void requestHotOrNewPerson();
    void refreshHallTableView();
    void onRetryButtonTaped(QObject* sender) override;

    // --- Taps --------------------------------------------------------------------------------
    void onRoomClicked(Button* tile);
    void onPartTitleClicked(Button* title);
    void onTimeLineClicked();
    // The viewing history, search, and the whole list of hot anchors.
    void onLeftMenuButtonTaped();
    void onRightMenuButtonTaped();
    void onViewMoreButtonClicked();
    void didClickPageAtIndex(LuvoBannerScrollView* view, int index) override;

    // --- Prompts -----------------------------------------------------------------------------
    void showTaskRewardView();
    void hideTaskRewardView();
    // Called by the registration flow after a new account was made.
    void showTaskRewardViewAfterRegistration();
    void onTaskRewardButtonClicked();
    void onCloseTaskRewardButtonClicked();
    void keepListClearOfTaskReward(bool shown);
    void showNoticeImageView(QWidget* title);
    void hideNoticeImageView();
    // The carrier data-plan banner: at the top of the hall while the delegate's flag is set, the
    // plan is not subscribed and the phone is on mobile data; otherwise gone.
    void showAndHideUnicomView();
    void onUnicomButtonClicked();
    void onCloseUnicomButtonClicked();
    QWidget* taskRewardView() const { return taskRewardView_.get(); }
    QWidget* noticeImageView() const { return noticeImageView_.get(); }
    QWidget* newUnicomView() const { return newUnicomView_.get(); }
    // Whether the root's first-run guide is on screen; the hint waits while it is. By default a
    // view named "appGuide" showing in the window.
    static void setGuidingQuery(std::function<bool()> query);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    // What section `section` shows: -1 banners, -2 forecast, -3 hot anchors, else a plate index.
    int plateIndexOfSection(int section) const;
    std::shared_ptr<PlateInfo> plateOfSection(int section) const;
    QWidget* normalModeView(const QVariantList& rooms);
    QWidget* cardModeView(const QVariantList& rooms);
    template <class Tile>
    QWidget* tileGrid(const QVariantList& rooms, int pitch, const QString& name);
    QWidget* newPartsTitleViewWithIsMore(const std::shared_ptr<PlateInfo>& plate, bool isMore);
    LuvoBannerScrollView* createBannerScrollView(const QList<std::shared_ptr<ActivityInfo>>& list);
    void createNavigationBarItem();
    void openLookedHistory(int typeId, const QString& titleKey);
    void doneRefreshingTableViewData();
    void doneRefreshingTableViewDataAsync();
    void scheduleRefresh();

    QPointer<LuvoHallDataSource> dataSource_;
    QPointer<TableView> tableView_;
    QPointer<PullRefreshTableHeaderView> headerView_;
    // Kept while out of the view tree, to be placed again.
    Retained<QWidget> viewMoreBgView_;
    Retained<QWidget> taskRewardView_;
    Retained<QWidget> noticeImageView_;
    Retained<QWidget> newUnicomView_;
    bool reloading_ = false;
    TaskHandle refreshTask_;
    TaskHandle noticeTask_;
};
