#include "Luvo/NameCard/LuvoNameCardGroupsSection.h"

#include "Luvo/Common/JyGroupCell.h"
#include "Luvo/NameCard/LuvoNameCardStyle.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kTitleFrame(10, 6, 200, 18);
constexpr qreal kTitleFontSize = 14;

} // namespace

LuvoNameCardGroupsSection::LuvoNameCardGroupsSection(qreal width) : View(QRectF(0, 0, width, 90))
{
    namecard_style::styleSection(this, "groupView");
    title_ = new Label(kTitleFrame, this);
    title_->setObjectName(QStringLiteral("groupLabel"));
    title_->setFont(systemFontOfSize(kTitleFontSize));
    title_->setTextColor(LuvoPalette::kDarkText);
    title_->setText(localizedString(QStringLiteral("群组")));
    tableView_ = new TableView(QRectF(0, 28, width, 60), TableView::Style::Plain, this);
    tableView_->setObjectName(QStringLiteral("groupTableView"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setRowHeight(kRowHeight);
    tableView_->setScrollEnabled(false);
}

void LuvoNameCardGroupsSection::showGroups(const QList<Row>& rows)
{
    rows_ = rows;
    tableView_->reloadData();
    QRectF table = viewFrame(tableView_);
    table.setHeight(rows_.size() * kRowHeight);
    setViewFrame(tableView_, table);
    QRectF frame = viewFrame(this);
    frame.setHeight(table.bottom());
    setViewFrame(this, frame);
}

int LuvoNameCardGroupsSection::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(rows_.size());
}

qreal LuvoNameCardGroupsSection::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

TableViewCell* LuvoNameCardGroupsSection::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                         const IndexPath& indexPath)
{
    auto* cell = static_cast<JyGroupCell*>(tableView->dequeueReusableCellWithIdentifier(JyGroupCell::kReuseIdentifier));
    if (!cell)
        cell = JyGroupCell::loadFromNib();
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    setViewHidden(cell->lineView(), false);
    setViewHidden(cell->rightArrowView(), true);
    const Row& row = rows_.at(indexPath.row);
    cell->setInfo(row.name, row.portrait, row.groupId, row.onlyMyself);
    return cell;
}

void LuvoNameCardGroupsSection::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row >= 0 && indexPath.row < rows_.size() && onSelect)
        onSelect(rows_.at(indexPath.row).groupId);
}
