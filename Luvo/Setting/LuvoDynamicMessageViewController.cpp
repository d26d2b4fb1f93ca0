/*
 * Shows one kind of message as a table, with the kind fixed at construction. The constructor makes
 * one of two data sources and leaves the other null, and the later methods test those pointers to
 * choose their branch. Pages are asked for on load or appearance, by pulling down, or when the
 * last row is about to show. Each reply passes through onPageEnded, which clears the loading signs
 * and reloads the table. Answers to applications return through answered, while deletions go from
 * long press to action sheet to confirming notice, with indexRow_ and the notice's tag carrying
 * the choice between steps.
 */
#include "Luvo/Setting/LuvoDynamicMessageViewController.h"

#include "Luvo/Common/BadgeView.h"
#include "Luvo/Common/ListLoadingFooter.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Setting/GroupDynamicTimeView.h"
#include "Luvo/Setting/LuvoActiveNoticeCell.h"
#include "Luvo/Setting/LuvoMessageTexts.h"
#include "Luvo/Setting/UserMessageListCell.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

// The types are compared by order as well as by equality: 2 and 3 get user rows of fixed height, 4
// and above get notice cards. A new type number therefore falls into one of these groups by its
// size.
constexpr int kSecretaryType = 2;
constexpr int kDynamicType = 3;
constexpr int kSystemType = 4;
constexpr int kActionOpenNews = 143;
constexpr int kActionOpenContest = 112;
const QString kReuse = QStringLiteral("MessageCell");

// The plain row that carries a card: the card it held before goes.
TableViewCell* plainRow(TableView* tableView)
{
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kReuse);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, kReuse);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        setViewBackgroundColor(cell, Qt::transparent);
    }
    // Cards are built anew on each request for a row, not updated in place, so a card left in a
    // reused cell would stay there along with the new one.
    for (QWidget* old : subviews(cell->contentView()))
        removeFromSuperview(old);
    return cell;
}

} // namespace

LuvoDynamicMessageViewController::LuvoDynamicMessageViewController(int msgType, int msgCount, QObject* parent)
    : LuvoBaseViewController(parent), msgType_(msgType)
{
    // Exactly one source is created, with this controller as its parent. Code that finds
    // applications_ null may rely on messages_ being set, as rowCount does.
    if (msgType_ == kApplicationType) {
        applications_ = new LuvoGroupDynamicDataSource(this);
        // The application source reports a page without saying how it ended, so a fixed ending is
        // passed to share onPageEnded with the other source.
        applications_->onPageReply = [this] { onPageEnded({true}); };
        applications_->onRowsChanged = [this] {
            // The source subscribes to the service as soon as it is built, so rows can change
            // before viewDidLoad has made the table.
            if (tableView_)
                tableView_->reloadData();
        };
        applications_->onAnswered = [this](int row, bool approve, int code) { answered(row, approve, code); };
    } else {
        // The context is handed over as a function, so the source can read the current one at each
        // use instead of keeping the one from construction time.
        messages_ = new LuvoDynamicMessageDataSource([this] { return context(); }, msgType_, msgCount, this);
        messages_->onPageReply = [this](LuvoRequest::Ending ended) { onPageEnded(ended); };
    }
}

void LuvoDynamicMessageViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    const QRectF bounds = viewBounds(view());
    setViewBackgroundColor(view(), LuvoPalette::kTrayBackground);
    tableView_ = new TableView(bounds);
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("dynamicTableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(tableView_, Qt::transparent);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    const ImagePtr picture = Image::imageNamed(QStringLiteral("no_message"));
    const QSizeF size = picture ? picture->size() : QSizeF(100, 80);
    // Centred across the view, and down the view less 44 points. With the fallback size of 100 by
    // 80 in bounds of 320 by 480, the origin is (110, 178). It stays hidden until a page reply or
    // a confirmed notice finds no rows.
    noMessageImageView_ =
        new ImageView(QRectF((bounds.width() - size.width()) / 2, ((bounds.height() - 44) - size.height()) / 2,
                             size.width(), size.height()));
    noMessageImageView_->setObjectName(QStringLiteral("noMessageImageView"));
    noMessageImageView_->setImage(picture);
    setViewHidden(noMessageImageView_, true);
    addSubview(view(), noMessageImageView_);
    // Placed at y = -60 with a height of 60, the header ends exactly where the rows begin, so it
    // comes into sight only when the table is pulled down.
    headerView_ = new PullRefreshTableHeaderView(QRectF(0, -60, bounds.width(), 60));
    headerView_->setDelegate(this);
    addSubview(tableView_, headerView_);
    headerView_->refreshLastUpdatedDate();
    // Applications are fetched once, on load; afterwards the source refetches by itself when a new
    // application arrives. The other types are fetched in viewWillAppear instead.
    if (applications_)
        applications_->fetchPage(true);
}

// Messages start again from the first page at each appearance, also on coming back from a screen
// that a tap opened.
void LuvoDynamicMessageViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    if (messages_)
        requestFecthMessage(true);
}

void LuvoDynamicMessageViewController::requestFecthMessage(bool fromStart)
{
    if (!messages_)
        return;
    // Without a network no reply will come to end a pull, so the header has to be closed here.
    if (!LuvoTools::checkNetworkConnection()) {
        endRefreshing();
        return;
    }
    // False means that no request was started, so no loading sign may be put up: nothing would
    // come back to remove it.
    if (!messages_->requestFecthMessage(fromStart))
        return;
    // After a pull the header already shows the progress. Otherwise an empty list gets the
    // covering loading view, and a filled one gets a footer so that its rows stay readable.
    if (reloading_)
        return;
    if (messages_->messageListArray().isEmpty())
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    else if (tableView_)
        tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
}

// Takes down whichever loading sign is up, since it isn't told which one the request showed. The
// empty picture is decided last, from the rows the source holds after the reply.
void LuvoDynamicMessageViewController::onPageEnded(LuvoRequest::Ending ended)
{
    hideLoadingView();
    if (tableView_ && tableView_->tableFooterView())
        tableView_->setTableFooterView(nullptr);
    endRefreshing();
    if (!ended.ok && !ended.tokenRefused) // a refused token: the invalid-login alert speaks
        showToastView(localizedString(QStringLiteral("Loading Failed")));
    if (tableView_)
        tableView_->reloadData();
    showNoMessageImageView();
}

void LuvoDynamicMessageViewController::showNoMessageImageView()
{
    if (rowCount() == 0 && noMessageImageView_)
        setViewHidden(noMessageImageView_, false);
}

// Does nothing unless a pull is in progress, so ordinary page replies can call it freely. The flag
// is cleared before the header is told, because the header reads it back through
// refreshTableHeaderDataSourceIsLoading.
void LuvoDynamicMessageViewController::endRefreshing()
{
    if (!reloading_)
        return;
    reloading_ = false;
    if (headerView_ && tableView_)
        headerView_->refreshScrollViewDataSourceDidFinishedLoadingAsync(tableView_);
}

void LuvoDynamicMessageViewController::refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView*)
{
    // Set before the request, because requestFecthMessage reads it to leave out its own loading
    // sign and endRefreshing needs it to close the header.
    reloading_ = true;
    if (applications_)
        applications_->fetchPage(true);
    else
        requestFecthMessage(true);
}

bool LuvoDynamicMessageViewController::refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView*)
{
    return reloading_;
}

// --- Table ---------------------------------------------------------------------------------------

int LuvoDynamicMessageViewController::rowCount() const
{
    return applications_ ? int(applications_->messageListArray().size()) : int(messages_->messageListArray().size());
}

int LuvoDynamicMessageViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return rowCount();
}

qreal LuvoDynamicMessageViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (applications_) {
        // The time header's height plus the card's, as tableViewCellForRowAtIndexPath stacks the
        // two. The header is worked out from the previous row, this one and the first; row 0 has
        // no previous row and passes null.
        const auto& rows = applications_->messageListArray();
        return GroupDynamicTimeView::gettingHeightWithPreviousInfo(row > 0 ? &rows.at(row - 1) : nullptr, rows.at(row),
                                                                   rows.first()) +
               LuvoGroupDynamicView::calculateViewHeight(rows.at(row));
    }
    const FetchMessageInfo& item = *messages_->messageListArray().at(row);
    if (msgType_ == kSystemType)
        return LuvoSystemNoticeView::getViewHeightWithInfo(item) + 10;
    if (msgType_ > kSystemType)
        return LuvoActiveNoticeCell::gettingHeightWithInfo(item, msgType_) + 10;
    return UserMessageListCell::kRowHeight;
}

TableViewCell* LuvoDynamicMessageViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                                const IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (applications_) {
        const auto& rows = applications_->messageListArray();
        TableViewCell* cell = plainRow(tableView);
        auto* header = new GroupDynamicTimeView(row > 0 ? &rows.at(row - 1) : nullptr, rows.at(row), rows.first());
        addSubview(cell->contentView(), header);
        // The card starts where the time header ends, so a taller header pushes it down.
        const qreal top = viewFrame(header).height();
        auto* card = new LuvoGroupDynamicView(QRectF(0, top, viewBounds(view()).width(), 110), rows.at(row), row, true);
        card->setDelegate(this);
        // Copied by value: a tap may come after the list has been reloaded or shortened, when the
        // row number could mean another applicant.
        const int applicant = rows.at(row).userId;
        card->onTap = [this, applicant] {
            if (context().app)
                context().app->showNameCard(applicant);
        };
        // The card is new and knows nothing of an answer in flight, so the source is asked.
        // Without this, a reload during the wait would bring back active buttons.
        if (applications_->isWaiting(row)) {
            card->agreeButton()->setEnabled(false);
            card->ignoreButton()->setEnabled(false);
        }
        addSubview(cell->contentView(), card);
        cell->setObjectName(QStringLiteral("applicationRow%1").arg(row));
        return cell;
    }
    const std::shared_ptr<FetchMessageInfo>& item = messages_->messageListArray().at(row);
    if (msgType_ >= kSystemType) {
        TableViewCell* cell = plainRow(tableView);
        if (msgType_ == kSystemType) {
            auto* card = new LuvoSystemNoticeView(*item);
            card->setDelegate(this);
            // The button carries its row number as tag. Not every notice card has such a button,
            // hence the test.
            if (card->imageButton())
                setViewTag(card->imageButton(), row);
            addSubview(cell->contentView(), card);
        } else {
            addSubview(cell->contentView(), new LuvoActiveNoticeCell(*item, msgType_));
        }
        cell->setObjectName(QStringLiteral("noticeRow%1").arg(row));
        return cell;
    }
    // The cast holds because only UserMessageListCell objects are created under this identifier;
    // the plain rows of this table use kReuse.
    auto* cell = static_cast<UserMessageListCell*>(
        tableView->dequeueReusableCellWithIdentifier(UserMessageListCell::kReuseIdentifier + QStringLiteral("Typed")));
    if (!cell) {
        cell = new UserMessageListCell(UserMessageListCell::kReuseIdentifier + QStringLiteral("Typed"));
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    } else {
        cell->prepareForReuse();
    }
    cell->setObjectName(QStringLiteral("messageRow%1").arg(row));
    WebImage::setImageWithURL(cell->headIcon(), item->portraitUrl,
                              Image::imageNamed(item->gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen")));
    setBadgeWithIsNew(cell->btnForBadget(), item->isnew != 0);
    cell->titleLabel()->setText(item->nickname);
    cell->timeLabel()->setText(LuvoMessageTexts::timeText(item->msgtime));
    if (msgType_ == kDynamicType) {
        const std::shared_ptr<MeInfo> me = context().user();
        // The nickname is rewritten first and the emoticon markup is made from the result, so the
        // plain text and the markup agree. Without a signed-in user an empty nickname is passed.
        const QString text = LuvoMessageTexts::rewriteOwnNickname(item->message, me ? me->nickname : QString());
        cell->setContent(text, LuvoMessageTexts::roomEmoticonMarkup(text),
                         QRectF(0, -4, viewFrame(cell->contentLabel()).width(), 30));
    } else {
        cell->setContent(item->message, std::nullopt, {});
    }
    // The badge button's tag holds the user id, not the row as on the notice cards.
    setViewTag(cell->btnForBadget(), item->userId);
    cell->onHeadButton = [this](int userId) {
        if (context().app)
            context().app->showNameCard(userId);
    };
    return cell;
}

void LuvoDynamicMessageViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell*,
                                                                                 const IndexPath& indexPath)
{
    // Only the last row asks for more: with 20 rows, row 18 gives 2 and returns, row 19 gives 1
    // and goes on. The application source itself refuses when a page is under way or none is left;
    // for messages the end is checked here.
    if (rowCount() - indexPath.row > 1)
        return;
    if (applications_)
        applications_->fetchPage(false);
    else if (messages_->bHasMore())
        requestFecthMessage(false);
}

void LuvoDynamicMessageViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView,
                                                                        const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const int row = indexPath.row;
    // Covers every branch below, including openActivityLink, which uses context().app without
    // testing it again.
    if (row < 0 || row >= rowCount() || !context().app)
        return;
    if (applications_) {
        context().app->showNameCard(applications_->messageListArray().at(row).userId);
        return;
    }
    const FetchMessageInfo& item = *messages_->messageListArray().at(row);
    // System notices (4) have no branch: tapping such a row only deselects it, and their pictures
    // open through lookSystemNoticeImageView.
    if (msgType_ == kSecretaryType) {
        context().app->showNameCard(item.userId);
    } else if (msgType_ == kDynamicType) {
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionOpenNews, this);
        if (ViewController* news = context().app->makeNewsDetailViewController(item.newsid, false))
            showViewControllerAnimated(news, true);
    } else if (msgType_ > kSystemType) {
        openActivityLink(item.activityURL);
    }
}

// Tries the link as a room, then as a contest, and opens it as a web page if neither parser finds
// an id above 0. An empty link does nothing. Call it only when context().app is set.
void LuvoDynamicMessageViewController::openActivityLink(const QString& link)
{
    if (link.isEmpty())
        return;
    if (const int roomId = LuvoTools::parseRoomIdFromUrl(link); roomId > 0) {
        // A link whose query is "id=5&mode=2" gives mode 2. Without a mode, or with one that isn't
        // a number, toInt gives 0, and that is passed on.
        const int mode = QUrlQuery(QUrl(link).query()).queryItemValue(QStringLiteral("mode")).toInt();
        context().app->enterVideoChatRoomWithExtraInfo(roomId, {{QStringLiteral("roomMode"), mode}});
    } else if (const int matchId = LuvoTools::parseMatchIdFromUrl(link); matchId > 0) {
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionOpenContest, this);
        LuvoWebEntryPoints* web = context().web;
        ViewController* contest = web ? web->makeCompetitionDetailsViewController(matchId) : nullptr;
        NavigationController* nav = context().app->navController();
        if (contest && nav)
            nav->pushViewController(contest, true);
    } else {
        showViewControllerAnimated(new LuvoWebViewController(title(), link), true);
    }
}

// --- Notices' pictures ----------------------------------------------------------------------------

void LuvoDynamicMessageViewController::lookSystemNoticeImageView(int index)
{
    if (!messages_ || index < 0 || index >= messages_->messageListArray().size())
        return;
    // The address is kept in a member because the browser fetches it through
    // photoBrowserPhotoAtIndex, and the list may have been refreshed by then.
    photoUrl_ = messages_->messageListArray().at(index)->img;
    auto* browser =
        new PhotoBrowser(this, [](ImageView* view, const QString& url) { WebImage::setImageWithURL(view, url); });
    browser->setDisplayActionButton(true);
    browser->setInitialPageIndex(0);
    // The app's navigation controller is preferred; this screen's own serves only when the context
    // has no app.
    NavigationController* nav = context().app ? context().app->navController() : navigationController();
    if (nav)
        nav->pushViewController(browser, true);
}

int LuvoDynamicMessageViewController::numberOfPhotosInPhotoBrowser(PhotoBrowser*)
{
    return 1;
}

// Matches the count of 1 above: index 0 is the stored address, and any other index gives an empty
// string.
QString LuvoDynamicMessageViewController::photoBrowserPhotoAtIndex(PhotoBrowser*, int index)
{
    return index == 0 ? photoUrl_ : QString();
}

// --- Applications ----------------------------------------------------------------------------------

void LuvoDynamicMessageViewController::agreeButtonClicked(LuvoGroupDynamicView* card)
{
    // The card's tag is its row. A refusal, because the row is already answered or still waiting,
    // leaves the screen as it is. Otherwise the loading view stays up until answered finds nothing
    // more to wait for.
    if (!applications_ || !applications_->approve(viewTag(card)))
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    card->agreeButton()->setEnabled(false);
}

void LuvoDynamicMessageViewController::ignoreButtonClicked(LuvoGroupDynamicView* card)
{
    // Works as agreeing does, but a denial that fails brings up no notice in answered.
    if (!applications_ || !applications_->deny(viewTag(card)))
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    card->ignoreButton()->setEnabled(false);
}

void LuvoDynamicMessageViewController::answered(int row, bool approve, int code)
{
    bool waiting = false;
    // The loading view is shared by all pending answers. If two rows were approved, the first
    // reply finds the other still waiting and leaves the view up. The source drops the answered
    // request before it calls here, so that one no longer counts.
    for (int i = 0; i < rowCount() && !waiting; ++i)
        waiting = applications_->isWaiting(i);
    if (!waiting)
        hideLoadingView();
    // Row is -1 when the application has left the list in the meantime. Otherwise only this row is
    // rebuilt, to show its new state or to give back its buttons.
    if (tableView_ && row >= 0)
        tableView_->reloadRowsAtIndexPaths({IndexPath::indexPathForRowInSection(row, 0)});
    // Only a failed approval is explained, and only while its row exists, since the texts take
    // their names from it.
    if (!approve || code == 0 || row < 0)
        return;
    const LuvoXMPPApplyMessageObject& application = *applications_->messageListArray().at(row).obj;
    QString notice;
    if (code == -8)
        notice = luvo_tools_detail::localizedFormat("%@ Groups joined too much, not agree", {application.nickName});
    else if (code == -9)
        notice = luvo_tools_detail::localizedFormat("%@ Group is full, not agree", {application.groupName});
    else if (code == -7)
        notice =
            luvo_tools_detail::localizedFormat("%@ joined the group %@", {application.nickName, application.groupName});
    // Codes without a text, such as 504, leave the notice empty and show nothing. The tag 0
    // matches neither delete tag, so confirming this notice deletes nothing.
    if (!notice.isEmpty())
        showNoticeView(notice, localizedString(QStringLiteral("I Got It")), QString(), 0, false);
}

void LuvoDynamicMessageViewController::longPressGestureWithDeleteMessage(LuvoGroupDynamicView* card)
{
    // Remembered here because the sheet and then the notice report only which button was pressed,
    // not which row was meant.
    indexRow_ = viewTag(card);
    auto* sheet =
        new ActionSheet(QString(), this, localizedString(QStringLiteral("Cancel")),
                        localizedString(QStringLiteral("Delete")), {localizedString(QStringLiteral("Delete all"))});
    sheet->setObjectName(QStringLiteral("applicationSheet"));
    sheet->showInView(view());
}

void LuvoDynamicMessageViewController::actionSheetClickedButtonAtIndex(ActionSheet*, int buttonIndex)
{
    const QString cancel = localizedString(QStringLiteral("Cancel"));
    // Index 0 is Delete and 1 is Delete all; any other index, such as that of Cancel, ends the
    // matter. Nothing is deleted yet: both choices ask once more.
    if (buttonIndex == 0)
        showNoticeView(localizedString(QStringLiteral("Delete this message")),
                       localizedString(QStringLiteral("Delete")), cancel, kDeleteOneTag, true);
    else if (buttonIndex == 1)
        showNoticeView(localizedString(QStringLiteral("Delete all message")),
                       localizedString(QStringLiteral("Delete all")), cancel, kDeleteAllTag, true);
}

void LuvoDynamicMessageViewController::showNoticeView(const QString& content, const QString& confirmTitle,
                                                      const QString& cancelTitle, int tag, bool isWarning)
{
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("dynamicNotice"));
    noticeView_->setIsWarning(isWarning);
    noticeView_->setClickBackgroundToCancel(true);
    noticeView_->showPlainTextNoticeView(view(), QString(), content, cancelTitle, confirmTitle, 0, this);
    // The tag is what tells clickedConfirmButton which question was asked; the notice itself
    // reports only that it was confirmed.
    setViewTag(noticeView_, tag);
}

void LuvoDynamicMessageViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoDynamicMessageViewController::clickedCancelButton()
{
    hideNoticeView();
}

void LuvoDynamicMessageViewController::clickedConfirmButton()
{
    // Read before hideNoticeView lets go of the notice. The deletion also has to come before
    // showNoMessageImageView, which counts the rows that remain.
    const int tag = noticeView_ ? noticeView_->tag() : 0;
    if (applications_ && tag == kDeleteOneTag)
        applications_->deleteApplication(indexRow_);
    else if (applications_ && tag == kDeleteAllTag)
        applications_->deleteAllApplications();
    if (tableView_)
        tableView_->reloadData();
    showNoMessageImageView();
    hideNoticeView();
}
