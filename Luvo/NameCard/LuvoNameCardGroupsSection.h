// The card's section of groups under the title "群组": one row a group (portrait, name, number, and
// on the own card a mark on the groups someone else created), as tall as its rows; a tapped row is
// reported with its group.
//
//   groups_ = new LuvoNameCardGroupsSection(320);
//   groups_->onSelect = [this](int groupId) { ... };
//   groups_->showGroups({{name, portrait, groupId, onlyMyself}, ...});
//
// Main thread only.
#pragma once

#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

#include <QList>
#include <QString>

#include <functional>

class Label;

class LuvoNameCardGroupsSection : public View, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 60;

    struct Row {
        QString name;
        QString portrait;
        int groupId = 0;
        bool onlyMyself = false; // the own card's mark: another user created it
    };

    explicit LuvoNameCardGroupsSection(qreal width);

    // The rows, with the section's height fitted to them.
    void showGroups(const QList<Row>& rows);

    std::function<void(int groupId)> onSelect;

    TableView* tableView() const { return tableView_; }

    // TableViewDataSource / TableViewDelegate
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    Label* title_ = nullptr;
    TableView* tableView_ = nullptr;
    QList<Row> rows_;
};
