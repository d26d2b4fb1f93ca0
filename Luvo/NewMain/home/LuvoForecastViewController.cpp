#include "Luvo/NewMain/home/LuvoForecastViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NewMain/home/HomeListTools.h"
#include "Luvo/NewMain/home/JyForecastCell.h"
#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"

#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"

#include <utility>

namespace {

constexpr qreal kNoMoreLabelFontSize = 13;

const QString kStartTime = QStringLiteral("startTime");
const QString kActRoom = QStringLiteral("actRoom");
const QString kIsSub = QStringLiteral("isSub");

QVariantMap remark(const QString& roomId)
{
    return {{QStringLiteral("roomId"), roomId}};
}

} // namespace

LuvoForecastViewController::LuvoForecastViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

QString LuvoForecastViewController::startYear(const QVariantMap& show)
{
    return LuvoTools::formatYearString(jsonDouble(show.value(kStartTime)) / 1000);
}

QString LuvoForecastViewController::startDate(const QVariantMap& show)
{
    return LuvoTools::formatDateString(jsonDouble(show.value(kStartTime)) / 1000);
}

void LuvoForecastViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    identifier_ = QStringLiteral("ForecastCell");
    setTitle(localizedString(QStringLiteral("节目预告")));
    const QRectF bounds = viewBounds(view());
    tableView_ = new TableView(bounds);
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(tableView_, Qt::transparent);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    lblNoMore_ = new Label(QRectF(0, 0, bounds.width(), 40));
    lblNoMore_->setObjectName(QStringLiteral("lblNoMore"));
    lblNoMore_->setTextAlignment(Qt::AlignCenter);
    lblNoMore_->setFont(systemFontOfSize(kNoMoreLabelFontSize));
    lblNoMore_->setTextColor(LuvoPalette::kSecondaryText);
    allActions_.clear();
    bMore_ = true;
    startTime_ = -1;
    headerView_ = new PullRefreshTableHeaderView(QRectF(0, -60, bounds.width(), 60));
    headerView_->setDelegate(this);
    addSubview(tableView_, headerView_);
    headerView_->refreshLastUpdatedDate();
    requestActionList();
}

void LuvoForecastViewController::doneRefreshingTableViewData()
{
    reloading_ = false;
    headerView_->refreshScrollViewDataSourceDidFinishedLoading(tableView_);
}

void LuvoForecastViewController::requestActionList()
{
    if (!LuvoTools::checkNetworkConnection()) {
        if (reloading_)
            Clock::after(0, this, [this] { doneRefreshingTableViewData(); });
        return;
    }
    // One page at a time: the paging rule can fire again before the page is in.
    if (requesting_)
        return;
    requesting_ = true;
    if (!reloading_) {
        if (!allActions_.isEmpty())
            tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
        else
            showLoadingView(localizedString(QStringLiteral("正在加载...")));
    }
    auto param = std::make_shared<HttpRequestForecastParam>();
    param->startTime = startTime_ + 1;
    param->count = kPageSize;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseForecastResult&, const QVariantMap& reply) {
            requesting_ = false;
            hideLoadingView();
            tableView_->setTableFooterView(nullptr);
            if (reloading_)
                doneRefreshingTableViewData();
            if (std::exchange(clearOnReply_, false))
                allActions_.clear();
            const QString prefix = reply.value(QStringLiteral("pathPrefix")).toString();
            const QVariantList page = reply.value(QStringLiteral("actList")).toList();
            for (const QVariant& item : page) {
                QVariantMap show = item.toMap();
                if (show.contains(QStringLiteral("actBanner")))
                    show[QStringLiteral("actBanner")] = prefix + show.value(QStringLiteral("actBanner")).toString();
                startTime_ = jsonDouble(show.value(kStartTime));
                allActions_.append(show);
            }
            if (!allActions_.isEmpty()) {
                // Decided before the reload, whose last row would otherwise ask for a page again.
                bMore_ = page.size() > 9;
                sortOut();
                tableView_->reloadData();
                if (!bMore_) {
                    lblNoMore_->setText(localizedString(QStringLiteral("没有更多了")));
                    tableView_->setTableFooterView(lblNoMore_);
                }
            } else {
                bMore_ = false;
                lblNoMore_->setText(localizedString(QStringLiteral("暂无活动预告")));
                addSubview(view(), lblNoMore_);
                const QPointF centre = viewFrame(tableView_).center();
                const QRectF frame = viewFrame(lblNoMore_);
                setViewFrame(lblNoMore_, QRectF(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2,
                                                frame.width(), frame.height()));
                tableView_->setHidden(true);
                tableView_->setTableFooterView(nullptr);
            }
        },
        [this](const LuvoRequest::Failure& failure) {
            requesting_ = false;
            hideLoadingView();
            tableView_->setTableFooterView(nullptr);
            if (reloading_)
                doneRefreshingTableViewData();
            if (std::exchange(clearOnReply_, false)) {
                allActions_.clear();
                actionsInSections_.clear();
                tableView_->reloadData();
            }
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

void LuvoForecastViewController::sortOut()
{
    actionsInSections_.clear();
    QString runningYear = LuvoTools::formatYearString(Clock::now() / 1000.0);
    QString lastDate = QStringLiteral("");
    for (int i = 0; i < allActions_.size(); ++i) {
        const QVariantMap show = allActions_.at(i).toMap();
        const QString d = startDate(show);
        const QString y = startYear(show);
        if (y == runningYear) {
            if (d != lastDate || actionsInSections_.isEmpty()) {
                actionsInSections_.append(QVariantList{QStringList{d}});
                lastDate = d;
            }
        } else {
            actionsInSections_.append(QVariantList{QStringList{d, luvo_tools_detail::localizedFormat("%@年", {y})}});
            runningYear = y;
            lastDate = d;
        }
        actionsInSections_.last().append(i);
    }
}

std::optional<QString> LuvoForecastViewController::randomRoom(const QVariantMap& show)
{
    if (!show.contains(kActRoom))
        return std::nullopt;
    const QStringList rooms = show.value(kActRoom).toString().split(QLatin1Char(','));
    if (rooms.isEmpty())
        return std::nullopt;
    return rooms.at(int(random_.bounded(quint32(rooms.size()))));
}

// --- Table --------------------------------------------------------------------------------------

int LuvoForecastViewController::numberOfSectionsInTableView(TableView*)
{
    return int(actionsInSections_.size());
}

int LuvoForecastViewController::tableViewNumberOfRowsInSection(TableView*, int section)
{
    return int(actionsInSections_.at(section).size());
}

qreal LuvoForecastViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    const QVariantList& section = actionsInSections_.at(indexPath.section);
    if (indexPath.row == 0)
        return section.first().toStringList().size() > 1 ? JyForecastCell::kHeaderWithYearHeight
                                                         : JyForecastCell::kHeaderHeight;
    const QVariantMap show = allActions_.at(section.at(indexPath.row).toInt()).toMap();
    return show.contains(QStringLiteral("actBanner")) ? JyForecastCell::kShowWithBannerHeight
                                                      : JyForecastCell::kShowHeight;
}

TableViewCell* LuvoForecastViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    auto* cell = static_cast<JyForecastCell*>(tableView->dequeueReusableCellWithIdentifier(identifier_));
    if (!cell)
        cell = new JyForecastCell(identifier_);
    const QVariantList& section = actionsInSections_.at(indexPath.section);
    if (indexPath.row == 0) {
        const QStringList header = section.first().toStringList();
        cell->setDateAndYearAndCover(header.value(0), header.size() > 1 ? header.at(1) : QString(),
                                     indexPath.section == 0);
    } else {
        const int index = section.at(indexPath.row).toInt();
        cell->setInfoAndTargetAndAction(allActions_.at(index).toMap(), index, this,
                                        [this](JyButton* button) { onCellButton(button); });
    }
    return cell;
}

void LuvoForecastViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell*,
                                                                           const IndexPath& indexPath)
{
    const int lastSection = numberOfSectionsInTableView(tableView) - 1;
    if (bMore_ && indexPath.section == lastSection &&
        indexPath.row == tableViewNumberOfRowsInSection(tableView, lastSection) - 1)
        requestActionList();
}

void LuvoForecastViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    if (indexPath.row == 0)
        return;
    tableView->deselectRowAtIndexPath(indexPath, true);
    openShow(allActions_.at(actionsInSections_.at(indexPath.section).at(indexPath.row).toInt()).toMap());
}

void LuvoForecastViewController::openShow(const QVariantMap& show)
{
    const QString link = show.value(QStringLiteral("actUrl")).toString();
    const int roomMode = jsonInt(show.value(QStringLiteral("roomMode")));
    if (!link.isEmpty()) {
        if (const int roomId = LuvoTools::parseRoomIdFromUrl(link)) {
            LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionEnter, this,
                                                                           remark(QString::number(roomId)));
            const std::optional<QVariantMap> query = LuvoTools::parseQueryFromUrl(link);
            context().app->enterVideoChatRoomWithExtraInfo(
                roomId, {{QStringLiteral("roomMode"), query ? jsonInt(query->value(QStringLiteral("mode"))) : 0}});
        } else if (const int matchId = LuvoTools::parseMatchIdFromUrl(link)) {
            auto info = std::make_shared<CompetitionInfo>();
            info->matchId = matchId;
            showViewControllerAnimated(new LuvoCompetitionDetailsViewController(info), true);
        } else {
            showViewControllerAnimated(new LuvoWebViewController(localizedString(QStringLiteral("活动详情")), link),
                                       true);
        }
        return;
    }
    if (const std::optional<QString> room = randomRoom(show)) {
        context().app->enterVideoChatRoomWithExtraInfo(room->toInt(), {{QStringLiteral("roomMode"), roomMode}});
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionEnter, this, remark(*room));
    }
}

void LuvoForecastViewController::onCellButton(JyButton* button)
{
    const int index = button->userData().toInt();
    if (index < 0 || index >= allActions_.size())
        return;
    const QVariantMap show = allActions_.at(index).toMap();
    if (jsonInt(show.value(QStringLiteral("actStatus"))) != 0) {
        if (const std::optional<QString> room = randomRoom(show)) {
            LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionEnter, this, remark(*room));
            context().app->enterVideoChatRoomWithExtraInfo(
                room->toInt(), {{QStringLiteral("roomMode"), jsonInt(show.value(QStringLiteral("roomMode")))}});
        }
        return;
    }
    if (!isUserLogined())
        return;
    if (jsonInt(show.value(kIsSub)) != 0) {
        requestSubscribeWithInfo(false, index);
        return;
    }
    if (const std::optional<QString> room = randomRoom(show))
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionSubscribe, this, remark(*room));
    requestSubscribeWithInfo(true, index);
}

void LuvoForecastViewController::requestSubscribeWithInfo(bool subscribe, int index)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestSubscribeParam>(subscribe);
    param->actId = jsonInt(allActions_.at(index).toMap().value(QStringLiteral("actId")));
    LuvoRequest::send(
        this, param,
        [this, subscribe, index](const HttpResponseResult&) {
            hideLoadingView();
            showToastView(localizedString(subscribe ? QStringLiteral("订阅成功") : QStringLiteral("取消订阅成功")));
            if (index < allActions_.size()) {
                QVariantMap show = allActions_.at(index).toMap();
                show[kIsSub] = subscribe ? 1 : 0;
                allActions_[index] = show;
            }
            tableView_->reloadData();
        },
        [this, subscribe](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(subscribe ? QStringLiteral("订阅失败") : QStringLiteral("取消订阅失败")));
        });
}

// --- Pull to refresh ----------------------------------------------------------------------------

void LuvoForecastViewController::scrollViewDidScroll(ScrollView* scrollView)
{
    headerView_->refreshScrollViewDidScroll(scrollView);
}

void LuvoForecastViewController::scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool)
{
    headerView_->refreshScrollViewDidEndDragging(scrollView);
}

void LuvoForecastViewController::refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView*)
{
    reloading_ = true;
    // The old sections stay on screen until the reply regroups the shows.
    clearOnReply_ = true;
    startTime_ = -1;
    bMore_ = true;
    requestActionList();
}

bool LuvoForecastViewController::refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView*)
{
    return reloading_;
}

QDateTime LuvoForecastViewController::refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView*)
{
    return QDateTime::fromMSecsSinceEpoch(Clock::now());
}
