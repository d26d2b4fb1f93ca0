// The leaderboards in one screen: hosts and spenders for today, the week, the month and all time;
// the weekly gift rankings (this week, last week; by receiving host or by sender); popularity this
// week and last week, for hosts and spenders. The title opens a menu of the five kinds; a row of
// buttons under the bar chooses the period. A row opens its user's profile card.
//
// Every list is a cached list from the CDN. Each request is its own object whose kind and period
// are fixed when it is sent, so a late reply is filed under the list it asked for, whatever is
// chosen when it comes; the table shows the list the current choice names. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoRankingMenu.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <array>
#include <map>
#include <memory>

class HttpRequestRankListParam;

class RankingViewController : public LuvoBaseViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    // Menu rows: the ranking kinds.
    enum Kind { StarKind = 0, RichKind = 1, GiftStarKind = 2, GiftRichKind = 3, RenqiKind = 4 };
    enum Period { Today = 0, Week = 1, Month = 2, Super = 3 };
    static constexpr int kMenuTableTag = LuvoRankingMenu::kMenuTableTag;
    static constexpr int kRankCount = 20;
    static constexpr qreal kButtonsHeight = 40;

    explicit RankingViewController(QObject* parent = nullptr);
    ~RankingViewController() override;

    // The period buttons; the screen calls the today button's action itself (sender nullptr) to
    // force a load.
    void onTodayRankButtonClicked(Button* sender);
    void onWeekRankButtonClicked(Button* sender);
    void onMonthRankButtonClicked(Button* sender);
    void onSuperRankButtonClicked(Button* sender);
    void onThisWeekGiftStarButtonClicked(Button* sender);
    void onLastWeekGiftStarButtonClicked(Button* sender);
    void onMenuButtonClicked();
    // Sends a copy of the shared parameters with their current rankType and slotType.
    void requestRankListWithParam();
    // userType 0 hosts, 1 senders.
    void requestThisWeekGiftRankList(int userType);
    void requestLastWeekGiftRankList(int userType);
    void onRetryButtonTaped(QObject* sender) override;
    void setTitleText(const QString& text);
    void showMenuView();
    void hideMenuView();

    int rankType() const { return rankType_; }
    bool isMenuShown() const { return menu_ && menu_->isShown(); }
    // The list of a ranking request (rankType, slotType); empty when none came.
    QList<std::shared_ptr<RankedFans>> rankList(int rankType, int slotType) const;
    // The gift list of a week (0 this week, 1 last week) and userType.
    QList<std::shared_ptr<RankedGift>> giftList(int week, int userType) const;
    TableView* rankingTableView() const { return rankingTableView_; }
    TableView* menuTableView() const { return menu_ ? menu_->table() : nullptr; }
    Label* noRecordLabel() const { return noRecordLabel_; }
    Button* periodButton(Period period) const { return periodButtons_[period]; }
    Button* thisWeekGiftStarButton() const { return thisWeekGiftStarButton_; }
    Button* lastWeekGiftStarButton() const { return lastWeekGiftStarButton_; }
    Button* naviTitleButton() const { return menu_ ? menu_->titleButton() : nullptr; }

    // --- Tables --------------------------------------------------------------------------------
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForHeaderInSection(TableView* tableView, int section) override;
    QWidget* tableViewViewForHeaderInSection(TableView* tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void buildViews();
    void onPeriodButton(Period period, Button* sender, int action);
    void requestGiftRankList(int week, int userType);
    void showFailure();
    void showList(bool empty);
    void moveSelectedImageToButton(Button* button);
    void chooseMenuRow(int row);
    std::optional<Period> selectedPeriod() const;
    // The request pair the current kind and selected period name.
    std::pair<int, int> pairFor(int kind, Period period) const;
    QString menuText(int row) const;
    TableViewCell* rankCell(TableView* tableView, const IndexPath& indexPath);
    TableViewCell* giftCell(TableView* tableView, const IndexPath& indexPath);
    QList<std::shared_ptr<RankedFans>> shownFans() const;
    QList<std::shared_ptr<RankedGift>> shownGifts() const;

    int rankType_ = 0;
    std::shared_ptr<HttpRequestRankListParam> requestParam_;
    std::map<std::pair<int, int>, QList<std::shared_ptr<RankedFans>>> rankLists_; // (rankType, slotType)
    std::map<std::pair<int, int>, QList<std::shared_ptr<RankedGift>>> giftLists_; // (week, userType)

    LuvoRankingMenu* menu_ = nullptr;
    TableView* rankingTableView_ = nullptr;
    std::array<Button*, 4> periodButtons_{};
    Button* thisWeekGiftStarButton_ = nullptr;
    Button* lastWeekGiftStarButton_ = nullptr;
    View* viewSeperator_ = nullptr;
    ImageView* selImageView_ = nullptr;
    Label* noRecordLabel_ = nullptr;
};
