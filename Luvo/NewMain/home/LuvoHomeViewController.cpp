/*
 * Shows the live hall as one table and handles the taps in it. LuvoHallDataSource holds the lists;
 * its callbacks reload the table, which then asks back section by section for the banners, the
 * forecast strip, the plates and the hot anchors. Loading starts when the view loads, on retry, on
 * a pull and from a timer that runs while the screen is showing, with reloading_ marking a pull
 * still in progress. Two prompts and a hint lie over the list, and a stored or shared flag decides
 * whether each may appear.
 */
#include "Luvo/NewMain/home/LuvoHomeViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/NewMain/home/LuvoForecastViewController.h"
#include "Luvo/NewMain/home/LuvoLookedHistoryViewController.h"
#include "Luvo/NewMain/home/LuvoPartViewController.h"
#include "Luvo/NewMain/home/LuvoSearchViewController.h"
#include "Luvo/NewMain/home/PartTitleButton.h"
#include "Luvo/NewMain/home/RoomInfoButton.h"
#include "Luvo/NewMain/home/TimeLineButton.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/settings.h"
#include "platform/startup_timing.h"
#include "platform/string_table.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/user_defaults.h"

#include <QRegion>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRectF kViewMoreBgViewFrame(0, 0, 320, 44);
constexpr QRectF kViewMoreLineFrame(0, 0, 320, 0.6);
// The alpha is int(242.25) = 242 of 255, so a trace of the list shows through a title.
const QColor kTitleBackground(255, 255, 255, int(255 * 0.95));
constexpr QRectF kPromptFrame(0, 0, 80, 80);
constexpr QRectF kOpenFrame(0, 10, 70, 70);
const QColor kOpenBackground(255, 94, 177);
constexpr QRectF kCloseFrame(60, 0, 20, 20);
constexpr QRectF kBannerFrame(0, 0, 320, 40);
constexpr QRectF kBannerOpenFrame(0, 0, 280, 40);
constexpr QRectF kBannerCloseFrame(280, 0, 40, 40);
constexpr QRectF kHintFrame(0, 0, 120, 26);

// The names read the other way round: a non-zero value under either key means the prompt is done
// with, and 0 means it may be shown.
constexpr char kShowTaskRewardView[] = "showTaskRewardView";
constexpr char kShowNoticeView[] = "ShowNoticeView";
// These share one int with the plate indexes, so they are negative, where no index into the plate
// list can fall.
constexpr int kSectionBanner = -1;
constexpr int kSectionTimeLine = -2;
constexpr int kSectionHot = -3;

std::function<bool()>& guidingQuery()
{
    // A function-local static, returned by reference: it is built on first use, setGuidingQuery()
    // assigns through it, and all controllers share it.
    static std::function<bool()> query;
    return query;
}

bool isGuiding(LuvoEntryPoints* app)
{
    // An installed query decides alone. Otherwise the guide counts as running when the window has
    // a visible descendant named "appGuide"; without an app or a window the answer is false.
    if (guidingQuery())
        return guidingQuery()();
    QWidget* window = app ? app->windowView() : nullptr;
    const auto* guide = window ? window->findChild<QWidget*>(QStringLiteral("appGuide")) : nullptr;
    return guide && guide->isVisible();
}

void addHairline(QWidget* view, qreal y)
{
    // The width is taken from the view now, so the view needs its final frame before this call.
    auto* line = new View(QRectF(0, y, viewFrame(view).width(), 0.6));
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    addSubview(view, line);
}

QList<std::shared_ptr<ActivityInfo>> bannersOf(const QVariantList& list)
{
    return recordsOf<ActivityInfo>(list);
}

bool isOwnWebHost(const QUrl& link)
{
    // Decides whether routeForBanner() may add the user's credentials to a link, so scheme, host
    // and port must all agree. A missing port counts as the scheme's default: with https, no port
    // and 443 are equal, while 8443 is not. An empty configured host matches nothing.
    const QUrl web(Settings::webUrl());
    return web.isValid() && !web.host().isEmpty() && link.scheme() == web.scheme() &&
           link.host().compare(web.host(), Qt::CaseInsensitive) == 0 &&
           link.port(web.scheme() == QLatin1String("https") ? 443 : 80) ==
               web.port(web.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

LuvoHomeViewController::LuvoHomeViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setNvBarButtonType(0);
}

LuvoHomeViewController::~LuvoHomeViewController()
{
    // Both timers call back into this object, so they are stopped before it goes.
    refreshTask_.cancel();
    noticeTask_.cancel();
}

void LuvoHomeViewController::setGuidingQuery(std::function<bool()> query)
{
    // Passing an empty function brings back the search for the guide's widget in isGuiding().
    guidingQuery() = std::move(query);
}

void LuvoHomeViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    createNavigationBarItem();
    setTitle(localizedString(QStringLiteral("直播")));

    tableView_ = new TableView(viewBounds(view()));
    tableView_->setObjectName(QStringLiteral("hallTable"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setViewBackgroundColor(tableView_, LuvoPalette::kListBackground);
    addSubview(view(), tableView_);

    // Placed 60 points above the list's content, so it comes into sight only when the list is
    // pulled down.
    headerView_ = new PullRefreshTableHeaderView(QRectF(0, -60, viewFrame(tableView_).width(), 60));
    headerView_->setTopContentInset(int(tableView_->contentInset().top));
    headerView_->setDelegate(this);
    addSubview(tableView_, headerView_);
    headerView_->refreshLastUpdatedDate();

    // The hot anchors' footer: its button opens the whole list.
    viewMoreBgView_ = new View(kViewMoreBgViewFrame);
    setViewBackgroundColor(viewMoreBgView_, Qt::white);
    auto* viewMoreButton = new Button(kViewMoreBgViewFrame);
    viewMoreButton->setObjectName(QStringLiteral("viewMoreButton"));
    viewMoreButton->setTitleForState(localizedString(QStringLiteral("查看更多")));
    viewMoreButton->setTitleColorForState(LuvoPalette::kSecondaryText);
    viewMoreButton->addTarget(this, [this](Button*) { onViewMoreButtonClicked(); });
    addSubview(viewMoreBgView_, viewMoreButton);
    auto* viewMoreLine = new View(kViewMoreLineFrame);
    setViewBackgroundColor(viewMoreLine, LuvoPalette::kHairline);
    addSubview(viewMoreBgView_, viewMoreLine);

    // The callbacks use tableView_ and headerView_, so they are set after those exist, and before
    // requestPartsListArray() below, whose replies call them.
    dataSource_ = new LuvoHallDataSource(this);
    dataSource_->onHallReply = [this](bool replied) {
        if (replied)
            StartupTiming::mark("hall list");
        hideLoadingView();
        // A pull ends with the first of two events, this one or onHotReply; the later one finds
        // reloading_ already false.
        if (reloading_)
            doneRefreshingTableViewData();
        if (replied)
            return;
        // Without a reply the source keeps its plates, so a toast is enough when there are any.
        // The error view is for a hall with nothing to show.
        if (!dataSource_->partListArray().isEmpty())
            showToastView(localizedString(QStringLiteral("Loading Failed")));
        else
            showErrorView();
    };
    dataSource_->onPlatesChanged = [this] { tableView_->reloadData(); };
    dataSource_->onBannersChanged = [this] { tableView_->reloadData(); };
    dataSource_->onTimeLineChanged = [this] { tableView_->reloadData(); };
    dataSource_->onHotReply = [this] {
        // Taken off whenever a hot-anchor request ends. Only a reply with rooms to draw puts it
        // back, in onHotPersonsChanged.
        if (tableView_->tableFooterView())
            tableView_->setTableFooterView(nullptr);
        if (reloading_)
            doneRefreshingTableViewData();
    };
    dataSource_->onHotPersonsChanged = [this] {
        const auto& hot = dataSource_->hotPersonListArray();
        // Two rooms are the least that make a row of tiles, so the button does not stand under a
        // section of zero height.
        if (!hot.isEmpty() && hot.first()->result.size() > 1)
            tableView_->setTableFooterView(viewMoreBgView_);
        tableView_->reloadData();
    };

    StartupTiming::mark("hall asked for");
    requestPartsListArray();
    // Needs tableView_ in place, because showing the prompt also changes the list's bottom inset.
    showTaskRewardView();
    // viewWillAppear() makes the same check; the observer covers changes that happen while the
    // screen stays up.
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kUnicomStateChangedNotification),
                                                    [this](const Notification&) { showAndHideUnicomView(); });
}

void LuvoHomeViewController::createNavigationBarItem()
{
    setLeftBarItemImageHighlightedImage([this] { onLeftMenuButtonTaped(); }, QStringLiteral("navigationbar_4"),
                                        QStringLiteral("navigationbar_4_pressed"));
    setRightBarItemImageImage([this] { onRightMenuButtonTaped(); }, QStringLiteral("navigationbar_3"),
                              QStringLiteral("navigationbar_3_pressed"));
}

void LuvoHomeViewController::openLookedHistory(int typeId, const QString& titleKey)
{
    // The viewing history and the full hot-anchor list use the same page class; the type id tells
    // them apart.
    auto* history = new LuvoLookedHistoryViewController;
    history->setTitle(localizedString(titleKey));
    history->setTypeId(typeId);
    showViewControllerAnimated(history, true);
}

void LuvoHomeViewController::onLeftMenuButtonTaped()
{
    openLookedHistory(LuvoLookedHistoryViewController::kTypeViewed, QStringLiteral("观看历史"));
}

void LuvoHomeViewController::onRightMenuButtonTaped()
{
    showViewControllerAnimated(new LuvoSearchViewController, true);
}

void LuvoHomeViewController::onViewMoreButtonClicked()
{
    openLookedHistory(LuvoLookedHistoryViewController::kTypeHotAnchor, QStringLiteral("Hot anchor"));
}

void LuvoHomeViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    // The table was sized in viewDidLoad(), so it is fitted again to the bounds the view has now.
    if (tableView_)
        setViewFrame(tableView_, viewBounds(view()));
    showAndHideUnicomView();
    scheduleRefresh();
}

void LuvoHomeViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    // Stops the periodic reload while the hall is not showing; viewWillAppear() starts it again.
    // The hint's timer is left running.
    refreshTask_.cancel();
}

void LuvoHomeViewController::scheduleRefresh()
{
    // Cancelling first keeps a single timer pending, however often this is called. The timer fires
    // once, and refreshHallTableView() sets the next one.
    refreshTask_.cancel();
    refreshTask_ = Clock::after(kRefreshIntervalMs, this, [this] { refreshHallTableView(); });
}

void LuvoHomeViewController::refreshHallTableView()
{
    // The error view goes first; requestPartsListArray() puts it back if there is no network and
    // still nothing to show. The next refresh is set without waiting for the outcome.
    hideErrorView();
    requestPartsListArray();
    scheduleRefresh();
}

// --- Loading -------------------------------------------------------------------------------------

void LuvoHomeViewController::requestPartsListArray()
{
    // No request goes out without a network, so no callback would end a pull; it has to be ended
    // here. On a pull this code runs inside the header's own trigger call, and the Async form of
    // the finish is used.
    if (!LuvoTools::checkNetworkConnection()) {
        if (reloading_)
            doneRefreshingTableViewDataAsync();
        if (dataSource_->partListArray().isEmpty())
            showErrorView();
        return;
    }
    // The loading view is for a first load only. A pull has the header as its indicator, and a
    // timed refresh with plates on screen goes on unnoticed.
    if (!reloading_ && dataSource_->partListArray().isEmpty())
        showNewLoadingView();
    dataSource_->requestPartsListArray();
}

void LuvoHomeViewController::requestHotOrNewPerson()
{
    // Asks for the hot anchors alone, with the same offline ending for a pull. The hall request
    // reaches them through the data source instead.
    if (!LuvoTools::checkNetworkConnection()) {
        if (reloading_)
            doneRefreshingTableViewDataAsync();
        return;
    }
    dataSource_->requestHotOrNewPerson();
}

void LuvoHomeViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    headerView_->refreshLastUpdatedDate();
    requestPartsListArray();
}

void LuvoHomeViewController::refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView*)
{
    // Set before the request, which reads it to leave out the loading view and to know that a pull
    // must be ended.
    reloading_ = true;
    hideErrorView();
    requestPartsListArray();
}

bool LuvoHomeViewController::refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView*)
{
    return reloading_;
}

QDateTime LuvoHomeViewController::refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView*)
{
    return QDateTime::fromMSecsSinceEpoch(Clock::now());
}

void LuvoHomeViewController::scrollViewDidScroll(ScrollView* scrollView)
{
    headerView_->refreshScrollViewDidScroll(scrollView);
}

void LuvoHomeViewController::scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool)
{
    headerView_->refreshScrollViewDidEndDragging(scrollView);
}

void LuvoHomeViewController::doneRefreshingTableViewData()
{
    // Lowered before the header is told, since the header can ask
    // refreshTableHeaderDataSourceIsLoading() for this value.
    reloading_ = false;
    headerView_->refreshScrollViewDataSourceDidFinishedLoading(tableView_);
}

void LuvoHomeViewController::doneRefreshingTableViewDataAsync()
{
    reloading_ = false;
    headerView_->refreshScrollViewDataSourceDidFinishedLoadingAsync(tableView_);
}

// --- Table ---------------------------------------------------------------------------------------

int LuvoHomeViewController::plateIndexOfSection(int section) const
{
    if (section == 0)
        return kSectionBanner;
    if (section == 1)
        return kSectionTimeLine;
    // The first two sections are fixed, so plates start at section 2. With 3 plates, sections 2 to
    // 4 give indexes 0 to 2, and section 5 gives kSectionHot.
    const int plate = section - 2;
    return plate < dataSource_->partListArray().size() ? plate : kSectionHot;
}

std::shared_ptr<PlateInfo> LuvoHomeViewController::plateOfSection(int section) const
{
    // Null for the banner and forecast sections, and for the hot section while no hot plate is
    // held. Callers must test the result.
    const int index = plateIndexOfSection(section);
    if (index >= 0)
        return dataSource_->partListArray()[index];
    if (index == kSectionHot && !dataSource_->hotPersonListArray().isEmpty())
        return dataSource_->hotPersonListArray().first();
    return nullptr;
}

int LuvoHomeViewController::numberOfSectionsInTableView(TableView*)
{
    // The banner and forecast sections are counted even when empty and shrink to zero height
    // instead, which keeps the offset of 2 in plateIndexOfSection() fixed. With 3 plates and a hot
    // plate the count is 3 + 2 + 1 = 6.
    return int(dataSource_->partListArray().size()) + 2 + (dataSource_->hotPersonListArray().isEmpty() ? 0 : 1);
}

int LuvoHomeViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    // A section's whole grid is drawn inside its one cell, so the row height has to grow with the
    // number of rooms.
    return 1;
}

qreal LuvoHomeViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    // These heights have to agree with what tableViewCellForRowAtIndexPath() builds, or content is
    // cut off or leaves a gap. The banner row depends on the held banners and not on
    // bRefreshBanner(), so it keeps its height while new banners are on their way.
    const int index = plateIndexOfSection(indexPath.section);
    if (index == kSectionBanner)
        return !dataSource_->bannerListArray().isEmpty() && !context().app->isReviewing() ? kBannerHeight : 0;
    if (index == kSectionTimeLine)
        return dataSource_->timeLineArray().isEmpty() ? 0 : kTimeLineRowHeight;
    const std::shared_ptr<PlateInfo> plate = plateOfSection(indexPath.section);
    if (!plate)
        return 0;
    const qsizetype entries = plate->result.size();
    if (plate->type == 3)
        return entries > 0 ? 94 : 0;
    if (entries < 2)
        return 0;
    // Room requests for this type ask for two rooms. They make one row, and the grid is 45 + 10 =
    // 55 high inside these 65 points.
    if (plate->type == 2)
        return 65;
    // 5 rooms make 5 / 2 = 2 rows, so 2 * 117 + 20 = 254. The grid itself is 2 * 117 + 10 = 244
    // high, which leaves 10 points below it.
    return qreal(entries / 2) * 117 + 20;
}

qreal LuvoHomeViewController::tableViewHeightForHeaderInSection(TableView*, int section)
{
    const std::shared_ptr<PlateInfo> plate =
        plateIndexOfSection(section) >= kSectionHot ? plateOfSection(section) : nullptr;
    // A title appears only over a plate with at least one pair of rooms. Activity plates (type 3)
    // have none, whatever their size.
    return plate && plate->result.size() >= 2 && plate->type != 3 ? kTitleHeight : 0;
}

QWidget* LuvoHomeViewController::tableViewViewForHeaderInSection(TableView* tableView, int section)
{
    // Asks the height method, so that one rule decides both whether a title has room and whether
    // it is built.
    if (tableViewHeightForHeaderInSection(tableView, section) <= 0)
        return nullptr;
    return newPartsTitleViewWithIsMore(plateOfSection(section), plateIndexOfSection(section) != kSectionHot);
}

TableViewCell* LuvoHomeViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("CellIdentifier");
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, identifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    }
    // All sections share one identifier, so a reused cell may still hold another section's
    // content. It is emptied before anything is added.
    for (QWidget* child : subviews(cell->contentView()))
        removeFromSuperview(child);
    QWidget* content = nullptr;
    const int index = plateIndexOfSection(indexPath.section);
    if (index == kSectionBanner) {
        // Stricter than the height rule: after a hall reply the row stays blank, at its full
        // height, until a new banner reply raises the flag.
        if (!dataSource_->bannerListArray().isEmpty() && dataSource_->bRefreshBanner() && !context().app->isReviewing())
            content = createBannerScrollView(dataSource_->bannerListArray());
    } else if (index == kSectionTimeLine) {
        if (!dataSource_->timeLineArray().isEmpty()) {
            auto* strip = new TimeLineButton(QRectF(0, 0, viewFrame(view()).width(), 72), dataSource_->timeLineArray());
            strip->addTarget(this, [this](Button*) { onTimeLineClicked(); });
            setViewBackgroundColor(strip, Qt::white);
            ViewLayer::of(strip)->setBorderWidth(0.6);
            ViewLayer::of(strip)->setBorderColor(LuvoPalette::kHairline);
            content = strip;
        }
    } else if (const std::shared_ptr<PlateInfo> plate = plateOfSection(indexPath.section)) {
        // The type also tells what `result` holds: activities for type 3, rooms for types 1 and 2.
        // Each builder converts the records to its own kind, so the pairing must stay as it is.
        const qsizetype entries = plate->result.size();
        if (plate->type == 1 && entries >= 2)
            content = normalModeView(plate->result);
        else if (plate->type == 2 && entries >= 2)
            content = cardModeView(plate->result);
        else if (plate->type == 3 && entries > 0)
            content = createBannerScrollView(bannersOf(plate->result));
    }
    if (content)
        addSubview(cell->contentView(), content);
    return cell;
}

LuvoBannerScrollView* LuvoHomeViewController::createBannerScrollView(const QList<std::shared_ptr<ActivityInfo>>& list)
{
    LuvoBannerScrollView* banners = LuvoBannerScrollView::bannerScrollViewWithFrameWithArray(
        QRectF(0, 0, viewFrame(view()).width(), kBannerHeight), list);
    // The top banners and the activity plates are both built here, so taps on either arrive in
    // didClickPageAtIndex().
    banners->setDelegate(this);
    return banners;
}

// Two tiles a row, each `pitch` high with a 2-point gap, and a hairline under the grid.
template <class Tile>
QWidget* LuvoHomeViewController::tileGrid(const QVariantList& rooms, int pitch, const QString& name)
{
    const QList<std::shared_ptr<UserRoomInfo>> records = recordsOf<UserRoomInfo>(rooms);
    // Rounds down, so an odd last room is not drawn and records[k] below stays within the list.
    const int rows = int(records.size() / 2);
    auto* container = new View(QRectF(0, 0, viewFrame(view()).width(), rows * pitch + 10));
    container->setObjectName(name);
    setViewBackgroundColor(container, Qt::white);
    for (int k = 0; k < rows * 2; ++k) {
        // The columns start at 5 and 161 and are 154 wide: the left one ends at 159, leaving a gap
        // of 2, and the right one ends at 315. For k = 3 and a pitch of 117 the tile is at (161,
        // 117) and 115 high.
        auto* tile = new Tile(QRectF(k % 2 == 0 ? 5 : 161, pitch * (k / 2), 154, pitch - 2));
        tile->setObjectName(QStringLiteral("roomTile%1").arg(records[k]->roomId));
        tile->setContentWithInfo(records[k]);
        // The tile carries its own record, so a tap opens the room that was drawn even if the
        // lists have been replaced since.
        tile->setUserData(recordVariant(records[k]));
        tile->addTarget(this, [this](Button* sender) { onRoomClicked(sender); });
        addSubview(container, tile);
    }
    addHairline(container, viewFrame(container).height() - 1);
    return container;
}

QWidget* LuvoHomeViewController::normalModeView(const QVariantList& rooms)
{
    // The pitch of 117 is also used in tableViewHeightForRowAtIndexPath(); change both together.
    return tileGrid<RoomInfoButton>(rooms, 117, QStringLiteral("plateGrid"));
}

QWidget* LuvoHomeViewController::cardModeView(const QVariantList& rooms)
{
    // The fixed row height of 65 for type 2 allows for one row at this pitch.
    return tileGrid<NearPeopleButton>(rooms, 45, QStringLiteral("plateCards"));
}

QWidget* LuvoHomeViewController::newPartsTitleViewWithIsMore(const std::shared_ptr<PlateInfo>& plate, bool isMore)
{
    auto* title = new PartTitleButton(QRectF(0, 0, viewFrame(view()).width(), kTitleHeight));
    title->setObjectName(QStringLiteral("partTitle%1").arg(plate->id));
    setViewBackgroundColor(title, kTitleBackground);
    // onPartTitleClicked() reads the catalogue id back from this tag.
    setViewTag(title, plate->id);
    title->setPartName(plate->title);
    addHairline(title, 0);
    // The order of the tests matters: the recommended plate has type 1 and would otherwise fall to
    // the last branch. Type 2 shows its subtitle where the others show "更多", and only the last
    // branch shows the room total.
    if (!isMore) {
        title->setTitleType(4);
    } else if (plate->id == LuvoHallDataSource::kRecommendCataId) {
        title->setTitleType(1);
        title->setMoreName(localizedString(QStringLiteral("更多")));
        showNoticeImageView(title);
    } else if (plate->type == 2) {
        title->setTitleType(3);
        title->setMoreName(plate->subTitle);
    } else {
        title->setTitleType(2);
        title->setOnlineCount(plate->roomTotal);
        title->setMoreName(localizedString(QStringLiteral("更多")));
    }
    // The hot anchors' title takes no taps; their full list opens from the footer button.
    if (plate->id != LuvoHallDataSource::kHotAnchorCataId)
        title->addTarget(this, [this](Button* sender) { onPartTitleClicked(sender); });
    return title;
}

// --- Taps ----------------------------------------------------------------------------------------

void LuvoHomeViewController::onRoomClicked(Button* tile)
{
    // A sender that is not a JyButton, or one without a room record, gives null here, and the tap
    // is ignored.
    const auto* button = qobject_cast<JyButton*>(tile);
    const std::shared_ptr<UserRoomInfo> room = button ? recordCast<UserRoomInfo>(button->userData()) : nullptr;
    if (room && context().app)
        context().app->enterVideoChatRoomWithExtraInfo(room->roomId, {{QStringLiteral("roomMode"), room->roomMode}});
}

void LuvoHomeViewController::onPartTitleClicked(Button* title)
{
    // The id set by newPartsTitleViewWithIsMore() both goes into the collected action and selects
    // the page's content.
    const int cataId = viewTag(title);
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(
        kActionPartTitle, this, QVariantMap{{QStringLiteral("partId"), QString::number(cataId)}});
    auto* page = new LuvoPartViewController;
    page->setCataId(cataId);
    showViewControllerAnimated(page, true);
}

void LuvoHomeViewController::onTimeLineClicked()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionTimeLine, this);
    showViewControllerAnimated(new LuvoForecastViewController, true);
}

LuvoHomeViewController::BannerRoute LuvoHomeViewController::routeForBanner(const QString& activityURL, int userId,
                                                                           const QString& token)
{
    BannerRoute route;
    // A link is tried as a room, then as a contest, and otherwise opens as a web page. An id of 0
    // means the link is not of that kind. The user is passed in, so the result does not depend on
    // the login state read elsewhere.
    if (const int roomId = LuvoTools::parseRoomIdFromUrl(activityURL)) {
        route.kind = BannerRoute::Kind::Room;
        route.roomId = roomId;
        const std::optional<QVariantMap> query = LuvoTools::parseQueryFromUrl(activityURL);
        // A room link without a readable query enters with mode 0.
        route.roomMode = query ? jsonInt(query->value(QStringLiteral("mode"))) : 0;
        return route;
    }
    if (const int matchId = LuvoTools::parseMatchIdFromUrl(activityURL)) {
        route.kind = BannerRoute::Kind::Contest;
        route.matchId = matchId;
        return route;
    }
    route.url = activityURL;
    // Strict parsing makes a malformed link invalid, so it is opened as it stands, without
    // credentials.
    const QUrl link(activityURL, QUrl::StrictMode);
    if (userId >= 1 && link.isValid() && isOwnWebHost(link)) {
        // The token goes percent-encoded, so it cannot add parameters of its own.
        const QString credentials =
            QStringLiteral("userid=%1&token=%2").arg(userId).arg(QString::fromLatin1(QUrl::toPercentEncoding(token)));
        // A link that already has a "?" is continued with "&": "?a=1" becomes
        // "?a=1&userid=7&token=...". The token goes in with the last arg() call, so a "%2F" in it
        // is not taken for a place marker.
        route.url =
            activityURL + (activityURL.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + credentials;
    }
    return route;
}

void LuvoHomeViewController::didClickPageAtIndex(LuvoBannerScrollView* view, int index)
{
    // The entry comes from the tapped view, because the top banners and each activity plate have
    // lists of their own and the index alone would not tell which is meant.
    const std::shared_ptr<ActivityInfo> entry = view ? view->entryAtPage(index) : nullptr;
    if (!entry)
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(
        kActionBanner, this, QVariantMap{{QStringLiteral("actyId"), QString::number(entry->activityId)}});
    // Read at the moment of the tap, so a login or logout since the banners were loaded is taken
    // into account.
    const CurrentUserCredentials user = currentUserCredentials();
    const BannerRoute route = routeForBanner(entry->activityURL, user.userId, user.token);
    switch (route.kind) {
    case BannerRoute::Kind::Room:
        context().app->enterVideoChatRoomWithExtraInfo(route.roomId, {{QStringLiteral("roomMode"), route.roomMode}});
        break;
    case BannerRoute::Kind::Contest:
        // The contest page comes from the web entry points. Without them, or if they make no page,
        // the tap is recorded and nothing opens.
        if (LuvoWebEntryPoints* web = context().web) {
            if (ViewController* details = web->makeCompetitionDetailsViewController(route.matchId))
                showViewControllerAnimated(details, true);
        }
        break;
    case BannerRoute::Kind::Web:
        showViewControllerAnimated(new LuvoWebViewController(localizedString(QStringLiteral("活动详情")), route.url,
                                                             entry->activityTitle, entry->imgURL),
                                   true);
        break;
    }
}

// --- Prompts -------------------------------------------------------------------------------------

void LuvoHomeViewController::showTaskRewardView()
{
    if (UserDefaults::standardUserDefaults().integerForKey(QLatin1String(kShowTaskRewardView)) != 0 ||
        context().app->isReviewing())
        return;
    // Built once and kept; later calls only place it and add it again.
    if (!taskRewardView_) {
        auto* prompt = new View(kPromptFrame);
        prompt->setObjectName(QStringLiteral("taskRewardView"));
        auto* open = new Button(kOpenFrame);
        open->setObjectName(QStringLiteral("taskRewardOpen"));
        open->setImageForState(Image::imageNamed(QStringLiteral("home_task_reward")));
        // Half of the button's 70 points, which makes it a circle that matches the elliptical part
        // of the mask below.
        ViewLayer::of(open)->setCornerRadius(35);
        setViewBackgroundColor(open, kOpenBackground);
        open->setTitleForState(localizedString(QStringLiteral("领奖励")));
        open->setTitleColorForState(Qt::white);
        open->addTarget(this, [this](Button*) { onTaskRewardButtonClicked(); });
        addSubview(prompt, open);
        auto* close = new Button(kCloseFrame);
        close->setObjectName(QStringLiteral("taskRewardClose"));
        close->setTitleForState(QStringLiteral("×"));
        close->setTitleColorForState(LuvoPalette::kSecondaryText);
        close->addTarget(this, [this](Button*) { onCloseTaskRewardButtonClicked(); });
        addSubview(prompt, close);
        // Only the round button and the close button take touches: a tap on the prompt's empty
        // corners reaches the tile beneath.
        prompt->setMask(QRegion(kOpenFrame.toRect(), QRegion::Ellipse) + QRegion(kCloseFrame.toRect()));
        taskRewardView_ = prompt;
    }
    // Stands 5 points from the right edge and 44 + 55 = 99 above the bottom. In a 320 by 460 frame
    // the 80-point prompt lands at x = 235 and y = 281.
    const QRectF app = Screen::applicationFrame();
    const QSizeF size = viewFrame(taskRewardView_).size();
    setViewFrame(taskRewardView_,
                 QRectF(QPointF(app.width() - size.width() - 5, app.height() - size.height() - 44 - 55), size));
    addSubview(view(), taskRewardView_);
    // Must come after the prompt has its frame, because the inset is worked out from the prompt's
    // top edge.
    keepListClearOfTaskReward(true);
}

void LuvoHomeViewController::keepListClearOfTaskReward(bool shown)
{
    // The prompt floats over the list's lower right: the list scrolls on until its last tiles,
    // names and all, stand above the prompt.
    if (!tableView_)
        return;
    EdgeInsets inset = tableView_->contentInset();
    // With the table ending at 416 and the prompt starting at 281, the list gets 135 points of
    // extra room. A prompt wholly below the table would give a negative value, hence the floor of
    // 0.
    inset.bottom = shown && taskRewardView_
                       ? std::max<qreal>(0, viewFrame(tableView_).bottom() - viewFrame(taskRewardView_).top())
                       : 0;
    tableView_->setContentInset(inset);
    if (headerView_) // its own insets after a refresh keep the same room
        headerView_->setBottomContentInset(int(std::ceil(inset.bottom)));
}

void LuvoHomeViewController::hideTaskRewardView()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Stored so that the prompt stays away in later sessions too. The view itself is kept, since
    // showTaskRewardViewAfterRegistration() may bring it back.
    defaults.setIntegerForKey(1, QLatin1String(kShowTaskRewardView));
    defaults.synchronize();
    if (taskRewardView_)
        removeFromSuperview(taskRewardView_);
    keepListClearOfTaskReward(false);
}

void LuvoHomeViewController::showTaskRewardViewAfterRegistration()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // 0 means the prompt was never closed or has already been brought back, so there is nothing to
    // undo. Otherwise the flag is reset first, as showTaskRewardView() would return at once while
    // it is set.
    if (defaults.integerForKey(QLatin1String(kShowTaskRewardView)) == 0)
        return;
    defaults.setIntegerForKey(0, QLatin1String(kShowTaskRewardView));
    defaults.synchronize();
    showTaskRewardView();
}

void LuvoHomeViewController::onTaskRewardButtonClicked()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionTaskReward, this);
    if (ViewController* tasks = context().app ? context().app->makeTaskListViewController() : nullptr)
        showViewControllerAnimated(tasks, true);
    // Opening the tasks uses the prompt up just as closing it does, even when no task page could
    // be made.
    hideTaskRewardView();
}

void LuvoHomeViewController::onCloseTaskRewardButtonClicked()
{
    hideTaskRewardView();
}

void LuvoHomeViewController::showAndHideUnicomView()
{
    LuvoWebEntryPoints* web = context().web;
    const std::shared_ptr<UnicomOrderInfo> plan = web ? web->unicomInfo() : nullptr;
    // The banner needs its flag, a network state of 2, and a plan whose State() is not 1; having
    // no plan at all also counts.
    const bool show =
        web && web->bShowUnicomView() && (!plan || plan->State() != 1) && LuvoTools::checkNetworkState() == 2;
    if (!show) {
        // Only taken out of the view, so the same banner can be added again when the conditions
        // return.
        if (newUnicomView_)
            removeFromSuperview(newUnicomView_);
        return;
    }
    if (!newUnicomView_) {
        auto* banner = new View(kBannerFrame);
        banner->setObjectName(QStringLiteral("newUnicomView"));
        setViewBackgroundColor(banner, LuvoPalette::kAccent);
        auto* open = new Button(kBannerOpenFrame);
        open->setObjectName(QStringLiteral("unicomOpen"));
        open->setTitleForState(localizedString(QStringLiteral("联通直播流量包")));
        open->setTitleColorForState(Qt::white);
        open->addTarget(this, [this](Button*) { onUnicomButtonClicked(); });
        addSubview(banner, open);
        auto* close = new Button(kBannerCloseFrame);
        close->setObjectName(QStringLiteral("unicomClose"));
        close->setTitleForState(QStringLiteral("×"));
        close->setTitleColorForState(Qt::white);
        close->addTarget(this, [this](Button*) { onCloseUnicomButtonClicked(); });
        addSubview(banner, close);
        newUnicomView_ = banner;
    }
    // Both viewWillAppear() and the notification lead here, so a banner already in place is left
    // alone.
    if (newUnicomView_->parentWidget() == view())
        return;
    setViewFrame(newUnicomView_, QRectF(QPointF(0, 0), viewFrame(newUnicomView_).size()));
    addSubview(view(), newUnicomView_);
}

void LuvoHomeViewController::onUnicomButtonClicked()
{
    LuvoWebEntryPoints* web = context().web;
    if (!web)
        return;
    // Lowered before the order page opens. The banner goes at the next check, at the latest when
    // the hall appears again.
    web->setBShowUnicomView(false);
    if (ViewController* order = web->makeUnicomOrderViewController())
        showViewControllerAnimated(order, true);
}

void LuvoHomeViewController::onCloseUnicomButtonClicked()
{
    if (LuvoWebEntryPoints* web = context().web)
        web->setBShowUnicomView(false);
    // The screen stays up here, so the check runs at once and takes the banner away.
    showAndHideUnicomView();
}

void LuvoHomeViewController::showNoticeImageView(QWidget* title)
{
    if (UserDefaults::standardUserDefaults().integerForKey(QLatin1String(kShowNoticeView)) != 0)
        return;
    // One hint serves all titles. The recommended title is built anew whenever the table asks for
    // it, and the hint then moves to the new one.
    if (!noticeImageView_) {
        auto* hint = new ImageView(kHintFrame);
        hint->setObjectName(QStringLiteral("noticeImageView"));
        hint->setImage(Image::imageNamed(QStringLiteral("home_notice_hint")));
        setViewBackgroundColor(hint, LuvoPalette::kAccent);
        ViewLayer::of(hint)->setCornerRadius(13);
        auto* text = new Label(kHintFrame);
        text->setText(localizedString(QStringLiteral("点这里看更多")));
        text->setTextColor(Qt::white);
        text->setTextAlignment(Qt::AlignCenter);
        addSubview(hint, text);
        noticeImageView_ = hint;
    }
    // At y = -7 and 26 high, it reaches from 7 points above the title's top edge to 19 points
    // below it.
    setViewFrame(noticeImageView_, QRectF(QPointF(90, -7), viewFrame(noticeImageView_).size()));
    addSubview(title, noticeImageView_);
    // Each new title starts the wait again, so the hint stays for a full kNoticeCheckMs after the
    // last rebuild.
    noticeTask_.cancel();
    noticeTask_ = Clock::after(kNoticeCheckMs, this, [this] { hideNoticeImageView(); });
}

void LuvoHomeViewController::hideNoticeImageView()
{
    // While the guide is up the hint does not count as seen: nothing is stored, and the same check
    // runs again after another wait.
    if (isGuiding(context().app)) {
        noticeTask_ = Clock::after(kNoticeCheckMs, this, [this] { hideNoticeImageView(); });
        return;
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // From here on showNoticeImageView() returns early, so the hint does not come back with the
    // next rebuilt title.
    defaults.setIntegerForKey(1, QLatin1String(kShowNoticeView));
    defaults.synchronize();
    if (noticeImageView_)
        removeFromSuperview(noticeImageView_);
}
