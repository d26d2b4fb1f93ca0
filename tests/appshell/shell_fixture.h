// The application launched up to its root, against the devserver, on virtual time: the four tabs
// show, guides already seen, no review, a guest until the test logs a user in.
#pragma once

#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "devserver/areas/tab_handlers.h"
#include "platform/push_notifications.h"
#include "platform/url_opener.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/screen_test_kit.h"

#include <QUrl>

#include <memory>

class ShellTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        luvo::devserver::installTabHandlers(server->server());
        PushNotifications::reset();
        UrlOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setBoolForKey(true, "V40APPGuide");
        defaults.setBoolForKey(true, "V40NewerGuide");
        setReviewing(false);
    }
    void TearDown() override
    {
        app.reset();
        UrlOpener::setHandler({});
        PushNotifications::reset();
        ScreenTest::TearDown();
        server.reset();
    }

    static void setReviewing(bool reviewing)
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setBoolForKey(true, QLatin1String(kHaveCheckReviewState));
        defaults.setObjectForKey(Settings::shortVersion(), QLatin1String(kReviewStateVersion));
        defaults.setBoolForKey(reviewing, QLatin1String(kReviewState));
    }

    // The main launch with `launchOptions`; the root shows when this returns, and the login of a
    // user stored by an earlier launch has come back (a failed one logs out whoever is current
    // when its answer comes, such as a user the test has logged in since).
    void launch(const QVariantMap& launchOptions = {})
    {
        app = std::make_unique<LuvoAppDelegate>();
        app->mainLaunchingSplash(launchOptions, nullptr);
        settle();
        waitFor([&] { return root() && root()->startupLoginEnded(); });
    }
    // A user as the login screens leave one.
    void logIn(int userId)
    {
        auto me = std::make_shared<MeInfo>();
        me->userId = userId;
        me->token = QStringLiteral("token-%1").arg(userId);
        me->nickname = QStringLiteral("user%1").arg(userId);
        app->setUserDetailInfo(me);
        UserDefaults::standardUserDefaults().setIntegerForKey(1, QLatin1String(kOtherLoginType));
    }
    LuvoViewController* root() const { return app->rootViewController(); }
    int requestsFor(const char* funcTag) const { return int((*server)->requestsForFunc(funcTag).size()); }

    std::unique_ptr<ScopedDevServer> server;
    std::unique_ptr<LuvoAppDelegate> app;
    QList<QUrl> opened;
};
