// A family's leader and deputies, each row opening the user's profile card. Shows what the home
// page holds; never asks the server.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

class LuvoFamilyLeadersViewController : public LuvoBaseViewController,
                                        public TableViewDataSource,
                                        public TableViewDelegate {
    Q_OBJECT
public:
    explicit LuvoFamilyLeadersViewController(QObject* parent = nullptr);

    // The leader first, then the deputies.
    void setLeadersArray(const QList<std::shared_ptr<FamilyMemberInfo>>& leaders) { leadersArray_ = leaders; }
    TableView* tableView() const { return tableView_; }

    int numberOfSectionsInTableView(TableView* tableView) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override { return 60; }
    qreal tableViewHeightForHeaderInSection(TableView*, int) override { return 38; }
    QWidget* tableViewViewForHeaderInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    QList<std::shared_ptr<FamilyMemberInfo>> leadersArray_;
    QPointer<TableView> tableView_;
};
