// The platform's table view controller: a screen whose view is a table, which is its own data
// source and delegate. Subclasses answer the data source and delegate operations.
#pragma once

#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain, QObject* parent = nullptr);

    TableView* tableView();

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override { return 0; }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override
    {
        return nullptr;
    }

protected:
    void loadView() override;
    // The table loads when the screen first appears, as on the platform.
    void viewWillAppear(bool animated) override;

private:
    TableView::Style style_;
    bool loadedOnce_ = false;
};
