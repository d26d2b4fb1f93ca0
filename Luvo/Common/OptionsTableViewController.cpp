#include "Luvo/Common/OptionsTableViewController.h"

#include "platform/uikit/label.h"

namespace {

constexpr qreal kCellTextLabelFontSize = 15;

constexpr char kCellIdentifier[] = "Cell";

} // namespace

OptionsTableViewController::OptionsTableViewController(TableView::Style style, QObject* parent)
    : TableViewController(style, parent)
{}

void OptionsTableViewController::setItems(const QStringList& items)
{
    items_ = items;
    if (isViewLoaded())
        tableView()->reloadData();
}

int OptionsTableViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(items_.size());
}

qreal OptionsTableViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

TableViewCell* OptionsTableViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, kCellIdentifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        cell->setSeparatorInset({0, 0, 0, 0});
    }
    cell->textLabel()->setText(items_.value(indexPath.row));
    cell->textLabel()->setFont(systemFontOfSize(kCellTextLabelFontSize));
    return cell;
}

void OptionsTableViewController::tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    callOptional(delegate(), [&](OptionsTableViewControllerDelegate& d) { d.didSelectItemAt(indexPath.row); });
}
