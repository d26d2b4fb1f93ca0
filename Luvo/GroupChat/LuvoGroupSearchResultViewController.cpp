#include "Luvo/GroupChat/LuvoGroupSearchResultViewController.h"

#include "Luvo/Common/JyGroupCell.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr qreal kLabelFontSize = 15;

constexpr qreal kWidth = 320;
const QColor kHeaderText(195, 195, 195);

} // namespace

LuvoGroupSearchResultViewController::LuvoGroupSearchResultViewController(const QString& content,
                                                                         std::shared_ptr<LuvoXMPPSearchGroupMsg> msg,
                                                                         QObject* parent)
    : LuvoBaseViewController(parent), content_(content), msg_(std::move(msg))
{}

void LuvoGroupSearchResultViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("搜索")) + u'"' + content_ + u'"');
    table_ = new TableView(viewBounds(view()), TableView::Style::Plain, view());
    setAutoresizingMask(table_, kAutoresizingFlexibleSize);
    table_->setObjectName(QStringLiteral("searchResultTable"));
    table_->setSeparatorStyle(TableView::SeparatorStyle::None);
    table_->setTableFooterView(new View(QRectF(0, 0, kWidth, 0)));
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->reloadData();
}

int LuvoGroupSearchResultViewController::tableViewNumberOfRowsInSection(TableView*, int section)
{
    if (!msg_)
        return 0;
    return section == 0 ? (msg_->group ? 1 : 0) : int(msg_->ownerGroup.size());
}

LuvoXMPPGroupObjectPtr LuvoGroupSearchResultViewController::groupAt(const IndexPath& indexPath) const
{
    if (!msg_)
        return nullptr;
    if (indexPath.section == 0)
        return msg_->group;
    return indexPath.row < msg_->ownerGroup.size() ? msg_->ownerGroup.at(indexPath.row) : nullptr;
}

TableViewCell* LuvoGroupSearchResultViewController::tableViewCellForRowAtIndexPath(TableView* table,
                                                                                   const IndexPath& indexPath)
{
    auto* cell = static_cast<JyGroupCell*>(table->dequeueReusableCellWithIdentifier(JyGroupCell::kReuseIdentifier));
    if (!cell)
        cell = JyGroupCell::loadFromNib();
    if (const LuvoXMPPGroupObjectPtr group = groupAt(indexPath))
        cell->setInfo(group->name, group->portrait, group->groupID);
    return cell;
}

qreal LuvoGroupSearchResultViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return JyGroupCell::kRowHeight;
}

qreal LuvoGroupSearchResultViewController::tableViewHeightForHeaderInSection(TableView* table, int section)
{
    return tableViewNumberOfRowsInSection(table, section) > 0 ? kHeaderHeight : 0;
}

QWidget* LuvoGroupSearchResultViewController::tableViewViewForHeaderInSection(TableView* table, int section)
{
    if (tableViewNumberOfRowsInSection(table, section) == 0)
        return nullptr;
    auto* header = new View(QRectF(0, 0, kWidth, kHeaderHeight));
    setViewBackgroundColor(header, LuvoPalette::kScreenBackground);
    for (qreal y : {0.0, kHeaderHeight - 0.5}) {
        auto* line = new View(QRectF(0, y, kWidth, 0.5), header);
        setViewBackgroundColor(line, LuvoPalette::kMuted);
    }
    auto* label = new Label(QRectF(12, 0, kWidth - 24, kHeaderHeight), header);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(kHeaderText);
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setText(localizedString(section == 0 ? QStringLiteral("群组") : QStringLiteral("群主")));
    return header;
}

void LuvoGroupSearchResultViewController::tableViewDidSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    const LuvoXMPPGroupObjectPtr group = groupAt(indexPath);
    LuvoEntryPoints* app = context().app;
    NavigationController* nav = app && app->navController() ? app->navController() : navigationController();
    if (group && nav)
        nav->pushViewController(new LuvoGroupDetailViewController(group->groupID), true);
}
