// A plain list of texts for a popover (the room's menus): one 30-point row per item; choosing a
// row tells the delegate its number. The list neither deselects nor closes itself: that is the
// popover owner's business.
#pragma once

#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view_controller.h"

#include <QStringList>

class OptionsTableViewControllerDelegate : public Protocol {
public:
    virtual void didSelectItemAt(qint32 row) {}
};

class OptionsTableViewController : public TableViewController {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 30;

    explicit OptionsTableViewController(TableView::Style style = TableView::Style::Plain, QObject* parent = nullptr);

    QStringList items() const { return items_; }
    void setItems(const QStringList& items);
    OptionsTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(OptionsTableViewControllerDelegate* delegate) { delegate_ = delegate; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    QStringList items_;
    WeakDelegate<OptionsTableViewControllerDelegate> delegate_;
};
