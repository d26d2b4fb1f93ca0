// The host's biggest spenders, in four tabs: today (the room server's list over the room socket,
// asked again 5 s after each answer while the tab shows), this week, this month and all-time
// (stored lists over HTTP, fetched once and again only while still empty). Pushed from the room,
// which says whether the host is live: a live host opens on today, another on all-time. While the
// today tab shows, the screen is the room's child screen and receives today's list from it.
// Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/roomMore/RoomExtras.h"

#include "platform/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <array>
#include <memory>
#include <optional>

class HttpRequestFansRankListParam;

class LuvoFansRankViewController : public LuvoBaseViewController,
                                   public ChildViewControllerDelegate,
                                   public TableViewDataSource,
                                   public TableViewDelegate {
    Q_OBJECT
public:
    enum Tab { Today = 0, Week = 1, Month = 2, Super = 3 };
    static constexpr qint64 kTodayRefreshMs = 5000;
    static constexpr qreal kRowHeight = 60;

    explicit LuvoFansRankViewController(QObject* parent = nullptr);
    ~LuvoFansRankViewController() override;

    int userId() const { return userId_; }
    void setUserId(int userId) { userId_ = userId; }
    bool live() const { return live_; }
    void setLive(bool live) { live_ = live; }
    RoomExtras* videoViewController() const { return videoViewController_.data(); }
    void setVideoViewController(RoomExtras* room) { videoViewController_ = room; }

    // How a contribution reads: hundred millions ("%.2fyi") from 10^8, ten thousands ("%.2fwan")
    // from 10^7, else the plain number.
    static QString contributionText(double contribution);

    void onTodayRankButtonClicked();
    void onWeekRankButtonClicked();
    void onMonthRankButtonClicked();
    void onSuperRankButtonClicked();
    void requestFansRankListWithParam(const std::shared_ptr<HttpRequestFansRankListParam>& param);
    void refreshTodayRankList();
    void cancelRefreshTodayRankList();
    void moveSelectedImageToButton(Button* button);

    std::optional<Tab> selectedTab() const;
    Button* tabButton(Tab tab) const { return tabButtons_[tab]; }
    Label* noRecordLabel() const { return noRecordLabel_; }
    TableView* rankTableView() const { return rankTableView_; }
    const QList<std::shared_ptr<RankedFans>>& list(Tab tab) const { return lists_[tab]; }

    // ChildViewControllerDelegate
    ChildScreenKind childScreenKind() const override { return ChildScreenKind::FansRanking; }
    void refreshWithNewArray(const QVariantList& list) override;
    // Table
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void layoutView();
    void selectTab(Tab tab);
    void onStoredTab(Tab tab, int action);

    int userId_ = 0;
    bool live_ = false;
    QPointer<RoomExtras> videoViewController_;
    std::array<QList<std::shared_ptr<RankedFans>>, 4> lists_;
    std::array<QPointer<Button>, 4> tabButtons_;
    QPointer<ImageView> selImageView_;
    QPointer<View> lineView_;
    QPointer<Label> noRecordLabel_;
    QPointer<JyTableView> rankTableView_;
    TaskHandle todayRefresh_;
};
