// What the purchase manager and the first-recharge offer ask of the delegate beyond the deposit
// messages (LuvoAppDelegateEntryPoints.cpp).
#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/Setting/LuvoTaskListViewController.h"
#include "platform/uikit/navigation_controller.h"

bool LuvoAppDelegate::drawFirstChargeRewardOnTaskList()
{
    NavigationController* nav = navController();
    auto* tasks = nav ? qobject_cast<LuvoTaskListViewController*>(nav->topViewController()) : nullptr;
    if (!tasks)
        return false;
    tasks->drawFirstChargeReward();
    return true;
}
