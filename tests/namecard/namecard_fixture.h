// The profile card against the devserver's accounts, follows, cars, uploads and profiles (the seed's
// profiles.json: 100101 with everything, 100103 with nothing), luvofan (200001) logged in unless a
// test says otherwise, the application's doors faked, virtual time.
#pragma once

#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "devserver/areas/profile_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "tests/support/seed_login_test.h"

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

class NameCardTest : public SeedLoginTest<NameCardEntryPoints> {
public:
    static constexpr int kLuvofan = 200001;
    static constexpr int kNightowl = 200002;
    static constexpr int kEverything = 100101; // photos, post, medals, both lucky kinds, cars, props, tickets
    static constexpr int kNothing = 100103;    // none of it, and an HD room

protected:
    void SetUp() override;

    // The seed account logged in (its record as a login gives it), or a guest for 0.
    void logInAs(int userId);
    // A card for `userId` as the root of a stack, once its record, property and groups are laid out.
    LuvoNameCardViewController* openCard(int userId);
    // A card as above, pushed over `root`.
    LuvoNameCardViewController* pushCard(ViewController* root, int userId);
    void waitUntilLoaded(LuvoNameCardViewController* card);
    // Taps the button `index` of the action sheet showing on top.
    void tapSheetButton(int index);

    std::unique_ptr<luvo::devserver::RoomActionsService> follows;
    std::unique_ptr<luvo::devserver::SeatService> seats;
    std::unique_ptr<luvo::devserver::UploadService> uploads;
    std::unique_ptr<luvo::devserver::ProfileService> profiles;
};
