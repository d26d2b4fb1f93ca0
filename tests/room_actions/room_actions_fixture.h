// What the room action suites share: the room in the window against the devserver with the room
// action functions over a viewer's account, the outside platforms' stand-ins behind the share
// adapters, and the newest toast.
#pragma once

#include "Luvo/RoomActions/RoomActions.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "tests/support/room_screen_fixture.h"
#include "tests/webpage/web_fixture.h"

#include <memory>
#include <optional>

class RoomActionsFixture : public RoomScreenFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in as `userId` with the account the devserver knows (token "tk-<id>").
    void signInAs(int userId, int followCount = 0, int richLevel = 0, int mysType = 1);
    // The text of the newest toast on the window; clearToasts lets every toast go.
    QString toast() const;
    void clearToasts() { settle(4'000); }

    // Reset before the share adapters are made: the WeChat adapter registers the app id.
    OutsidePlatformsReset platforms;
    FakeWebEntryPoints web;
    std::optional<luvo::devserver::AccountService> accounts;
    std::optional<luvo::devserver::RoomActionsService> actions;
};
