// Member profiles: the cache, the store and the server's vCards, with their freshness, failures and
// the local update; the member and nickname rows of the store; profiles from the account server.
#include "tests/support/devserver_fixture.h"
#include "tests/support/groupchat_fixture.h"

#include "devserver/install_all.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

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
    int serverAsked(int user) const
    {
        return server->state()["vcard_requests"].toObject()[QString::number(user)].toInt();
    }
    // Asks for the profile and waits for its answer, either way.
    bool fetched(int user)
    {
        const qsizetype before = events.profiles.size() + events.failures.size();
        manager->information().fetchMemberDetailInfo(user);
        return waitFor([&] { return events.profiles.size() + events.failures.size() > before; });
    }

    ProfileEvents events;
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
