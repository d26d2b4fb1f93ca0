// A screen test against a devserver of its own serving the seed's accounts, with the application's
// doors faked and a seed account logged in through them and the current-user credentials. The
// fixture installs the services it needs in its SetUp, then logs in.
//
//   class FamilyTest : public SeedLoginTest<> {
//       void SetUp() override { SeedLoginTest::SetUp(); ...install services...; logInAs(200001); }
//   };
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/account_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/idle_wait.h"
#include "tests/support/screen_test_kit.h"

#include <memory>
#include <optional>

template <class EntryPoints = FakeEntryPoints>
class SeedLoginTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        accounts.install(devServer());
        app.window = window;
    }
    void TearDown() override
    {
        runUntilIdle();
        drainMainQueue();
        setCurrentUserProvider(nullptr);
        ScreenTest::TearDown();
        server.reset();
    }

    // The seed account logged in with the record its login gives (id, token, nickname), or a guest
    // for 0.
    void logInAs(int userId)
    {
        me = std::make_shared<MeInfo>();
        app.me = me;
        if (userId == 0) {
            app.logined = false;
            setCurrentUserProvider(nullptr);
            return;
        }
        const std::optional<luvo::devserver::DevAccount> account = accounts.account(userId);
        ASSERT_TRUE(account);
        me->userId = userId;
        me->token = account->token;
        me->nickname = account->user.value("nickname").toString();
        app.logined = true;
        const QString token = account->token;
        setCurrentUserProvider([userId, token] { return CurrentUserCredentials{userId, token}; });
    }
    luvo::devserver::DevServer& devServer() { return server->server(); }
    QList<luvo::devserver::Request> requests(const char* funcTag)
    {
        return devServer().requestsForFunc(QLatin1String(funcTag));
    }
    bool shown(const QWidget* view) const { return view && !isViewHidden(view); }

    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::AccountService accounts;
    EntryPoints app;
    std::shared_ptr<MeInfo> me;
};
