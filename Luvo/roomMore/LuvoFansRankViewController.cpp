#include "Luvo/roomMore/LuvoFansRankViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoRankCell.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"

namespace {

constexpr qreal kButtonTitleFontSize = 15;
constexpr qreal kNoRecordLabelFontSize = 16;

constexpr qreal kTabHeight = 40;

} // namespace

LuvoFansRankViewController::LuvoFansRankViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoFansRankViewController::~LuvoFansRankViewController()
{
    todayRefresh_.cancel();
}

QString LuvoFansRankViewController::contributionText(double c)
{
    // From a hundred million up in hundred-millions, from ten million up in ten-thousands: each
    // bound itself belongs to the larger unit, so no eight-digit sum stands bare among the others.
    if (c >= 100000000)
        return luvo_tools_detail::localizedFormat("%.2fyi", {c / 100000000});
    if (c >= 10000000)
        return luvo_tools_detail::localizedFormat("%.2fwan", {c / 10000});
    return QString::number(c, 'f', 0);
}

void LuvoFansRankViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Fans top")));
    setViewBackgroundColor(view(), Qt::white);
    const qreal width = viewBounds(view()).width();
    const char* titles[] = {textKey("今日"), textKey("本周"), textKey("本月"), textKey("超级粉丝")};
    const char* names[] = {"todayRankButton", "weekRankButton", "monthRankButton", "superFansRankButton"};
    const qreal tabWidth = width / 4;
    for (int i = 0; i < 4; ++i) {
        auto* button = new Button(QRectF(tabWidth * i, 0, tabWidth, kTabHeight));
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setTitleForState(localizedString(QString::fromUtf8(titles[i])));
        button->setTitleColorForState(LuvoPalette::kSecondaryText, ControlStateNormal);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        addSubview(view(), button);
        tabButtons_[i] = button;
    }
    selImageView_ = new ImageView(QRectF(0, kTabHeight - 3, tabWidth, 3));
    setViewBackgroundColor(selImageView_, LuvoPalette::kAccent);
    addSubview(view(), selImageView_);
    lineView_ = new View(QRectF(0, kTabHeight, width, 0.6));
    setViewBackgroundColor(lineView_, LuvoPalette::kHairline);
    addSubview(view(), lineView_);

    rankTableView_ = new JyTableView(QRectF(0, kTabHeight + 1, width, viewBounds(view()).height() - kTabHeight - 1));
    setAutoresizingMask(rankTableView_, kAutoresizingFlexibleSize);
    rankTableView_->setObjectName(QStringLiteral("rankTableView"));
    rankTableView_->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
    rankTableView_->setDataSource(this);
    rankTableView_->setDelegate(this);
    addSubview(view(), rankTableView_);

    noRecordLabel_ = new Label(QRectF(0, 180, width, 30));
    noRecordLabel_->setObjectName(QStringLiteral("noRecordLabel"));
    noRecordLabel_->setTextAlignment(Qt::AlignHCenter);
    noRecordLabel_->setTextColor(LuvoPalette::kDimText);
    noRecordLabel_->setFont(systemFontOfSize(kNoRecordLabelFontSize));
    noRecordLabel_->setText(localizedString(QStringLiteral("暂无记录")));
    noRecordLabel_->setHidden(true);
    addSubview(view(), noRecordLabel_);
    layoutView();
}

void LuvoFansRankViewController::layoutView()
{
    tabButtons_[Today]->addTarget(this, [this](Button*) { onTodayRankButtonClicked(); });
    tabButtons_[Week]->addTarget(this, [this](Button*) { onWeekRankButtonClicked(); });
    tabButtons_[Month]->addTarget(this, [this](Button*) { onMonthRankButtonClicked(); });
    tabButtons_[Super]->addTarget(this, [this](Button*) { onSuperRankButtonClicked(); });
    if (live_)
        onTodayRankButtonClicked();
    else
        onSuperRankButtonClicked();
}

void LuvoFansRankViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    cancelRefreshTodayRankList();
}

std::optional<LuvoFansRankViewController::Tab> LuvoFansRankViewController::selectedTab() const
{
    for (int i = 0; i < 4; ++i)
        if (tabButtons_[i] && tabButtons_[i]->isSelected())
            return Tab(i);
    return std::nullopt;
}

void LuvoFansRankViewController::selectTab(Tab tab)
{
    for (int i = 0; i < 4; ++i)
        tabButtons_[i]->setSelected(i == tab);
    moveSelectedImageToButton(tabButtons_[tab]);
}

void LuvoFansRankViewController::moveSelectedImageToButton(Button* button)
{
    const QRectF target = viewFrame(button);
    ViewAnimation::animateWithDuration(250, [this, target] {
        const QRectF marker = viewFrame(selImageView_);
        setViewFrame(selImageView_,
                     QRectF(target.center().x() - marker.width() / 2, marker.y(), marker.width(), marker.height()));
    });
}

void LuvoFansRankViewController::onTodayRankButtonClicked()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(73, this);
    if (RoomExtras* room = videoViewController_.data())
        room->setChildDelegate(this);
    if (selectedTab() == Today)
        return;
    selectTab(Today);
    refreshTodayRankList();
    rankTableView_->reloadData();
}

void LuvoFansRankViewController::onWeekRankButtonClicked()
{
    onStoredTab(Week, 74);
}

void LuvoFansRankViewController::onMonthRankButtonClicked()
{
    onStoredTab(Month, 75);
}

void LuvoFansRankViewController::onSuperRankButtonClicked()
{
    onStoredTab(Super, 76);
}

void LuvoFansRankViewController::onStoredTab(Tab tab, int action)
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(action, this);
    cancelRefreshTodayRankList();
    if (selectedTab() == tab)
        return;
    selectTab(tab);
    if (!lists_[tab].isEmpty()) {
        noRecordLabel_->setHidden(true);
        rankTableView_->reloadData();
        return;
    }
    rankTableView_->reloadData();
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestFansRankListParam>();
    param->userId = userId_;
    param->slotType = int(tab); // 1 week, 2 month, 3 all-time
    requestFansRankListWithParam(param);
}

void LuvoFansRankViewController::requestFansRankListWithParam(
    const std::shared_ptr<HttpRequestFansRankListParam>& param)
{
    const int slot = param->slotType;
    LuvoRequest::send(
        this, param,
        [this, slot](const HttpResponseFansRankListResult& reply) {
            hideLoadingView();
            const QList<std::shared_ptr<RankedFans>> fans = recordsOf<RankedFans>(reply.fansList);
            if (!fans.isEmpty()) {
                noRecordLabel_->setHidden(true);
                if (slot >= Week && slot <= Super)
                    lists_[slot] = fans;
            } else {
                // Nothing stored: the tab asks again the next time it is chosen.
                noRecordLabel_->setHidden(false);
            }
            rankTableView_->reloadData();
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
            rankTableView_->reloadData();
        });
}

void LuvoFansRankViewController::refreshTodayRankList()
{
    if (RoomExtras* room = videoViewController_.data())
        room->sendGetRankMsg();
}

void LuvoFansRankViewController::cancelRefreshTodayRankList()
{
    todayRefresh_.cancel();
    if (RoomExtras* room = videoViewController_.data(); room && room->childDelegate() == this)
        room->setChildDelegate(nullptr);
}

void LuvoFansRankViewController::refreshWithNewArray(const QVariantList& list)
{
    QList<std::shared_ptr<RankedFans>> fans;
    for (const QVariant& entry : list)
        if (auto fan = recordCast<RankedFans>(entry))
            fans << fan;
    lists_[Today] = fans;
    noRecordLabel_->setHidden(!fans.isEmpty());
    rankTableView_->reloadData();
    todayRefresh_.cancel();
    todayRefresh_ = Clock::after(kTodayRefreshMs, this, [this] { refreshTodayRankList(); });
}

int LuvoFansRankViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    const std::optional<Tab> tab = selectedTab();
    return tab ? int(lists_[*tab].size()) : 0;
}

qreal LuvoFansRankViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

TableViewCell* LuvoFansRankViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    auto* cell =
        static_cast<LuvoRankCell*>(tableView->dequeueReusableCellWithIdentifier(LuvoRankCell::kReuseIdentifier));
    if (!cell) {
        cell = new LuvoRankCell;
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    }
    const RankedFans& fan = *lists_[*selectedTab()].at(indexPath.row);
    cell->setRankImageViewWithIndexPath(indexPath);
    WebImage::setImageWithURL(cell->avatarImageView(), fan.portrait_path_128,
                              Image::imageNamed(fan.gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen")));
    cell->nameLabel()->setText(fan.nickname);
    // The contribution stands on the name's line: the name stops short of it.
    QRectF name = viewFrame(cell->nameLabel());
    name.setRight(viewFrame(cell->contributionLabel()).left() - 4);
    setViewFrame(cell->nameLabel(), name);
    cell->richLevelImageView()->setImage(LuvoIconManager::getRichLevelIcon(fan.richLevel));
    cell->showLuckyIdOfUser(fan);
    cell->contributionLabel()->setText(contributionText(fan.contribution));
    return cell;
}
