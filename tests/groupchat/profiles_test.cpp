// Member profiles: the cache, the store and the server's vCards, with their freshness, failures and
// the local update; the member and nickname rows of the store; profiles from the account server,
// and the logins it answers for.
#include "tests/support/devserver_fixture.h"
#include "tests/support/groupchat_fixture.h"

#include "devserver/areas/registration_handlers.h"
#include "devserver/areas/shell_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/install_all.h"
#include "tests/devserver/http_client.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

struct ProfileEvents : QObject {
    void listen(LuvoXMPPManager& manager)
    {
        manager.information().events().didFetchMemberDetailInfo.subscribe(
            this, [this](const auto& m) { xmppManagerDidFetchMemberDetailInfo(m); });
        manager.information().events().didNotFetchMemberDetailInfo.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotFetchMemberDetailInfo(m); });
    }
    QList<LuvoXMPPMemberObjPtr> profiles;
    QList<LuvoXMPPErrorMsgPtr> failures;
    QList<uint> msgTypes;
    void xmppManagerDidFetchMemberDetailInfo(const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& m)
    {
        profiles << m->member;
        msgTypes << m->msgType;
    }
    void xmppManagerDidNotFetchMemberDetailInfo(const LuvoXMPPErrorMsgPtr& e) { failures << e; }
};

QJsonObject peerProfile(const QString& nickname)
{
    return {{"nickname", nickname},       {"gender", 1},      {"richLevel", 5}, {"actorLevel", 2},
            {"pp_prefix", "http://img/"}, {"pp_128", "a.jpg"}};
}

} // namespace

class MemberProfileTest : public GroupChatTest {
protected:
    void SetUp() override
    {
        GroupChatTest::SetUp();
        events.listen(*manager);
        mark = server->logMark();
    }
    // The group state with profiles of users 43 (nicknames in two groups), 44 (none), 7 (never
    // answered) and the interval after which a profile is asked for again.
    void setProfiles(double interval)
    {
        QJsonObject no = peerProfile("Lonely");
        QJsonObject silent = peerProfile("Silent");
        silent.insert("silent", true);
        setGroups({{"100", group("club", kOther, {kOther, kMe}, {{"nicknames", QJsonObject{{"43", "boss"}}}})},
                   {"101", group("other", kOther, {kOther}, {{"nicknames", QJsonObject{{"43", "chief"}}}})}},
                  {{"profiles", QJsonObject{{"43", peerProfile("Peer")}, {"44", no}, {"7", silent}}},
                   {"config", QJsonObject{{"vcardUpdateInterval", interval}}}});
    }
    bool loginWithInterval(double interval)
    {
        return loginAndWait() && waitFor([&] { return manager->limits().intervalVCardUpdate == float(interval); });
    }
    void restart()
    {
        makeManager();
        events.listen(*manager);
    }
    // The server's vCard requests for `user` in this case, as its log counts them.
    int serverAsked(int user) const { return server->vCardRequests(QString::number(user), mark); }
    // Asks for the profile and waits for its answer, either way.
    bool fetched(int user)
    {
        const qsizetype before = events.profiles.size() + events.failures.size();
        manager->information().fetchMemberDetailInfo(user);
        return waitFor([&] { return events.profiles.size() + events.failures.size() > before; });
    }

    ProfileEvents events;
    qint64 mark = 0;
};

TEST_F(MemberProfileTest, AProfileComesFromTheCacheOrTheStoreWhileFreshElseFromTheServer)
{
    setProfiles(60);
    ASSERT_TRUE(loginWithInterval(60));
    const struct {
        const char* step;
        std::function<void()> before;
        int asked; // vCard requests so far
    } steps[] = {
        {"first: the server", [] {}, 1},
        {"again: the cache", [] {}, 1},
        {"a minute later: the server", [&] { advanceAndSettle(61'000); }, 2},
        {"after a restart: the store", [&] { restart(); }, 2},
        {"the stored one a minute later: the server", [&] { advanceAndSettle(61'000); }, 3},
    };
    for (const auto& s : steps) {
        s.before();
        if (!manager->isLogin()) {
            ASSERT_TRUE(loginAndWait()) << s.step;
        }
        ASSERT_TRUE(fetched(kOther)) << s.step;
        EXPECT_EQ(serverAsked(kOther), s.asked) << s.step;
        ASSERT_TRUE(events.failures.isEmpty()) << s.step;
        const LuvoXMPPMemberObjPtr p = events.profiles.last();
        EXPECT_EQ(events.msgTypes.last(), 15u);
        EXPECT_EQ(p->userid, kOther) << s.step;
        EXPECT_EQ(p->nickname, "Peer") << s.step;
        EXPECT_EQ(p->pp_128, "http://img/a.jpg") << s.step;
        EXPECT_EQ(p->gender, 1);
        EXPECT_EQ(p->richLevel, 5);
        EXPECT_EQ(p->actorLevel, 2);
        EXPECT_EQ(p->nicknames, (QVariantMap{{"100", "boss"}, {"101", "chief"}})) << s.step;
        EXPECT_EQ(manager->information().cachedMember(kOther), p) << s.step;
    }
}

TEST_F(MemberProfileTest, WithoutAnIntervalEveryFetchAsksTheServer)
{
    setProfiles(0);
    ASSERT_TRUE(loginAndWait());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(fetched(kOther));
        EXPECT_EQ(serverAsked(kOther), i);
    }
    EXPECT_EQ(events.profiles.size(), 3);
}

TEST_F(MemberProfileTest, EmptyUnansweredAndNicknameFreeProfiles)
{
    setProfiles(60);
    ASSERT_TRUE(loginWithInterval(60));
    // No profile on the server: an empty vCard, a failure without a code.
    ASSERT_TRUE(fetched(99));
    ASSERT_EQ(events.failures.size(), 1);
    EXPECT_EQ(events.failures[0]->errorCode, 0);
    EXPECT_FALSE(manager->information().cachedMember(99));

    // No answer: a failure with 504 after thirty seconds. The clock moves once the request is out
    // (its time-out runs from there).
    const int before = manager->pendingRequestCount();
    manager->information().fetchMemberDetailInfo(7);
    ASSERT_TRUE(waitFor([&] { return manager->pendingRequestCount() == before + 1; }));
    advanceAndSettle(29'000);
    EXPECT_EQ(events.failures.size(), 1);
    advanceAndSettle(2'000);
    ASSERT_TRUE(waitFor([&] { return events.failures.size() == 2; }));
    EXPECT_EQ(events.failures[1]->errorCode, 504);

    // A member without a nickname in any group still gets a profile, kept fresh like any other.
    ASSERT_TRUE(fetched(44));
    ASSERT_EQ(events.profiles.size(), 1);
    EXPECT_EQ(events.profiles[0]->nickname, "Lonely");
    EXPECT_TRUE(events.profiles[0]->nicknames.isEmpty());
    ASSERT_TRUE(fetched(44));
    EXPECT_EQ(serverAsked(44), 1);

    // Ids of 0 and below are not asked for.
    const int pending = manager->pendingRequestCount();
    manager->information().fetchMemberDetailInfo(0);
    manager->information().fetchMemberDetailInfo(-1);
    EXPECT_EQ(manager->pendingRequestCount(), pending);
}

TEST_F(MemberProfileTest, ALocalUpdateRefreshesAHeldProfileOnlyAndANicknameNoticeTheCachedOne)
{
    setProfiles(60);
    ASSERT_TRUE(loginWithInterval(60));
    ASSERT_TRUE(fetched(kOther));
    const LuvoXMPPMemberObjPtr cached = manager->information().cachedMember(kOther);

    UserInfo renamed;
    renamed.userId = kOther;
    renamed.nickname = "Renamed";
    renamed.portrait_path_128 = "http://img/b.jpg";
    renamed.richLevel = 9;
    manager->information().updateMemberDetailInfo(renamed);
    ASSERT_TRUE(waitFor([&] { return cached->nickname == "Renamed"; }));
    EXPECT_EQ(manager->information().cachedMember(kOther), cached) << "the cached object, refreshed";
    EXPECT_EQ(cached->pp_128, "http://img/b.jpg");
    EXPECT_EQ(cached->richLevel, 9);
    ASSERT_TRUE(fetched(kOther));
    EXPECT_EQ(events.profiles.last()->nickname, "Renamed");
    EXPECT_EQ(serverAsked(kOther), 1);

    // A user never seen: nothing is written.
    UserInfo stranger;
    stranger.userId = 44;
    stranger.nickname = "Stranger";
    manager->information().updateMemberDetailInfo(stranger);
    LuvoXMPPMemberObjectPtr row = std::make_shared<LuvoXMPPMemberObject>();
    bool done = false;
    manager->xmppStorage()->fetchMemberCompletion(44, [&](const LuvoXMPPMemberObjectPtr& r) {
        row = r;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(row);
    EXPECT_FALSE(manager->information().cachedMember(44));

    // The member renames itself in a group: the cached profile follows.
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());
    peer.send(
        QStringLiteral("<iq type=\"get\" id=\"n1\" to=\"100@muc.%1/43\"><query "
                       "xmlns=\"http://jabber.org/protocol/muc#alternickname\"><item nick=\"Chief\"/></query></iq>")
            .arg(ScopedXmppServer::kDomain));
    ASSERT_TRUE(waitFor([&] { return cached->nicknames.value("100") == "Chief"; }));
    EXPECT_EQ(cached->nicknames.value("101"), "chief");

    // After a restart a local update makes a profile without nicknames: the next fetch asks.
    restart();
    ASSERT_TRUE(loginAndWait());
    manager->information().updateMemberDetailInfo(renamed);
    ASSERT_TRUE(waitFor([&] { return manager->information().cachedMember(kOther) != nullptr; }));
    EXPECT_FALSE(manager->information().cachedMember(kOther)->hasNicknames);
    ASSERT_TRUE(fetched(kOther));
    EXPECT_EQ(serverAsked(kOther), 2);
    EXPECT_EQ(events.profiles.last()->nickname, "Peer");
}

TEST_F(MemberProfileTest, TheStoreWritesProfilesAndNicknamesByUser)
{
    LuvoXMPPCoreDataStorage* store = manager->xmppStorage();
    auto vCard = [](const QString& children) {
        return XmlElement::parse(QStringLiteral("<vCard xmlns=\"vcard-temp\">%1</vCard>").arg(children).toUtf8());
    };
    auto write = [&](const XmlElementPtr& element) {
        LuvoXMPPMemberObjectPtr row;
        bool done = false;
        store->handleFetchedMemberCompletion(element, [&](const LuvoXMPPMemberObjectPtr& r) {
            row = r;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return row;
    };
    const struct {
        const char* step;
        QString children;
        bool written;
        QString portrait;
    } steps[] = {
        {"update only, no row", "<userid>50</userid><nickname>x</nickname><update>1</update>", false, {}},
        {"new, with a prefix",
         "<userid>50</userid><nickname>n ' \"</nickname><pp_prefix>http://h/</pp_prefix>"
         "<pp_128>p.png</pp_128>",
         true, "http://h/p.png"},
        {"update of the row, no prefix",
         "<userid>50</userid><nickname>m</nickname><pp_128>q.png</pp_128>"
         "<update>1</update>",
         true, "q.png"},
    };
    for (const auto& s : steps) {
        const LuvoXMPPMemberObjectPtr row = write(vCard(s.children));
        ASSERT_EQ(bool(row), s.written) << s.step;
        if (row) {
            EXPECT_EQ(row->userid, 50);
            EXPECT_EQ(row->pp_128, s.portrait) << s.step;
            EXPECT_EQ(row->lastUpdate.toMSecsSinceEpoch(), Clock::now()) << s.step;
        }
    }
    QVector<ManagedObjectContext::Row> rows;
    store->executeBlock([&](ManagedObjectContext* c) {
        c->fetch("SELECT nickname FROM LuvoXMPPMemberObject WHERE userid = 50", {}, &rows);
    });
    ASSERT_EQ(rows.size(), 1) << "one row per user";
    EXPECT_EQ(rows[0][0].toString(), "m");

    auto nicknames = [&](int user, const QString& xml) {
        std::optional<LuvoXMPPGroupNicknames> written = LuvoXMPPGroupNicknames{{-1, "unset"}};
        bool done = false;
        store->handleFetchedUserGroupMemberNicknameCompletion(user, XmlElement::parse(xml.toUtf8()),
                                                              [&](const std::optional<LuvoXMPPGroupNicknames>& n) {
                                                                  written = n;
                                                                  done = true;
                                                              });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return written;
    };
    EXPECT_FALSE(nicknames(50, "<groupNicknames/>")) << "no children: nothing";
    EXPECT_EQ(nicknames(50, "<groupNicknames><groupNickname groupid=\"1\" nickname=\"a\"/><groupNickname groupid=\"2\" "
                            "nickname=\"b\"/></groupNicknames>"),
              (LuvoXMPPGroupNicknames{{1, "a"}, {2, "b"}}));
    EXPECT_EQ(nicknames(50, "<groupNicknames><groupNickname groupid=\"2\" nickname=\"c\"/></groupNicknames>"),
              (LuvoXMPPGroupNicknames{{2, "c"}}))
        << "the map of what was written";
    std::optional<LuvoXMPPGroupNicknames> all, none;
    int answers = 0;
    store->fetchGroupNicknameCompletion(50, [&](const auto& n) {
        all = n;
        ++answers;
    });
    store->fetchGroupNicknameCompletion(51, [&](const auto& n) {
        none = n;
        ++answers;
    });
    ASSERT_TRUE(waitFor([&] { return answers == 2; }));
    EXPECT_EQ(all, (LuvoXMPPGroupNicknames{{1, "a"}, {2, "c"}}));
    EXPECT_FALSE(none);
}

// The chat server with the devserver's account server as the source of member profiles: its record
// of a user comes over the group state's, which answers for whom it does not know or when it cannot
// be reached.
class AccountProfileTest : public MemberProfileTest {
protected:
    static constexpr int kFan = 200001;      // a seed account ("dev-token-200001")
    static constexpr int kNewcomer = 100102; // a seed account without a profile in the group state

    static void SetUpTestSuite()
    {
        accounts = std::make_unique<ScopedDevServer>();
        services = luvo::devserver::installAll(accounts->server());
        server = new ScopedXmppServer(ScopedXmppServer::Tls::None, accounts->server().httpUrl(QString()).toString());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        services.reset();
        accounts.reset();
    }
    // One call to the account server's entrance; its answer.
    static QJsonObject call(const QJsonObject& parameter)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(accounts->server().httpUrl(QLatin1String(luvo::devserver::kMainEntrancePath)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QUrlQuery form;
        form.addQueryItem("parameter", QString::fromUtf8(QJsonDocument(parameter).toJson(QJsonDocument::Compact)));
        QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        if (!waitFor([&] { return reply->isFinished(); }))
            return {};
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }

    static std::unique_ptr<ScopedDevServer> accounts;
    static std::unique_ptr<luvo::devserver::InstalledServices> services;
};

std::unique_ptr<ScopedDevServer> AccountProfileTest::accounts;
std::unique_ptr<luvo::devserver::InstalledServices> AccountProfileTest::services;

TEST_F(AccountProfileTest, TheAccountServersRecordComesOverTheGroupStateWhichAnswersWhenItCannot)
{
    setGroups({{"100", group("club", kOther, {kOther, kMe, kFan}, {{"nicknames", QJsonObject{{"200001", "fanboy"}}}})}},
              {{"profiles", QJsonObject{{"200001", peerProfile("Old name")}, {"43", peerProfile("Peer")}}},
               {"config", QJsonObject{{"vcardUpdateInterval", 0}}}});
    ASSERT_TRUE(loginAndWait());
    const QJsonObject renamed =
        call({{"FuncTag", "10005002"}, {"userId", kFan}, {"token", "dev-token-200001"}, {"nickname", "Renamed"}});
    ASSERT_EQ(renamed.value("TagCode").toInt(-1), 0);
    // What the account server shows of the two accounts (their own pictures and levels).
    QJsonObject record[2];
    for (int i : {0, 1}) {
        record[i] = call({{"FuncTag", "10005001"}, {"userId", i == 0 ? kFan : kNewcomer}});
        ASSERT_EQ(record[i].value("TagCode").toInt(-1), 0);
    }
    const struct {
        const char* step;
        std::function<void()> before;
        int user;
        QJsonObject shown; // nickname, gender, richLevel, actorLevel, picture
        QVariantMap nicknames;
    } steps[] = {
        {"renamed: the account server's record", [] {}, kFan, record[0], {{"100", "fanboy"}}},
        {"not in the group state: the account server's record", [] {}, kNewcomer, record[1], {}},
        {"unknown to the account server: the group state",
         [] {},
         kOther,
         QJsonObject{{"nickname", "Peer"},
                     {"gender", 1},
                     {"richLevel", 5},
                     {"actorLevel", 2},
                     {"portrait_path_128", "http://img/a.jpg"}},
         {}},
        {"the account server gone: the group state",
         [] { accounts.reset(); },
         kFan,
         QJsonObject{{"nickname", "Old name"},
                     {"gender", 1},
                     {"richLevel", 5},
                     {"actorLevel", 2},
                     {"portrait_path_128", "http://img/a.jpg"}},
         {{"100", "fanboy"}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.before();
        const int asked = serverAsked(s.user);
        ASSERT_TRUE(fetched(s.user));
        ASSERT_TRUE(events.failures.isEmpty());
        EXPECT_EQ(serverAsked(s.user), asked + 1);
        const LuvoXMPPMemberObjPtr p = events.profiles.last();
        EXPECT_EQ(p->userid, s.user);
        EXPECT_EQ(p->nickname, s.shown.value("nickname").toString());
        EXPECT_EQ(p->gender, s.shown.value("gender").toInt(-1));
        EXPECT_EQ(p->richLevel, s.shown.value("richLevel").toInt(-1));
        EXPECT_EQ(p->actorLevel, s.shown.value("actorLevel").toInt(-1));
        EXPECT_EQ(p->pp_128, s.shown.value("portrait_path_128").toString());
        EXPECT_EQ(p->nicknames, s.nicknames);
    }
    EXPECT_EQ(record[0].value("nickname").toString(), "Renamed");
}

using namespace luvo::devserver;

namespace {

QString vcardRequest(const QString& user, const QString& id)
{
    return QStringLiteral("<iq type=\"get\" id=\"%1\" to=\"%2@%3\"><vCard xmlns=\"vcard-temp\"/></iq>")
        .arg(id, user, ScopedXmppServer::kDomain);
}

QString vcardRequest(int user, const QString& id)
{
    return vcardRequest(QString::number(user), id);
}

// The answer the peer received under `id`, once it came.
XmlElementPtr answerTo(const PeerClient& peer, const QString& id)
{
    for (const XmlElementPtr& stanza : peer.received)
        if (stanza->name() == u"iq" && stanza->attributeStringValue("id") == id)
            return stanza;
    return nullptr;
}

// The vCard each answer names by its id, for the peers that sent the requests `tag-0`, `tag-1`, ...
// once every one of `count` came (else after a minute): the answers' nicknames in order, "" for one
// without a nickname, "(none)" for one that did not come.
QStringList answeredNicknames(const std::vector<PeerClient*>& peers, const QString& tag, int count)
{
    const QString prefix = tag + QLatin1Char('-');
    std::vector<QHash<int, QString>> names(peers.size());
    std::vector<qsizetype> seen(peers.size(), 0);
    const auto collect = [&] {
        size_t all = 0;
        for (size_t p = 0; p < peers.size(); ++p) {
            for (; seen[p] < peers[p]->received.size(); ++seen[p]) {
                const XmlElementPtr& stanza = peers[p]->received[seen[p]];
                const QString id = stanza->attributeStringValue("id");
                if (stanza->name() != u"iq" || !id.startsWith(prefix))
                    continue;
                const XmlElementPtr vCard = stanza->elementForName("vCard", "vcard-temp");
                const XmlElementPtr nickname = vCard ? vCard->elementForName("nickname") : nullptr;
                names[p].insert(id.mid(prefix.size()).toInt(), nickname ? nickname->stringValue() : QString());
            }
            all += names[p].size();
        }
        return all >= peers.size() * size_t(count);
    };
    runUntil(collect, 60000);
    QStringList list;
    for (const auto& answers : names)
        for (int i = 0; i < count; ++i)
            list << answers.value(i, QStringLiteral("(none)"));
    return list;
}

// The users whose answer (as askAll gives them, in order) is not the stand-in account server's
// current name "now <id>", each with what came instead; "" when every one is current.
std::string notCurrent(const QStringList& users, const QStringList& answers)
{
    QStringList stale;
    for (int i = 0; i < users.size(); ++i)
        if (answers.value(i) != QStringLiteral("now %1").arg(users[i]))
            stale << users[i] + ": \"" + answers.value(i) + '"';
    return stale.join(", ").toStdString();
}

// Sends `peer` a vCard request `tag-<i>` for each of `users` at once; the answers' nicknames, as
// answeredNicknames gives them.
QStringList askAll(PeerClient& peer, const QStringList& users, const QString& tag)
{
    QString burst;
    for (int i = 0; i < users.size(); ++i)
        burst += vcardRequest(users[i], QStringLiteral("%1-%2").arg(tag).arg(i));
    peer.send(burst);
    return answeredNicknames({&peer}, tag, int(users.size()));
}

} // namespace

// The same servers: a chat login holds only with the account's standing token, no nickname can end a
// member's stream, and an account server that never answers holds up no session and no descriptor;
// a vCard request keeps nothing, so none slows the ones after it.
class ChatAccountsTest : public AccountProfileTest {
protected:
    static QUrl entrance() { return accounts->server().httpUrl(QLatin1String(kMainEntrancePath)); }
};

TEST_F(ChatAccountsTest, OnlyTheAccountsStandingTokenLogsIn)
{
    QJsonObject fan = signIn(entrance(), QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
    const QJsonObject owl = signIn(entrance(), QStringLiteral("nightowl"), QStringLiteral("owl12345"));
    ASSERT_FALSE(fan.value("token").toString().isEmpty());
    const QString firstToken = fan.value("token").toString();
    QStringList tokensUsed;
    const struct {
        const char* login;
        std::function<void()> before;
        std::function<std::pair<int, QString>()> credentials;
        bool accepted;
    } cases[] = {
        {"the application's own", [] {}, [&] { return std::pair(kFan, fan.value("token").toString()); }, true},
        {"a wrong token", [] {}, [&] { return std::pair(kFan, fan.value("token").toString() + "x"); }, false},
        {"another user's token", [] {}, [&] { return std::pair(kFan, owl.value("token").toString()); }, false},
        {"a user the account server does not know", [] {},
         [&] { return std::pair(999999, fan.value("token").toString()); }, false},
        {"a token its logout ended",
         [&] {
             fan.insert("FuncTag", kFuncLogout);
             ASSERT_EQ(signedCallAt(entrance(), fan).value("TagCode").toInt(-1), 0);
         },
         [&] { return std::pair(kFan, firstToken); }, false},
        {"the application's own after a new login",
         [&] { fan = signIn(entrance(), QStringLiteral("luvofan"), QStringLiteral("luvo2026")); },
         [&] { return std::pair(kFan, fan.value("token").toString()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        c.before();
        const auto [user, token] = c.credentials();
        tokensUsed << token;
        PeerClient peer(user, token, server->port());
        EXPECT_EQ(peer.login(), c.accepted);
    }
    EXPECT_NE(fan.value("token").toString(), firstToken) << "the new login has a token of its own";
    for (const QString& token : tokensUsed)
        EXPECT_FALSE(server->log().contains(token)) << "the chat server's log shows a token";
}

// Renames with characters XML does not allow, or without end, are refused and change nothing; an
// account server that serves such nicknames all the same ends no member's stream.
TEST_F(ChatAccountsTest, NicknamesOutsideXmlAreRefusedAndNeverEndAStream)
{
    const QJsonObject fan = signIn(entrance(), QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
    const auto shownName = [] {
        return signedCallAt(entrance(), {{"FuncTag", kFuncUserInfo}, {"userId", kFan}}).value("nickname").toString();
    };
    const QString before = shownName();
    const struct {
        const char* what;
        QString nickname;
        QString served;  // what the vCard names
        QString picture; // the same text as the picture's address, in the vCard
    } hostile[] = {{"U+FFFE", QStringLiteral("a") + QChar(0xFFFE) + "b", "ab", "ab"},
                   {"U+FFFF", QStringLiteral("a") + QChar(0xFFFF) + "b", "ab", "ab"},
                   {"U+001B", QStringLiteral("a") + QChar(0x1B) + "b", "ab", "ab"},
                   {"U+0001", QStringLiteral("a") + QChar(0x01) + "b", "ab", "ab"},
                   {"600,000 characters", QString(600'000, QChar(u'x')), QString(kNicknameMaxLength, QChar(u'x')),
                    QString(2048, QChar(u'x'))}};
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.what);
        QJsonObject rename = fan;
        rename.insert("FuncTag", kFuncUpdateMyInfo);
        rename.insert("nickname", h.nickname);
        EXPECT_EQ(signedCallAt(entrance(), rename).value("TagCode").toInt(-1), kTagCodeNicknameRefused);
        EXPECT_EQ(shownName(), before);
    }

    // A stand-in account server that serves them anyway, user 501 the first.
    ScopedDevServer standIn;
    standIn->handleFunc(QLatin1String(kFuncUserInfo), [&](const Request& request) {
        const int i = request.parameter.value("userId").toInt() - 501;
        if (i < 0 || i >= int(std::size(hostile)))
            return Reply::error(200, 10005001, QStringLiteral("no such user"));
        return Reply::success({{"nickname", hostile[i].nickname}, {"portrait_path_128", hostile[i].nickname}});
    });
    ScopedXmppServer chat(ScopedXmppServer::Tls::None, standIn->httpUrl(QString()).toString());
    ASSERT_TRUE(chat.ok()) << chat.log().toStdString();
    chat.setState({{"tokens", QJsonObject{{"43", token(kOther)}}}, {"groups", QJsonObject()}});
    PeerClient peer(kOther, token(kOther), chat.port());
    ASSERT_TRUE(peer.login());
    for (int i = 0; i < int(std::size(hostile)); ++i) {
        SCOPED_TRACE(hostile[i].what);
        const QString id = QStringLiteral("card-%1").arg(i);
        peer.send(vcardRequest(501 + i, id));
        ASSERT_TRUE(runUntil([&] { return answerTo(peer, id) || peer.disconnected; }, 10000));
        ASSERT_FALSE(peer.disconnected) << "the member's stream ended";
        const XmlElementPtr vCard = answerTo(peer, id)->elementForName("vCard", "vcard-temp");
        ASSERT_TRUE(vCard);
        EXPECT_EQ(vCard->elementForName("nickname")->stringValue(), hostile[i].served);
        EXPECT_EQ(vCard->elementForName("pp_128")->stringValue(), hostile[i].picture);
    }
}

// A member asks for a thousand made-up names of a thousand characters each: a request keeps
// nothing, so the chat server's store stays as it was, and another member's requests cost the
// server what they cost before. Counts an older server kept in the group state go at the first
// request.
TEST_F(ChatAccountsTest, RequestsForMadeUpNamesLeaveTheStoreAndARequestsCostAsTheyWere)
{
    ScopedXmppServer chat;
    ASSERT_TRUE(chat.ok()) << chat.log().toStdString();
    chat.setState(
        {{"tokens", QJsonObject{{"43", token(43)}, {"44", token(44)}}},
         {"profiles", QJsonObject{{"43", peerProfile("Peer")}}},
         {"groups", QJsonObject{{"100", group("club", 43, {43, 44}, {{"nicknames", QJsonObject{{"43", "boss"}}}})}}},
         {"vcard_requests", QJsonObject{{"43", 3}, {QString(1000, QChar(u'n')), 1}}}});
    PeerClient asker(43, token(43), chat.port()), other(44, token(44), chat.port());
    ASSERT_TRUE(asker.login());
    ASSERT_TRUE(other.login());
    ASSERT_EQ(askAll(other, {"43"}, "first"), QStringList{"Peer"});
    EXPECT_FALSE(chat.state().contains("vcard_requests")) << "an older server's counts are kept";

    // The store's files, in bytes.
    const auto stored = [&] {
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(chat.folder() + "/data").entryInfoList(QDir::Files))
            bytes += file.size();
        return bytes;
    };
    const qint64 size = stored();
    const QJsonObject kept = chat.state();
    // The server's CPU time for another member's 300 requests, each answered from the state.
    const QStringList peer(300, QStringLiteral("43"));
    const auto cost = [&](const QString& tag) {
        const double start = chat.cpuSeconds();
        EXPECT_EQ(askAll(other, peer, tag), QStringList(300, QStringLiteral("Peer")));
        return chat.cpuSeconds() - start;
    };
    const double before = cost("before");
    const auto madeUp = [](int i) { return QString::number(i).leftJustified(1000, QChar(u'x')); };
    for (int batch = 0; batch < 10; ++batch) {
        QStringList names;
        for (int i = 0; i < 100; ++i)
            names << madeUp(batch * 100 + i);
        ASSERT_EQ(askAll(asker, names, QStringLiteral("made-up-%1").arg(batch)), QStringList(100, QString()));
    }
    const double after = cost("after");
    EXPECT_EQ(stored(), size) << "bytes in the store's files";
    EXPECT_EQ(chat.state(), kept);
    // Generous for a loaded machine: a store grown by the names made each request cost five times more.
    EXPECT_LT(after, 2 * before + 0.1) << "CPU seconds for 300 requests: " << before << " before, " << after
                                       << " after";
    EXPECT_EQ(chat.vCardRequests(madeUp(0)), 0) << "the log shows a made-up name whole";
}

// Sixty members ask for twenty profiles each at once (each its own list's members), on a fresh chat
// server whose account server answers at once: each of the 1,200 answers names the user as the
// account server does now, none as the group state kept it.
TEST_F(ChatAccountsTest, SixtyMembersAskingForTwentyProfilesEachAtOnceAllGetTheCurrentNames)
{
    ScopedDevServer standIn;
    std::atomic<int> questions = 0;
    standIn->handleFunc(QLatin1String(kFuncUserInfo), [&](const Request& request) {
        ++questions;
        return Reply::success({{"nickname", QStringLiteral("now %1").arg(request.parameter.value("userId").toInt())}});
    });
    ScopedXmppServer chat(ScopedXmppServer::Tls::None, standIn->httpUrl(QString()).toString());
    ASSERT_TRUE(chat.ok()) << chat.log().toStdString();
    constexpr int kMembers = 60, kNames = 20, kFirstMember = 700, kFirstName = 10001;
    const auto asked = [](int member, int i) { return kFirstName + member * kNames + i; };
    QJsonObject tokens, profiles;
    for (int m = 0; m < kMembers; ++m) {
        tokens.insert(QString::number(kFirstMember + m), token(kFirstMember + m));
        // The group state knows each list's first user by an old name.
        profiles.insert(QString::number(asked(m, 0)), QJsonObject{{"nickname", QStringLiteral("kept")}});
    }
    chat.setState({{"tokens", tokens}, {"profiles", profiles}, {"groups", QJsonObject()}});
    std::vector<std::unique_ptr<PeerClient>> members;
    std::vector<PeerClient*> asking;
    for (int m = 0; m < kMembers; ++m) {
        members.push_back(std::make_unique<PeerClient>(kFirstMember + m, token(kFirstMember + m), chat.port()));
        ASSERT_TRUE(members.back()->login()) << kFirstMember + m;
        asking.push_back(members.back().get());
    }

    QStringList current;
    for (int m = 0; m < kMembers; ++m) {
        QString burst;
        for (int i = 0; i < kNames; ++i) {
            burst += vcardRequest(asked(m, i), QStringLiteral("list-%1").arg(i));
            current << QStringLiteral("now %1").arg(asked(m, i));
        }
        asking[m]->send(burst);
    }
    const QStringList answers = answeredNicknames(asking, "list", kNames);
    int stale = 0;
    for (int i = 0; i < answers.size(); ++i)
        stale += answers[i] != current[i];
    EXPECT_EQ(stale, 0) << "answers without the current name (" << answers.count("kept") << " with the old one, "
                        << answers.count("(none)") << " missing), of " << answers.size();
    EXPECT_EQ(questions, kMembers * kNames) << "questions the account server was asked";
    EXPECT_EQ(chat.vCardRequests(QString::number(asked(0, 0))), 1) << "requests the chat server's log counts";
}

// A slow account server that keeps answering: a member list's requests all wait their turn for it,
// past its time-out of 5 s, and each gets the current name, not the group state's.
TEST_F(ChatAccountsTest, RequestsWaitingForASlowAccountServerThatKeepsAnsweringAllGetTheCurrentNames)
{
    ScopedDevServer standIn;
    std::atomic<int> questions = 0;
    standIn->handleFunc(QLatin1String(kFuncUserInfo), [&](const Request& request) {
        ++questions;
        const int user = request.parameter.value("userId").toInt();
        return Reply::success({{"nickname", QStringLiteral("now %1").arg(user)}}).after(std::chrono::milliseconds(400));
    });
    ScopedXmppServer chat(ScopedXmppServer::Tls::None, standIn->httpUrl(QString()).toString());
    ASSERT_TRUE(chat.ok()) << chat.log().toStdString();
    // Four at a time for one member: the last of 60 is asked after some 6 s.
    constexpr int kNames = 60, kFirstName = 40001;
    QStringList users;
    QJsonObject profiles;
    for (int i = 0; i < kNames; ++i) {
        users << QString::number(kFirstName + i);
        profiles.insert(users.last(), QJsonObject{{"nickname", "kept"}});
    }
    chat.setState({{"tokens", QJsonObject{{"43", token(kOther)}}}, {"profiles", profiles}, {"groups", QJsonObject()}});
    PeerClient peer(kOther, token(kOther), chat.port());
    ASSERT_TRUE(peer.login());
    EXPECT_EQ(notCurrent(users, askAll(peer, users, QStringLiteral("slow"))), "") << "answers without the current name";
    EXPECT_EQ(questions, kNames);
}

// An account server that takes the connection and never answers: what the member sends after six
// vCard requests is handled at once, the requests are answered from the group state when the
// account server's time is up, and every connection to it is closed.
TEST_F(ChatAccountsTest, AStalledAccountServerHoldsUpNoSessionAndNoDescriptor)
{
    QTcpServer stalled;
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&stalled, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = stalled.nextPendingConnection())
            held << socket;
    });
    ScopedXmppServer chat(ScopedXmppServer::Tls::None, QStringLiteral("http://127.0.0.1:%1").arg(stalled.serverPort()));
    ASSERT_TRUE(chat.ok()) << chat.log().toStdString();
    QJsonObject profiles;
    for (int user = 501; user <= 506; ++user)
        profiles.insert(QString::number(user), QJsonObject{{"nickname", QStringLiteral("kept %1").arg(user)}});
    chat.setState({{"tokens", QJsonObject{{"43", token(kOther)}}},
                   {"profiles", profiles},
                   {"groups", QJsonObject{{"100", group("club", kOther, {kOther})}}}});
    PeerClient peer(kOther, token(kOther), chat.port());
    ASSERT_TRUE(peer.login());
    const auto say = [&](const QString& text) {
        peer.send(QStringLiteral("<message type=\"groupchat\" to=\"100@muc.%1\"><body>&lt;txt&gt;%2&lt;/txt&gt;"
                                 "&lt;msgtype&gt;21&lt;/msgtype&gt;</body></message>")
                      .arg(ScopedXmppServer::kDomain, text));
    };
    const auto relayed = [&](const QString& text) {
        return [&peer, text] {
            for (const XmlElementPtr& stanza : peer.received)
                if (stanza->name() == u"message" && stanza->attributeStringValue("type") == u"groupchat" &&
                    stanza->elementForName("body") && stanza->elementForName("body")->stringValue().contains(text))
                    return true;
            return false;
        };
    };
    // What the server holds open once it has relayed a message.
    say("before");
    ASSERT_TRUE(runUntil(relayed("before"), 30000));
    const int descriptors = chat.openDescriptors();
    ASSERT_GT(descriptors, 0);

    for (int user = 501; user <= 506; ++user)
        peer.send(vcardRequest(user, QStringLiteral("card-%1").arg(user)));
    say("after");
    // Behind the six requests it would wait 30 s; beside them it comes at once (a loaded machine's
    // slack on top).
    EXPECT_TRUE(runUntil(relayed("after"), 5000)) << "the message waited behind the vCard requests";

    const auto answered = [&] {
        for (int user = 501; user <= 506; ++user)
            if (!answerTo(peer, QStringLiteral("card-%1").arg(user)))
                return false;
        return true;
    };
    ASSERT_TRUE(runUntil(answered, 15000));
    for (int user = 501; user <= 506; ++user) {
        const XmlElementPtr vCard =
            answerTo(peer, QStringLiteral("card-%1").arg(user))->elementForName("vCard", "vcard-temp");
        ASSERT_TRUE(vCard);
        EXPECT_EQ(vCard->elementForName("nickname")->stringValue(), QStringLiteral("kept %1").arg(user));
    }
    EXPECT_TRUE(runUntil([&] { return chat.openDescriptors() == descriptors; }, 10000))
        << chat.openDescriptors() << " descriptors open, " << descriptors << " before";
    EXPECT_FALSE(held.isEmpty()) << "the account server was asked";
    qDeleteAll(held);
}

namespace {

// An account server that takes every connection and never answers: how many questions it was asked
// (`asked`), how many are open now (`open`: until the asking side closes them) and the most open at
// once (`mostOpen`). A connection's end is seen when the next one comes, before it is counted: the
// asking side ends one before it opens the next in its place.
class StalledAccountServer : public QTcpServer {
public:
    StalledAccountServer() { listening = listen(QHostAddress::LocalHost); }
    ~StalledAccountServer() override
    {
        for (const int fd : held)
            ::close(fd);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    // Takes what the asking side sent; forgets the connections it closed.
    int open()
    {
        for (auto it = held.begin(); it != held.end();) {
            char bytes[4096];
            ssize_t got;
            while ((got = ::recv(*it, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
            }
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                ::close(*it);
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        return int(held.size());
    }

    bool listening = false;
    int asked = 0;
    int mostOpen = 0;

protected:
    void incomingConnection(qintptr fd) override
    {
        held.push_back(int(fd));
        ++asked;
        mostOpen = std::max(mostOpen, open());
    }

private:
    std::vector<int> held;
};

} // namespace

// Bursts of vCard requests for many users while the account server never answers: only a few
// questions are out to it at once, for one member and in all, only so many more wait for their turn
// and the rest are answered from the group state at once, every request is answered (those that
// waited from the group state once the account server's time is up), and another member's login
// gets in meanwhile on a chat server that may hold only 256 descriptors.
TEST_F(ChatAccountsTest, ABurstOfProfileRequestsLeavesTheChatServerItsDescriptors)
{
    StalledAccountServer stalled;
    ASSERT_TRUE(stalled.listening);
    ScopedXmppServer chat(ScopedXmppServer::Tls::None, stalled.url(), 256);
    ASSERT_TRUE(chat.ok()) << chat.log().toStdString();
    QJsonObject tokens;
    for (int user = 600; user <= 620; ++user)
        tokens.insert(QString::number(user), token(user));
    chat.setState({{"tokens", tokens},
                   {"profiles", QJsonObject{{"5001", QJsonObject{{"nickname", "kept"}}},
                                            {"5101", QJsonObject{{"nickname", "kept"}}}}},
                   {"groups", QJsonObject()}});
    PeerClient warmUp(600, token(600), chat.port());
    ASSERT_TRUE(warmUp.login());
    const int descriptors = chat.openDescriptors();
    ASSERT_GT(descriptors, 0);

    const struct {
        const char* burst;
        int members; // asking, users 601 on
        int each;    // requests of each member, for users no one else asks for
        int asked;   // the most questions out to the account server at once
        int waiting; // the most requests waiting for it, those asked among them
    } bursts[] = {{"one member asks for 600 users", 1, 600, 4, 200}, {"twelve members ask for 8 each", 12, 8, 32, 96}};
    int firstUser = 5001;
    for (const auto& b : bursts) {
        SCOPED_TRACE(b.burst);
        std::vector<std::unique_ptr<PeerClient>> members;
        for (int m = 0; m < b.members; ++m) {
            members.push_back(std::make_unique<PeerClient>(601 + m, token(601 + m), chat.port()));
            ASSERT_TRUE(members.back()->login());
        }
        const int askedBefore = stalled.asked;
        stalled.mostOpen = 0;
        const int open = chat.openDescriptors();
        int peak = open;
        const auto watched = [&](const std::function<bool()>& done) {
            return [&, done] {
                peak = std::max(peak, chat.openDescriptors());
                return done();
            };
        };
        // Each burst ends with a ping, which the server answers in the stream's order: once every
        // ping is answered, every request before it has been handled.
        for (int m = 0; m < b.members; ++m) {
            QString burst;
            for (int i = 0; i < b.each; ++i)
                burst += vcardRequest(firstUser + m * b.each + i, QStringLiteral("card-%1").arg(i));
            members[m]->send(burst + QStringLiteral("<iq type=\"get\" id=\"handled\" to=\"%1\">"
                                                    "<ping xmlns=\"urn:xmpp:ping\"/></iq>")
                                         .arg(ScopedXmppServer::kDomain));
        }
        const auto answered = [&] {
            int n = 0;
            for (const auto& member : members)
                for (const XmlElementPtr& stanza : member->received)
                    n += stanza->name() == u"iq" && stanza->attributeStringValue("type") == u"result" &&
                         stanza->attributeStringValue("id") != u"handled";
            return n;
        };
        ASSERT_TRUE(runUntil(watched([&] {
                                 for (const auto& member : members)
                                     if (!answerTo(*member, "handled"))
                                         return false;
                                 return true;
                             }),
                             60000));
        // Those past the bounds are answered at once, while the others wait for the account server.
        EXPECT_TRUE(runUntil(watched([&] { return answered() >= b.members * b.each - b.waiting; }), 10000))
            << answered() << " answered";
        EXPECT_TRUE(runUntil(watched([&] { return stalled.asked - askedBefore >= b.asked; }), 10000))
            << stalled.asked - askedBefore << " questions asked";
        {
            PeerClient late(620, token(620), chat.port());
            EXPECT_TRUE(late.login()) << "another member's login was refused";
        }

        // The rest when the account server's time is up, each from the group state.
        EXPECT_TRUE(runUntil(watched([&] { return answered() == b.members * b.each; }), 20000))
            << answered() << " answered";
        EXPECT_LE(peak, open + b.asked + 1) << "descriptors held at once (the late member's stream beside them)";
        EXPECT_LE(stalled.mostOpen, b.asked) << "questions out to the account server at once";
        // The first asked, and one that waited its turn.
        if (firstUser == 5001)
            for (const char* id : {"card-0", "card-100"}) {
                SCOPED_TRACE(id);
                const XmlElementPtr kept = answerTo(*members[0], id);
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->elementForName("vCard", "vcard-temp")->elementForName("nickname")->stringValue(),
                          "kept");
            }
        members.clear();
        EXPECT_TRUE(runUntil([&] { return chat.openDescriptors() <= descriptors; }, 10000))
            << chat.openDescriptors() << " descriptors open, " << descriptors << " before";
        firstUser += b.members * b.each;
    }
    EXPECT_FALSE(chat.log().contains("Too many open files"));
}

namespace {

// An account server speaking HTTP/1.1 that answers every user-information question with "now <id>"
// (`questions` counts those answered) and counts the connections it was asked on (`connections`).
// With `endAtSecondQuestion` it closes a connection when a second question comes on it, unanswered,
// as a server does that lets an idle connection go just as the next question is on its way.
class KeepingAccountServer : public QTcpServer {
public:
    explicit KeepingAccountServer(bool endAtSecondQuestion) : endAtSecondQuestion_(endAtSecondQuestion)
    {
        listening = listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    bool listening = false;
    int connections = 0;
    int questions = 0;

protected:
    void incomingConnection(qintptr fd) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(fd);
        ++connections;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer = QByteArray(), asked = 0]() mutable {
            buffer += socket->readAll();
            for (qsizetype head; (head = buffer.indexOf("\r\n\r\n")) >= 0;) {
                const QByteArray headers = buffer.left(head).toLower();
                const qsizetype at = headers.indexOf("content-length:");
                const int length =
                    at < 0 ? 0 : headers.mid(at + 15, headers.indexOf('\r', at) - at - 15).trimmed().toInt();
                if (buffer.size() < head + 4 + length)
                    return;
                const QUrlQuery form(QString::fromUtf8(buffer.mid(head + 4, length)));
                buffer.remove(0, head + 4 + length);
                if (++asked == 2 && endAtSecondQuestion_) {
                    socket->close();
                    return;
                }
                const int user = QJsonDocument::fromJson(form.queryItemValue("parameter", QUrl::FullyDecoded).toUtf8())
                                     .object()
                                     .value("userId")
                                     .toInt();
                ++questions;
                const QByteArray body = QJsonDocument(QJsonObject{{"TagCode", "00000000"},
                                                                  {"nickname", QStringLiteral("now %1").arg(user)}})
                                            .toJson(QJsonDocument::Compact);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        });
    }

private:
    bool endAtSecondQuestion_;
};

} // namespace

// The chat server keeps its connections to the account server open between questions: a member
// list's burst is asked on a few of them, not one each. A question sent on a kept connection that the
// account server closes unanswered is asked again on a new one, so every name is still current.
TEST_F(ChatAccountsTest, ABurstOfQuestionsIsAskedOnKeptConnectionsAndNoneIsLostWhenTheServerEndsOne)
{
    const struct {
        const char* server;
        bool endAtSecondQuestion;
        int mostConnections; // for the two bursts
    } rows[] = {{"keeps its connections", false, 8}, {"ends each at its second question", true, 80}};
    constexpr int kNames = 40, kFirstName = 30001;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.server);
        KeepingAccountServer accounts(row.endAtSecondQuestion);
        ASSERT_TRUE(accounts.listening);
        ScopedXmppServer chat(ScopedXmppServer::Tls::None, accounts.url());
        ASSERT_TRUE(chat.ok()) << chat.log().toStdString();
        chat.setState(
            {{"tokens", QJsonObject{{"43", token(kOther)}}}, {"profiles", QJsonObject()}, {"groups", QJsonObject()}});
        PeerClient peer(kOther, token(kOther), chat.port());
        ASSERT_TRUE(peer.login());
        // Two bursts, the second on the connections the first left idle.
        for (const char* burst : {"first", "second"}) {
            SCOPED_TRACE(burst);
            QStringList users;
            for (int i = 0; i < kNames; ++i)
                users << QString::number(kFirstName + i);
            EXPECT_EQ(notCurrent(users, askAll(peer, users, QLatin1String(burst))), "")
                << "answers without the current name";
        }
        EXPECT_EQ(accounts.questions, 2 * kNames);
        EXPECT_LE(accounts.connections, row.mostConnections) << "connections for " << 2 * kNames << " questions";
    }
}

namespace {

// A standard client's SASL PLAIN login on a stream of its own: the server's answer to the `auth`
// element ("success" or "failure", or "" when the stream ended first), and whether the server
// offered PLAIN (a client may send it all the same).
std::string saslPlainLogin(quint16 port, const QByteArray& credentials, bool* offered)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    const auto readUntil = [&](const std::function<bool()>& done) {
        return runUntil(
            [&] {
                got += socket.readAll();
                return done() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
    };
    if (!runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000))
        return {};
    socket.write(QStringLiteral("<?xml version='1.0'?><stream:stream to='%1' xmlns='jabber:client' "
                                "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")
                     .arg(ScopedXmppServer::kDomain)
                     .toUtf8());
    readUntil([&] { return got.contains("</stream:features>"); });
    *offered = got.contains("<mechanism>PLAIN</mechanism>");
    got.clear();
    socket.write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" + credentials.toBase64() +
                 "</auth>");
    readUntil([&] { return got.contains("<success") || got.contains("<failure"); });
    return got.contains("<success") ? "success" : got.contains("<failure") ? "failure" : "";
}

} // namespace

// A standard client logs in with SASL PLAIN, held to the account's standing token as the legacy
// login is; an `auth` sent after a login ends that stream. Neither the token nor the element that
// carries it reaches the chat server's log.
TEST_F(ChatAccountsTest, AStandardClientsSaslLoginHoldsToTheTokenAndNoLogShowsIt)
{
    const QJsonObject fan = signIn(entrance(), QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
    const QString token = fan.value("token").toString();
    ASSERT_FALSE(token.isEmpty());
    const auto plain = [](int user, const QString& secret) {
        return QByteArray(1, '\0') + QByteArray::number(user) + QByteArray(1, '\0') + secret.toUtf8();
    };
    QList<QByteArray> sent;
    const struct {
        const char* login;
        QByteArray credentials;
        std::string answer;
    } cases[] = {
        {"the account's standing token", plain(kFan, token), "success"},
        {"a wrong token", plain(kFan, token + "x"), "failure"},
        {"a user the account server does not know", plain(999999, token), "failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        sent << c.credentials;
        bool offered = false;
        EXPECT_EQ(saslPlainLogin(server->port(), c.credentials, &offered), c.answer);
        EXPECT_TRUE(offered) << "PLAIN is not offered";
    }

    // Logged in already: the `auth` ends the stream.
    PeerClient peer(kFan, token, server->port());
    ASSERT_TRUE(peer.login());
    sent << plain(kFan, token);
    peer.send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" + sent.last().toBase64() + "</auth>");
    EXPECT_TRUE(runUntil([&] { return peer.disconnected; }, 10000));

    const QString log = server->log();
    EXPECT_FALSE(log.contains(token)) << "the chat server's log shows the token";
    for (const QByteArray& credentials : sent)
        EXPECT_FALSE(log.contains(QString::fromLatin1(credentials.toBase64()))) << "the log shows an auth element";
    EXPECT_FALSE(log.contains("xmpp-sasl' mechanism") || log.contains("xmpp-sasl\" mechanism") ||
                 log.contains("mechanism='PLAIN'>"))
        << log.toStdString();
}
