// The rankings, contest and forecast screens against the devserver's rankings, contests and hall
// data on virtual time, with stand-ins for the application's entry points. A guest unless the test
// logs a user in (id 7).
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/hall_handlers.h"
#include "devserver/ranking_handlers.h"
#include "devserver/vote_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <memory>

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
        app.me = std::make_shared<MeInfo>();
        app.logined = false;
        setCurrentUserProvider({});
    }
    void TearDown() override
    {
        setCurrentUserProvider({});
        server.reset();
        ScreenTest::TearDown();
    }

    void logIn(int userId = 7)
    {
        app.logined = true;
        app.me->userId = userId;
        web.me->userId = userId;
        setCurrentUserProvider([userId] { return CurrentUserCredentials{userId, QStringLiteral("tok")}; });
    }
    luvo::devserver::DevServer& devServer() { return server->server(); }
    QList<luvo::devserver::Request> requests(const char* funcTag) const
    {
        return server->server().requestsForFunc(QLatin1String(funcTag));
    }

    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::RankingService rankings;
    luvo::devserver::HallService hall;
    luvo::devserver::RoomExtrasService extras;
    FakeEntryPoints app;
    FakeWebEntryPoints web;
};
