/*
 * Shows the host's posts in a grouped table, one section per group of the manager, and passes
 * events between the two. addContentView builds the background, the table and the manager and asks
 * for the first page; removeContentView takes them down again. queryNews shows a loading indicator
 * and starts the manager's query, whose end comes back through didRoomNewsLoaded and reloads the
 * table. The table then draws its rows from the manager's groups, and displaying the top row asks
 * for the next page. The table and the manager exist together, and callbacks that may come without
 * them check first.
 */
#include "Luvo/News/RoomNewsView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/News/NewsTableView.h"
#include "Luvo/News/RoomNewsTableViewCell.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/view.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr QRectF kHeaderFrame(0, 0, 320, 40);
constexpr qreal kFontSize = 12;

constexpr qreal kHeaderHeight = 25;
constexpr qreal kNoHeight = DBL_MIN; // the smallest positive height: in effect none

} // namespace

RoomNewsView::RoomNewsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newsView"));
    setViewBackgroundColor(this, LuvoPalette::kSheetBackground);
}

RoomNewsView::~RoomNewsView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString RoomNewsView::headerText(double publishedTimeMs)
{
    // The post time is in milliseconds and the formatter is given seconds: 1700000000000 becomes
    // 1700000000.
    return LuvoTools::formatYearDate(publishedTimeMs / 1000);
}

void RoomNewsView::addContentView()
{
    if (tableView_)
        return;
    const QRectF frame(QPointF(0, 0), viewFrame(this).size());
    auto* table = new NewsTableView(frame, TableView::Style::Grouped);
    table->setObjectName(QStringLiteral("newsTable"));
    table->setSeparatorStyle(TableView::SeparatorStyle::None);
    auto* background = new ImageView(frame);
    background->setObjectName(QStringLiteral("newsBackground"));
    background->setImage(Image::imageNamed(QStringLiteral("fangjian-bg-1")));
    // Tag 101, next to the spinner's 100, is how removeContentView finds the background again, as
    // no member holds it.
    setViewTag(background, kLoadingViewTag + 1);
    addSubview(this, background);
    setViewBackgroundColor(table, Qt::transparent);
    table->setDataSource(this);
    table->setDelegate(this);
    // Added after the background, so the transparent table lies above it.
    addSubview(this, table);
    tableView_ = table;
    // Applies an inset that was set before the table existed; until then setTopInset only stores
    // it.
    setTopInset(topInset_);
    // The host's id and the live start callback are handed over here, so both setters have to be
    // called before addContentView.
    manager_ = std::make_unique<RoomNewsManager>(hostUserId_, sendLiveStartMsg_);
    // The delegate is set before the first query, so that its result finds the view.
    manager_->setDelegate(this);
    queryNews();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kUserNewsDeletedNotification, [this](const Notification& n) {
        if (manager_)
            manager_->deleteNews(n.userInfo.value(QStringLiteral("newsId")).toInt());
    });
    center.addObserver(this, kUserNewsUpdatedNotification, [this](const Notification& n) {
        if (manager_)
            manager_->updateNews(n.userInfo);
    });
}

// Undoes addContentView, and does nothing on a second call. The observers go first, so no post
// notification reaches a half removed list. The delegate is cleared before the manager is
// destroyed, so the manager cannot call back into the view on its way out.
void RoomNewsView::removeContentView()
{
    if (!tableView_)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, kUserNewsDeletedNotification);
    center.removeObserver(this, kUserNewsUpdatedNotification);
    LuvoAudioManager::shareInstance()->stop();
    hideLoadingView();
    if (QWidget* background = viewWithTag(this, kLoadingViewTag + 1))
        removeFromSuperview(background);
    removeFromSuperview(tableView_);
    tableView_ = nullptr;
    manager_->setDelegate(nullptr);
    manager_.reset();
}

void RoomNewsView::setTopInset(qreal top)
{
    topInset_ = top;
    if (!tableView_)
        return;
    // The list starts below what the room keeps free at the stage's top (the lucky stars), so no
    // post passes under it however the list moves, or grows as older pages come in above.
    const QSizeF size = viewFrame(this).size();
    // With a stage 400 high and an inset of 60 the table stands at 60 and is 340 high; an inset
    // larger than the stage gives height 0, not a negative one.
    setViewFrame(tableView_, QRectF(0, top, size.width(), std::max<qreal>(0, size.height() - top)));
}

void RoomNewsView::refreshContentView()
{
    if (tableView_ && manager_)
        manager_->refresh();
}

void RoomNewsView::queryNews()
{
    // A query already under way or a missing network ends the call before an indicator is shown,
    // because only a finished load takes the indicator away.
    if (!manager_ || manager_->isLoading() || !LuvoTools::checkNetworkConnection())
        return;
    // An empty list gets the spinner in the middle of the stage; a list with posts gets a header
    // row above the oldest one, where the next page will appear.
    if (manager_->getNewsGroupCount() == 0)
        showLoadingView();
    else
        showLoadingMoreView();
    manager_->queryNews();
}

void RoomNewsView::showLoadingView()
{
    if (viewWithTag(this, kLoadingViewTag))
        return;
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
    setViewTag(spinner, kLoadingViewTag);
    setViewCenter(spinner, viewBounds(this).center());
    spinner->startAnimating();
    spinner->show();
}

void RoomNewsView::showLoadingMoreView()
{
    if (!tableView_)
        return;
    auto* header = new View(kHeaderFrame);
    header->setObjectName(QStringLiteral("loadingMoreView"));
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::White, header);
    setViewCenter(spinner, QPointF(160, 20));
    spinner->startAnimating();
    tableView_->setTableHeaderView(header);
}

void RoomNewsView::hideLoadingView()
{
    // Either indicator may be showing, so both are cleared; the spinner is found by its tag and
    // may be absent.
    if (QWidget* spinner = viewWithTag(this, kLoadingViewTag))
        removeFromSuperview(spinner);
    if (tableView_)
        tableView_->setTableHeaderView(nullptr);
}

void RoomNewsView::didRoomNewsLoaded()
{
    hideLoadingView();
    if (tableView_)
        tableView_->reloadData();
}

void RoomNewsView::didRoomNewsUpdated()
{
    // Unlike didRoomNewsLoaded this leaves the indicators alone, since a page may still be loading
    // when a single post changes.
    if (tableView_)
        tableView_->reloadData();
}

void RoomNewsView::scrollToNewsAtIndexPath(const IndexPath& indexPath)
{
    if (!tableView_)
        return;
    const QRectF row = tableView_->rectForRowAtIndexPath(indexPath);
    // The row is brought to the top only as far as the list can scroll: with a row at 900 and a
    // largest offset of 700 the list goes to 700. The smallest offset is applied last and wins if
    // the two cross, as in a list shorter than its table.
    const qreal bottom = tableView_->maximumContentOffset().y();
    tableView_->setContentOffset(
        QPointF(0, std::max<qreal>(std::min(row.top(), bottom), tableView_->minimumContentOffset().y())), false);
}

int RoomNewsView::numberOfSectionsInTableView(TableView*)
{
    return manager_ ? manager_->getNewsGroupCount() : 0;
}

int RoomNewsView::tableViewNumberOfRowsInSection(TableView*, int section)
{
    return manager_ ? int(manager_->getNewsGroupByIndex(section).size()) : 0;
}

qreal RoomNewsView::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    const RoomNewsManager::Group group =
        manager_ ? manager_->getNewsGroupByIndex(indexPath.section) : RoomNewsManager::Group();
    if (indexPath.row < 0 || indexPath.row >= group.size())
        return 0;
    // The cell places the post 5 points below its top, so the extra 20 leave 15 points free under
    // it.
    return group.at(indexPath.row)->getContentSize().height() + 20;
}

qreal RoomNewsView::tableViewHeightForHeaderInSection(TableView*, int section)
{
    // Has to agree with tableViewViewForHeaderInSection, which gives the publish group no heading
    // view.
    return manager_ && manager_->isPublishGroup(section) ? kNoHeight : kHeaderHeight;
}

qreal RoomNewsView::tableViewHeightForFooterInSection(TableView*, int)
{
    return kNoHeight;
}

QWidget* RoomNewsView::tableViewViewForHeaderInSection(TableView*, int section)
{
    if (!manager_ || manager_->isPublishGroup(section))
        return nullptr;
    const RoomNewsManager::Group group = manager_->getNewsGroupByIndex(section);
    if (group.isEmpty())
        return nullptr;
    const QString text = headerText(group.first()->getTimeStamp());
    const QFont font = systemFontOfSize(kFontSize);
    // Rounded up so that a fraction of a point does not cut the text.
    const qreal w = std::ceil(QFontMetricsF(font).horizontalAdvance(text));
    auto* header = new View(QRectF(0, 0, 320, kHeaderHeight));
    header->setObjectName(QStringLiteral("dayHeader"));
    // The pill is 5 points wider than the text on each side and centred in the 320 wide header:
    // for a text 60 wide it starts at 125 and is 70 wide, with its middle at 160.
    auto* pill = new ImageView(QRectF((310 - w) / 2, 5, w + 10, 15), header);
    if (ImagePtr image = Image::imageNamed(QStringLiteral("fangjian-bg-2")))
        pill->setImage(image->stretchableImageWithLeftCapWidthTopCapHeight(6, 5));
    auto* label = new Label(QRectF(5, 0, w, 15), pill);
    label->setObjectName(QStringLiteral("dayHeaderLabel"));
    label->setFont(font);
    label->setTextColor(Qt::white);
    label->setText(text);
    return header;
}

TableViewCell* RoomNewsView::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    // The cast holds because this method fills the table with this one cell class under this
    // identifier.
    auto* cell = static_cast<RoomNewsTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(QLatin1String(RoomNewsTableViewCell::kReuseIdentifier)));
    if (!cell)
        cell = new RoomNewsTableViewCell;
    // Without a host callback the address is empty and the gender 0, which leaves the cell with
    // its placeholder for anyone but a man.
    const std::pair<QString, int> host = hostInfo_ ? hostInfo_() : std::pair<QString, int>();
    cell->setHost(hostUserId_, host.first, host.second);
    const RoomNewsManager::Group group =
        manager_ ? manager_->getNewsGroupByIndex(indexPath.section) : RoomNewsManager::Group();
    if (indexPath.row >= 0 && indexPath.row < group.size())
        cell->updateWithObject(group.at(indexPath.row), postActions_);
    return cell;
}

void RoomNewsView::tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell*, const IndexPath& indexPath)
{
    // Rows that a reload lays out before the offset follows the inserted page are not the user's.
    if (indexPath.section == 0 && indexPath.row == 0 && manager_ && manager_->hasMore() && tableView_ &&
        !tableView_->isReloading())
        Clock::after(0, this, [this] { queryNews(); });
}
