// The provinces with how many hosts joined there this month and how many there are in all,
// listed by province id; a tap opens that province's rooms. The nearby-hosts page opens it.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

// One province row, 60 points high.
class LuvoAreaSelectionCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 60;

    explicit LuvoAreaSelectionCell(const QString& reuseIdentifier);
    void settingLabelText(const AreaInfo& area);

    Label* titleLabel() const { return titleLabel_; }
    Label* addCountLabel() const { return addCountLabel_; }
    ImageView* arrowDownImageView() const { return arrowDownImageView_; }
    ImageView* totalCountBg() const { return totalCountBg_; }
    Label* totalCountLabel() const { return totalCountLabel_; }

private:
    Label* titleLabel_;
    Label* addCountLabel_;
    ImageView* arrowDownImageView_;
    ImageView* totalCountBg_;
    Label* totalCountLabel_;
};

class LuvoAreaSelectionViewController : public LuvoBaseViewController,
                                        private TableViewDataSource,
                                        private TableViewDelegate {
    Q_OBJECT
public:
    explicit LuvoAreaSelectionViewController(QObject* parent = nullptr);

    const QList<std::shared_ptr<AreaInfo>>& areaListArray() const { return areaListArray_; }
    TableView* tableView() const { return tableView_; }

    void requestAreaList();
    // By areaId, ascending.
    static void sortArrayByMsgTime(QList<std::shared_ptr<AreaInfo>>& array);
    void onRetryButtonTaped(QObject* sender) override;

protected:
    void viewDidLoad() override;

private:
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    QList<std::shared_ptr<AreaInfo>> areaListArray_;
    QPointer<TableView> tableView_;
};
