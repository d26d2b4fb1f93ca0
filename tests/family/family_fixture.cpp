#include "tests/family/family_fixture.h"

#include "platform/clock.h"
#include "platform/reachability.h"
#include "tests/support/idle_wait.h"

void FamilyTest::SetUp()
{
    SeedLoginTest::SetUp();
    wallet = std::make_unique<luvo::devserver::PurchaseService>(accounts);
    wallet->install(devServer());
    follows = std::make_unique<luvo::devserver::RoomActionsService>(accounts);
    seats = std::make_unique<luvo::devserver::SeatService>(*wallet);
    profiles = std::make_unique<luvo::devserver::ProfileService>(accounts, *follows, *seats);
    QString error;
    ASSERT_TRUE(profiles->load({}, &error)) << error.toStdString();
    profiles->install(devServer());
    families = std::make_unique<luvo::devserver::FamilyService>(accounts, *wallet);
    ASSERT_TRUE(families->load({}, &error)) << error.toStdString();
    families->install(devServer());
    profiles->setMedalSource([f = *families](int userId) { return f.medalsOf(userId); });
    ASSERT_TRUE(devServer().registrationError().isEmpty()) << devServer().registrationError().toStdString();
    logInAs(kLuvofan);
}

void FamilyTest::TearDown()
{
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    SeedLoginTest::TearDown();
}

void FamilyTest::logInAs(int userId)
{
    SeedLoginTest::logInAs(userId);
    if (const std::optional<luvo::devserver::DevAccount> account = accounts.account(userId))
        me->richLevel = account->user.value("richLevel").toInt();
}

void FamilyTest::settleRequests()
{
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    ASSERT_TRUE(runUntilIdle());
    settle(300);
}

LuvoFamilyListViewController* FamilyTest::openList()
{
    auto* list = openScreen(new LuvoFamilyListViewController);
    app.nav = list->navigationController();
    waitFor([&] { return !list->families()->families().isEmpty(); });
    settleRequests();
    return list;
}

LuvoFamilyDetailsViewController* FamilyTest::openHome(int familyId)
{
    auto* home = new LuvoFamilyDetailsViewController;
    home->setFamilyId(familyId);
    openScreen(home);
    app.nav = home->navigationController();
    waitFor([&] { return home->source()->familyInfo()->familyId == familyId; });
    settleRequests();
    return home;
}
