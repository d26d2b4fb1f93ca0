// The profile card against the devserver's accounts, follows, cars, uploads and profiles (the seed's
// profiles.json: 100101 with everything, 100103 with nothing), luvofan (200001) logged in unless a
// test says otherwise, the application's doors faked, virtual time.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/profile_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <functional>
#include <memory>

// The doors recorded; the group profile's door answers what the test makes.
class NameCardEntryPoints : public FakeEntryPoints {
public:
    std::function<ViewController*(int groupId)> groupDetail;
    ViewController* makeGroupDetailViewController(int groupId) override
    {
        FakeEntryPoints::makeGroupDetailViewController(groupId);
        return groupDetail ? groupDetail(groupId) : nullptr;
    }
};

class NameCardTest : public ScreenTest {
public:
    static constexpr int kLuvofan = 200001;
    static constexpr int kNightowl = 200002;
    static constexpr int kEverything = 100101; // photos, post, medals, both lucky kinds, cars, props, tickets
    static constexpr int kNothing = 100103;    // none of it, and an HD room

protected:
    void SetUp() override;
    void TearDown() override;

    // The seed account logged in (its record as a login gives it), or a guest for 0.
    void logInAs(int userId);
    // A card for `userId` as the root of a stack, once its record, property and groups are laid out.
    LuvoNameCardViewController* openCard(int userId);
    // A card as above, pushed over `root`.
    LuvoNameCardViewController* pushCard(ViewController* root, int userId);
    void waitUntilLoaded(LuvoNameCardViewController* card);
    QList<luvo::devserver::Request> requests(const char* funcTag)
    {
        return devServer().requestsForFunc(QLatin1String(funcTag));
    }
    luvo::devserver::DevServer& devServer() { return server->server(); }
    // Taps the button `index` of the action sheet showing on top.
    void tapSheetButton(int index);
    bool shown(const QWidget* view) const { return view && !isViewHidden(view); }

    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::AccountService accounts;
    std::unique_ptr<luvo::devserver::RoomActionsService> follows;
    std::unique_ptr<luvo::devserver::SeatService> seats;
    std::unique_ptr<luvo::devserver::UploadService> uploads;
    std::unique_ptr<luvo::devserver::ProfileService> profiles;
    NameCardEntryPoints app;
    std::shared_ptr<MeInfo> me;
};
