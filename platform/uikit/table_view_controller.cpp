#include "platform/uikit/table_view_controller.h"

TableViewController::TableViewController(TableView::Style style, QObject* parent)
    : ViewController(parent), style_(style)
{}

TableView* TableViewController::tableView()
{
    return qobject_cast<TableView*>(view());
}

void TableViewController::loadView()
{
    auto* table = new TableView(Screen::bounds(), style_);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
}

void TableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (!loadedOnce_) {
        loadedOnce_ = true;
        tableView()->reloadData();
    }
}
