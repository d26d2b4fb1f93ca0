/*
 * Shows ranking lists of five kinds, chosen from a drop-down menu, with a strip of buttons that
 * picks the period. A menu choice sets rankType_, swaps or retitles the buttons and forces a press
 * of the first one; a press selects the button, moves the marker and sends a request. The reply is
 * stored in rankLists_ or giftLists_ under the pair it was asked for, and the table is then
 * reloaded. Rows are looked up from rankType_ and the selected button, so these two must be set
 * before a reload. One set of table callbacks serves both the menu and the ranking table.
 */
#include "Luvo/NewMain/home/RankingViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoRankCell.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr qreal kButtonTitleFontSize = 15;
constexpr qreal kNoRecordLabelFontSize = 16;
constexpr QRectF kArrowFrame(0, 0, 9, 16);

constexpr int kActionProfile = 66;
// First half of the giftLists_ key; requestGiftRankList also picks the request type by it.
constexpr int kWeekThis = 0;
constexpr int kWeekLast = 1;

// These three arrays share the index of periodButtons_. The last one relabels the same four
// buttons for RenqiKind, so its order must agree with the pairs in pairFor.
const char* const kPeriodNames[] = {"todayRankButton", "weekRankButton", "monthRankButton", "superRankButton"};
const char* const kPeriodTitles[] = {textKey("日榜"), textKey("周榜"), textKey("月榜"), textKey("超级榜")};
const char* const kRenqiTitles[] = {textKey("本周明星"), textKey("本周富豪"), textKey("上周明星"), textKey("上周富豪")};

Button* tabButton(const QRectF& frame, const QString& name, const QString& title)
{
    auto* button = new Button(frame);
    button->setObjectName(name);
    button->setTitleForState(title);
    button->setTitleColorForState(LuvoPalette::kDarkText);
    // Selection shows in the title colour; the bar under the buttons is moved separately by
    // moveSelectedImageToButton.
    button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
    button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
    return button;
}

} // namespace

RankingViewController::RankingViewController(QObject* parent)
    : LuvoBaseViewController(parent), requestParam_(std::make_shared<HttpRequestRankListParam>())
{}

RankingViewController::~RankingViewController() = default;

// An absent pair gives an empty list, and looking it up adds no entry to the map.
QList<std::shared_ptr<RankedFans>> RankingViewController::rankList(int rankType, int slotType) const
{
    const auto found = rankLists_.find({rankType, slotType});
    return found == rankLists_.end() ? QList<std::shared_ptr<RankedFans>>{} : found->second;
}

QList<std::shared_ptr<RankedGift>> RankingViewController::giftList(int week, int userType) const
{
    const auto found = giftLists_.find({week, userType});
    return found == giftLists_.end() ? QList<std::shared_ptr<RankedGift>>{} : found->second;
}

// Menu rows and kinds are the same numbers: chooseMenuRow stores the tapped row in rankType_
// directly, so the menu order cannot change without the kinds.
QString RankingViewController::menuText(int row) const
{
    switch (row) {
    case StarKind: return luvo_tools_detail::localizedFormat("明星TOP10", {kRankCount});
    case RichKind: return luvo_tools_detail::localizedFormat("Rich TOP10", {kRankCount});
    case GiftStarKind: return localizedString(QStringLiteral("Weekly gift star TOP"));
    case GiftRichKind: return localizedString(QStringLiteral("Weekly gift rich TOP"));
    default: return localizedString(QStringLiteral("人气排行榜"));
    }
}

void RankingViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setViewBackgroundColor(view(), Qt::white);
    // Creates menu_ and the buttons, which the lines below use at once.
    buildViews();
    navigationItem()->setTitleView(menu_->titleButton());
    rankType_ = StarKind;
    // The null sender passes the already-selected check in onPeriodButton, so the first list loads
    // without a tap. rankType_ has to be set by then, as it goes into the request.
    onTodayRankButtonClicked(nullptr);
    menu_->table()->reloadData();
    menu_->table()->selectRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0), false);
    setTitleText(menuText(0));
}

void RankingViewController::buildViews()
{
    const QRectF bounds = viewBounds(view());
    const qreal quarter = bounds.width() / 4;
    // The four buttons split the width evenly: at 320 wide each gets 80, starting at 0, 80, 160
    // and 240.
    for (int i = 0; i < 4; ++i) {
        periodButtons_[i] =
            tabButton(QRectF(quarter * i, 0, quarter, kButtonsHeight), QString::fromLatin1(kPeriodNames[i]),
                      localizedString(QString::fromUtf8(kPeriodTitles[i])));
        addSubview(view(), periodButtons_[i]);
    }
    periodButtons_[Today]->addTarget(this, [this](Button* b) { onTodayRankButtonClicked(b); });
    periodButtons_[Week]->addTarget(this, [this](Button* b) { onWeekRankButtonClicked(b); });
    periodButtons_[Month]->addTarget(this, [this](Button* b) { onMonthRankButtonClicked(b); });
    periodButtons_[Super]->addTarget(this, [this](Button* b) { onSuperRankButtonClicked(b); });
    const qreal half = bounds.width() / 2;
    thisWeekGiftStarButton_ = tabButton(QRectF(0, 0, half, kButtonsHeight), QStringLiteral("thisWeekGiftStarButton"),
                                        localizedString(QStringLiteral("本周")));
    lastWeekGiftStarButton_ = tabButton(QRectF(half, 0, half, kButtonsHeight), QStringLiteral("lastWeekGiftStarButton"),
                                        localizedString(QStringLiteral("上周")));
    thisWeekGiftStarButton_->addTarget(this, [this](Button* b) { onThisWeekGiftStarButtonClicked(b); });
    lastWeekGiftStarButton_->addTarget(this, [this](Button* b) { onLastWeekGiftStarButtonClicked(b); });
    // The two week buttons lie on the same strip as the four period buttons, so they start hidden;
    // chooseMenuRow shows one set at a time.
    for (Button* week : {thisWeekGiftStarButton_, lastWeekGiftStarButton_}) {
        week->setHidden(true);
        addSubview(view(), week);
    }
    // The marker keeps this width under both sets of buttons; moving it changes its left edge and
    // nothing else.
    selImageView_ = new ImageView(QRectF(0, kButtonsHeight - 3, quarter - 20, 3));
    selImageView_->setObjectName(QStringLiteral("selImageView"));
    setViewBackgroundColor(selImageView_, LuvoPalette::kAccent);
    addSubview(view(), selImageView_);
    viewSeperator_ = new View(QRectF(0, kButtonsHeight, bounds.width(), 1));
    setViewFrame(viewSeperator_, QRectF(0, kButtonsHeight, bounds.width(), LuvoPalette::kHairlineWidth));
    setViewBackgroundColor(viewSeperator_, LuvoPalette::kHairline);
    addSubview(view(), viewSeperator_);

    rankingTableView_ =
        new TableView(QRectF(0, kButtonsHeight + 1, bounds.width(), bounds.height() - kButtonsHeight - 1));
    setAutoresizingMask(rankingTableView_, kAutoresizingFlexibleSize);
    rankingTableView_->setObjectName(QStringLiteral("rankingTableView"));
    // The menu's table reports to this object too, so each callback that differs between the two
    // tests kMenuTableTag first.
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
    menu_ = new LuvoRankingMenu(view(), 5, this, this, this);
}

void RankingViewController::setTitleText(const QString& text)
{
    menu_->setTitleText(text);
}

// --- Periods ------------------------------------------------------------------------------------

std::optional<RankingViewController::Period> RankingViewController::selectedPeriod() const
{
    // The buttons themselves hold the chosen period; no member repeats it. Before the first press
    // none is selected and the result is empty.
    for (int i = 0; i < 4; ++i)
        if (periodButtons_[i]->isSelected())
            return Period(i);
    return std::nullopt;
}

std::pair<int, int> RankingViewController::pairFor(int kind, Period period) const
{
    if (kind == RenqiKind) {
        // The first number separates star (4) from rich (5) and the second this week (0) from last
        // week (1), in the order of kRenqiTitles: the third button, titled for last week's stars,
        // gives {4, 1}.
        static const std::pair<int, int> renqi[] = {{4, 0}, {5, 0}, {4, 1}, {5, 1}};
        return renqi[period];
    }
    // For the other kinds the button's index is the slot, so the second button asks for slot 1.
    return {kind, int(period)};
}

void RankingViewController::onTodayRankButtonClicked(Button* sender)
{
    onPeriodButton(Today, sender, 73);
}

void RankingViewController::onWeekRankButtonClicked(Button* sender)
{
    // A null sender is replaced by the button itself, so a call without a sender still meets the
    // already-selected check; the month and super handlers do the same. The today handler passes
    // null through.
    onPeriodButton(Week, sender ? sender : periodButtons_[Week], 74);
}

void RankingViewController::onMonthRankButtonClicked(Button* sender)
{
    onPeriodButton(Month, sender ? sender : periodButtons_[Month], 75);
}

void RankingViewController::onSuperRankButtonClicked(Button* sender)
{
    onPeriodButton(Super, sender ? sender : periodButtons_[Super], 76);
}

void RankingViewController::onPeriodButton(Period period, Button* sender, int action)
{
    // Recorded before the check below, so a second press of the selected button counts as an
    // action though it loads nothing.
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(action, this);
    // Only the today button may be pressed again without a sender: that is how the screen forces
    // a load of the first period.
    if (sender && periodButtons_[period]->isSelected())
        return;
    hideErrorView();
    moveSelectedImageToButton(periodButtons_[period]);
    // Exactly one button is selected after this loop, which selectedPeriod and through it the
    // table rows depend on.
    for (int i = 0; i < 4; ++i)
        periodButtons_[i]->setSelected(i == period);
    const auto [rankType, slotType] = pairFor(rankType_, period);
    // Kept in the member so that a retry can ask for the same list again.
    requestParam_->rankType = rankType;
    requestParam_->slotType = slotType;
    requestRankListWithParam();
}

void RankingViewController::onThisWeekGiftStarButtonClicked(Button* sender)
{
    // chooseMenuRow passes null to get past this check. The button may still be selected from the
    // other gift kind, and without the exception a change from gift stars to gift rich would load
    // nothing.
    if (sender && thisWeekGiftStarButton_->isSelected())
        return;
    hideErrorView();
    thisWeekGiftStarButton_->setSelected(true);
    lastWeekGiftStarButton_->setSelected(false);
    moveSelectedImageToButton(thisWeekGiftStarButton_);
    // The user type is 0 for the star list and 1 for the rich one, the same mapping that
    // shownGifts uses to find the stored list.
    requestThisWeekGiftRankList(rankType_ == GiftStarKind ? 0 : 1);
}

void RankingViewController::onLastWeekGiftStarButtonClicked(Button*)
{
    // The sender is ignored here, so this list cannot be forced to load again by a null sender as
    // the other week's can.
    if (lastWeekGiftStarButton_->isSelected())
        return;
    hideErrorView();
    lastWeekGiftStarButton_->setSelected(true);
    thisWeekGiftStarButton_->setSelected(false);
    moveSelectedImageToButton(lastWeekGiftStarButton_);
    requestLastWeekGiftRankList(rankType_ == GiftStarKind ? 0 : 1);
}

void RankingViewController::moveSelectedImageToButton(Button* button)
{
    // The centre is worked out before the animation block and copied into it. With a view 320 wide
    // the marker is 60 wide: the second period button has its centre at 120, so the marker goes to
    // x 90; the first week button has its centre at 80, so it goes to 50.
    const qreal centre = viewFrame(button).center().x();
    ViewAnimation::animateWithDuration(250, [this, centre] {
        QRectF marker = viewFrame(selImageView_);
        marker.moveLeft(centre - marker.width() / 2);
        setViewFrame(selImageView_, marker);
    });
}

// --- Requests -----------------------------------------------------------------------------------

// Every failure, a refused token too: the invalid-login alert comes beside the screen's own, and
// the retry view asks again once the login is back.
void RankingViewController::showFailure()
{
    showToastView(localizedString(QStringLiteral("Loading Failed")));
    rankingTableView_->setHidden(true);
    showErrorView();
}

void RankingViewController::showList(bool empty)
{
    // The label and the table exclude each other. Showing the table here also brings it back after
    // showFailure has hidden it.
    noRecordLabel_->setHidden(!empty);
    rankingTableView_->setHidden(empty);
    if (!empty)
        rankingTableView_->reloadData();
}

void RankingViewController::requestRankListWithParam()
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    // A request of its own: a later choice cannot change what this one asked for.
    auto param = std::make_shared<HttpRequestRankListParam>();
    param->rankType = requestParam_->rankType;
    param->slotType = requestParam_->slotType;
    param->count = kRankCount;
    // The reply is filed under this pair and not under the buttons' state when it arrives, so a
    // change of period in the meantime cannot put it in the wrong list.
    const std::pair<int, int> slot{param->rankType, param->slotType};
    LuvoRequest::send(
        this, param,
        [this, slot](const HttpResponseResult&, const QVariantMap& reply) {
            hideLoadingView();
            const QVariantList entries = reply.value(QStringLiteral("roomList")).toList();
            // An empty reply shows the label and stores nothing, so a list kept earlier for this
            // pair stays in the map.
            if (entries.isEmpty()) {
                showList(true);
                return;
            }
            // Accepts the pairs that pairFor can give: kinds up to RichKind with slots 0 to 3, and
            // types 4 and 5 with slots 0 and 1. {5, 1} is stored; {5, 2} would not be.
            const bool known = (slot.first <= RichKind && slot.second >= 0 && slot.second <= 3) ||
                               ((slot.first == 4 || slot.first == 5) && (slot.second == 0 || slot.second == 1));
            if (known)
                rankLists_[slot] = recordsOf<RankedFans>(entries);
            // Has to follow the store, because the reload reads its rows back through shownFans.
            showList(false);
        },
        [this](const LuvoRequest::Failure&) {
            hideLoadingView();
            showFailure();
        });
}

void RankingViewController::requestThisWeekGiftRankList(int userType)
{
    requestGiftRankList(kWeekThis, userType);
}

void RankingViewController::requestLastWeekGiftRankList(int userType)
{
    requestGiftRankList(kWeekLast, userType);
}

void RankingViewController::requestGiftRankList(int week, int userType)
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    // The last-week parameter derives from the this-week one, so one pointer type serves both. The
    // class of the object tells the weeks apart; the fields filled in are the same.
    std::shared_ptr<HttpRequestThisWeekGiftListParam> param =
        week == kWeekThis ? std::make_shared<HttpRequestThisWeekGiftListParam>()
                          : std::make_shared<HttpRequestLastWeekGiftListParam>();
    param->userType = userType;
    // A user type other than 0 is filed under 1, since shownGifts looks for 0 or 1.
    const std::pair<int, int> slot{week, userType == 0 ? 0 : 1};
    LuvoRequest::send(
        this, param,
        [this, slot](const HttpResponseResult&, const QVariantMap& reply) {
            hideLoadingView();
            const QVariantList entries = reply.value(QStringLiteral("giftStarList")).toList();
            if (entries.isEmpty()) {
                showList(true);
                return;
            }
            QList<std::shared_ptr<RankedGift>> gifts;
            // Gifts with a total below 1 get no row: totals of 3, 0 and 5 leave two rows, in the
            // order of the reply.
            for (const std::shared_ptr<RankedGift>& gift : recordsOf<RankedGift>(entries))
                if (gift->total >= 1)
                    gifts << gift;
            giftLists_[slot] = gifts;
            showList(false);
        },
        [this](const LuvoRequest::Failure&) {
            hideLoadingView();
            showFailure();
        });
}

void RankingViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    // The kind decides: the week buttons keep their state while hidden.
    if (rankType_ == GiftStarKind || rankType_ == GiftRichKind) {
        const int userType = rankType_ == GiftStarKind ? 0 : 1;
        if (thisWeekGiftStarButton_->isSelected())
            requestThisWeekGiftRankList(userType);
        else
            requestLastWeekGiftRankList(userType);
        return;
    }
    // Repeats the pair that the last period press left in requestParam_.
    requestRankListWithParam();
}

// --- Menu ---------------------------------------------------------------------------------------

void RankingViewController::onMenuButtonClicked()
{
    menu_->toggle();
}

void RankingViewController::showMenuView()
{
    menu_->show();
}

void RankingViewController::hideMenuView()
{
    menu_->hide();
}

void RankingViewController::chooseMenuRow(int row)
{
    hideMenuView();
    // Choosing the kind already on show just closes the menu, with no new request.
    if (row == rankType_)
        return;
    // Must come before the forced presses below, which read rankType_ to decide what to ask for.
    rankType_ = row;
    const bool gifts = row == GiftStarKind || row == GiftRichKind;
    for (Button* period : periodButtons_)
        period->setHidden(gifts);
    thisWeekGiftStarButton_->setHidden(!gifts);
    lastWeekGiftStarButton_->setHidden(!gifts);
    if (gifts) {
        // Coming from the menu, a gift kind opens on this week even if last week was selected when
        // it was left.
        onThisWeekGiftStarButtonClicked(nullptr);
    } else {
        const char* const* titles = row == RenqiKind ? kRenqiTitles : kPeriodTitles;
        for (int i = 0; i < 4; ++i) {
            const QString title = localizedString(QString::fromUtf8(titles[i]));
            // The text is set for each of the three states, so that a selected or pressed button
            // cannot go on showing the former kind's title.
            for (int state : {ControlStateNormal, ControlStateHighlighted, ControlStateSelected})
                periodButtons_[i]->setTitleForState(title, state);
        }
        // A new kind starts at the first button; the null sender loads it even when that button is
        // still selected.
        onTodayRankButtonClicked(nullptr);
    }
    setTitleText(menuText(row));
    // menuCell marks the row equal to rankType_, so the menu needs a reload for the mark to move.
    menu_->table()->reloadData();
}

// --- Tables -------------------------------------------------------------------------------------

QList<std::shared_ptr<RankedFans>> RankingViewController::shownFans() const
{
    // Follows the buttons at once, while the table waits for the reply before it reloads; rankCell
    // allows for the gap.
    const std::optional<Period> period = selectedPeriod();
    if (!period)
        return {};
    const auto [rankType, slotType] = pairFor(rankType_, *period);
    return rankList(rankType, slotType);
}

QList<std::shared_ptr<RankedGift>> RankingViewController::shownGifts() const
{
    // Used for the gift kinds, where chooseMenuRow has already pressed the this-week button, so
    // one of the two weeks is selected by then.
    return giftList(thisWeekGiftStarButton_->isSelected() ? kWeekThis : kWeekLast, rankType_ == GiftStarKind ? 0 : 1);
}

int RankingViewController::tableViewNumberOfRowsInSection(TableView* tableView, int)
{
    // The five menu rows are the five texts of menuText and have to grow together with them.
    if (viewTag(tableView) == kMenuTableTag)
        return 5;
    if (rankType_ == GiftStarKind || rankType_ == GiftRichKind)
        return int(shownGifts().size());
    return int(shownFans().size());
}

qreal RankingViewController::tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath&)
{
    return viewTag(tableView) == kMenuTableTag ? LuvoRankingMenu::kRowHeight : LuvoRankCell::kRowHeight;
}

qreal RankingViewController::tableViewHeightForHeaderInSection(TableView*, int)
{
    return 0;
}

QWidget* RankingViewController::tableViewViewForHeaderInSection(TableView*, int)
{
    return nullptr;
}

TableViewCell* RankingViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    if (viewTag(tableView) == kMenuTableTag)
        return LuvoRankingMenu::menuCell(tableView, menuText(indexPath.row), indexPath.row == rankType_);
    if (rankType_ == GiftStarKind || rankType_ == GiftRichKind)
        return giftCell(tableView, indexPath);
    return rankCell(tableView, indexPath);
}

TableViewCell* RankingViewController::rankCell(TableView* tableView, const IndexPath& indexPath)
{
    const bool renqi = rankType_ == RenqiKind;
    const QString identifier = renqi ? LuvoRankRenqiCell::kReuseIdentifier : LuvoRankCell::kReuseIdentifier;
    // The cast holds because each identifier belongs to one class: a cell reused under the renqi
    // identifier was created as LuvoRankRenqiCell, which the amount line at the end also relies
    // on.
    auto* cell = static_cast<LuvoRankCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        if (renqi) {
            cell = new LuvoRankRenqiCell;
        } else {
            cell = new LuvoRankCell;
            auto* arrow = new ImageView(kArrowFrame);
            arrow->setImage(Image::imageNamed(QStringLiteral("gray_accessoryarrow")));
            cell->setAccessoryView(arrow);
        }
        // Set once at creation, as it does not depend on the entry; what follows the bounds check
        // is set for each row because cells are reused.
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        setViewBackgroundColor(cell, Qt::transparent);
    }
    const QList<std::shared_ptr<RankedFans>> list = shownFans();
    // The table may still have the rows of the former list while the buttons already point at
    // another one. If row 8 is asked for and the new list has 3 entries, the cell goes back
    // without new content.
    if (indexPath.row >= list.size())
        return cell;
    const RankedFans& entry = *list.at(indexPath.row);
    cell->setRankImageViewWithIndexPath(indexPath);
    // The tag carries the user id to tableViewDidSelectRowAtIndexPath.
    setViewTag(cell, entry.userId);
    WebImage::setImageWithURL(cell->avatarImageView(), entry.portrait_path_128,
                              Image::imageNamed(entry.gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen")));
    cell->nameLabel()->setText(entry.nickname);
    bool hostLevel = rankType_ == StarKind;
    // Under RenqiKind the first and third buttons are the star lists, type 4 in pairFor, so they
    // show the host level; the second and fourth show the rich level.
    if (renqi)
        hostLevel = periodButtons_[Today]->isSelected() || periodButtons_[Month]->isSelected();
    // One level icon is set and the other cleared, so a reused cell does not keep the icon of a
    // former kind.
    cell->actorLevelImageView()->setImage(hostLevel ? LuvoIconManager::getActorLevelIcon(entry.actorLevel) : nullptr);
    cell->richLevelImageView()->setImage(hostLevel ? nullptr : LuvoIconManager::getRichLevelIcon(entry.richLevel));
    cell->showLuckyIdOfUser(entry);
    cell->onLiveLabel()->setHidden(entry.liveType == 0);
    if (renqi)
        static_cast<LuvoRankRenqiCell*>(cell)->amountLabel()->setText(QString::number(entry.amount));
    return cell;
}

TableViewCell* RankingViewController::giftCell(TableView* tableView, const IndexPath& indexPath)
{
    auto* cell = static_cast<LuvoRankGiftCell*>(
        tableView->dequeueReusableCellWithIdentifier(LuvoRankGiftCell::kReuseIdentifier));
    if (!cell) {
        cell = new LuvoRankGiftCell;
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        setViewBackgroundColor(cell, Qt::transparent);
    }
    const QList<std::shared_ptr<RankedGift>> list = shownGifts();
    // Same gap as in rankCell: the week or kind can change before the table is reloaded.
    if (indexPath.row >= list.size())
        return cell;
    const RankedGift& gift = *list.at(indexPath.row);
    // Gift rows have no place badge.
    removeFromSuperview(cell->rankImageView());
    setViewTag(cell, gift.userId);
    WebImage::setImageWithURL(cell->avatarImageView(), gift.iphoneIcon, nullptr);
    cell->nameLabel()->setText(gift.giftName);
    cell->recievedNOLabel()->setText(gift.total >= 1 ? luvo_tools_detail::localizedFormat("%d unit(s)", {gift.total})
                                                     : QStringLiteral(""));
    cell->recieverNameLabel()->setText(gift.nickname);
    const bool host = rankType_ == GiftStarKind;
    // The gift star list shows the host level and the gift rich list the rich level; the other
    // icon is cleared for reuse.
    cell->actorLevelImageView()->setImage(host ? LuvoIconManager::getActorLevelIcon(gift.actorLevel) : nullptr);
    cell->richLevelImageView()->setImage(host ? nullptr : LuvoIconManager::getRichLevelIcon(gift.richLevel));
    // Set for each row, since a reused cell may come from a gift with the other setting. The
    // picture is chosen by level: giftLevel 3 loads "ranking list_3".
    cell->starGiftImageView()->setHidden(gift.starGift != 1);
    if (gift.starGift == 1)
        cell->starGiftImageView()->setImage(Image::imageNamed(QStringLiteral("ranking list_%1").arg(gift.giftLevel)));
    return cell;
}

void RankingViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    // The menu row is itself the new kind, so it goes straight to chooseMenuRow.
    if (viewTag(tableView) == kMenuTableTag) {
        chooseMenuRow(indexPath.row);
        return;
    }
    tableView->deselectRowAtIndexPath(indexPath, true);
    TableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath);
    if (!cell)
        return;
    // The id comes from the tag of the drawn cell and not from the list, so the card belongs to
    // the row the user sees even if the buttons have changed since.
    const int userId = viewTag(cell);
    // The remark's "roomId" key holds the user id of the row here.
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(
        kActionProfile, this, QVariantMap{{QStringLiteral("roomId"), QString::number(userId)}});
    context().app->showNameCard(userId);
}
