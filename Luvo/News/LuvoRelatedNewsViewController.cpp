#include "Luvo/News/LuvoRelatedNewsViewController.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/ListLoadingFooter.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/News/JyRelatedNewsView.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

struct LuvoRelatedNewsViewController::PublishSink : PublishNewsManagerDelegate {
    QPointer<LuvoRelatedNewsViewController> screen;
    void didReadyToUploadUploadInfo(std::shared_ptr<UserNewsInfo> info, const RoomNewsUploadInfo& upload) override
    {
        if (screen)
            screen->didReadyToUploadUploadInfo(std::move(info), upload);
    }
};

LuvoRelatedNewsViewController::LuvoRelatedNewsViewController(QObject* parent)
    : LuvoBaseViewController(parent),
      news_(new LuvoRelatedNewsDataSource(this)),
      postActions_(new LuvoNewsPostActions(this)),
      publishSink_(std::make_shared<PublishSink>())
{
    publishSink_->screen = this;
    news_->onPageReply = [this](LuvoRequest::Ending ended) { onPageReply(ended); };
}

LuvoRelatedNewsViewController::~LuvoRelatedNewsViewController()
{
    LuvoAudioManager::shareInstance()->stop();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoRelatedNewsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("动态")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    setRightBarItemImageImage([this] { onRightBarButton(); }, QStringLiteral("publish_news"), QString());

    const QRectF bounds = viewBounds(view());
    tableView_ = new JyTableView(bounds);
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(tableView_, Qt::transparent);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    if (!headerView_) {
        headerView_ = new PullRefreshTableHeaderView(QRectF(0, -60, bounds.width(), 60));
        headerView_->setDelegate(this);
        headerView_->setTopContentInset(int(tableView_->contentInset().top));
        addSubview(tableView_, headerView_);
    }
    headerView_->refreshLastUpdatedDate();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kUserNewsDeletedNotification, [this](const Notification& n) {
        deleteNews(n.userInfo.value(QStringLiteral("newsId")).toInt());
    });
    center.addObserver(this, kUserNewsUpdatedNotification, [this](const Notification& n) { updateNews(n.userInfo); });
    requestListArray();
}

// --- Loading ------------------------------------------------------------------------------------

void LuvoRelatedNewsViewController::requestListArray()
{
    if (!LuvoTools::checkNetworkConnection()) {
        if (reloading_)
            Clock::after(0, this, [this] { doneRefreshingTableViewData(); });
        if (isEmpty())
            showErrorView();
        return;
    }
    if (!news_->requestListArray(reloading_))
        return; // a page is on its way, or there is none left
    if (!reloading_) {
        if (!news_->listArray().isEmpty())
            tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
        else
            showLoadingView(localizedString(QStringLiteral("正在加载...")));
    }
}

void LuvoRelatedNewsViewController::onPageReply(LuvoRequest::Ending ended)
{
    hideLoadingView();
    tableView_->setTableFooterView(nullptr);
    if (reloading_)
        doneRefreshingTableViewData();
    if (ended.ok) {
        tableView_->setPlaceHolderEnabled(true);
        tableView_->reloadData();
        return;
    }
    if (ended.tokenRefused)
        return; // the invalid-login alert speaks; the lists stay as they were
    if (isEmpty())
        showErrorView();
    else
        showToastView(localizedString(QStringLiteral("Loading Failed")));
}

void LuvoRelatedNewsViewController::doneRefreshingTableViewData()
{
    reloading_ = false;
    headerView_->refreshScrollViewDataSourceDidFinishedLoading(tableView_);
}

void LuvoRelatedNewsViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    requestListArray();
}

void LuvoRelatedNewsViewController::refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView*)
{
    reloading_ = true;
    hideErrorView();
    requestListArray();
}

bool LuvoRelatedNewsViewController::refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView*)
{
    return reloading_;
}

QDateTime LuvoRelatedNewsViewController::refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView*)
{
    return QDateTime::fromMSecsSinceEpoch(Clock::now());
}

void LuvoRelatedNewsViewController::scrollViewDidScroll(ScrollView* scrollView)
{
    headerView_->refreshScrollViewDidScroll(scrollView);
}

void LuvoRelatedNewsViewController::scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool)
{
    headerView_->refreshScrollViewDidEndDragging(scrollView);
}

// --- Rows ---------------------------------------------------------------------------------------

int LuvoRelatedNewsViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return news_->rowCount();
}

qreal LuvoRelatedNewsViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    return LuvoNewsView::calculateDetailViewHeight(news_->infoAtRow(indexPath.row), int(JyRelatedNewsView::kWidth))
               .height() +
           60;
}

TableViewCell* LuvoRelatedNewsViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                             const IndexPath& indexPath)
{
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, kCellIdentifier);
        setViewBackgroundColor(cell, Qt::transparent);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    }
    QWidget* content = cell->contentView();
    // Row 0 is built afresh every time.
    if (indexPath.row == 0) {
        for (QWidget* sub : subviews(content))
            removeFromSuperview(sub);
    }
    const std::shared_ptr<UserNewsInfo> info = news_->infoAtRow(indexPath.row);
    auto* row = qobject_cast<JyRelatedNewsView*>(viewWithTag(content, kRowViewTag));
    if (!row || row == content) {
        row = new JyRelatedNewsView(info, content);
        setViewTag(row, kRowViewTag);
        row->show();
    }
    row->updateWithInfo(info);
    row->newsView()->setNewsObj(news_->publishObjectAtRow(indexPath.row));
    row->newsView()->setActions(postActions_);
    return cell;
}

void LuvoRelatedNewsViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell*,
                                                                              const IndexPath& indexPath)
{
    if (news_->hasMore() && tableViewNumberOfRowsInSection(tableView, 0) - indexPath.row <= 1)
        requestListArray();
}

// --- Publishing ---------------------------------------------------------------------------------

void LuvoRelatedNewsViewController::onRightBarButton()
{
    if (!isUserLogined())
        return;
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    if (me && (me->isActor() || me->isBindPhone())) {
        PublishNewsManager::sharedInstance()->showInController(this);
        PublishNewsManager::sharedInstance()->setDelegate(publishSink_);
        return;
    }
    noticeView_ = LuvoNoticeView::loadFromNib();
    QPointer<LuvoRelatedNewsViewController> self(this);
    noticeView_->setButtonClick([self](int tag) {
        if (!self)
            return;
        if (tag == 1) {
            LuvoWebEntryPoints* web = self->context().web;
            if (ViewController* bind = web ? web->makeEnterPhoneNumViewController(kSmsTypeBindPhone) : nullptr)
                self->navigationController()->pushViewController(bind, true);
        }
        self->hideNoticeView();
    });
    noticeView_->showPlainTextNoticeView(
        view(), QString(), localizedString(QStringLiteral("Publish news need binding iPhone")),
        localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Binding")), 0, nullptr);
}

void LuvoRelatedNewsViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoRelatedNewsViewController::didReadyToUploadUploadInfo(std::shared_ptr<UserNewsInfo> info,
                                                               const RoomNewsUploadInfo& uploadInfo)
{
    if (!info->thumb.isNull()) {
        if (const ImagePtr thumb = Image::create(info->thumb))
            if (const ImagePtr scaled = ImageTools::imageByScalingProportionallyToMinimumSize(*thumb, QSizeF(720, 720)))
                info->thumb = scaled->uprightBitmap();
    }
    if (const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr) {
        info->userId = me->userId;
        info->nickname = me->nickname;
        info->portraitUrl = me->portrait_path_128;
        info->actorLevel = me->actorLevel;
        info->richLevel = me->richLevel;
        info->gender = me->gender;
    }
    news_->addPendingPost(std::move(info), uploadInfo, this);
    hideErrorView();
}

void LuvoRelatedNewsViewController::didUploadStateChanged(RoomNewsObject*)
{
    tableView_->setPlaceHolderEnabled(true);
    tableView_->reloadData();
}

// --- Notifications ------------------------------------------------------------------------------

void LuvoRelatedNewsViewController::deleteNews(int newsId)
{
    if (news_->deleteNews(newsId))
        tableView_->reloadData();
}

void LuvoRelatedNewsViewController::updateNews(const QVariantMap& userInfo)
{
    if (news_->updateNews(userInfo))
        tableView_->reloadData();
}
