// The group pages against Prosody with the devserver's group modules, on the virtual clock: user
// 42 in a window with a group chat service of the test's own installed, and a group state
// scripted per test (a new world each time: what the server still held of the last one is dropped).
#pragma once

#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "tests/support/chat_server_log_on_failure.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/installed_xmpp_manager.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_test_kit.h"
#include "tests/support/xmpp_server.h"

#include "platform/string_table.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

// The real group profile behind the door, so that list rows open it.
class GroupPagesEntryPoints : public FakeEntryPoints {
public:
    ViewController* makeGroupDetailViewController(int groupId) override
    {
        FakeEntryPoints::makeGroupDetailViewController(groupId);
        return new LuvoGroupDetailViewController(groupId);
    }
};

class GroupPagesTest : public ScreenTest {
protected:
    static constexpr int kMe = 42;
    static constexpr int kOwner = 43; // owns the member's group
    static constexpr int kAdmin = 44;
    static constexpr int kPlain = 45;
    // 300: 42 a member, 44 an administrator, full (4 of 4). 301: owned by 42. 302: not joined.
    // 303: not joined and full. 304: not joined, silent.
    static constexpr int kMemberGroup = 300;
    static constexpr int kOwnGroup = 301;
    static constexpr int kOpenGroup = 302;
    static constexpr int kFullGroup = 303;
    static constexpr int kSilentGroup = 304;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The scripted state: the groups above, changed by `groups` (whole groups by number) and the
    // user's quota by `quota`.
    void setState(const QJsonObject& groups = {}, const QJsonObject& quota = {});
    QJsonObject state() const { return server->state(); }
    bool login();
    // Lets the service's events and the server's answers through, on real time, then settles.
    void pump(int ms = 300);
    // Opens a profile above a plain root and waits for its role layout.
    LuvoGroupDetailViewController* openProfile(int group);
    NavigationController* nav() const;

    static ScopedXmppServer* server;
    std::unique_ptr<ChatServerLogOnFailure> serverLog_;
    std::unique_ptr<ScopedSetting> host_, port_, domain_;
    GroupPagesEntryPoints app;
    std::unique_ptr<InstalledXmppManager> xmpp_;
    LuvoXMPPManager* manager = nullptr;
    ViewController* root = nullptr;
};
