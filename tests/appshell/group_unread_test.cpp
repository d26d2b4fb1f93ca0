// The messages tab's badge and a group's row over two runs of the application against one chat
// server whose state went back to where it started between them (a local backend reset to its
// seed), while the phone kept its store.
#include "Luvo/Common/BadgeView.h"
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/Setting/LuvoUserMessageListViewController.h"
#include "Luvo/Setting/UserMessageListCell.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/appshell/shell_fixture.h"
#include "tests/support/idle_wait.h"
#include "tests/support/scoped_env.h"
#include "tests/support/xmpp_server.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

namespace {

constexpr int kFan = 9;
constexpr int kHost = 100101;
constexpr int kGroup = 1001;
constexpr int kMissed = 30;

// Counts group chat's enters of the group as they are answered.
class EnterCounter : public QObject {
public:
    int entered = 0;
    void listen(LuvoXMPPManager& manager)
    {
        manager.events().didEnterGroup.subscribe(this, [this](const auto&) { ++entered; });
    }
};

class GroupUnreadTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        chat = std::make_unique<ScopedXmppServer>();
        ASSERT_TRUE(chat->ok()) << chat->log().toStdString();
        host_ = std::make_unique<ScopedSetting>("xmpp_host", "127.0.0.1");
        port_ = std::make_unique<ScopedSetting>("xmpp_port", QString::number(chat->port()));
        domain_ = std::make_unique<ScopedSetting>("xmpp_domain", ScopedXmppServer::kDomain);
        seedStart_ = Clock::now() - 3'600'000;
    }
    void TearDown() override
    {
        quit();
        ShellTest::TearDown();
        chat.reset();
    }

    // The backend's starting state: the host's group with thirty messages the fan has not read.
    void resetChatServer()
    {
        QJsonArray history;
        // The same messages at the same times in every run.
        const qint64 first = seedStart_;
        for (int i = 1; i <= kMissed; ++i) {
            history.append(QJsonObject{
                {"user", kHost},
                {"stamp", double(first + i * 60'000)},
                {"body", QStringLiteral("<txt><![CDATA[第%1条消息]]></txt><msgtype>21</msgtype><msgid>seed-%1</msgid>")
                             .arg(i)}});
        }
        const QJsonObject group{{"name", "小鹿粉丝群"},
                                {"owner", kHost},
                                {"members", QJsonArray{kHost, kFan}},
                                {"unread", QJsonObject{{QString::number(kFan), kMissed}}},
                                {"history", history}};
        static int epoch = 0;
        chat->setState({{"tokens", QJsonObject{{QString::number(kFan), QStringLiteral("token-%1").arg(kFan)}}},
                        {"groups", QJsonObject{{QString::number(kGroup), group}}},
                        {"profiles", QJsonObject{{QString::number(kHost), QJsonObject{{"nickname", "小鹿"}}}}},
                        {"epoch", ++epoch}});
    }

    // Starts the application with the fan logged in, as a stored login leaves it, and waits until
    // group chat has entered the group and the root has its summary.
    void start()
    {
        launch();
        logIn(kFan);
        enters.listen(*LuvoXMPPManager::sharedInstance());
        enters.entered = 0;
        app->xmppLogin();
        waitForGroups(1);
    }
    // Waits until group chat has had `count` enters answered since start() and nothing else is
    // under way, and the root shows the group's count that the store then holds (the root asks
    // for the summary on its ticks, away from the messages tab).
    void waitForGroups(int count)
    {
        LuvoXMPPManager* manager = LuvoXMPPManager::sharedInstance();
        ASSERT_TRUE(runUntil(
            [&] {
                drainMainQueue();
                return enters.entered >= count && manager->isLogin() && manager->pendingRequestCount() == 0;
            },
            20000))
            << "enters answered: " << enters.entered;
        const int stored = storedUnread();
        // A tick's summary may come before the replayed message gave the group its row: the next
        // tick's has it.
        ASSERT_TRUE(runUntil(
            [&] {
                advance(LuvoViewController::kTimerIntervalMs);
                drainMainQueue();
                return app->userDetailInfo()->msgGroupCount == stored;
            },
            10000))
            << "the root shows " << app->userDetailInfo()->msgGroupCount << ", the store holds " << stored;
        settle();
    }
    static int storedUnread()
    {
        return LuvoXMPPManager::sharedInstance()->xmppStorage()->unreadMessageCount(kFan, kGroup);
    }
    void quit()
    {
        if (!app)
            return;
        LuvoXMPPManager::sharedInstance()->unsubscribe(&enters);
        LuvoXMPPManager::sharedInstance()->signOut();
        runUntil([] { return !LuvoXMPPManager::sharedInstance()->isConnected(); }, 10000);
        drainMainQueue();
        app.reset();
    }

    int tabBadge() const
    {
        auto* badge = qobject_cast<BadgeView*>(viewBadge(root()->createBadgeView(LuvoViewController::kTabMessages)));
        return badge ? badge->getNumber() : 0;
    }
    // The fan's own messages outside group chat, which the badge adds to the groups'.
    int otherMessages() const { return app->userDetailInfo()->msgTotalCount; }

    LuvoUserMessageListViewController* messagesTab() const
    {
        return qobject_cast<LuvoUserMessageListViewController*>(app->getTabViewControllerByIndex(2));
    }
    // The group's row in the messages tab: its index, and the count its badge shows.
    int groupRow() const
    {
        const auto rows = messagesTab()->dataSource()->allMessageArray();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].group && rows[i].group->groupId == kGroup)
                return i;
        }
        return -1;
    }
    // Shows the messages tab with its rows in (once the toast of its own list, which this server
    // does not serve, has gone: a toast takes the touches under it).
    void openMessagesTab()
    {
        tap("tab2");
        settle();
        waitFor([&] { return groupRow() >= 0; });
        ASSERT_GE(groupRow(), 0);
        advance(3'000);
        settle();
    }
    int groupRowBadge() const
    {
        auto* cell = qobject_cast<UserMessageListCell*>(
            messagesTab()->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(groupRow(), 0)));
        auto* badge = cell ? qobject_cast<BadgeView*>(viewBadge(cell->btnForBadget())) : nullptr;
        return badge ? badge->getNumber() : 0;
    }

    EnterCounter enters;
    qint64 seedStart_ = 0;
    std::unique_ptr<ScopedXmppServer> chat;
    std::unique_ptr<ScopedSetting> host_, port_, domain_;
};

// First run: the thirty missed messages show on the tab and the row, and the fan reads them. The
// backend goes back to its seed (it announces the thirty again) while the phone keeps what it
// read. Second run: the thirty were counted once and read, so the tab and the row show nothing
// unread, also after the chat server restarted under the running application and group chat
// entered the group once more on the way back from the background.
TEST_F(GroupUnreadTest, MissedMessagesAnnouncedAgainAfterABackendResetAreCountedOnce)
{
    resetChatServer();
    start();
    // Counted with the newest missed message, replayed after the enter.
    ASSERT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return storedUnread() == kMissed;
        },
        20000));
    waitForGroups(1);
    EXPECT_EQ(tabBadge(), otherMessages() + kMissed) << "first run";

    openMessagesTab();
    EXPECT_EQ(groupRowBadge(), kMissed);
    screenshot("appshell", "group_unread_first_run");
    tap(QStringLiteral("messageRow%1").arg(groupRow()));
    settle();
    NavigationController* tabStack = messagesTab()->navigationController();
    ASSERT_NE(qobject_cast<LuvoGroupChatViewController*>(tabStack->topViewController()), nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return storedUnread() == 0;
        },
        20000));
    settle();
    tabStack->popViewController(false);
    tap("tab0");
    settle();
    waitForGroups(1);
    EXPECT_EQ(tabBadge(), otherMessages()) << "read in the first run";
    quit();

    resetChatServer();
    start();
    struct Moment {
        const char* what;
        int enters;
        std::function<void()> before;
    };
    const Moment moments[] = {
        {"second run", 1, [] {}},
        {"the chat server restarted, back from the background", 2,
         [&] {
             ASSERT_TRUE(chat->restart()) << chat->log().toStdString();
             ASSERT_TRUE(runUntil(
                 [] {
                     drainMainQueue();
                     return !LuvoXMPPManager::sharedInstance()->isConnected();
                 },
                 10000));
             app->applicationWillResignActive();
             app->applicationDidEnterBackground();
             app->applicationDidBecomeActive();
         }},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        m.before();
        waitForGroups(m.enters);
        EXPECT_EQ(storedUnread(), 0);
        EXPECT_EQ(tabBadge(), otherMessages());
    }
    openMessagesTab();
    EXPECT_EQ(groupRowBadge(), 0);
    screenshot("appshell", "group_unread_after_reset");
}

} // namespace
