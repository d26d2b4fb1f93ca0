/*
 * Runs group page tests against one chat server shared by a suite, with a chat manager and
 * connection settings made anew for each test. SetUp publishes the scripted state before it
 * installs the manager, so a login finds its tokens and groups already there. setState lays a
 * test's changes over a default world and replaces what the server held. login, pump and
 * openProfile run the event loop until client and server have caught up, and the page tests build
 * on them.
 */
#include "tests/groupchat_pages/group_pages_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "platform/dispatch_idle.h"

#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"

// A derived fixture may assign this in its own SetUpTestSuite, as AccountMembersTest does, and
// leave the deletion to TearDownTestSuite here.
ScopedXmppServer* GroupPagesTest::server = nullptr;

void GroupPagesTest::SetUpTestSuite()
{
    server = new ScopedXmppServer;
}

void GroupPagesTest::TearDownTestSuite()
{
    delete server;
    server = nullptr;
}

void GroupPagesTest::SetUp()
{
    ScreenTest::SetUp();
    ASSERT_TRUE(server->ok()) << server->log().toStdString();
    serverLog_ = std::make_unique<ChatServerLogOnFailure>(*server);
    // The three settings are members, so they stay in force through TearDown. The port is asked of
    // the running server.
    host_ = std::make_unique<ScopedSetting>("xmpp_host", "127.0.0.1");
    port_ = std::make_unique<ScopedSetting>("xmpp_port", QString::number(server->port()));
    domain_ = std::make_unique<ScopedSetting>("xmpp_domain", ScopedXmppServer::kDomain);
    Keyboard::reset();
    app.me = std::make_shared<MeInfo>();
    app.me->userId = kMe;
    app.me->nickname = QStringLiteral("Luvo Fan");
    // Must match what setState builds for user 42 ("token-%1" gives "token-42") and what login()
    // sends.
    app.me->token = QStringLiteral("token-42");
    app.window = window;
    setState();
    xmpp_ = std::make_unique<InstalledXmppManager>();
    manager = &xmpp_->manager;
}

void GroupPagesTest::TearDown()
{
    // Open requests get a last chance to finish while the manager still exists. The screen goes
    // next, and the manager last.
    pump(100);
    ScreenTest::TearDown();
    manager = nullptr;
    xmpp_.reset();
}

void GroupPagesTest::setState(const QJsonObject& groups, const QJsonObject& quota)
{
    QJsonObject tokens;
    // Only these four users get a token.
    for (int user : {kMe, kOwner, kAdmin, kPlain})
        tokens.insert(QString::number(user), QStringLiteral("token-%1").arg(user));
    QJsonObject all{
        {QString::number(kMemberGroup), QJsonObject{{"name", "夜聊"},
                                                    {"owner", kOwner},
                                                    {"admins", QJsonArray{kAdmin}},
                                                    {"members", QJsonArray{kOwner, kMe, kAdmin, kPlain}},
                                                    {"max", 4},
                                                    {"desc", "每晚十点"}}},
        {QString::number(kOwnGroup),
         QJsonObject{
             {"name", "我的小群"}, {"owner", kMe}, {"members", QJsonArray{kMe, kOwner}}, {"max", 50}, {"desc", "hi"}}},
        {QString::number(kOpenGroup),
         QJsonObject{{"name", "Aria的群"}, {"owner", kOwner}, {"members", QJsonArray{kOwner, kAdmin}}, {"max", 50}}},
        {QString::number(kFullGroup),
         QJsonObject{{"name", "满员群"}, {"owner", kOwner}, {"members", QJsonArray{kOwner, kAdmin}}, {"max", 2}}},
        {QString::number(kSilentGroup),
         QJsonObject{{"name", "silent"}, {"owner", kOwner}, {"silent", true}, {"members", QJsonArray{kOwner}}}},
    };
    // A group given here replaces the default one whole: passing 300 without "admins" leaves it
    // with no administrators, and nothing is merged from above.
    for (auto it = groups.begin(); it != groups.end(); ++it)
        all.insert(it.key(), it.value());
    QJsonObject info{{"canJoinCount", 5}, {"joinedCount", 2}, {"canCreateCount", 3}, {"createdCount", 1}};
    // Quota fields are laid over one by one, so {"joinedCount": 5} keeps the other three defaults.
    for (auto it = quota.begin(); it != quota.end(); ++it)
        info.insert(it.key(), it.value());
    QJsonObject profiles{
        {"42", QJsonObject{{"nickname", "Luvo Fan"}, {"gender", 1}}},
        {"43", QJsonObject{{"nickname", "Aria"}, {"gender", 0}, {"actorLevel", 9}, {"richLevel", 4}}},
        {"44", QJsonObject{{"nickname", "夜猫子"}, {"gender", 0}, {"richLevel", 5}}},
        {"45", QJsonObject{{"nickname", "小鹿"}, {"gender", 1}, {"richLevel", 2}}},
    };
    QJsonObject config{{"maxCanJoinGroupNum", 5},   {"maxCanCreateGroupNum", 3}, {"minGroupNicknameLen", 1},
                       {"maxGroupNicknameLen", 12}, {"minRoomNameLen", 2},       {"maxRoomNameLen", 16},
                       {"minRoomDescLen", 0},       {"maxRoomDescLen", 100}};
    // Static, so the number goes on rising across tests and two calls with equal groups still send
    // different states.
    static int epoch = 0;
    server->setState(QJsonObject{{"tokens", tokens},
                                 {"groups", all},
                                 {"profiles", profiles},
                                 {"config", config},
                                 {"info", QJsonObject{{QString::number(kMe), info}}},
                                 {"epoch", ++epoch}});
}

bool GroupPagesTest::login()
{
    manager->loginWithUserIDAndToken(kMe, QStringLiteral("token-42"));
    // On a timeout the steps below still run and the result is false, so callers assert on it.
    const bool done = runUntil([&] { return manager->isLogin(); }, 10000);
    drainMainQueue();
    // The chat host routes a request for one's own profile apart from the others' and the
    // devserver does not answer it: the user's own record comes from the login, as in the app.
    UserInfo me;
    me.userId = kMe;
    me.nickname = QStringLiteral("Luvo Fan");
    me.gender = 1;
    manager->information().updateMemberDetailInfo(me);
    return done;
}

void GroupPagesTest::pump(int ms)
{
    // Until the chat host has answered every request still open and the answers' events are
    // through (a silent request holds it to `ms`).
    runUntil([&] { return manager->pendingRequestCount() == 0 && dispatchQueuesIdle(); }, ms);
    // The wait above may also end on its time limit, so work already queued is run here before the
    // screen settles.
    drainMainQueue();
    settle(300);
}

NavigationController* GroupPagesTest::nav() const
{
    return root->navigationController();
}

LuvoGroupDetailViewController* GroupPagesTest::openProfile(int group)
{
    // A root the test opened itself is kept, and a second profile goes on the same navigation
    // stack.
    if (!root)
        root = openScreen(new ViewController);
    auto* profile = new LuvoGroupDetailViewController(group);
    nav()->pushViewController(profile, false);
    settle(300);
    // The mode is negative until the page has decided on its role layout.
    waitFor([&] { return profile->bottomMode() >= 0; });
    pump();
    return profile;
}
