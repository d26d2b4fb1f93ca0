#include "Luvo/App/LuvoAppPurchaseDoor.h"

#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "Luvo/Setting/LuvoTaskListViewController.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

void LuvoAppPurchaseDoor::onDepositCompleted(const QString& toast)
{
    ViewController* before = app_.viewControllerBefore();
    QWidget* view = before ? before->view() : nullptr;
    if (app_.isHDVideoShowing())
        view = app_.roomViewController()->view();
    if (app_.navController() && before)
        app_.navController()->popToViewController(before, true);
    showDepositMessage(view, toast);
}

void LuvoAppPurchaseDoor::onIAPDepositCompleted(const QString&)
{
    NavigationController* nav = app_.navController();
    ViewController* top = nav ? nav->topViewController() : nullptr;
    if (auto* me = qobject_cast<LuvoMeViewController*>(top))
        me->updateUserView();
    else if (auto* card = qobject_cast<LuvoNameCardViewController*>(top))
        card->updateUserView(); // the own card shows the new balance
    showDepositMessage(top ? top->view() : nullptr, {});
}

void LuvoAppPurchaseDoor::showDepositMessage(QWidget* view, const QString& text)
{
    const QString depositSuccess = localizedString(QStringLiteral("DepositSuccess"));
    const QString message = text.isEmpty() ? depositSuccess : text;
    FirstRechargeManager* manager = FirstRechargeManager::sharedInstance();
    if (manager->isFirstRecharge()) {
        manager->updateFirstRechargeStatus(false);
        manager->showFirstRechargeRewardView(view);
        if (message == depositSuccess)
            return; // the reward view stands for the toast
    }
    if (view)
        (new ToastView(view, message))->show();
}

int LuvoAppPurchaseDoor::openRoomId() const
{
    return app_.getLiveVideoChatRoomId();
}

bool LuvoAppPurchaseDoor::drawFirstChargeRewardOnTaskList()
{
    NavigationController* nav = app_.navController();
    auto* tasks = nav ? qobject_cast<LuvoTaskListViewController*>(nav->topViewController()) : nullptr;
    if (!tasks)
        return false;
    tasks->drawFirstChargeReward();
    return true;
}
