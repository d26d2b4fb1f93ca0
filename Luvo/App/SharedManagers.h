// Shared managers of other parts of the application that the delegate starts and releases: the
// gift resource cache, the purchase manager, the first-recharge offer and the home banner manager.
// Each is a single instance made on first use and dropped by releaseInstance; these are their
// start-up and shut-down faces only, the rest of each lives with its own screens.
#pragma once

#include "Luvo/LoginRegistration/FirstRechargeManager.h" // the first-recharge offer
#include "Luvo/LoginRegistration/InAppPurchaseManager.h" // the in-app purchase manager
#include "Luvo/RoomGifts/GiftResourceManager.h"          // the gift resource cache

#include <memory>

// The home screen's banner manager.
class LuvoBannerScrollViewManager {
public:
    static LuvoBannerScrollViewManager* sharedInstance();
    static void releaseInstance();
    static bool hasInstance();
};
