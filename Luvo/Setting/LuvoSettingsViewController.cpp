#include "Luvo/Setting/LuvoSettingsViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/Setting/FeedbackViewController.h"
#include "Luvo/Setting/LuvoAboutMeViewController.h"
#include "Luvo/Setting/LuvoAnimSettingViewController.h"
#include "Luvo/Setting/LuvoBindAccountViewController.h"
#include "Luvo/Setting/LuvoPasswordViewController.h"
#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "platform/window.h"

namespace {

const QString kReuseIdentifier = QStringLiteral("LuvoSettingsViewControllerCell");
constexpr char kNewUnicomTag[] = "newUnicomTag";

struct RowSpec {
    const char* key; // nullptr: a gap
    std::optional<int> topLine;
    void (LuvoSettingsViewController::*action)();
};

using S = LuvoSettingsViewController;
const RowSpec kPlainRows[] = {
    {nullptr, JySettingsCell::kTopLineNone, nullptr},
    {"Change password", JySettingsCell::kTopLineFull, &S::changePassword},
    {"Bind Account", JySettingsCell::kTopLineInset, &S::bindAccount},
    {nullptr, JySettingsCell::kTopLineFull, nullptr},
    {"房间动画", JySettingsCell::kTopLineFull, &S::roomAnimation},
    {nullptr, JySettingsCell::kTopLineFull, nullptr},
    {"To good reviews", JySettingsCell::kTopLineFull, &S::rateSoftware},
    {"Feedback", JySettingsCell::kTopLineInset, &S::feedback},
    {"Check for Updates", JySettingsCell::kTopLineInset, &S::checkUpdate},
    {"About", JySettingsCell::kTopLineInset, &S::aboutSoftware},
};
const RowSpec kUnicomRows[] = {
    {nullptr, JySettingsCell::kTopLineFull, nullptr},
    {"Change password", JySettingsCell::kTopLineFull, &S::changePassword},
    {"Bind Account", JySettingsCell::kTopLineInset, &S::bindAccount},
    {nullptr, JySettingsCell::kTopLineFull, nullptr},
    {"房间动画", JySettingsCell::kTopLineFull, &S::roomAnimation},
    {"联通直播流量包", std::nullopt, &S::UnicomOrderState}, // the carrier cell
    {nullptr, JySettingsCell::kTopLineFull, nullptr},
    {"To good reviews", JySettingsCell::kTopLineFull, &S::rateSoftware},
    {"Feedback", JySettingsCell::kTopLineInset, &S::feedback},
    {"Check for Updates", JySettingsCell::kTopLineInset, &S::checkUpdate},
    {"About", JySettingsCell::kTopLineInset, &S::aboutSoftware},
};

std::shared_ptr<UnicomOrderInfo> unicomInfo(const LuvoScreenContext& context)
{
    return context.web ? context.web->unicomInfo() : nullptr;
}

int otherLoginType()
{
    return int(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("otherLoginType")));
}

} // namespace

LuvoSettingsViewController::LuvoSettingsViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoSettingsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("设置")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    tableView_ = new TableView;
    tableView_->setObjectName(QStringLiteral("settingsTable"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(tableView_, LuvoPalette::kScreenBackground);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    btnLoging_ = new Button;
    btnLoging_->setObjectName(QStringLiteral("btnLoging"));
    btnLoging_->setTitleForState(localizedString(QStringLiteral("登录／注册")));
    btnLoging_->setTitleColorForState(Qt::white);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        btnLoging_, QStringLiteral("Login-&-Register_btn1_normal"), QStringLiteral("Login-&-Register_btn1_pressed"));
    btnLoging_->addTarget(this, [this](Button*) { onBtnLogOut(); });
    addSubview(view(), btnLoging_);
    viewWillLayoutSubviews();
    imgNewTag_ = Image::imageNamed(QStringLiteral("new_tag"));
    chooseLayout();
}

void LuvoSettingsViewController::viewWillLayoutSubviews()
{
    // The button stays under the list at the bottom of whatever height the screen gets.
    const QRectF bounds = viewBounds(view());
    setViewFrame(tableView_, QRectF(0, 0, bounds.width(), bounds.height() - 70));
    setViewFrame(btnLoging_, QRectF(10, bounds.height() - 60, bounds.width() - 20, 44));
}

void LuvoSettingsViewController::chooseLayout()
{
    const std::shared_ptr<UnicomOrderInfo> plan = unicomInfo(context());
    const bool unicom =
        plan && plan->isUnicom && UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("is3G"));
    if (unicom)
        unicomCell_ = new JyUnicomCell(imgNewTag_);
    texts_.clear();
    topLineStatuses_.clear();
    actions_.clear();
    newTags_.clear();
    const auto fill = [this](const auto& rows) {
        for (const RowSpec& row : rows) {
            texts_ << (row.key ? localizedString(QString::fromUtf8(row.key)) : QString());
            topLineStatuses_ << row.topLine;
            actions_ << row.action;
            newTags_ << ImagePtr();
        }
    };
    if (unicom)
        fill(kUnicomRows);
    else
        fill(kPlainRows);
}

void LuvoSettingsViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    if (navigationController())
        navigationController()->setNavigationBarHidden(false, animated);
    viewWillLayoutSubviews();
    tableView_->reloadData();
    const bool logined = context().app && context().app->isUserLogined();
    btnLoging_->setTitleForState(localizedString(logined ? QStringLiteral("Logout") : QStringLiteral("登录／注册")));
}

// --- Table ---------------------------------------------------------------------------------------

int LuvoSettingsViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(texts_.size());
}

qreal LuvoSettingsViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    if (indexPath.row == kBindAccountRow && context().app && context().app->isReviewing())
        return 0;
    return texts_.value(indexPath.row).isNull() ? kGapHeight : kRowHeight;
}

TableViewCell* LuvoSettingsViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (unicomCell_ && row == kUnicomRow) {
        const std::shared_ptr<UnicomOrderInfo> plan = unicomInfo(context());
        unicomCell_->updateWithState(plan ? plan->State() : 0,
                                     !UserDefaults::standardUserDefaults().boolForKey(QLatin1String(kNewUnicomTag)));
        return unicomCell_;
    }
    auto* cell = static_cast<JySettingsCell*>(tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell)
        cell = new JySettingsCell(kReuseIdentifier);
    cell->setObjectName(QStringLiteral("settingsRow%1").arg(row));
    cell->setTextAndTopLineAndNeedBottomLineAndNewTag(texts_.value(row), topLineStatuses_.value(row),
                                                      row == texts_.size() - 1, newTags_.value(row));
    return cell;
}

void LuvoSettingsViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const Action action = actions_.value(indexPath.row);
    if (action)
        (this->*action)();
}

// --- Row operations ------------------------------------------------------------------------------

void LuvoSettingsViewController::changePassword()
{
    if (!context().app || !context().app->isUserLogined()) {
        showToastView(localizedString(QStringLiteral("Not Login")));
        return;
    }
    if (otherLoginType() < -1) {
        if (NavigationController* nav = context().app->navController())
            nav->pushViewController(new LuvoPasswordViewController, true);
        return;
    }
    showToastView(localizedString(QStringLiteral("Can Not Change Pwd Becouse Login By Other Platform")));
}

void LuvoSettingsViewController::bindAccount()
{
    if (!context().app || !context().app->isUserLogined()) {
        showToastView(localizedString(QStringLiteral("Not Login")));
        return;
    }
    showViewControllerAnimated(new LuvoBindAccountViewController, true);
}

void LuvoSettingsViewController::roomAnimation()
{
    showViewControllerAnimated(new LuvoAnimSettingViewController, true);
}

void LuvoSettingsViewController::UnicomOrderState()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(QLatin1String(kNewUnicomTag))) {
        defaults.setBoolForKey(true, QLatin1String(kNewUnicomTag));
        defaults.synchronize();
        tableView_->reloadRowsAtIndexPaths({IndexPath{0, kUnicomRow}});
    }
    LuvoWebEntryPoints* web = context().web;
    if (ViewController* order = web ? web->makeUnicomOrderViewController() : nullptr)
        showViewControllerAnimated(order, true);
}

void LuvoSettingsViewController::rateSoftware()
{
    UrlOpener::openURL(LuvoTools::appStoreUrl(LuvoTools::isIOS7orHigher() ? LuvoTools::AppStorePage::App
                                                                          : LuvoTools::AppStorePage::UserReviews));
}

void LuvoSettingsViewController::feedback()
{
    if (!context().app || !context().app->isUserLogined()) {
        showToastView(localizedString(QStringLiteral("Not Login")));
        return;
    }
    showViewControllerAnimated(new FeedbackViewController, true);
}

void LuvoSettingsViewController::checkUpdate()
{
    if (context().app)
        context().app->checkUpdate(false);
}

void LuvoSettingsViewController::aboutSoftware()
{
    showModalViewControllerAnimated(new LuvoAboutMeViewController, true);
}

// --- Log in or out -------------------------------------------------------------------------------

void LuvoSettingsViewController::onBtnLogOut()
{
    if (!context().app || !context().app->isUserLogined()) {
        showLoginView();
        return;
    }
    auto* sheet =
        new ActionSheet(localizedString(QStringLiteral(
                            "Exit will not delete any historical data, the next loading can still use the account")),
                        this, localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Logout")));
    sheet->setObjectName(QStringLiteral("logoutSheet"));
    sheet->showInView(view());
}

void LuvoSettingsViewController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    if (buttonIndex == 0 && buttonIndex != actionSheet->cancelButtonIndex())
        onActionSheetLogout();
}

void LuvoSettingsViewController::onActionSheetLogout()
{
    LuvoEntryPoints* app = context().app;
    if (!app)
        return;
    const std::shared_ptr<MeInfo> me = app->userDetailInfo();
    if (me && me->defPwd != 0) {
        // An account without a password of its own would be lost: it sets one first.
        QWidget* window = app->windowView();
        const QRectF frame = LuvoTools::isInch4() || !window ? viewFrame(view()) : viewBounds(window);
        QPointer<LuvoSettingsViewController> self(this);
        app->showSetPasswordView(frame, [self] {
            if (!self)
                return;
            if (LuvoEntryPoints* entry = self->context().app)
                entry->onUserLogout();
            self->leave();
        });
        return;
    }
    app->onUserLogout();
    QPointer<LuvoSettingsViewController> self(this);
    Dispatch::main([self] {
        if (self)
            self->leave();
    });
}

void LuvoSettingsViewController::leave()
{
    onBackButtonTaped(nullptr);
}
