// A screen context of stand-ins that nothing installs: a screen handed it reaches these doors and
// no others, so a test tells the context a screen was handed from the installed doors.
//
//   FakeScreenContext handed;
//   screen->setContext(handed.context());
//   screen->showLoginView();
//   EXPECT_THAT(handed.app.calls, ElementsAre("showLoginView"));
#pragma once

#include "Luvo/Common/LuvoScreenContext.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"

struct FakeScreenContext {
    FakeEntryPoints app{FakeEntryPoints::kNotInstalled};
    FakeWebEntryPoints web{FakeWebEntryPoints::kNotInstalled};

    // No account or purchase door: the screens tested this way ask for neither.
    LuvoScreenContext context() { return {&app, &web, nullptr, nullptr}; }
};
