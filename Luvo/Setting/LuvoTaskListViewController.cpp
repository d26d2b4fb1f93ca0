#include "Luvo/Setting/LuvoTaskListViewController.h"

#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Setting/LoginRewardView.h"
#include "Luvo/Setting/TaskListCell.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr int kNicknameMin = 3;
constexpr int kNicknameMax = 10;
constexpr int kNicknameMaxDigits = 6;

} // namespace

LuvoTaskListViewController::LuvoTaskListViewController(QObject* parent)
    : LuvoBaseViewController(parent), source_(new LuvoTaskListDataSource([this] { return context(); }, this))
{
    source_->onRequestEnded = [this] { hideLoadingView(); };
    source_->onTasksChanged = [this] {
        if (taskListTableView_)
            taskListTableView_->reloadData();
    };
    source_->onAnchorPicked = [this](int userId) {
        if (context().app)
            context().app->showNameCard(userId);
    };
    source_->onNicknameFailed = [this](const QString& key) { showToastView(localizedString(key)); };
}

void LuvoTaskListViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    taskListTableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(taskListTableView_, kAutoresizingFlexibleSize);
    taskListTableView_->setObjectName(QStringLiteral("taskListTableView"));
    taskListTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    taskListTableView_->setDataSource(this);
    taskListTableView_->setDelegate(this);
    addSubview(view(), taskListTableView_);
}

void LuvoTaskListViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    setTitle(localizedString(QStringLiteral("Do task, win VevAv")));
    sendTaskRequests();
}

void LuvoTaskListViewController::sendTaskRequests()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->sendTaskRequests();
}

// --- Table ---------------------------------------------------------------------------------------

int LuvoTaskListViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(source_->taskArray().size());
}

qreal LuvoTaskListViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return TaskListCell::kRowHeight;
}

TableViewCell* LuvoTaskListViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    auto* cell =
        static_cast<TaskListCell*>(tableView->dequeueReusableCellWithIdentifier(TaskListCell::kReuseIdentifier));
    if (!cell) {
        cell = new TaskListCell;
        cell->setOnReceive([this](Button* sender) { ReceiveMoneyPre(viewTag(sender)); });
    }
    cell->setObjectName(QStringLiteral("taskRow%1").arg(indexPath.row));
    cell->setTask(*source_->taskArray().at(indexPath.row), indexPath.row);
    return cell;
}

void LuvoTaskListViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (row < 0 || row >= source_->taskArray().size() || source_->taskArray().at(row)->status != 0)
        return;
    tableView->deselectRowAtIndexPath(indexPath, false);
    curTaskIndex_ = row;
    if (row == kRowRegister) {
        showRegisterView();
        return;
    }
    if (!isUserLogined())
        return;
    switch (row) {
    case kRowNickname: showNicknameDialog(); break;
    case kRowFollow: RandomAnchorPre(); break;
    case kRowFirstRecharge:
        FirstRechargeManager::sharedInstance()->showFirstRechargeViewIsNotEnoughMoney(view(), false);
        break;
    case kRowBindPhone:
        if (LuvoWebEntryPoints* web = context().web) {
            ViewController* entry = web->makeEnterPhoneNumViewController(4);
            if (entry && navigationController())
                navigationController()->pushViewController(entry, true);
        }
        break;
    default: break; // the login task is done by logging in
    }
}

// --- Row actions ---------------------------------------------------------------------------------

void LuvoTaskListViewController::RandomAnchorPre()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    source_->randomAnchor();
}

void LuvoTaskListViewController::showNicknameDialog()
{
    const std::shared_ptr<MeInfo> me = context().user();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("nicknameDialog"));
    noticeView_->setClickBackgroundToCancel(true);
    noticeView_->showTextFieldNoticeView(view(), localizedString(QStringLiteral("修改昵称")),
                                         me ? me->nickname : QString(), QString(), kNicknameMin, kNicknameMax,
                                         QString(), localizedString(QStringLiteral("Save")), this);
}

bool LuvoTaskListViewController::confirmNickname(LuvoNoticeView* dialog)
{
    const QString name = dialog->strEntered();
    const std::pair<bool, const char*> checks[] = {
        {LuvoTools::validNicknameLength(name), "Nickname length invalid"},
        {LuvoTools::validNickname(name), "Username contain bad words."},
        {!LuvoTools::nicknameWithNumberLengthWithNickName(kNicknameMaxDigits, name),
         "Nickname contains too many Numbers"},
    };
    for (const auto& [passes, key] : checks) {
        if (!passes) {
            showToastView(localizedString(QLatin1String(key)));
            return false;
        }
    }
    dismissNotice();
    const std::shared_ptr<MeInfo> me = context().user();
    if (me && name == me->nickname)
        return true;
    if (!LuvoTools::checkNetworkConnection())
        return true;
    showLoadingView(QString());
    source_->changeNickname(name, curTaskIndex_);
    return true;
}

// --- Prizes --------------------------------------------------------------------------------------

void LuvoTaskListViewController::ReceiveMoneyPre(int row)
{
    if (row != kRowLogin) {
        CollectTheirPrizesPre(row);
        return;
    }
    auto* content = new View(QRectF(0, 0, LoginRewardView::kWidth, LoginRewardView::kHeight));
    addSubview(content, new LoginRewardView(source_->checkedDays()));
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("loginRewardDialog"));
    noticeView_->setClickBackgroundToCancel(true);
    noticeView_->setTag(kLoginDialogTag);
    noticeView_->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        view(), luvo_tools_detail::localizedFormat("You have %d days consecutive login", {source_->checkedDays()}),
        content, QString(), localizedString(QStringLiteral("确定")), 0, this);
    noticeView_->showNoticeView();
}

void LuvoTaskListViewController::CollectTheirPrizesPre(int row)
{
    if (row < 0 || row >= source_->taskArray().size() || !LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    source_->collectTheirPrizes(row);
}

void LuvoTaskListViewController::drawFirstChargeReward()
{
    // By the task's id: the server's order of rows is not ours to trust here.
    CollectTheirPrizesPre(source_->rowOfTask(FirstRechargeManager::kFirstRechargeTaskId));
}

// --- Dialogs -------------------------------------------------------------------------------------

bool LuvoTaskListViewController::noticeViewClickedConfirmBtn(LuvoNoticeView* dialog, Button*)
{
    if (dialog->tag() != kLoginDialogTag)
        return confirmNickname(dialog);
    dismissNotice();
    CollectTheirPrizesPre(kRowLogin);
    return true;
}

bool LuvoTaskListViewController::noticeViewClickedCancelBtn(LuvoNoticeView*, Button*)
{
    dismissNotice();
    return true;
}

void LuvoTaskListViewController::dismissNotice()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}
