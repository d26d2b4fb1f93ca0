// The hall's screens against the devserver with its hall data: a guest unless the test logs a
// user in (id 7, city 3), a stand-in for the application's entry points, virtual time.
#pragma once

#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/hall_handlers.h"
#include "devserver/core/default_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <memory>

class HallTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        QString error;
        ASSERT_TRUE(hall.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << qPrintable(error);
        hall.install(server->server());
        web.me->city = 3;
        UserDefaults::standardUserDefaults().setIntegerForKey(5, QStringLiteral("cityId"));
        setCurrentUserProvider({});
    }
    void TearDown() override
    {
        setCurrentUserProvider({});
        server.reset();
        ScreenTest::TearDown();
    }

    void logIn()
    {
        setCurrentUserProvider([] { return CurrentUserCredentials{7, QStringLiteral("tok")}; });
    }
    luvo::devserver::DevServer& devServer() { return server->server(); }
    QList<luvo::devserver::Request> requests(const char* funcTag) const
    {
        return server->server().requestsForFunc(QLatin1String(funcTag));
    }
    static bool onCdn(const luvo::devserver::Request& request)
    {
        return request.path.startsWith(QLatin1String(luvo::devserver::kCdnPrefix));
    }

    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::HallService hall;
    FakeEntryPoints app;
    FakeWebEntryPoints web;
};
