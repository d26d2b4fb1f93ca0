// A family's top users: the star ranking of its hosts and the rich ranking of its spenders, each
// for today, the week, the month and all time. The title opens a menu of the two rankings; four
// tabs choose the period. A row opens the user's profile card.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoRankingMenu.h"
#include "Luvo/Family/LuvoFamilyDataSource.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <array>

class LuvoFamilyRankingViewController : public LuvoBaseViewController,
                                        public TableViewDataSource,
                                        public TableViewDelegate {
    Q_OBJECT
public:
    enum Period { Today = 0, Week = 1, Month = 2, Super = 3 };
    static constexpr int kMenuTableTag = LuvoRankingMenu::kMenuTableTag;

    explicit LuvoFamilyRankingViewController(QObject* parent = nullptr);

    void setFamilyId(int familyId);
    int familyId() const { return familyId_; }
    int rankType() const { return rankType_; }
    LuvoFamilyRankingDataSource* rankings() const { return rankings_; }

    void onTodayRankButtonClicked(Button* sender);
    void onWeekRankButtonClicked(Button* sender);
    void onMonthRankButtonClicked(Button* sender);
    void onSuperRankButtonClicked(Button* sender);
    void onMenuButtonClicked();
    void showMenuView();
    void hideMenuView();
    void chooseMenuRow(int row);
    void requestRankListWithParam();
    void onRetryButtonTaped(QObject* sender) override;
    void setTitleText(const QString& text);

    bool isMenuShown() const { return menu_ && menu_->isShown(); }
    TableView* rankingTableView() const { return rankingTableView_; }
    TableView* menuTableView() const { return menu_ ? menu_->table() : nullptr; }
    Label* noRecordLabel() const { return noRecordLabel_; }
    Button* periodButton(Period period) const { return periodButtons_[period]; }
    Button* naviTitleButton() const { return menu_ ? menu_->titleButton() : nullptr; }
    // The list shown for the current ranking and selected period.
    QList<std::shared_ptr<RankedFans>> shownList() const;

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void buildViews();
    void onPeriodButton(Period period, Button* sender, int action);
    void moveSelectedImageToButton(Button* button);
    int selectedPeriod() const;
    QString menuText(int row) const;

    int familyId_ = 0;
    int rankType_ = 0;
    // What the next request asks for (and a retry repeats).
    int requestRankType_ = 0;
    int requestSlotType_ = 0;
    QPointer<LuvoFamilyRankingDataSource> rankings_;
    LuvoRankingMenu* menu_ = nullptr;
    TableView* rankingTableView_ = nullptr;
    std::array<Button*, 4> periodButtons_{};
    ImageView* selImageView_ = nullptr;
    Label* noRecordLabel_ = nullptr;
};
