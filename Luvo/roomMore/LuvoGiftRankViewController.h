// A host's gift ranking of the current week: for each gift the host received, the host's place
// among all hosts, how many came in and how many more would reach the place above. Pushed from
// the room with the room's id, which is the host's user id; asks the server once when it loads.
// Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/uikit/table_view.h"

#include <QPointer>
#include <QVariantList>

class LuvoGiftRankViewController : public LuvoBaseViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit LuvoGiftRankViewController(int userId, QObject* parent = nullptr);

    void requestGiftRankList();

    int userId() const { return userId_; }
    const QVariantList& giftRankList() const { return giftRankList_; }
    JyTableView* tableView() const { return tableView_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void showList(const QVariantList& list);

    int userId_ = 0;
    QVariantList giftRankList_;
    QPointer<JyTableView> tableView_;
};
