// The group chat screen against Prosody with the devserver's group modules and the devserver's
// upload storage, on the virtual clock: user 42 in a window, the shared group chat service logged
// in, messages put straight into its store for history, a peer (user 43) for live messages.
#pragma once

#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/groupchat_fixture.h"
#include "tests/support/screen_test_kit.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>

class GroupChatScreenTest : public ScreenTest {
protected:
    static constexpr int kMe = 42;
    static constexpr int kOther = 43;
    // Fresh group numbers for every test, so no test reads another's stored messages.
    int kGroup = 0;
    int kOtherGroup = 0;
    // ms, the virtual clock's start: the servers' own (real) time when the test starts, as a
    // phone's clock agrees with theirs (the storage refuses a form whose policy has expired by
    // its clock, and the group server stamps messages by its clock).
    qint64 kT = 0;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Groups kGroup (owned by 43) and kOtherGroup with 42 and 43 in both; `more` adds to the first
    // (its `members` replace the first's).
    void setGroups(const QJsonObject& more = {});
    bool login();
    // Stores a message of group `group` from `sender` at `stamp` ms, as the stream would; a
    // delayed one as the server's replay of what was missed (the first of those after entering
    // carries the gap the server announced).
    void store(int group, int sender, qint64 stamp, const QString& fragment, bool delayed = false);
    void storeTexts(int group, qint64 from, qint64 to, int sender = kOther);
    static QString text(const QString& t, const QString& id)
    {
        return QStringLiteral("<txt><![CDATA[%1]]></txt><msgtype>21</msgtype><msgid>%2</msgid>").arg(t, id);
    }
    // Opens the chat of a group of the service's list (or a copy with `status`).
    LuvoGroupChatViewController* openChat(int group = 0, std::optional<uint> status = {}); // 0: kGroup
    // A remembered record of `group` with another status (1 dissolved, 2 removed).
    static LuvoXMPPGroupObjectPtr withStatus(const LuvoXMPPGroupObjectPtr& group, uint status);
    // Waits for the first page to show.
    void waitForFirstPage(LuvoGroupChatViewController* chat);
    // The texts of the table's records in order (own text records prefixed "me:").
    QStringList texts(LuvoGroupChatViewController* chat) const;
    // Taps a button of the chat's resend sheet.
    void tapSheetButton(LuvoGroupChatViewController* chat, int index);
    void startUploads();
    // Ends the shared service's stream once the server has handled everything the case sent.
    void endStream();
    QString devUrl(const QString& path) const;

    static ScopedXmppServer* server;
    std::unique_ptr<ChatServerLogOnFailure> serverLog_;
    std::unique_ptr<ScopedSetting> host_, port_, domain_;
    FakeEntryPoints app;
    LuvoXMPPManager* manager = nullptr;
    std::unique_ptr<ScopedDevServer> dev;
    luvo::devserver::AccountService accounts;
    std::optional<luvo::devserver::UploadService> uploads;
};
