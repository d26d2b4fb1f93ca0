#include "Luvo/NameCard/LuvoMyFollowController.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/ListLoadingFooter.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/NameCard/LuvoUserListRows.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"

namespace {

constexpr int kActionFollowsTab = 33;
constexpr int kActionManagedTab = 34;
ImageView* promptView(const char* image)
{
    auto* prompt = new ImageView(Image::imageNamed(QString::fromLatin1(image)));
    prompt->setObjectName(QString::fromLatin1(image));
    return prompt;
}

} // namespace

using Kind = LuvoUserListDataSource::Kind;
using Outcome = LuvoUserListDataSource::Outcome;

LuvoMyFollowController::LuvoMyFollowController(QObject* parent)
    : LuvoBaseViewController(parent), source_(new LuvoUserListDataSource(this))
{}

int LuvoMyFollowController::myUserId() const
{
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    return me ? me->userId : 0;
}

void LuvoMyFollowController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    myFollowCount_ = me ? me->followCount : 0;
    setTitle(localizedString(QStringLiteral("我的关注")));
    custumDefaultView0_ = promptView("attention_prompt_0");
    custumDefaultView1_ = promptView("attention_prompt_1");

    const QRectF bounds = viewBounds(view());
    tabBtns_ = new JyTabBtns(QRectF(0, 0, bounds.width(), JyTabBtns::kHeight));
    tabBtns_->setObjectName(QStringLiteral("tabBtns"));
    addSubview(view(), tabBtns_);
    tableView_ = new JyTableView(QRectF(0, JyTabBtns::kHeight, bounds.width(), bounds.height() - JyTabBtns::kHeight));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    addSubview(view(), tableView_);

    // The second title is shown as it stands.
    tabBtns_->createButtonsDelegate({localizedString(QStringLiteral("我关注的")), QStringLiteral("我管理的")}, this);
    tabBtns_->doAction(0);
}

void LuvoMyFollowController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    if (tabBtns_->index() == 0 && me && me->followCount != myFollowCount_) {
        myFollowCount_ = me->followCount;
        requestMyAttentionList(true);
    }
}

void LuvoMyFollowController::onBtnTabbedIndex(JyInfoBtn*, int index)
{
    if (index == 0) {
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionFollowsTab, this);
        requestMyAttentionList(true);
    } else {
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionManagedTab, this);
        requestMyManagedList();
    }
}

void LuvoMyFollowController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    loadShownTab();
}

void LuvoMyFollowController::loadShownTab()
{
    if (tabBtns_->index() == 0)
        requestMyAttentionList(true);
    else
        requestMyManagedList();
}

void LuvoMyFollowController::requestMyAttentionList(bool startOver)
{
    if (source_->isLoading())
        return;
    if (startOver) {
        source_->restart(Kind::Follows, myUserId());
        tableView_->reloadData();
        hideErrorView();
    }
    if (!LuvoTools::checkNetworkConnection()) {
        if (source_->users().isEmpty())
            showErrorView();
        return;
    }
    tableView_->setPlaceHolderEnabled(false);
    if (startOver)
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    else
        tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
    source_->loadNextPage([this](Outcome outcome) { onReply(outcome); });
}

void LuvoMyFollowController::requestMyManagedList()
{
    if (source_->isLoading())
        return;
    source_->restart(Kind::Managed, myUserId());
    tableView_->reloadData();
    hideErrorView();
    if (!LuvoTools::checkNetworkConnection()) {
        showErrorView();
        return;
    }
    tableView_->setPlaceHolderEnabled(false);
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->loadNextPage([this](Outcome outcome) { onReply(outcome); });
}

void LuvoMyFollowController::onReply(Outcome outcome)
{
    const bool managed = source_->kind() == Kind::Managed;
    if (tableView_->tableFooterView())
        tableView_->setTableFooterView(nullptr);
    else
        hideLoadingView();
    const Kind shown = tabBtns_->index() == 0 ? Kind::Follows : Kind::Managed;
    if (outcome == Outcome::Dropped || source_->kind() != shown) {
        // The reply was for the tab left meanwhile: it never fills the other one, which is
        // loaded now instead.
        loadShownTab();
        return;
    }
    tableView_->setCustumDefaultView(managed ? custumDefaultView1_ : custumDefaultView0_);
    tableView_->setPlaceHolderEnabled(true);
    if (outcome == Outcome::Success) {
        tableView_->reloadData();
        return;
    }
    if (outcome == Outcome::TokenRefused)
        return; // the invalid-login alert speaks
    if (!managed && !source_->users().isEmpty())
        showToastView(localizedString(QStringLiteral("Loading Failed")));
    else
        showErrorView();
}

// ---- List ------------------------------------------------------------------------------------------

int LuvoMyFollowController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(source_->users().size());
}

TableViewCell* LuvoMyFollowController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    return LuvoUserListRows::userRow(tableView, QStringLiteral("MyAttention"), *source_->users().at(indexPath.row),
                                     this);
}

qreal LuvoMyFollowController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return LuvoAttentionListCell::kRowHeight;
}

void LuvoMyFollowController::tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell*,
                                                                       const IndexPath& indexPath)
{
    if (tabBtns_->index() != 0 || source_->kind() != Kind::Follows || source_->isFirstPage() ||
        !source_->hasMorePages() || indexPath.row != source_->users().size() - 1)
        return;
    requestMyAttentionList(false);
}

void LuvoMyFollowController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= source_->users().size())
        return;
    LuvoUserListRows::enterUserRoom(this, *source_->users().at(indexPath.row));
}

void LuvoMyFollowController::headIconButtonClicked(int userId)
{
    LuvoUserListRows::openUserCard(this, userId);
}
