// What a screen uses of the application: the doors (the entry points, and the web, account and
// purchase doors beside them) and, through them, the current user. The shell makes one from the
// delegate's doors and hands it to the tab roots and to the screens it opens itself; a screen
// that pushes or presents another hands its own on (LuvoBaseViewController and
// LuvoNavigationController do it for a screen that has none yet); a screen gives its views, cells
// and data sources what they need of it (a door pointer or a callback). Tests hand in a fake
// (tests/support/fake_screen_context.h).
//
//   void LuvoFansViewController::onRowTapped(int userId)
//   {
//       if (LuvoEntryPoints* app = context().app)
//           app->showNameCard(userId);
//   }
//
// A plain value of four pointers: copied, never owned. The doors outlive every screen. Main thread
// only.
#pragma once

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPurchaseEntryPoints.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"

#include <functional>
#include <memory>

class MeInfo;

struct LuvoScreenContext {
    LuvoEntryPoints* app = nullptr;
    LuvoWebEntryPoints* web = nullptr;
    LuvoAccountEntryPoints* account = nullptr;
    LuvoPurchaseEntryPoints* purchase = nullptr;

    // The doors installed for the whole process: what a screen nobody handed a context reads (a
    // test that makes a screen alone), and what code that is no screen's reads (the purchase and
    // first-recharge managers, the gift resource cache, the outside-platform adapters).
    static LuvoScreenContext installed();

    // The logged-in user's record (see LuvoEntryPoints::userDetailInfo); nullptr without doors.
    std::shared_ptr<MeInfo> user() const { return app ? app->userDetailInfo() : nullptr; }
    bool isLoggedIn() const { return app && app->isUserLogined(); }
    bool isReviewing() const { return app && app->isReviewing(); }
};

// How a screen's data source or helper reads its screen's context when it needs it (the screen
// may be handed its context after it made them): `[this] { return context(); }`; tests hand
// `LuvoScreenContext::installed` or their fake's.
using LuvoContextSource = std::function<LuvoScreenContext()>;
