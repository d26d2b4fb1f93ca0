#include "Luvo/Family/LuvoFamilyRankingViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoRankCell.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr qreal kButtonTitleFontSize = 15;
constexpr qreal kNoRecordLabelFontSize = 16;
constexpr QRectF kArrowFrame(0, 0, 9, 16);

constexpr qreal kButtonsHeight = 40;
constexpr int kActionProfile = 66;

const char* const kPeriodNames[] = {"todayRankButton", "weekRankButton", "monthRankButton", "superRankButton"};
const char* const kPeriodTitles[] = {textKey("日榜"), textKey("周榜"), textKey("月榜"), textKey("超级榜")};

} // namespace

LuvoFamilyRankingViewController::LuvoFamilyRankingViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    rankings_ = new LuvoFamilyRankingDataSource(0, this);
}

void LuvoFamilyRankingViewController::setFamilyId(int familyId)
{
    familyId_ = familyId;
    delete rankings_;
    rankings_ = new LuvoFamilyRankingDataSource(familyId, this);
}

QString LuvoFamilyRankingViewController::menuText(int row) const
{
    return row == 0 ? localizedString(QStringLiteral("Family Star TOP10"))
                    : localizedString(QStringLiteral("Family Rich TOP10"));
}

void LuvoFamilyRankingViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setViewBackgroundColor(view(), Qt::white);
    buildViews();
    setTitleText(menuText(0));
    navigationItem()->setTitleView(menu_->titleButton());
    rankType_ = 0;
    onTodayRankButtonClicked(nullptr);
    menu_->table()->reloadData();
    menu_->table()->selectRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0), false);
}

void LuvoFamilyRankingViewController::buildViews()
{
    const QRectF bounds = viewBounds(view());
    const qreal quarter = bounds.width() / 4;
    for (int i = 0; i < 4; ++i) {
        auto* button = new Button(QRectF(quarter * i, 0, quarter, kButtonsHeight));
        button->setObjectName(QString::fromLatin1(kPeriodNames[i]));
        button->setTitleForState(localizedString(QString::fromUtf8(kPeriodTitles[i])));
        button->setTitleColorForState(LuvoPalette::kDarkText);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        addSubview(view(), button);
        periodButtons_[i] = button;
    }
    periodButtons_[Today]->addTarget(this, [this](Button* b) { onTodayRankButtonClicked(b); });
    periodButtons_[Week]->addTarget(this, [this](Button* b) { onWeekRankButtonClicked(b); });
    periodButtons_[Month]->addTarget(this, [this](Button* b) { onMonthRankButtonClicked(b); });
    periodButtons_[Super]->addTarget(this, [this](Button* b) { onSuperRankButtonClicked(b); });
    selImageView_ = new ImageView(QRectF(10, kButtonsHeight - 3, quarter - 20, 3));
    selImageView_->setObjectName(QStringLiteral("selImageView"));
    setViewBackgroundColor(selImageView_, LuvoPalette::kAccent);
    addSubview(view(), selImageView_);
    auto* separator = new View(QRectF(0, kButtonsHeight, bounds.width(), LuvoPalette::kHairlineWidth));
    setViewBackgroundColor(separator, LuvoPalette::kHairline);
    addSubview(view(), separator);

    rankingTableView_ =
        new TableView(QRectF(0, kButtonsHeight + 1, bounds.width(), bounds.height() - kButtonsHeight - 1));
    setAutoresizingMask(rankingTableView_, kAutoresizingFlexibleSize);
    rankingTableView_->setObjectName(QStringLiteral("rankingTableView"));
    rankingTableView_->setDataSource(this);
    rankingTableView_->setDelegate(this);
    rankingTableView_->setSeparatorColor(LuvoPalette::kHairline);
    addSubview(view(), rankingTableView_);

    noRecordLabel_ = new Label(QRectF(0, 180, bounds.width(), 30));
    noRecordLabel_->setObjectName(QStringLiteral("noRecordLabel"));
    noRecordLabel_->setTextAlignment(Qt::AlignHCenter);
    noRecordLabel_->setTextColor(LuvoPalette::kDimText);
    noRecordLabel_->setFont(systemFontOfSize(kNoRecordLabelFontSize));
    noRecordLabel_->setText(localizedString(QStringLiteral("暂无记录")));
    noRecordLabel_->setHidden(true);
    addSubview(view(), noRecordLabel_);

    // Over everything else.
    menu_ = new LuvoRankingMenu(view(), 2, this, this, this);
}

void LuvoFamilyRankingViewController::setTitleText(const QString& text)
{
    menu_->setTitleText(text);
}

// --- Periods ------------------------------------------------------------------------------------

int LuvoFamilyRankingViewController::selectedPeriod() const
{
    for (int i = 0; i < 4; ++i) {
        if (periodButtons_[i]->isSelected())
            return i;
    }
    return Today;
}

void LuvoFamilyRankingViewController::onTodayRankButtonClicked(Button* sender)
{
    onPeriodButton(Today, sender, 73);
}

void LuvoFamilyRankingViewController::onWeekRankButtonClicked(Button* sender)
{
    onPeriodButton(Week, sender ? sender : periodButtons_[Week], 74);
}

void LuvoFamilyRankingViewController::onMonthRankButtonClicked(Button* sender)
{
    onPeriodButton(Month, sender ? sender : periodButtons_[Month], 75);
}

void LuvoFamilyRankingViewController::onSuperRankButtonClicked(Button* sender)
{
    onPeriodButton(Super, sender ? sender : periodButtons_[Super], 76);
}

void LuvoFamilyRankingViewController::onPeriodButton(Period period, Button* sender, int action)
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(action, this);
    // Only the today tab may be chosen again without a sender: that is how the screen loads afresh.
    if (sender && periodButtons_[period]->isSelected())
        return;
    hideErrorView();
    moveSelectedImageToButton(periodButtons_[period]);
    for (int i = 0; i < 4; ++i)
        periodButtons_[i]->setSelected(i == period);
    requestRankType_ = rankType_ != 0 ? 1 : 0;
    requestSlotType_ = period;
    requestRankListWithParam();
}

void LuvoFamilyRankingViewController::moveSelectedImageToButton(Button* button)
{
    const qreal centre = viewFrame(button).center().x();
    ViewAnimation::animateWithDuration(250, [this, centre] {
        QRectF marker = viewFrame(selImageView_);
        marker.moveLeft(centre - marker.width() / 2);
        setViewFrame(selImageView_, marker);
    });
}

void LuvoFamilyRankingViewController::requestRankListWithParam()
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    using Outcome = LuvoFamilyRankingDataSource::Outcome;
    rankings_->request(requestRankType_, requestSlotType_, [this](Outcome outcome) {
        hideLoadingView();
        if (outcome == Outcome::TokenRefused)
            return; // the invalid-login alert speaks
        if (outcome == Outcome::Failed) {
            showToastView(localizedString(QStringLiteral("Loading Failed")));
            rankingTableView_->setHidden(true);
            showErrorView();
            return;
        }
        const bool empty = outcome == Outcome::Empty;
        noRecordLabel_->setHidden(!empty);
        rankingTableView_->setHidden(empty);
        if (!empty)
            rankingTableView_->reloadData();
    });
}

void LuvoFamilyRankingViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    requestRankListWithParam();
}

// --- Menu ---------------------------------------------------------------------------------------

void LuvoFamilyRankingViewController::onMenuButtonClicked()
{
    menu_->toggle();
}

void LuvoFamilyRankingViewController::showMenuView()
{
    menu_->show();
}

void LuvoFamilyRankingViewController::hideMenuView()
{
    menu_->hide();
}

void LuvoFamilyRankingViewController::chooseMenuRow(int row)
{
    hideMenuView();
    if (row == rankType_)
        return;
    rankType_ = row;
    for (Button* period : periodButtons_)
        period->setHidden(false);
    onTodayRankButtonClicked(nullptr);
    setTitleText(menuText(row));
    menu_->table()->reloadData();
}

// --- Tables -------------------------------------------------------------------------------------

QList<std::shared_ptr<RankedFans>> LuvoFamilyRankingViewController::shownList() const
{
    return rankings_->list(rankType_, selectedPeriod());
}

int LuvoFamilyRankingViewController::tableViewNumberOfRowsInSection(TableView* tableView, int)
{
    if (viewTag(tableView) == kMenuTableTag)
        return 2;
    return int(shownList().size());
}

qreal LuvoFamilyRankingViewController::tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath&)
{
    return viewTag(tableView) == kMenuTableTag ? LuvoRankingMenu::kRowHeight : LuvoRankCell::kRowHeight;
}

TableViewCell* LuvoFamilyRankingViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                               const IndexPath& indexPath)
{
    if (viewTag(tableView) == kMenuTableTag)
        return LuvoRankingMenu::menuCell(tableView, menuText(indexPath.row), indexPath.row == rankType_);
    auto* cell =
        static_cast<LuvoRankCell*>(tableView->dequeueReusableCellWithIdentifier(LuvoRankCell::kReuseIdentifier));
    if (!cell) {
        cell = new LuvoRankCell;
        auto* arrow = new ImageView(kArrowFrame);
        arrow->setImage(Image::imageNamed(QStringLiteral("gray_accessoryarrow")));
        cell->setAccessoryView(arrow);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        setViewBackgroundColor(cell, Qt::transparent);
    }
    const QList<std::shared_ptr<RankedFans>> list = shownList();
    if (indexPath.row >= list.size())
        return cell;
    const RankedFans& entry = *list.at(indexPath.row);
    cell->setRankImageViewWithIndexPath(indexPath);
    setViewTag(cell, entry.userId);
    WebImage::setImageWithURL(cell->avatarImageView(), entry.portrait_path_128,
                              Image::imageNamed(entry.gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen")));
    cell->nameLabel()->setText(entry.nickname);
    const bool star = rankType_ == 0;
    cell->actorLevelImageView()->setImage(star ? LuvoIconManager::getActorLevelIcon(entry.actorLevel) : nullptr);
    cell->richLevelImageView()->setImage(star ? nullptr : LuvoIconManager::getRichLevelIcon(entry.richLevel));
    return cell;
}

void LuvoFamilyRankingViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    if (viewTag(tableView) == kMenuTableTag) {
        chooseMenuRow(indexPath.row);
        return;
    }
    tableView->deselectRowAtIndexPath(indexPath, true);
    TableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath);
    if (!cell || !context().app)
        return;
    const int userId = viewTag(cell);
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(
        kActionProfile, this, QVariantMap{{QStringLiteral("roomId"), QString::number(userId)}});
    context().app->showNameCard(userId);
}
