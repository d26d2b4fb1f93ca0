#include "Luvo/Setting/LuvoAnimSettingViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/user_defaults.h"

namespace {

constexpr QRectF kLabelFrame(10, 0, 200, 44);
constexpr qreal kLabelFontSize = 14;
constexpr QRectF kFooterFrame(0, 0, 320, 30);
constexpr QRectF kFooterLabelFrame(10, 5, 300, 20);
constexpr qreal kFooterLabelFontSize = 12;

} // namespace

LuvoAnimSettingViewController::LuvoAnimSettingViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

TableViewCell* LuvoAnimSettingViewController::makeCell(const QString& key, const char* defaultKey,
                                                       QPointer<Switch>* toggle)
{
    auto* cell = new TableViewCell;
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    setViewBackgroundColor(cell->contentView(), Qt::white);
    auto* label = new Label(kLabelFrame);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(LuvoPalette::kDarkText);
    label->setText(localizedString(key));
    addSubview(cell->contentView(), label);
    *toggle =
        new Switch(QRectF(320 - Switch::kWidth - 10, (44 - Switch::kHeight) / 2, Switch::kWidth, Switch::kHeight));
    (*toggle)->setObjectName(QLatin1String(defaultKey) + QStringLiteral("Switch"));
    (*toggle)->setOnTintColor(LuvoPalette::kAccent);
    // What is stored decides what the switch shows: on means the animation plays.
    (*toggle)->setOn(!UserDefaults::standardUserDefaults().boolForKey(QLatin1String(defaultKey)));
    (*toggle)->addTarget(this, [this](Switch* sender) { onToggle(sender); });
    addSubview(cell->contentView(), *toggle);
    return cell;
}

void LuvoAnimSettingViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("房间动画")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    cell0_ = makeCell(QStringLiteral("礼物动画"), kGiftAnimationDisabled, &toggle0_);
    cell1_ = makeCell(QStringLiteral("飞屏动画"), kFlyAnimationDisabled, &toggle1_);
    tableView_ = new TableView(viewBounds(view()), TableView::Style::Grouped);
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("animTable"));
    setViewBackgroundColor(tableView_, LuvoPalette::kScreenBackground);
    EdgeInsets inset = tableView_->contentInset();
    inset.top += 10;
    tableView_->setContentInset(inset);
    auto* footer = new View(kFooterFrame);
    auto* lblFooter = new Label(kFooterLabelFrame);
    lblFooter->setObjectName(QStringLiteral("lblFooter"));
    lblFooter->setFont(systemFontOfSize(kFooterLabelFontSize));
    lblFooter->setTextColor(LuvoPalette::kSecondaryText);
    lblFooter->setText(localizedString(QStringLiteral("关闭后将不在房间中")));
    addSubview(footer, lblFooter);
    tableView_->setTableFooterView(footer);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
}

int LuvoAnimSettingViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return 2;
}

TableViewCell* LuvoAnimSettingViewController::tableViewCellForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    return indexPath.row == 0 ? cell0_.get() : cell1_.get();
}

void LuvoAnimSettingViewController::onToggle(Switch* sender)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (sender == toggle0_)
        defaults.setBoolForKey(!sender->isOn(), QLatin1String(kGiftAnimationDisabled));
    else if (sender == toggle1_)
        defaults.setBoolForKey(!sender->isOn(), QLatin1String(kFlyAnimationDisabled));
    defaults.synchronize();
}
