#include "tests/groupchat_screen/groupchat_screen_fixture.h"

#include "tests/support/idle_wait.h"

#include "Luvo/GroupChat/JyTextRecord.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"

#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"

#include <QDateTime>
#include <QTemporaryDir>

ScopedXmppServer* GroupChatScreenTest::server = nullptr;

void GroupChatScreenTest::SetUpTestSuite()
{
    server = new ScopedXmppServer;
    // The shared service opens its message store once, in the sandbox of the moment, and keeps it
    // open for the process, as in the application. A test's own sandbox is removed when the test
    // ends, and a store whose folder is gone can no longer write (later tests would store nothing
    // and get empty pages), so the store is opened in a folder that outlives every test.
    static QTemporaryDir storeHome;
    const QByteArray testHome = qgetenv("LUVO_HOME");
    qputenv("LUVO_HOME", QFile::encodeName(storeHome.path()));
    LuvoXMPPManager::sharedInstance();
    qputenv("LUVO_HOME", testHome);
}

void GroupChatScreenTest::TearDownTestSuite()
{
    delete server;
    server = nullptr;
}

void GroupChatScreenTest::SetUp()
{
    ScreenTest::SetUp();
    kT = QDateTime::currentSecsSinceEpoch() * 1000;
    Clock::useVirtualTime(kT);
    ASSERT_TRUE(server->ok()) << server->log().toStdString();
    serverLog_ = std::make_unique<ChatServerLogOnFailure>(*server);
    host_ = std::make_unique<ScopedSetting>("xmpp_host", "127.0.0.1");
    port_ = std::make_unique<ScopedSetting>("xmpp_port", QString::number(server->port()));
    domain_ = std::make_unique<ScopedSetting>("xmpp_domain", ScopedXmppServer::kDomain);
    Keyboard::reset();
    app.me = std::make_shared<MeInfo>();
    app.me->userId = kMe;
    app.me->token = QStringLiteral("token-42");
    app.window = window;
    static int next = 100;
    kGroup = next;
    kOtherGroup = next + 1;
    next += 2;
    setGroups();
    manager = LuvoXMPPManager::sharedInstance();
}

void GroupChatScreenTest::TearDown()
{
    runUntilIdle();
    drainMainQueue();
    endStream();
    setCurrentUserProvider({});
    ScreenTest::TearDown();
}

void GroupChatScreenTest::endStream()
{
    if (!manager || !manager->isConnected())
        return;
    // The server handles a stream's requests in order, so the answer to one more request means it
    // has handled all the case sent before (profile requests of the rows among them). One still on
    // its way would be handled while the next case scripts its groups, and the module, which writes
    // back the whole state it read, would undo that script (its missed-message count, its silence).
    struct Answer : QObject {
        void listen(LuvoXMPPManager& manager)
        {
            manager.information().events().didFetchUserGroupList.subscribe(
                this, [this](const auto& m) { xmppManagerDidFetchUserGroupList(m); });
            manager.information().events().didNotFetchUserGroupList.subscribe(
                this, [this](const auto& m) { xmppManagerDidNotFetchUserGroupList(m); });
        }
        bool answered = false;
        void xmppManagerDidFetchUserGroupList(const std::shared_ptr<LuvoXMPPGroupListMsg>&) { answered = true; }
        void xmppManagerDidNotFetchUserGroupList(const LuvoXMPPErrorMsgPtr&) { answered = true; }
    } answer;
    answer.listen(*manager);
    manager->information().fetchUserGroupList(kMe);
    EXPECT_TRUE(runUntil([&] { return answer.answered; }, 10000)) << "the server did not answer";
    manager->unsubscribe(&answer);
    manager->signOut();
    EXPECT_TRUE(runUntil([&] { return !manager->isConnected(); }, 10000));
    drainMainQueue();
}

void GroupChatScreenTest::setGroups(const QJsonObject& more)
{
    QJsonObject tokens;
    for (int user : {kMe, kOther})
        tokens.insert(QString::number(user), QStringLiteral("token-%1").arg(user));
    QJsonObject first = more;
    first.insert("name", "夜聊");
    first.insert("owner", more.contains("owner") ? more["owner"] : QJsonValue(kOther));
    first.insert("members", more.contains("members") ? more["members"] : QJsonValue(QJsonArray{kOther, kMe}));
    QJsonObject second{{"name", "other"}, {"owner", kOther}, {"members", QJsonArray{kOther, kMe}}};
    server->setState(
        QJsonObject{{"tokens", tokens},
                    {"groups", QJsonObject{{QString::number(kGroup), first}, {QString::number(kOtherGroup), second}}},
                    {"profiles", QJsonObject{{"43", QJsonObject{{"nickname", "Peer"}, {"gender", 0}}}}}});
}

bool GroupChatScreenTest::login()
{
    // A login lasts while it knows the test's groups; the server reads the group state afresh on
    // every request.
    if (manager->isLogin() && manager->isMemberOfGroup(kGroup))
        return true;
    // A stream of this case's own (each case's ends with it) goes first, so that its seats are not
    // the server's when this login enters.
    if (manager->isConnected()) {
        manager->signOut();
        runUntil([&] { return !manager->isConnected(); }, 10000);
    }
    manager->loginWithUserIDAndToken(kMe, QStringLiteral("token-42"));
    // The login counts once it has entered this test's groups (entering brings the count of missed
    // messages). A refused entry is tried again on the clock: the clock moves while waiting.
    const auto entered = [&] {
        return manager->isLogin() && manager->isMemberOfGroup(kGroup) && manager->isAllGroupEntered();
    };
    bool done = false;
    for (int round = 0; round < 20 && !done; ++round) {
        done = runUntil(entered, 1000);
        if (!done)
            advance(LuvoXMPPManager::kEnterRetryDelayMs);
    }
    drainMainQueue();
    return done;
}

void GroupChatScreenTest::store(int group, int sender, qint64 stamp, const QString& fragment, bool delayed)
{
    const QString delay = delayed ? QStringLiteral("<x xmlns=\"jabber:x:delay\" stamp=\"%1\"/>").arg(stamp) : QString();
    auto m = XmlElement::parse(QStringLiteral("<message type=\"groupchat\" from=\"%1@muc.%2/%3\" stamp=\"%4\"><body>%5"
                                              "</body>%6</message>")
                                   .arg(group)
                                   .arg(ScopedXmppServer::kDomain)
                                   .arg(sender)
                                   .arg(stamp)
                                   .arg(fragment, delay)
                                   .toUtf8());
    ASSERT_TRUE(m);
    bool done = false;
    bool stored = false;
    manager->xmppStorage()->handleIncomingMessageUserCompletion(m, kMe, [&](const LuvoXMPPMessageObjectPtr&, bool ok) {
        done = true;
        stored = ok;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, 10000));
    ASSERT_TRUE(stored) << "the message store did not take the message";
}

void GroupChatScreenTest::storeTexts(int group, qint64 from, qint64 to, int sender)
{
    for (qint64 t = from; t <= to; ++t)
        store(group, sender, kT - 1'000'000 + t * 1000,
              text(QStringLiteral("m%1").arg(t), QStringLiteral("ID-%1").arg(t)));
}

LuvoGroupChatViewController* GroupChatScreenTest::openChat(int group, std::optional<uint> status)
{
    if (group == 0)
        group = kGroup;
    LuvoXMPPGroupObjectPtr object = manager->getGroup(group);
    if (!object) {
        object = std::make_shared<LuvoXMPPGroupObject>();
        object->groupID = group;
        object->name = QStringLiteral("group %1").arg(group);
    }
    if (status)
        object = withStatus(object, *status);
    return openScreen(new LuvoGroupChatViewController(object));
}

LuvoXMPPGroupObjectPtr GroupChatScreenTest::withStatus(const LuvoXMPPGroupObjectPtr& group, uint status)
{
    auto copy = std::make_shared<LuvoXMPPGroupObject>();
    copy->groupID = group->groupID;
    copy->name = group->name;
    copy->createuserid = group->createuserid;
    copy->status = status;
    return copy;
}

void GroupChatScreenTest::waitForFirstPage(LuvoGroupChatViewController* chat)
{
    waitFor([&] { return chat->fetchChatMsgCount() >= 1; });
    settle(300);
}

QStringList GroupChatScreenTest::texts(LuvoGroupChatViewController* chat) const
{
    QStringList out;
    for (const JyChatRecordPtr& record : chat->chattingView()->allRecords()) {
        if (record->kind() != JyBaseChatRecord::Kind::Text)
            continue;
        const auto* t = static_cast<const JyTextRecord*>(record.get());
        out << (record->userId() == kMe ? "me:" : "") + t->strTextNetwork();
    }
    return out;
}

void GroupChatScreenTest::tapSheetButton(LuvoGroupChatViewController* chat, int index)
{
    JyActionSheet* sheet = chat->actionSheetTryAgain();
    ASSERT_NE(sheet, nullptr) << "no resend sheet";
    Touch::tap(sheet->buttonAtIndex(index));
    settle(500);
}

void GroupChatScreenTest::startUploads()
{
    dev = std::make_unique<ScopedDevServer>();
    luvo::devserver::DevAccount me;
    me.userId = kMe;
    me.username = QStringLiteral("u42");
    me.token = QStringLiteral("token-42");
    accounts.addAccount(me);
    setCurrentUserProvider([] { return CurrentUserCredentials{kMe, QStringLiteral("token-42")}; });
    uploads.emplace(accounts);
    QString error;
    ASSERT_TRUE(uploads->load(&error)) << error.toStdString();
    uploads->install(dev->server());
}

QString GroupChatScreenTest::devUrl(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(dev->server().port()) + path;
}
