// What the purchase manager and the first-recharge offer ask of the delegate beyond the deposit
// messages (LuvoAppDelegateEntryPoints.cpp).
#include "Luvo/LuvoAppDelegate.h"

bool LuvoAppDelegate::drawFirstChargeRewardOnTaskList()
{
    // The task list is a screen still to come; until then the offer collects the prize itself.
    return false;
}
