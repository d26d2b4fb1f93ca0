/*
 * Acts as its own data source and delegate over one held list: setGroupList swaps the list and
 * reloads, and the row callbacks then read groupList_ by row index. A tap turns the row back into
 * a group id and pushes the controller made for it.
 */
#include "Luvo/GroupChat/JyGroupListView.h"

#include "Luvo/Common/JyGroupCell.h"
#include "Luvo/Common/LuvoEntryPoints.h"

#include "platform/uikit/navigation_controller.h"

JyGroupListView::JyGroupListView(const QRectF& frame, QWidget* parent) : JyTableView(frame, Style::Plain, parent)
{
    setObjectName(QStringLiteral("groupListView"));
    setDataSource(this);
    setDelegate(this);
    setSeparatorStyle(SeparatorStyle::None);
    // No separator lines below the last row.
    setTableFooterView(new View(QRectF(0, 0, frame.width(), 0)));
}

void JyGroupListView::setGroupList(const QList<LuvoXMPPGroupObjectPtr>& list)
{
    // Compares the shared storage, not the groups, so an equal list built separately still
    // reloads. listSet_ lets the first call through, as two empty lists may count as shared.
    if (listSet_ && list.isSharedWith(groupList_))
        return;
    listSet_ = true;
    groupList_ = list;
    reloadData();
}

int JyGroupListView::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(groupList_.size());
}

TableViewCell* JyGroupListView::tableViewCellForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    auto* cell = static_cast<JyGroupCell*>(dequeueReusableCellWithIdentifier(JyGroupCell::kReuseIdentifier));
    if (!cell)
        cell = JyGroupCell::loadFromNib();
    const LuvoXMPPGroupObjectPtr& group = groupList_.at(indexPath.row);
    cell->setInfo(group->name, group->portrait, group->groupID);
    return cell;
}

qreal JyGroupListView::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return JyGroupCell::kRowHeight;
}

void JyGroupListView::tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    deselectRowAtIndexPath(indexPath, true);
    LuvoEntryPoints* app = app_;
    // The row is checked against the list as it is now, and a null controller pushes nothing.
    if (!app || !app->navController() || indexPath.row >= groupList_.size())
        return;
    if (ViewController* profile = app->makeGroupDetailViewController(groupList_.at(indexPath.row)->groupID))
        app->navController()->pushViewController(profile, true);
}

void JyGroupListView::mousePressEvent(QMouseEvent* event)
{
    // The QPointer turns null when the field is destroyed, so a list that outlives it skips this.
    if (tf2ResignFirstResponder_ && tf2ResignFirstResponder_->isEditing())
        tf2ResignFirstResponder_->resignFirstResponder();
    JyTableView::mousePressEvent(event);
}
