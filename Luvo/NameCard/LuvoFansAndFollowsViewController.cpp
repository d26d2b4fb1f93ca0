#include "Luvo/NameCard/LuvoFansAndFollowsViewController.h"

#include "Luvo/Common/ListLoadingFooter.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/NameCard/LuvoUserListRows.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/view.h"

using Outcome = LuvoUserListDataSource::Outcome;

LuvoFansAndFollowsViewController::LuvoFansAndFollowsViewController(int userId, int fanOrFollow, QObject* parent)
    : LuvoBaseViewController(parent),
      userId_(userId),
      fanOrFollow_(fanOrFollow),
      source_(new LuvoUserListDataSource(this))
{}

bool LuvoFansAndFollowsViewController::isOwnList() const
{
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    return me && me->userId != 0 && me->userId == userId_;
}

int LuvoFansAndFollowsViewController::currentCount() const
{
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    if (!me)
        return 0;
    return fanOrFollow_ == kFollows ? me->followCount : me->fansCount;
}

void LuvoFansAndFollowsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    tableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    addSubview(view(), tableView_);

    reset();
    const bool own = isOwnList();
    if (fanOrFollow_ == kFollows)
        setTitle(localizedString(own ? QStringLiteral("我的关注") : QStringLiteral("Followed")));
    else
        setTitle(localizedString(own ? QStringLiteral("MyFans") : QStringLiteral("Fans")));
    originalCount_ = own ? currentCount() : -1;
}

void LuvoFansAndFollowsViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    if (needReset())
        reset();
}

bool LuvoFansAndFollowsViewController::needReset() const
{
    return originalCount_ != -1 && currentCount() != originalCount_;
}

void LuvoFansAndFollowsViewController::reset()
{
    originalCount_ = -1;
    source_->restart(
        fanOrFollow_ == kFollows ? LuvoUserListDataSource::Kind::Follows : LuvoUserListDataSource::Kind::Fans, userId_);
    tableView_->setTableFooterView(nullptr);
    tableView_->reloadData();
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    requestUserList();
}

void LuvoFansAndFollowsViewController::requestUserList()
{
    if (!LuvoTools::checkNetworkConnection()) {
        onGetUserListError(false);
        return;
    }
    source_->loadNextPage([this](Outcome outcome) {
        switch (outcome) {
        case Outcome::Dropped:
            // A reply for the list before a restart: the restarted list asks for itself.
            if (!source_->isLoading() && source_->isFirstPage())
                requestUserList();
            return;
        case Outcome::Success:
            hideLoadingView();
            tableView_->setTableFooterView(nullptr);
            tableView_->reloadData();
            return;
        case Outcome::Refused:
        case Outcome::NoReply: onGetUserListError(true); return;
        case Outcome::TokenRefused: onGetUserListError(false); return; // the invalid-login alert speaks
        }
    });
}

void LuvoFansAndFollowsViewController::onGetUserListError(bool showToast)
{
    if (source_->isFirstPage()) {
        hideLoadingView();
        if (showToast)
            showToastView(localizedString(QStringLiteral("Loading Failed")));
        return;
    }
    // A later page: silent, asked for again at the next scroll to the end. Its footer goes, or
    // it would stay under the rows until some later page arrived.
    tableView_->setTableFooterView(nullptr);
}

// ---- List ------------------------------------------------------------------------------------------

int LuvoFansAndFollowsViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(source_->users().size());
}

TableViewCell* LuvoFansAndFollowsViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                                const IndexPath& indexPath)
{
    return LuvoUserListRows::userRow(tableView, QStringLiteral("myCell"), *source_->users().at(indexPath.row), this);
}

qreal LuvoFansAndFollowsViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return LuvoAttentionListCell::kRowHeight;
}

void LuvoFansAndFollowsViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell*,
                                                                                 const IndexPath& indexPath)
{
    const int count = int(source_->users().size());
    if (source_->isFirstPage() || !source_->hasMorePages() || source_->isLoading() || indexPath.row < count - 2)
        return;
    tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
    requestUserList();
}

void LuvoFansAndFollowsViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView,
                                                                        const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= source_->users().size())
        return;
    LuvoUserListRows::enterUserRoom(this, *source_->users().at(indexPath.row));
}

void LuvoFansAndFollowsViewController::headIconButtonClicked(int userId)
{
    LuvoUserListRows::openUserCard(this, userId);
}
