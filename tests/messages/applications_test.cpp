// The applications to the user's own groups against Prosody with the devserver's group modules:
// answers matched to their rows by group and applicant, the service's refusals, and a request the
// service never answers. Each case has a server and a group chat service of its own.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Setting/LuvoDynamicMessageViewController.h"
#include "Luvo/Setting/LuvoGroupDynamicView.h"
#include "Luvo/Setting/LuvoUserMessageListViewController.h"
#include "platform/dispatch_idle.h"
#include "platform/string_table.h"
#include "tests/support/chat_server_log_on_failure.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/installed_xmpp_manager.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_test_kit.h"
#include "tests/support/xmpp_server.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// The account every case signs in as. Its number also appears inside the login token, so a change
// here must be carried into both setState and openApplications.
constexpr int kOwner = 200002;
constexpr int kGroup = 1005;
constexpr int kFullGroup = 1006;

// The date is a double because millisecond times such as 1797190000000 do not fit a 32-bit int,
// while a double holds them exactly.
QJsonObject application(int user, const QString& nick, const QString& desc, double date)
{
    return {{"user", user}, {"nick", nick}, {"desc", desc}, {"date", date}};
}

} // namespace

// SetUp starts the server, points the chat settings at it and installs the manager. A case then
// calls setState before openApplications, because the login token and the pending applications
// come from that state. Afterwards it presses buttons on a card and polls the list's source until
// the row has changed.
class ApplicationsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedXmppServer>();
        ASSERT_TRUE(server->ok()) << server->log().toStdString();
        serverLog_ = std::make_unique<ChatServerLogOnFailure>(*server);
        // The port differs with the server started, so it is taken from the running one. All three
        // settings are in place before the manager is created below.
        host_ = std::make_unique<ScopedSetting>("xmpp_host", "127.0.0.1");
        port_ = std::make_unique<ScopedSetting>("xmpp_port", QString::number(server->port()));
        domain_ = std::make_unique<ScopedSetting>("xmpp_domain", ScopedXmppServer::kDomain);
        app.me = std::make_shared<MeInfo>();
        app.me->userId = kOwner;
        app.me->nickname = QStringLiteral("夜猫子");
        app.window = window;
        xmpp_ = std::make_unique<InstalledXmppManager>();
    }
    void TearDown() override
    {
        // pump asks the manager for its open requests, so it has to run before xmpp_ is reset. The
        // manager is then dropped while its settings and the server still exist.
        pump(100);
        ScreenTest::TearDown();
        xmpp_.reset();
    }

    // nightowl's two groups with pending applications: Luvo Fan (whose quota is full when
    // `quotaFull`), 小鹿 (already a member of the second group) and Aria (to the full group).
    void setState(bool quotaFull, bool silent = false)
    {
        QJsonObject own{{"name", "夜猫子的茶话会"},
                        {"owner", kOwner},
                        {"members", QJsonArray{kOwner}},
                        {"max", 50},
                        {"desc", "深夜闲聊"},
                        {"pending", QJsonArray{application(200001, "Luvo Fan", "想加入", 1797190000000),
                                               application(100101, "小鹿", "一起聊天吧\n每晚都在", 1797100000000)}}};
        // Only the first group gets this flag; the full group has none in either mode.
        if (silent)
            own.insert("silent_answers", true);
        // Two members against a maximum of 2, so agreeing to even one more applicant exceeds the
        // group's size.
        QJsonObject full{{"name", "满员群"},
                         {"owner", kOwner},
                         {"members", QJsonArray{kOwner, 100101}},
                         {"max", 2},
                         {"pending", QJsonArray{application(100102, "Aria", "你好", 1765000000000)}}};
        QJsonObject info{{QString::number(kOwner), QJsonObject{{"canJoinCount", 5}, {"joinedCount", 1}}}};
        // With 5 of 5 groups joined, the applicant's own quota is used up although the first group
        // still has room (1 member of 50). Without the flag no entry is written for this user.
        if (quotaFull)
            info.insert("200001", QJsonObject{{"canJoinCount", 5}, {"joinedCount", 5}});
        QJsonObject tokens{{QString::number(kOwner), "dev-token-200002"}};
        QJsonObject profiles{{"200001", QJsonObject{{"nickname", "Luvo Fan"}, {"gender", 1}}},
                             {"100101", QJsonObject{{"nickname", "小鹿"}, {"gender", 0}}},
                             {"100102", QJsonObject{{"nickname", "Aria"}, {"gender", 0}}},
                             {"200002", QJsonObject{{"nickname", "夜猫子"}, {"gender", 0}}}};
        server->setState({{"tokens", tokens},
                          {"groups", QJsonObject{{QString::number(kGroup), own}, {QString::number(kFullGroup), full}}},
                          {"profiles", profiles},
                          {"info", info},
                          {"config", QJsonObject{{"maxCanJoinGroupNum", 5}}}});
    }
    // Returns early once everything is quiet, otherwise after `ms`. The wait's result is ignored,
    // so a request still open is no failure here; callers check the outcome themselves.
    void pump(int ms = 300)
    {
        // Until the chat host has answered every request still open and the answers' events are
        // through (a silent request holds it to `ms`).
        runUntil([&] { return xmpp_->manager.pendingRequestCount() == 0 && dispatchQueuesIdle(); }, ms);
        drainMainQueue();
        settle(300);
    }
    // Logs the owner in and opens the applications once the service stored the pending ones.
    LuvoDynamicMessageViewController* openApplications(int expected)
    {
        LuvoXMPPManager* manager = &xmpp_->manager;
        manager->loginWithUserIDAndToken(kOwner, QStringLiteral("dev-token-200002"));
        EXPECT_TRUE(runUntil([&] { return manager->isLogin(); }, 10000));
        pump(500); // the owner's pending applications are stored after the groups are entered
        auto* list = openScreen(new LuvoDynamicMessageViewController(7, 0));
        list->setTitle(LuvoUserMessageListViewController::getMessageTitleString(7));
        EXPECT_TRUE(runUntil(
            [&] {
                // Draining inside the condition lets results queued for the main thread reach the
                // list before its size is compared.
                drainMainQueue();
                return list->applicationSource()->messageListArray().size() == expected;
            },
            10000));
        pump();
        return list;
    }
    LuvoGroupDynamicView* card(int row) const
    {
        // Cards are found by object name, which carries the row number; the result is null when no
        // card has that name.
        return window->findChild<LuvoGroupDynamicView*>(QStringLiteral("applicationCard%1").arg(row));
    }
    int rowOf(LuvoDynamicMessageViewController* list, int group, int applicant) const
    {
        return list->applicationSource()->rowOf(group, applicant);
    }
    int stateOf(LuvoDynamicMessageViewController* list, int group, int applicant) const
    {
        const int row = rowOf(list, group, applicant);
        // -1 marks a missing row and so stays distinct from 0, an application still open. The
        // cases below expect 1 after agreeing and 2 after ignoring.
        return row < 0 ? -1 : list->applicationSource()->messageListArray().at(row).obj->state;
    }

    // Members are destroyed in reverse order, so serverLog_, which was built from *server, goes
    // before the server does.
    std::unique_ptr<ScopedXmppServer> server;
    std::unique_ptr<ChatServerLogOnFailure> serverLog_;
    std::unique_ptr<ScopedSetting> host_, port_, domain_;
    std::unique_ptr<InstalledXmppManager> xmpp_;
    FakeEntryPoints app;
};

TEST_F(ApplicationsTest, AnswersMarkTheirOwnRowsInWhateverOrderTheyCome)
{
    setState(false);
    auto* list = openApplications(3);
    screenshot(QStringLiteral("messages"), QStringLiteral("applications"));
    const int fan = rowOf(list, kGroup, 200001);
    const int deer = rowOf(list, kGroup, 100101);
    // A missing row would give -1 and then a null card, so the case stops here instead of pressing
    // its button.
    ASSERT_GE(fan, 0);
    ASSERT_GE(deer, 0);
    // The later row first: with one remembered card its answer would land on the other row.
    list->ignoreButtonClicked(card(deer));
    list->agreeButtonClicked(card(fan));
    // Nothing has run the event loop since the two presses, so both requests are still open:
    // waiting is kept per row, and a second press does not replace the first.
    EXPECT_TRUE(list->applicationSource()->isWaiting(fan));
    EXPECT_TRUE(list->applicationSource()->isWaiting(deer));
    EXPECT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return stateOf(list, kGroup, 200001) == 1 && stateOf(list, kGroup, 100101) == 2;
        },
        10000));
    pump();
    EXPECT_EQ(list->loadingView(), nullptr);
    // The rows are looked up again by group and applicant instead of reusing `fan` and `deer`, so
    // the check holds even if the list was reordered.
    EXPECT_EQ(card(rowOf(list, kGroup, 200001))->agreeButton()->currentTitle(),
              localizedString(QStringLiteral("Agreed")));
    EXPECT_EQ(card(rowOf(list, kGroup, 100101))->ignoreButton()->currentTitle(),
              localizedString(QStringLiteral("Ignored")));
    // The server's own member list shows that the agreement took effect there and not just on the
    // card.
    EXPECT_TRUE(
        server->state()["groups"].toObject()[QString::number(kGroup)].toObject()["members"].toArray().contains(200001));
    screenshot(QStringLiteral("messages"), QStringLiteral("applications-answered"));
}

TEST_F(ApplicationsTest, RefusalsLeaveTheRowOpenAndSayWhy)
{
    setState(true);
    auto* list = openApplications(3);
    struct Case {
        int group;
        int applicant;
        QString notice;
    };
    // One refusal for each limit: the first is the applicant's quota and names the applicant, the
    // second is the group's size and names the group.
    const Case cases[] = {
        {kGroup, 200001, QStringLiteral("Luvo Fan加入的群已达上限，无法同意")},
        {kFullGroup, 100102, QStringLiteral("满员群人数已满，无法同意")},
    };
    for (const Case& c : cases) {
        const int row = rowOf(list, c.group, c.applicant);
        ASSERT_GE(row, 0);
        list->agreeButtonClicked(card(row));
        EXPECT_TRUE(runUntil(
            [&] {
                drainMainQueue();
                // A refusal must end the waiting too; the state alone could not show that it
                // arrived, since it is 0 both before and after.
                return !list->applicationSource()->isWaiting(row);
            },
            10000));
        pump();
        EXPECT_EQ(stateOf(list, c.group, c.applicant), 0);
        EXPECT_TRUE(card(row)->agreeButton()->isEnabled());
        ASSERT_NE(list->noticeView(), nullptr);
        EXPECT_TRUE(showsText(c.notice)) << c.notice.toStdString();
        // Closes the notice so that the next round finds its own text and not the one left from
        // this round.
        list->clickedCancelButton();
        pump();
    }
}

TEST_F(ApplicationsTest, AnAnswerThatNeverComesEndsWithTheServiceTimeOut)
{
    setState(false, true);
    auto* list = openApplications(3);
    const int row = rowOf(list, kGroup, 200001);
    list->agreeButtonClicked(card(row));
    // Checked straight after the press: the loading view and the disabled button appear without
    // any reply.
    EXPECT_NE(list->loadingView(), nullptr);
    EXPECT_FALSE(card(row)->agreeButton()->isEnabled());
    pump();
    EXPECT_TRUE(list->applicationSource()->isWaiting(row)) << "nothing before the time-out";
    // Uses the manager's own constant, so the case follows a changed time-out.
    advance(LuvoXMPPManager::kRequestTimeoutMs);
    EXPECT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return !list->applicationSource()->isWaiting(row);
        },
        10000));
    pump();
    EXPECT_EQ(list->loadingView(), nullptr);
    // The application is back to open with its button enabled, so the owner can answer it again.
    EXPECT_EQ(stateOf(list, kGroup, 200001), 0);
    EXPECT_TRUE(card(row)->agreeButton()->isEnabled());
    EXPECT_EQ(list->noticeView(), nullptr) << "a time-out is no refusal";
}
