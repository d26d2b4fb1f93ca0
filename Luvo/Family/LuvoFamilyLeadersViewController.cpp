#include "Luvo/Family/LuvoFamilyLeadersViewController.h"

#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kLabelFrame(10, 9, 120, 20);
constexpr qreal kLabelFontSize = 15;

} // namespace

LuvoFamilyLeadersViewController::LuvoFamilyLeadersViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void LuvoFamilyLeadersViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Family Leaders")));
    tableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("leadersTableView"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
}

int LuvoFamilyLeadersViewController::tableViewNumberOfRowsInSection(TableView*, int section)
{
    if (leadersArray_.isEmpty())
        return 0;
    return section == 0 ? 1 : int(leadersArray_.size()) - 1;
}

QWidget* LuvoFamilyLeadersViewController::tableViewViewForHeaderInSection(TableView* tableView, int section)
{
    const qreal width = viewBounds(tableView).width();
    auto* header = new View(QRectF(0, 0, width, 38));
    setViewBackgroundColor(header, Qt::white);
    auto* line = new View(QRectF(0, 38 - LuvoPalette::kHairlineWidth, width, LuvoPalette::kHairlineWidth));
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    addSubview(header, line);
    auto* label = new Label(kLabelFrame);
    label->setFont(boldSystemFontOfSize(kLabelFontSize));
    label->setTextColor(LuvoPalette::kDarkText);
    setViewBackgroundColor(label, Qt::transparent);
    label->setText(section == 0 ? localizedString(QStringLiteral("Family Leader"))
                                : localizedString(QStringLiteral("Family Deputy")));
    addSubview(header, label);
    return header;
}

TableViewCell* LuvoFamilyLeadersViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                               const IndexPath& indexPath)
{
    auto* cell = static_cast<LuvoAttentionListCell*>(
        tableView->dequeueReusableCellWithIdentifier(LuvoAttentionListCell::kReuseIdentifier));
    if (!cell) {
        cell = LuvoAttentionListCell::loadFromNib();
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        setViewBackgroundColor(cell, Qt::white);
    }
    const int index = indexPath.section == 0 ? 0 : indexPath.row + 1;
    if (index >= leadersArray_.size())
        return cell;
    const FamilyMemberInfo& member = *leadersArray_.at(index);
    WebImage::setImageWithURL(cell->headIconButton(), member.portraitUrl,
                              Image::imageNamed(QStringLiteral("right_head_bg")));
    cell->actorLevelImageView()->setImage(LuvoIconManager::getActorLevelIcon(member.actorLevel));
    setViewHidden(cell->luckyIdImageView(), true);
    setViewHidden(cell->onLiveLabel(), true);
    cell->nameLabel()->setText(member.nickname);
    setViewTag(cell, member.userId);
    return cell;
}

void LuvoFamilyLeadersViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    TableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath);
    if (cell && context().app)
        context().app->showNameCard(viewTag(cell));
}
