#include "Luvo/News/LuvoMyNewsViewController.h"

#include "Luvo/Common/ListLoadingFooter.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/News/JyMyNewsView.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/label.h"

LuvoMyNewsViewController::LuvoMyNewsViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoMyNewsViewController::~LuvoMyNewsViewController()
{
    // A voice played from this list stops with it.
    LuvoAudioManager::shareInstance()->stop();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoMyNewsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("News list")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    news_ = new LuvoMyNewsDataSource(userId_, this);
    postActions_ = new LuvoNewsPostActions(this);
    news_->onPageReply = [this](LuvoRequest::Ending ended) { onPageReply(ended); };
    tableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(tableView_, Qt::transparent);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kUserNewsDeletedNotification, [this](const Notification& n) {
        if (news_->deleteNews(n.userInfo.value(QStringLiteral("newsId")).toInt()))
            tableView_->reloadData();
    });
    center.addObserver(this, kUserNewsUpdatedNotification, [this](const Notification& n) {
        if (news_->updateNews(n.userInfo))
            tableView_->reloadData();
    });
    requestUserNewsList();
}

void LuvoMyNewsViewController::requestUserNewsList()
{
    if (!news_)
        return;
    if (!LuvoTools::checkNetworkConnection()) {
        if (news_->newsArray().isEmpty()) {
            showErrorView();
            tableView_->reloadData();
        }
        return;
    }
    if (news_->isLoading())
        return;
    const bool empty = news_->newsArray().isEmpty();
    if (!news_->requestUserNewsList())
        return;
    if (empty)
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    else
        tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
}

void LuvoMyNewsViewController::onPageReply(LuvoRequest::Ending ended)
{
    hideLoadingView();
    tableView_->setTableFooterView(nullptr);
    if (ended.ok) {
        tableView_->reloadData();
        return;
    }
    if (ended.tokenRefused)
        return; // the invalid-login alert speaks
    if (news_->newsArray().isEmpty()) {
        showErrorView();
        tableView_->reloadData();
    } else {
        showToastView(localizedString(QStringLiteral("Loading Failed")));
    }
}

void LuvoMyNewsViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    requestUserNewsList();
}

std::shared_ptr<UserNewsInfo> LuvoMyNewsViewController::infoAt(int row) const
{
    const auto& list = news_->newsArray();
    return row >= 0 && row < list.size() ? list.at(row) : nullptr;
}

int LuvoMyNewsViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return news_ ? int(news_->newsArray().size()) : 0;
}

qreal LuvoMyNewsViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    return JyMyNewsView::gettingHeightWithPreviousInfo(infoAt(indexPath.row - 1), infoAt(indexPath.row), infoAt(0));
}

TableViewCell* LuvoMyNewsViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                        const IndexPath& indexPath)
{
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, kCellIdentifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        setViewBackgroundColor(cell, Qt::transparent);
    }
    View* content = cell->contentView();
    if (QWidget* old = viewWithTag(content, kRowViewTag); old && old != content)
        removeFromSuperview(old);
    auto* row = new JyMyNewsView(infoAt(indexPath.row - 1), infoAt(indexPath.row), infoAt(0), content);
    setViewTag(row, kRowViewTag);
    if (row->newsView())
        row->newsView()->setActions(postActions_);
    return cell;
}

void LuvoMyNewsViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell*,
                                                                         const IndexPath& indexPath)
{
    if (news_ && news_->hasMore() && !news_->isLoading() &&
        tableViewNumberOfRowsInSection(tableView_, 0) - indexPath.row <= 1)
        Clock::after(0, this, [this] { requestUserNewsList(); });
}
