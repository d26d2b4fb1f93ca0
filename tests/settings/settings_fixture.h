// The task and settings screens against the devserver with the account, payment, room-action,
// task, feedback and outside-platform servers: a seed account logged in (luvofan, 200001, unless a test logs in another), the
// application's entry points faked, virtual time.
#pragma once

#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/feedback_handlers.h"
#include "devserver/areas/outside_platform_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/registration_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/task_handlers.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/touch.h"
#include "platform/user_defaults.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <memory>

class SettingsTest : public ScreenTest {
public:
    static constexpr int kLuvofan = 200001;
    static constexpr int kNoPassword = 200003; // came from QQ, defPwd 1

protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        accounts.install(devServer());
        purchases = std::make_unique<luvo::devserver::PurchaseService>(accounts);
        purchases->install(devServer());
        roomActions = std::make_unique<luvo::devserver::RoomActionsService>(accounts);
        roomActions->install(devServer());
        tasks = std::make_unique<luvo::devserver::TaskService>(accounts, *purchases, *roomActions);
        tasks->install(devServer());
        registration = std::make_unique<luvo::devserver::RegistrationService>(accounts);
        registration->install(devServer());
        feedback = std::make_unique<luvo::devserver::FeedbackService>(accounts);
        feedback->install(devServer());
        platforms = std::make_unique<luvo::devserver::OutsidePlatformService>(accounts);
        platforms->install(devServer());
        app.window = window;
        logInAs(kLuvofan);
    }
    void TearDown() override
    {
        // The offer's manager outlives a test's window otherwise.
        FirstRechargeManager::releaseInstance();
        setCurrentUserProvider(nullptr);
        drainMainQueue();
        server.reset();
        ScreenTest::TearDown();
    }

    // The seed account `userId` logged in: its record as the login gave it, its credentials.
    void logInAs(int userId)
    {
        const std::optional<luvo::devserver::DevAccount> account = accounts.account(userId);
        ASSERT_TRUE(account);
        me = std::make_shared<MeInfo>();
        me->userId = userId;
        me->token = account->token;
        me->nickname = account->user.value("nickname").toString();
        me->money = qint64(account->user.value("money").toDouble());
        me->defPwd = account->user.value("defPwd").toInt();
        me->phoneNum = account->phoneNum;
        app.me = me;
        web.me = me;
        app.logined = true;
        const QString token = account->token;
        setCurrentUserProvider([userId, token] { return CurrentUserCredentials{userId, token}; });
    }

    // Taps the button `index` of the action sheet showing on top.
    void tapSheetButton(int index)
    {
        ActionSheet* sheet = nullptr;
        for (ActionSheet* shown : window->findChildren<ActionSheet*>()) {
            if (shown->isVisible() && !isViewHidden(shown))
                sheet = shown;
        }
        ASSERT_NE(sheet, nullptr) << "no action sheet shows";
        ASSERT_NE(sheet->buttonAtIndex(index), nullptr);
        Touch::tap(sheet->buttonAtIndex(index));
        settle(ActionSheet::kAnimationDurationMs + 100);
    }

    luvo::devserver::DevServer& devServer() { return server->server(); }
    QList<luvo::devserver::Request> requests(const char* funcTag)
    {
        return devServer().requestsForFunc(QLatin1String(funcTag));
    }
    // Waits until `funcTag` was asked `count` times and its answer is handled.
    void waitForRequests(const char* funcTag, qsizetype count)
    {
        waitFor([&] { return requests(funcTag).size() >= count; });
        settle(100);
        drainMainQueue();
    }

    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::AccountService accounts;
    std::unique_ptr<luvo::devserver::PurchaseService> purchases;
    std::unique_ptr<luvo::devserver::RoomActionsService> roomActions;
    std::unique_ptr<luvo::devserver::TaskService> tasks;
    std::unique_ptr<luvo::devserver::RegistrationService> registration;
    std::unique_ptr<luvo::devserver::FeedbackService> feedback;
    std::unique_ptr<luvo::devserver::OutsidePlatformService> platforms;
    FakeEntryPoints app;
    FakeWebEntryPoints web;
    std::shared_ptr<MeInfo> me;
};
