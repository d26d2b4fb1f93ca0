// The coming shows, ten a page, grouped under date headers on a time line (a year line where the
// year changes). A show's button enters one of its rooms while it is live, else subscribes to
// its start notice or cancels that; a tap on the show follows its link (a room, a contest or a
// web page) or, without one, enters one of its rooms. Pages follow the last start received; a
// pull starts again. The room is picked from the show's rooms at random (a seedable source, so
// tests can tell). Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"

#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QRandomGenerator>
#include <QVariantList>
#include <QVariantMap>

class LuvoForecastViewController : public LuvoBaseViewController,
                                   public TableViewDataSource,
                                   public TableViewDelegate,
                                   public PullRefreshTableHeaderDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    static constexpr int kActionEnter = 36;
    static constexpr int kActionSubscribe = 37;

    explicit LuvoForecastViewController(QObject* parent = nullptr);

    void requestActionList();
    // Rebuilds the sections from the loaded shows.
    void sortOut();
    static QString startYear(const QVariantMap& show);
    static QString startDate(const QVariantMap& show);
    void onCellButton(JyButton* button);
    void requestSubscribeWithInfo(bool subscribe, int index);
    // The source of the random room choice.
    void setRandomSeed(quint32 seed) { random_.seed(seed); }

    const QVariantList& allActions() const { return allActions_; }
    // Each section: [header, show, show, ...]: the header a list of the date and maybe the year
    // line, each show its index in allActions().
    const QList<QVariantList>& actionsInSections() const { return actionsInSections_; }
    bool hasMore() const { return bMore_; }
    double startTime() const { return startTime_; }
    TableView* tableView() const { return tableView_; }
    Label* lblNoMore() const { return lblNoMore_; }

    int numberOfSectionsInTableView(TableView* tableView) override;
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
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
    // One of the show's rooms at random, or nothing without any.
    std::optional<QString> randomRoom(const QVariantMap& show);
    void openShow(const QVariantMap& show);

    QString identifier_;
    QVariantList allActions_;
    QList<QVariantList> actionsInSections_;
    bool bMore_ = true;
    double startTime_ = -1;
    bool reloading_ = false;
    bool requesting_ = false;
    bool clearOnReply_ = false; // a refresh: the reply replaces the shows
    TableView* tableView_ = nullptr;
    Label* lblNoMore_ = nullptr;
    PullRefreshTableHeaderView* headerView_ = nullptr;
    QRandomGenerator random_{QRandomGenerator::securelySeeded()};
};
