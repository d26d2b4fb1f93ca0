#include "tests/namecard/namecard_fixture.h"

#include "platform/clock.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "tests/support/idle_wait.h"

#include <QDateTime>

void NameCardTest::SetUp()
{
    SeedLoginTest::SetUp();
    // The storage refuses upload policies that expired by its wall clock.
    Clock::useVirtualTime(QDateTime::currentMSecsSinceEpoch());
    follows = std::make_unique<luvo::devserver::RoomActionsService>(accounts);
    follows->install(devServer());
    seats = std::make_unique<luvo::devserver::SeatService>();
    seats->install(devServer());
    uploads = std::make_unique<luvo::devserver::UploadService>(accounts);
    QString error;
    ASSERT_TRUE(uploads->load(&error)) << error.toStdString();
    uploads->install(devServer());
    profiles = std::make_unique<luvo::devserver::ProfileService>(accounts, *follows, *seats);
    ASSERT_TRUE(profiles->load({}, &error)) << error.toStdString();
    profiles->install(devServer());
    ASSERT_TRUE(devServer().registrationError().isEmpty()) << devServer().registrationError().toStdString();
    logInAs(kLuvofan);
}

void NameCardTest::logInAs(int userId)
{
    SeedLoginTest::logInAs(userId);
    if (userId != 0)
        me->followCount = 3;
}

void NameCardTest::waitUntilLoaded(LuvoNameCardViewController* card)
{
    waitFor([&] { return !isViewHidden(card->scrollView()) && !card->loadingView(); });
    ASSERT_TRUE(runUntilIdle());
    settle(300);
}

LuvoNameCardViewController* NameCardTest::openCard(int userId)
{
    auto* card = new LuvoNameCardViewController;
    card->setUserId(userId);
    openScreen(card);
    app.nav = card->navigationController();
    waitUntilLoaded(card);
    return card;
}

LuvoNameCardViewController* NameCardTest::pushCard(ViewController* root, int userId)
{
    auto* card = new LuvoNameCardViewController;
    card->setUserId(userId);
    root->navigationController()->pushViewController(card, false);
    app.nav = root->navigationController();
    waitUntilLoaded(card);
    return card;
}

void NameCardTest::tapSheetButton(int index)
{
    ActionSheet* sheet = nullptr;
    for (ActionSheet* showing : window->findChildren<ActionSheet*>()) {
        if (showing->isVisible() && !isViewHidden(showing))
            sheet = showing;
    }
    ASSERT_NE(sheet, nullptr) << "no action sheet shows";
    ASSERT_NE(sheet->buttonAtIndex(index), nullptr);
    Touch::tap(sheet->buttonAtIndex(index));
    settle(ActionSheet::kAnimationDurationMs + 100);
}
