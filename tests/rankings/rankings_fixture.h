// The rankings, contest and forecast screens against the devserver's rankings, contests and hall
// data on virtual time, with stand-ins for the application's entry points. A guest unless the test
// logs a user in (id 7).
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/hall_handlers.h"
#include "devserver/areas/ranking_handlers.h"
#include "devserver/areas/vote_handlers.h"
#include "platform/uikit/button.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <memory>

// Gives each test its own devserver with the ranking, hall and room-extras handlers installed, and
// starts the client side as a guest. A test that needs a user calls logIn() after SetUp, which
// registers the account and makes the client's copies of the user agree with it. The screens then
// send their requests to that server, and requests() reads back what arrived. Hall and extras are
// built on the same accounts object that logIn() fills.
class RankingsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        QString error;
        const QString seed = luvo::devserver::DevServerOptions::defaultSeedDir();
        ASSERT_TRUE(rankings.load(seed, &error)) << qPrintable(error);
        rankings.install(server->server());
        ASSERT_TRUE(hall.load(seed, &error)) << qPrintable(error);
        hall.install(server->server());
        extras.install(server->server());
        // The guest state needs an object here as well as the false flag, because logIn() writes
        // the user id through this pointer.
        app.me = std::make_shared<MeInfo>();
        app.logined = false;
        setCurrentUserProvider({});
    }
    void TearDown() override
    {
        // The provider is set through a free function and not held by the fixture, so a logged-in
        // test would otherwise hand its credentials to the next one.
        setCurrentUserProvider({});
        // Members are destroyed in reverse order of declaration, so the server, declared first,
        // would outlive the services installed on it. Resetting it here ends it while they still
        // exist.
        server.reset();
        ScreenTest::TearDown();
    }

    void logIn(int userId = 7)
    {
        luvo::devserver::DevAccount account;
        account.userId = userId;
        account.token = QStringLiteral("tok");
        accounts.addAccount(account);
        app.logined = true;
        app.me->userId = userId;
        web.me->userId = userId;
        // The id is captured by value because the lambda outlives this call. Id and token must
        // equal those of the account added above.
        setCurrentUserProvider([userId] { return CurrentUserCredentials{userId, QStringLiteral("tok")}; });
    }
    luvo::devserver::DevServer& devServer() { return server->server(); }
    // The right bar button's title, with " (off)" while it takes no taps.
    static QString rightTitle(ViewController* screen)
    {
        BarButtonItem* item = screen->navigationItem()->rightBarButtonItem();
        if (!item)
            return {};
        // With a custom button, both it and the bar item must be enabled, so disabling either one
        // adds " (off)".
        if (auto* button = qobject_cast<Button*>(item->customView()))
            return button->titleForState() + (button->isEnabled() && item->isEnabled() ? "" : " (off)");
        return item->title() + (item->isEnabled() ? "" : " (off)");
    }
    QList<luvo::devserver::Request> requests(const char* funcTag) const
    {
        return server->server().requestsForFunc(QLatin1String(funcTag));
    }

    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::AccountService accounts;
    luvo::devserver::RankingService rankings;
    luvo::devserver::HallService hall{accounts};
    luvo::devserver::RoomExtrasService extras{accounts};
    FakeEntryPoints app;
    FakeWebEntryPoints web;
};
