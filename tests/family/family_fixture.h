// The family screens against the devserver's families (seed/families.json: 23 families; family 1
// with five deputies, a medal of five prices and 25 hosts; family 2 without deputies or hosts
// but with a medal; family 3 without hosts or medal; family 5 with four deputies and four hosts),
// accounts, one wallet and profiles; luvofan (an outsider) logged in unless a test says
// otherwise; the application's doors faked; virtual time.
#pragma once

#include "Luvo/Family/LuvoFamilyDetailsViewController.h"
#include "Luvo/Family/LuvoFamilyListViewController.h"
#include "devserver/areas/family_handlers.h"
#include "devserver/areas/profile_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "tests/support/seed_login_test.h"

#include <memory>

class FamilyTest : public SeedLoginTest<> {
public:
    static constexpr int kLuvofan = 200001;
    static constexpr int kNightowl = 200002; // a member of family 1 wearing its medal (30.5 days)
    static constexpr int kQQFriend = 200003; // a grade-2 member of family 1
    static constexpr int kRichFamily = 1;
    static constexpr int kNoDeputies = 2;
    static constexpr int kNoHosts = 3;
    static constexpr int kFourDeputies = 5;

protected:
    void SetUp() override;
    void TearDown() override;

    // The seed account logged in with its rich level, or a guest for 0.
    void logInAs(int userId);
    LuvoFamilyListViewController* openList();
    // The home page as the root of a stack, once its record, first hosts and membership came.
    LuvoFamilyDetailsViewController* openHome(int familyId);
    // Waits until every request sent has been answered and applied.
    void settleRequests();
    int requestCount(const char* funcTag) { return int(requests(funcTag).size()); }

    std::unique_ptr<luvo::devserver::PurchaseService> wallet;
    std::unique_ptr<luvo::devserver::FamilyService> families;
    std::unique_ptr<luvo::devserver::RoomActionsService> follows;
    std::unique_ptr<luvo::devserver::SeatService> seats;
    std::unique_ptr<luvo::devserver::ProfileService> profiles;
};
