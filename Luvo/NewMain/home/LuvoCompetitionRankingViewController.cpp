#include "Luvo/NewMain/home/LuvoCompetitionRankingViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NewMain/home/HomeListTools.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"
#include "Luvo/NewMain/home/ShowResultView.h"

#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"

namespace {

constexpr qreal kEndTimeLabelFontSize = 12;
const QColor kTableViewBorder(220, 220, 220);

const QString kCellIdentifier = QStringLiteral("familyCell");
constexpr qreal kLineHeight = 30;

} // namespace

LuvoCompetitionRankingViewController::LuvoCompetitionRankingViewController(QObject* parent)
    : LuvoBaseViewController(parent)
{}

void LuvoCompetitionRankingViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setViewBackgroundColor(view(), Qt::white);
    const QRectF bounds = viewBounds(view());
    setTitle(playInfo_ ? playInfo_->playTitle : QString());
    endTimeLabel_ = new Label(QRectF(10, 0, bounds.width() - 20, kLineHeight));
    endTimeLabel_->setObjectName(QStringLiteral("endTimeLabel"));
    endTimeLabel_->setFont(systemFontOfSize(kEndTimeLabelFontSize));
    endTimeLabel_->setTextColor(LuvoPalette::kSecondaryText);
    endTimeLabel_->setText(intervalTime_);
    addSubview(view(), endTimeLabel_);
    tableView_ = new TableView(QRectF(0, kLineHeight, bounds.width(), bounds.height() - kLineHeight));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    ViewLayer::of(tableView_)->setBorderWidth(LuvoPalette::kHairlineWidth);
    ViewLayer::of(tableView_)->setBorderColor(kTableViewBorder);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    if (playInfo_ && playInfo_->playStat == 1) {
        headerView_ = new PullRefreshTableHeaderView(QRectF(0, -60, bounds.width(), 60));
        headerView_->setDelegate(this);
        addSubview(tableView_, headerView_);
        headerView_->refreshLastUpdatedDate();
    }
    requestRankingList();
}

void LuvoCompetitionRankingViewController::doneRefreshingTableViewData()
{
    reloading_ = false;
    if (headerView_)
        headerView_->refreshScrollViewDataSourceDidFinishedLoading(tableView_);
}

void LuvoCompetitionRankingViewController::requestRankingList()
{
    if (!LuvoTools::checkNetworkConnection()) {
        if (reloading_)
            Clock::after(0, this, [this] { doneRefreshingTableViewData(); });
        return;
    }
    // A refresh goes out even while a page is out; that page's reply is then stale.
    if (requesting_ && !reloading_)
        return;
    requesting_ = true;
    if (reloading_)
        ++generation_;
    else if (!rankingListArray_.isEmpty())
        tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
    else
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestPeriodMatchPlayResult>();
    param->start = reloading_ ? 0 : int(rankingListArray_.size());
    param->offset = kPageSize;
    param->playId = playInfo_ ? playInfo_->playId : 0;
    const int start = param->start;
    const int generation = generation_;
    const auto done = [this, generation]() -> bool {
        if (generation != generation_)
            return false;
        requesting_ = false;
        hideLoadingView();
        if (tableView_->tableFooterView())
            tableView_->setTableFooterView(nullptr);
        if (reloading_)
            doneRefreshingTableViewData();
        return true;
    };
    LuvoRequest::send(
        this, param,
        [this, start, done](const HttpResponseResult&, const QVariantMap& reply) {
            if (!done() || (start != 0 && start != rankingListArray_.size()))
                return;
            if (const int total = reply.value(QStringLiteral("rankTotal")).toInt())
                rankCount_ = total;
            if (start == 0)
                rankingListArray_.clear();
            const QString prefix = reply.value(QStringLiteral("pathPrefix")).toString();
            for (const std::shared_ptr<RankInfo>& entry :
                 recordsOf<RankInfo>(reply.value(QStringLiteral("rankList")).toList())) {
                if (!entry->portrait_path_128.isEmpty())
                    entry->portrait_path_128 = LuvoHallDataSource::joinPath(prefix, entry->portrait_path_128);
                rankingListArray_ << entry;
            }
            tableView_->reloadData();
        },
        [this, done](const LuvoRequest::Failure& failure) {
            if (done() && !LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

int LuvoCompetitionRankingViewController::numberOfSectionsInTableView(TableView*)
{
    return int(rankingListArray_.size());
}

int LuvoCompetitionRankingViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return 1;
}

qreal LuvoCompetitionRankingViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return CompetitionDetailCell::kRowHeight;
}

TableViewCell* LuvoCompetitionRankingViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                                    const IndexPath& indexPath)
{
    const int index = indexPath.section;
    return CompetitionDetailCell::forEntry(tableView, kCellIdentifier, this, *rankingListArray_.at(index), index,
                                           riseCount());
}

qreal LuvoCompetitionRankingViewController::tableViewHeightForFooterInSection(TableView*, int section)
{
    return riseCount() != 0 && section == riseCount() - 1 ? kRiseFooterHeight : 0;
}

QWidget* LuvoCompetitionRankingViewController::tableViewViewForFooterInSection(TableView* tableView, int section)
{
    if (tableViewHeightForFooterInSection(tableView, section) == 0)
        return nullptr;
    return makeRiseCountFooter(viewBounds(tableView).width(), kRiseFooterHeight, riseCount(),
                               LuvoPalette::kListBackground);
}

void LuvoCompetitionRankingViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView,
                                                                                     TableViewCell*,
                                                                                     const IndexPath& indexPath)
{
    if (rankingListArray_.size() < rankCount_ && numberOfSectionsInTableView(tableView) - indexPath.section <= 1)
        requestRankingList();
}

void LuvoCompetitionRankingViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView,
                                                                            const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const RankInfo& entry = *rankingListArray_.at(indexPath.section);
    context().app->enterVideoChatRoomWithExtraInfo(entry.userId, {{QStringLiteral("roomMode"), entry.roomMode}});
}

void LuvoCompetitionRankingViewController::onBtnDetailCell(int tag, CompetitionDetailCell* cell)
{
    const int index = tag - CompetitionDetailCell::kFirstDetailTag;
    if (index < 0 || index >= rankingListArray_.size())
        return;
    ShowResultView::showOverRootView(view(), *rankingListArray_.at(index), cell);
}

void LuvoCompetitionRankingViewController::scrollViewDidScroll(ScrollView* scrollView)
{
    if (headerView_)
        headerView_->refreshScrollViewDidScroll(scrollView);
}

void LuvoCompetitionRankingViewController::scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool)
{
    if (headerView_)
        headerView_->refreshScrollViewDidEndDragging(scrollView);
}

void LuvoCompetitionRankingViewController::refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView*)
{
    reloading_ = true;
    requestRankingList();
}

bool LuvoCompetitionRankingViewController::refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView*)
{
    return reloading_;
}

QDateTime LuvoCompetitionRankingViewController::refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView*)
{
    return QDateTime::fromMSecsSinceEpoch(Clock::now());
}
