#include "Luvo/Login&Registration/FirstRechargeManager.h"

#include "platform/user_defaults.h"

#include <memory>

namespace {
constexpr char kIsCharged[] = "isCharged";

std::unique_ptr<FirstRechargeManager>& slot()
{
    static std::unique_ptr<FirstRechargeManager> instance;
    return instance;
}
} // namespace

FirstRechargeManager* FirstRechargeManager::sharedInstance()
{
    auto& s = slot();
    if (!s)
        s = std::make_unique<FirstRechargeManager>();
    return s.get();
}
void FirstRechargeManager::releaseInstance()
{
    slot().reset();
}
bool FirstRechargeManager::hasInstance()
{
    return slot() != nullptr;
}

bool FirstRechargeManager::isFirstRecharge() const
{
    return !UserDefaults::standardUserDefaults().boolForKey(QLatin1String(kIsCharged));
}

void FirstRechargeManager::updateFirstRechargeStatus(bool isFirstRecharge)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBoolForKey(!isFirstRecharge, QLatin1String(kIsCharged));
    defaults.synchronize();
}
