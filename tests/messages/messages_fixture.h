// The message centre against the devserver's account and message servers, on the virtual clock:
// luvofan (200001) logged in with the seed's summary rows and typed lists, the application's entry
// points faked. Group rows are handed to the screen as the group chat service would deliver them.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/messages_handlers.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/touch.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <memory>

// Starts a devserver for each test, installs the account and message handlers on it, and signs one
// user in for both fakes, which share one MeInfo, and for the current-user provider. Tests can
// then count requests by function tag, build group rows in memory and tap action sheets. SetUp
// uses the window that ScreenTest supplies, so the base SetUp runs first and the base TearDown
// last.
class MessagesTest : public ScreenTest {
public:
    static constexpr int kLuvofan = 200001;

protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        accounts.install(devServer());
        messages = std::make_unique<luvo::devserver::MessageService>(accounts);
        QString error;
        // A failed load ends SetUp here. GoogleTest then skips the test body but still runs
        // TearDown, which can reset the server because it was created before this point.
        ASSERT_TRUE(messages->load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
        messages->install(devServer());
        app.window = window;
        me = std::make_shared<MeInfo>();
        me->userId = kLuvofan;
        me->nickname = QStringLiteral("Luvo Fan");
        me->token = QStringLiteral("dev-token-200001");
        app.me = me;
        web.me = me;
        // The provider repeats the id and token of `me` instead of reading them from it, so a
        // change to one has to be made in both.
        setCurrentUserProvider([] { return CurrentUserCredentials{kLuvofan, QStringLiteral("dev-token-200001")}; });
    }
    // The provider is cleared and the main queue drained while the server still exists, so work
    // left in the queue runs before the server goes away.
    void TearDown() override
    {
        setCurrentUserProvider(nullptr);
        drainMainQueue();
        server.reset();
        ScreenTest::TearDown();
    }

    luvo::devserver::DevServer& devServer() { return server->server(); }
    qsizetype requestCount(const char* funcTag) { return devServer().requestsForFunc(QLatin1String(funcTag)).size(); }

    static std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>
    groupRow(int groupId, const QString& name, const QString& text, double time, int unread, int sender = 100101)
    {
        auto row = std::make_shared<LuvoXMPPGroupMostRecentMessageObject>();
        row->groupId = groupId;
        row->groupName = name;
        row->msgContent = text;
        row->msgTimestamp = time;
        row->unreadCount = unread;
        row->userId = sender;
        row->userName = sender == 100101 ? QStringLiteral("小鹿") : QString();
        return row;
    }

    // Taps the button `index` of the action sheet showing on top.
    void tapSheetButton(int index)
    {
        ActionSheet* sheet = nullptr;
        // The loop does not stop at a match: with several visible sheets, the last one that
        // findChildren lists is tapped.
        for (ActionSheet* shown : window->findChildren<ActionSheet*>()) {
            if (shown->isVisible() && !isViewHidden(shown))
                sheet = shown;
        }
        ASSERT_NE(sheet, nullptr) << "no action sheet shows";
        ASSERT_NE(sheet->buttonAtIndex(index), nullptr);
        Touch::tap(sheet->buttonAtIndex(index));
        // Runs 100 ms past the sheet's animation, so that it is over before the test looks at the
        // screen.
        settle(ActionSheet::kAnimationDurationMs + 100);
    }

    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::AccountService accounts;
    // Built from `accounts` and declared after it, so it is destroyed first.
    std::unique_ptr<luvo::devserver::MessageService> messages;
    FakeEntryPoints app;
    FakeWebEntryPoints web;
    std::shared_ptr<MeInfo> me;
};
