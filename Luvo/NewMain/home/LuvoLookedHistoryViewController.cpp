#include "Luvo/NewMain/home/LuvoLookedHistoryViewController.h"

#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kNoMessageViewFrame(0, 0, 200, 30);

constexpr qreal kClearBarHeight = 44;

} // namespace

LuvoLookedHistoryViewController::LuvoLookedHistoryViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoLookedHistoryViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    const QRectF bounds = viewBounds(view());
    const bool viewed = typeId_ == kTypeViewed;

    LuvoRoomPagesDataSource::Policy policy;
    if (viewed) {
        QList<int> ids;
        for (const ViewedRoomLog& log : LuvoCoreDataManager().selectAllRoomLogWithRoomID(0))
            ids << log.roomId;
        policy = LuvoRoomPagesDataSource::viewedRooms(ids);
    } else if (typeId_ == kTypeHotAnchor) {
        policy = LuvoRoomPagesDataSource::catalogue(kHotAnchorCatalogue, true);
    } else if (typeId_ == kTypeProvince) {
        policy = LuvoRoomPagesDataSource::province(areaId_);
    } else {
        policy = [](QObject*, int, int, LuvoRoomPagesDataSource::PageDone done) { done(std::nullopt, {}); };
    }
    rooms_ = new LuvoRoomPagesDataSource(std::move(policy), this);
    QRectF tableFrame = bounds;
    if (viewed)
        tableFrame.setHeight(bounds.height() - kClearBarHeight);
    tableView_ = new CustomTableView(tableFrame, rooms_);
    tableView_->setObjectName(QStringLiteral("roomTable"));
    tableView_->setPullToRefreshEnabled(!viewed);
    tableView_->refreshHeaderView()->refreshLastUpdatedDate();
    tableView_->onPageReply = [this](LuvoRoomPagesDataSource*, LuvoRequest::Ending ended) { pageReplied(ended); };
    tableView_->onRoomTapped = [this](int roomId, int roomMode) {
        if (LuvoEntryPoints* app = context().app)
            app->enterVideoChatRoomWithExtraInfo(roomId, {{QStringLiteral("roomMode"), roomMode}});
    };
    addSubview(view(), tableView_);

    // The no-history view and the clear button start hidden; only the viewing history shows them.
    noMessageView_ = new View(kNoMessageViewFrame);
    noMessageView_->setObjectName(QStringLiteral("noMessageView"));
    noMessageLabel_ = new Label(kNoMessageViewFrame);
    noMessageLabel_->setTextAlignment(Qt::AlignCenter);
    noMessageLabel_->setTextColor(LuvoPalette::kDimText);
    addSubview(noMessageView_, noMessageLabel_);
    setViewHidden(noMessageView_, true);
    addSubview(view(), noMessageView_);
    clearLogButton_ = new Button(QRectF(0, bounds.height() - kClearBarHeight, bounds.width(), kClearBarHeight));
    clearLogButton_->setObjectName(QStringLiteral("clearLogButton"));
    clearLogButton_->setTitleForState(localizedString(QStringLiteral("Clear log")));
    clearLogButton_->setTitleColorForState(LuvoPalette::kAccent);
    setViewBackgroundColor(clearLogButton_, Qt::white);
    clearLogButton_->addTarget(this, [this](Button*) { onClearLogButtonClicked(); });
    setViewHidden(clearLogButton_, true);
    addSubview(view(), clearLogButton_);

    if (viewed) {
        const QSizeF size = viewFrame(noMessageView_).size();
        setViewFrame(noMessageView_,
                     QRectF(bounds.width() / 2 - size.width() / 2, (bounds.height() - 44) / 2 - size.height() / 2,
                            size.width(), size.height()));
        noMessageLabel_->setText(localizedString(QStringLiteral("No look history")));
        requestLookedHistory();
    } else {
        requestNewPerson();
    }
}

void LuvoLookedHistoryViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    layoutViews();
}

void LuvoLookedHistoryViewController::layoutViews()
{
    // The view has its size under the navigation bar only once it is about to show.
    const QRectF bounds = viewBounds(view());
    const bool viewed = typeId_ == kTypeViewed;
    setViewFrame(tableView_, QRectF(0, 0, bounds.width(), bounds.height() - (viewed ? kClearBarHeight : 0)));
    setViewFrame(clearLogButton_, QRectF(0, bounds.height() - kClearBarHeight, bounds.width(), kClearBarHeight));
    const QSizeF size = viewFrame(noMessageView_).size();
    setViewFrame(noMessageView_, QRectF(bounds.width() / 2 - size.width() / 2,
                                        (bounds.height() - 44) / 2 - size.height() / 2, size.width(), size.height()));
}

void LuvoLookedHistoryViewController::requestLookedHistory()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    if (LuvoCoreDataManager().selectAllRoomLogWithRoomID(0).isEmpty()) {
        showNoMessageImageView();
        return;
    }
    showNewLoadingView();
    tableView_->reloadRooms();
}

void LuvoLookedHistoryViewController::requestNewPerson()
{
    if (!LuvoTools::checkNetworkConnection()) {
        if (rooms_->rooms().isEmpty())
            showErrorView();
        return;
    }
    if (rooms_->rooms().isEmpty())
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    tableView_->reloadRooms();
}

void LuvoLookedHistoryViewController::pageReplied(LuvoRequest::Ending ended)
{
    hideLoadingView();
    if (ended.ok) {
        hideErrorView();
        if (typeId_ == kTypeViewed)
            showNoMessageImageView();
        return;
    }
    if (ended.tokenRefused)
        return; // the invalid-login alert speaks
    if (!rooms_->rooms().isEmpty() || typeId_ == kTypeViewed)
        showToastView(localizedString(QStringLiteral("Loading Failed")));
    else
        showErrorView();
}

void LuvoLookedHistoryViewController::showNoMessageImageView()
{
    const bool empty = rooms_->rooms().isEmpty();
    setViewHidden(noMessageView_, !empty);
    setViewHidden(clearLogButton_, empty);
}

void LuvoLookedHistoryViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    tableView_->refreshHeaderView()->refreshLastUpdatedDate();
    if (typeId_ == kTypeViewed)
        requestLookedHistory();
    else
        requestNewPerson();
}

void LuvoLookedHistoryViewController::onBackButtonTaped(QObject* sender)
{
    NavigationController* nav = context().app ? context().app->navController() : nullptr;
    // A province's rooms go back past the province list to the screen that opened it, when the
    // stack holds one; otherwise back as any screen.
    if (typeId_ == kTypeProvince && nav && nav->viewControllers().size() >= 3) {
        const auto stack = nav->viewControllers();
        nav->popToViewController(stack[stack.size() - 3], true);
        return;
    }
    LuvoBaseViewController::onBackButtonTaped(sender);
}

// --- Clearing the viewing history ----------------------------------------------------------------

void LuvoLookedHistoryViewController::onClearLogButtonClicked()
{
    auto* sheet = new LuvoActionSheet({}, this, localizedString(QStringLiteral("Cancel")),
                                      localizedString(QStringLiteral("Clear")), {}, {});
    sheet->showActionSheet();
}

void LuvoLookedHistoryViewController::actionSheetClickedButtonAtIndex(LuvoActionSheet*, int buttonIndex)
{
    if (buttonIndex != 0 || noticeView_)
        return;
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("clearNotice"));
    noticeView_->setIsWarning(true);
    noticeView_->showPlainTextNoticeView(
        view(), {}, localizedString(QStringLiteral("Are you sure you want to clear the log")),
        localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Clear")), 0, this);
}

void LuvoLookedHistoryViewController::clickedCancelButton()
{
    hideNoticeView();
}

void LuvoLookedHistoryViewController::clickedConfirmButton()
{
    LuvoCoreDataManager().deleteAllRoomLogs();
    rooms_->clear();
    showNoMessageImageView();
    tableView_->reloadData();
    hideNoticeView();
}

void LuvoLookedHistoryViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}
