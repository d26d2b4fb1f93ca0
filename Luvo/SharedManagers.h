// Shared managers of other parts of the application that the delegate starts and releases: the
// gift resource cache, the purchase manager, the first-recharge offer and the home banner manager.
// Each is a single instance made on first use and dropped by releaseInstance; these are their
// start-up and shut-down faces only, the rest of each lives with its own screens.
#pragma once

#include "Luvo/InAppPurchaseManager.h"                   // the in-app purchase manager
#include "Luvo/Login&Registration/FirstRechargeManager.h" // the first-recharge offer

#include <memory>

// The gift resource cache.
class GiftResourceManager {
public:
    static GiftResourceManager* getInstance();
    static void releaseInstance();
    static bool hasInstance();
    // Starts the gift list and resource refresh when one is due; returns at once.
    void check() { ++checks_; }
    int checkCount() const { return checks_; }

private:
    int checks_ = 0;
};

// The home screen's banner manager.
class LuvoBannerScrollViewManager {
public:
    static LuvoBannerScrollViewManager* sharedInstance();
    static void releaseInstance();
    static bool hasInstance();
};
