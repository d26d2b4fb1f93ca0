// Information requests against the group server: group detail, members, another user's groups,
// search, recommendations, configuration, nicknames and push types, with their failures.
#include "tests/support/groupchat_fixture.h"

namespace {

// Records the answers to the information requests.
struct InfoEvents : QObject {
    // Ties the information events to the methods below, which write a short name into `events` and
    // keep the message or error for the test to read. The lambdas take `const auto&` because the
    // payload type differs from event to event. This object is the subscriber, so the captured
    // `this` and the subscription belong to the same lifetime. Call it before the first request,
    // or an early answer goes unrecorded.
    void listen(LuvoXMPPManager& manager)
    {
        manager.information().events().didReceiveFetchGroupDetailInfoMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveFetchGroupDetailInfoMsg(m); });
        manager.information().events().didNotReceiveFetchGroupDetailInfoMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotReceiveFetchGroupDetailInfoMsg(m); });
        manager.information().events().didReceiveFetchMemberListMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveFetchMemberListMsg(m); });
        manager.information().events().didNotReceiveFetchMemberListMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotReceiveFetchMemberListMsg(m); });
        manager.information().events().didFetchUserGroupList.subscribe(
            this, [this](const auto& m) { xmppManagerDidFetchUserGroupList(m); });
        manager.information().events().didReceiveSearchGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveSearchGroupMsg(m); });
        manager.information().events().didNotReceiveSearchGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotReceiveSearchGroupMsg(m); });
        manager.information().events().didRecommendGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidRecommendGroupMsg(m); });
        manager.information().events().didNotRecommendGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotRecommendGroupMsg(m); });
        manager.information().events().didConfigureGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidConfigureGroupMsg(m); });
        manager.information().events().didNotConfigureGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotConfigureGroupMsg(m); });
        manager.information().events().didChangeGroupMemberNicknameMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidChangeGroupMemberNicknameMsg(m); });
        manager.information().events().didNotChangeGroupMemberNicknameMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotChangeGroupMemberNicknameMsg(m); });
        manager.information().events().didReceiveChangeGroupMemberNicknameMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveChangeGroupMemberNicknameMsg(m); });
        manager.information().events().didSetPushNotificationType.subscribe(
            this, [this](const auto& m) { xmppManagerDidSetPushNotificationType(m); });
        manager.information().events().didNotSetPushNotificationType.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotSetPushNotificationType(m); });
    }
    // Short names in order of arrival. Tests clear this list to start counting afresh, but leave
    // `errors` alone, so an error is read with `last()` and not by an index matching this list.
    QStringList events;
    QList<LuvoXMPPErrorMsgPtr> errors;
    // These pointers hold the latest answer of their kind and are null until one arrives. They are
    // not reset between requests, so read them after the count of the matching name has grown;
    // before that they may still show an earlier answer.
    std::shared_ptr<LuvoXMPPGroupDetailInfoMsg> detail;
    std::shared_ptr<LuvoXMPPMemberListMsg> members;
    std::shared_ptr<LuvoXMPPGroupListMsg> userGroups;
    std::shared_ptr<LuvoXMPPSearchGroupMsg> search;
    std::shared_ptr<LuvoXMPPRecommendGroupListMsg> recommended;
    std::shared_ptr<LuvoXMPPConfiguredGroupMsg> configured;
    std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg> nickname, nicknameNotice;
    std::shared_ptr<LuvoXMPPSetPushNotificationTypeMsg> pushType;

    // Matches the whole name, so a misspelt one counts as 0 and shows up as a wait that runs out.
    int count(const char* event) const { return int(events.count(QString::fromLatin1(event))); }
    // Name and error are added together, so after a failure has been waited for, `errors.last()`
    // is the error of the latest one.
    void failed(const char* event, const LuvoXMPPErrorMsgPtr& e)
    {
        events << QString::fromLatin1(event);
        errors << e;
    }

    void xmppManagerDidReceiveFetchGroupDetailInfoMsg(const std::shared_ptr<LuvoXMPPGroupDetailInfoMsg>& m)
    {
        events << "detail";
        detail = m;
    }
    void xmppManagerDidNotReceiveFetchGroupDetailInfoMsg(const LuvoXMPPErrorMsgPtr& e) { failed("noDetail", e); }
    void xmppManagerDidReceiveFetchMemberListMsg(const std::shared_ptr<LuvoXMPPMemberListMsg>& m)
    {
        events << "members";
        members = m;
    }
    void xmppManagerDidNotReceiveFetchMemberListMsg(const LuvoXMPPErrorMsgPtr& e) { failed("noMembers", e); }
    void xmppManagerDidFetchUserGroupList(const std::shared_ptr<LuvoXMPPGroupListMsg>& m)
    {
        events << "userGroups";
        userGroups = m;
    }
    void xmppManagerDidReceiveSearchGroupMsg(const std::shared_ptr<LuvoXMPPSearchGroupMsg>& m)
    {
        events << "search";
        search = m;
    }
    void xmppManagerDidNotReceiveSearchGroupMsg(const LuvoXMPPErrorMsgPtr& e) { failed("noSearch", e); }
    void xmppManagerDidRecommendGroupMsg(const std::shared_ptr<LuvoXMPPRecommendGroupListMsg>& m)
    {
        events << "recommend";
        recommended = m;
    }
    void xmppManagerDidNotRecommendGroupMsg(const LuvoXMPPErrorMsgPtr& e) { failed("noRecommend", e); }
    void xmppManagerDidConfigureGroupMsg(const std::shared_ptr<LuvoXMPPConfiguredGroupMsg>& m)
    {
        events << "configured";
        configured = m;
    }
    void xmppManagerDidNotConfigureGroupMsg(const LuvoXMPPErrorMsgPtr& e) { failed("notConfigured", e); }
    void xmppManagerDidChangeGroupMemberNicknameMsg(const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>& m)
    {
        events << "nickname";
        nickname = m;
    }
    void xmppManagerDidNotChangeGroupMemberNicknameMsg(const LuvoXMPPErrorMsgPtr& e) { failed("noNickname", e); }
    void
    xmppManagerDidReceiveChangeGroupMemberNicknameMsg(const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>& m)
    {
        events << "nicknameNotice";
        nicknameNotice = m;
    }
    void xmppManagerDidSetPushNotificationType(const std::shared_ptr<LuvoXMPPSetPushNotificationTypeMsg>& m)
    {
        events << "pushType";
        pushType = m;
    }
    void xmppManagerDidNotSetPushNotificationType(const LuvoXMPPErrorMsgPtr& e) { failed("noPushType", e); }
};

// Builds the type that the records use for member lists, so a comparison checks the order of the
// numbers as well as their presence.
QVariantList ids(const QList<int>& list)
{
    QVariantList v;
    for (int i : list)
        v << i;
    return v;
}

} // namespace

class GroupInformationTest : public GroupChatTest {
protected:
    // The base set-up comes first because `listen` dereferences `manager`. Subscribing here puts
    // it ahead of the login that the tests do themselves.
    void SetUp() override
    {
        GroupChatTest::SetUp();
        info.listen(*manager);
    }
    // Runs `request` and waits for the named event.
    bool answered(const std::function<void()>& request, const char* event)
    {
        // The count is taken before the request runs, so an earlier answer of the same name cannot
        // satisfy the wait. For a second "detail", `before` is 1 and the wait ends at 2.
        const int before = info.count(event);
        request();
        return waitFor([&] { return info.count(event) > before; });
    }

    InfoEvents info;
};

TEST_F(GroupInformationTest, DetailMembersAndGroupListsAreReadFromTheAnswers)
{
    // The push types and nicknames are keyed by user number. The entries under "42" are those of
    // the logged-in user, and they become `pushType` 3 and `isNickSet` on the record below.
    setGroups({{"100", group("club", kOther, {kOther, kMe, 44, 7},
                             {{"desc", "about"},
                              {"admins", QJsonArray{44, 7}},
                              {"pushtypes", QJsonObject{{"42", 3}}},
                              {"nicknames", QJsonObject{{"42", "me"}}}})},
               {"101", group("other", kOther, {kOther})},
               {"102", group("mine", kMe, {kMe})}});
    ASSERT_TRUE(loginAndWait());
    const LuvoXMPPGroupObjectPtr record = manager->getGroup(100);
    // Five invented members go into the record first. If the answer were merged instead of
    // replacing the list, some of 1 to 5 would be left beside the four real ones.
    record->members = ids({1, 2, 3, 4, 5});

    ASSERT_TRUE(answered([&] { manager->information().fetchGroupDetailInfo(100); }, "detail"));
    EXPECT_EQ(info.detail->msgType, 8u);
    EXPECT_EQ(info.detail->group, record) << "the group list's record, updated in place";
    EXPECT_EQ(record->members, ids({kOther, kMe, 44, 7})) << "exactly the reply's members, in order";
    EXPECT_EQ(record->desc, "about");
    EXPECT_EQ(record->createuserid, kOther);
    EXPECT_EQ(record->pushType, 3u);
    EXPECT_TRUE(record->isNickSet);
    // A group outside the list gets a record of its own.
    ASSERT_TRUE(answered([&] { manager->information().fetchGroupDetailInfo(101); }, "detail"));
    EXPECT_EQ(info.detail->group->name, "other");
    EXPECT_FALSE(info.detail->group->isNickSet);
    // Asking for a group's detail must not add the group to the user's own list.
    EXPECT_FALSE(manager->isMemberOfGroup(101));

    ASSERT_TRUE(answered([&] { manager->information().fetchGroupMemberList(100); }, "members"));
    EXPECT_EQ(info.members->msgType, 9u);
    // The answer is split by role: of the group's four members, kOther is the owner and 44 and 7
    // are admins, which leaves kMe as the one plain member.
    EXPECT_EQ(info.members->owner, kOther);
    EXPECT_EQ(info.members->admins, ids({44, 7}));
    EXPECT_EQ(info.members->members, ids({kMe}));

    ASSERT_TRUE(answered([&] { manager->information().fetchUserGroupList(kOther); }, "userGroups"));
    // kOther belongs to 100 and 101, while 102 has kMe alone and stays out.
    EXPECT_EQ(groupIds(info.userGroups->groupList), (QList<int>{100, 101}));
    EXPECT_EQ(info.userGroups->groupList[1]->name, "other");
    // Group 100 is owned by kOther, whose list this is, and the flag is still false: it does not
    // speak of the user who was asked about.
    EXPECT_FALSE(info.userGroups->groupList[0]->isOwner);
}

TEST_F(GroupInformationTest, SearchFindsTheGroupAndTheGroupsOfTheOwnerWithThatNumber)
{
    // Group 43 and the two groups of user 43.
    setGroups({{"43", group("numbered", 7, {7})},
               {"100", group("a", kOther, {kOther})},
               {"101", group("b", kOther, {kOther}, {{"portrait", "http://p/b.png"}})},
               {"102", group("c", 7, {7})}});
    ASSERT_TRUE(loginAndWait());
    ASSERT_TRUE(answered([&] { manager->information().searchGroup(43); }, "search"));
    EXPECT_EQ(info.search->msgType, 14u);
    // The count covers both kinds of match: group 43 itself plus 100 and 101, owned by user 43,
    // makes 3. Group 43 is owned by 7, so it is not repeated in `ownerGroup`, and 102 matches
    // neither way.
    EXPECT_EQ(info.search->rltCount, 3);
    ASSERT_TRUE(info.search->group);
    EXPECT_EQ(info.search->group->groupID, 43);
    EXPECT_EQ(info.search->group->name, "numbered");
    EXPECT_EQ(groupIds(info.search->ownerGroup), (QList<int>{100, 101}));
    EXPECT_EQ(info.search->ownerGroup[1]->portrait, "http://p/b.png");

    // Nothing under that number: an empty answer.
    ASSERT_TRUE(answered([&] { manager->information().searchGroup(999); }, "search"));
    EXPECT_EQ(info.search->rltCount, 0);
    // With no match the message still arrives but its group is null, so a reader has to test the
    // pointer before using it.
    EXPECT_FALSE(info.search->group);

    // 0 and below are not sent at all.
    const int pending = manager->pendingRequestCount();
    // The count is compared straight after the calls, with no wait in which a request could be
    // answered and drop out of it.
    manager->information().searchGroup(0);
    manager->information().searchGroup(-5);
    EXPECT_EQ(manager->pendingRequestCount(), pending);
}

TEST_F(GroupInformationTest, RecommendationsPageOnOnlyAfterAnAnswer)
{
    QJsonObject groups;
    for (int id = 100; id < 105; ++id)
        groups.insert(QString::number(id), group(QStringLiteral("g%1").arg(id), kOther, {kOther}));
    // Five groups in pages of three give 100 to 102, then 103 and 104, then an empty page.
    setGroups(groups, {{"recommend_page_size", 3}});
    ASSERT_TRUE(loginAndWait());
    ASSERT_TRUE(answered([&] { manager->information().recommendGroup(); }, "recommend"));
    EXPECT_EQ(groupIds(info.recommended->groupList), (QList<int>{100, 101, 102}));
    EXPECT_EQ(info.recommended->groupList[0]->name, "g100");
    ASSERT_TRUE(answered([&] { manager->information().recommendGroup(); }, "recommend"));
    EXPECT_EQ(groupIds(info.recommended->groupList), (QList<int>{103, 104}));

    QJsonObject state = server->state();
    state.insert("recommend_error", 500);
    server->setState(state);
    ASSERT_TRUE(answered([&] { manager->information().recommendGroup(); }, "noRecommend"));
    EXPECT_EQ(info.errors.last()->errorCode, 500);
    // The state is read again instead of reusing the copy from above, because the server has noted
    // the refused page in it since. Writing the old copy back would lose that entry from
    // `recommend_pages`.
    state = server->state();
    state.remove("recommend_error");
    server->setState(state);
    ASSERT_TRUE(answered([&] { manager->information().recommendGroup(); }, "recommend"));
    EXPECT_TRUE(info.recommended->groupList.isEmpty()) << "past the last page";
    QList<int> asked;
    for (const QJsonValue& page : server->state()["recommend_pages"].toArray())
        asked << page.toInt();
    // Pages 0 and 1 are answered, 2 is refused, and 2 is asked for again. That last answer is
    // empty but still an answer, so the next page is 3.
    EXPECT_EQ(asked, (QList<int>{0, 1, 2, 2}));
    EXPECT_EQ(manager->information().recommendGroupPage(), 3);
}

TEST_F(GroupInformationTest, AConfigurationSendsOnlyTheGivenFieldsAndARefusalRestoresTheRecord)
{
    // The three groups stand for three outcomes: 100 is the user's own and is changed, 101 belongs
    // to someone else and is refused, 102 gets no answer.
    setGroups({{"100", group("mine", kMe, {kMe, kOther}, {{"desc", "old desc"}})},
               {"101", group("theirs", kOther, {kOther, kMe})},
               {"102", group("quiet", kMe, {kMe}, {{"silent", true}})}});
    ASSERT_TRUE(loginAndWait());
    // The peer has to be logged in before the change is made, since it is the member that should
    // be told of it.
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());

    const LuvoXMPPGroupObjectPtr mine = manager->getGroup(100);
    // Quotes, angle brackets and an ampersand would break the stanza if they went out unescaped,
    // so the stored text must equal the typed text exactly.
    const QString typed = QStringLiteral("new <b>\"desc\"</b> & more");
    // Neither the `{}` for the name nor the empty portrait is sent: the server notes the
    // description field alone, and the stored name stays "mine".
    manager->information().configureGroupAndNameAndDescriptionAndPortrait(100, {}, typed, QString(""));
    // Checked before any wait, so the new text is in the record before the server has agreed. That
    // is why a refusal has to put the old values back.
    EXPECT_EQ(mine->desc, typed) << "written into the record at once";
    ASSERT_TRUE(waitFor([&] { return info.count("configured") == 1; }));
    EXPECT_EQ(info.configured->msgType, 10u);
    EXPECT_EQ(info.configured->group, mine);
    EXPECT_EQ(server->state()["configured"].toArray(), (QJsonArray{"muc#roomconfig_roomdesc"}));
    const QJsonObject stored = server->state()["groups"].toObject()["100"].toObject();
    EXPECT_EQ(stored["desc"].toString(), typed);
    EXPECT_EQ(stored["name"].toString(), "mine");
    // The other member hears of the change.
    EXPECT_TRUE(waitFor([&] {
        // The peer may have received other stanzas too, so all are searched, and `x` and `status`
        // are tested for null as a stanza may carry neither. Status 104 is the multi-user chat
        // code for a changed room configuration.
        return std::any_of(peer.received.begin(), peer.received.end(), [](const XmlElementPtr& s) {
            const XmlElementPtr x = s->elementForName("x");
            const XmlElementPtr status = x ? x->elementForName("status") : nullptr;
            return s->name() == u"message" && status && status->attributeIntValue("code") == 104;
        });
    }));

    // Refused (not the owner) and unanswered: the record is what it was, the caller hears why.
    const struct {
        int group;
        int code;
    } refusals[] = {{101, 403}, {102, 504}};
    for (const auto& r : refusals) {
        const LuvoXMPPGroupObjectPtr record = manager->getGroup(r.group);
        // Copies of the values, not of the record: the record is changed in place by the next
        // call.
        const QString name = record->name, desc = record->desc, portrait = record->portrait;
        manager->information().configureGroupAndNameAndDescriptionAndPortrait(r.group, "renamed", "described",
                                                                              "http://p/x.png");
        EXPECT_EQ(record->name, "renamed");
        // A refusal arrives by itself, but the silent group fails by the clock, and 31 seconds is
        // just past the limit of thirty.
        if (r.code == 504)
            advanceAndSettle(31'000);
        ASSERT_TRUE(waitFor([&] { return info.count("notConfigured") == 1; })) << r.group;
        EXPECT_EQ(info.errors.last()->errorCode, r.code);
        EXPECT_EQ(record->name, name);
        EXPECT_EQ(record->desc, desc);
        EXPECT_EQ(record->portrait, portrait);
        // Clearing the names lets the next round wait for a count of 1 again.
        info.events.clear();
    }
    EXPECT_EQ(info.count("configured"), 0);
}

TEST_F(GroupInformationTest, NicknamesAndPushTypesReachTheServerAndTheirNoticesTheStore)
{
    setGroups({{"100", group("club", kOther, {kOther, kMe})},
               {"101", group("quiet", kOther, {kOther, kMe}, {{"silent", true}})}});
    ASSERT_TRUE(loginAndWait());
    PeerClient peer(kOther, token(kOther), server->port());
    ASSERT_TRUE(peer.login());

    // Both kinds of quote are in the name, so no choice of attribute quoting would carry it
    // unescaped. It must come back the same in the answer and in the server's state.
    const QString nick = QStringLiteral("a\"b' <c> & d");
    ASSERT_TRUE(answered([&] { manager->information().changeNicknameForUserInGroup(nick, kMe, 100); }, "nickname"));
    EXPECT_EQ(info.nickname->userId, kMe);
    EXPECT_EQ(info.nickname->groupID, 100);
    EXPECT_EQ(info.nickname->nickname, nick);
    EXPECT_EQ(server->state()["groups"].toObject()["100"].toObject()["nicknames"].toObject()["42"].toString(), nick);
    // Another member's nickname is not the user's to change.
    ASSERT_TRUE(answered([&] { manager->information().changeNicknameForUserInGroup("x", kOther, 100); }, "noNickname"));
    EXPECT_EQ(info.errors.last()->errorCode, 403);

    // The other member renames itself: the notice is stored as that member's nickname.
    peer.send(
        QStringLiteral("<iq type=\"get\" id=\"n1\" to=\"100@muc.%1/43\"><query "
                       "xmlns=\"http://jabber.org/protocol/muc#alternickname\"><item nick=\"Boss\"/></query></iq>")
            .arg(ScopedXmppServer::kDomain));
    ASSERT_TRUE(waitFor([&] { return info.count("nicknameNotice") == 1; }));
    // User and group agree with the address the peer wrote to, where 100 is the group and 43 the
    // member.
    EXPECT_EQ(info.nicknameNotice->userId, kOther);
    EXPECT_EQ(info.nicknameNotice->groupID, 100);
    EXPECT_EQ(info.nicknameNotice->nickname, "Boss");
    // An empty optional means that the storage has not answered yet. An answer without nicknames
    // is turned into an empty map, so the wait below ends and the comparison fails, instead of the
    // wait running out.
    std::optional<LuvoXMPPGroupNicknames> stored;
    manager->xmppStorage()->fetchGroupNicknameCompletion(
        kOther, [&](const std::optional<LuvoXMPPGroupNicknames>& n) { stored = n.value_or(LuvoXMPPGroupNicknames{}); });
    // The callback writes to `stored` by reference, so the test waits for it before going on.
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    EXPECT_EQ(*stored, (LuvoXMPPGroupNicknames{{100, "Boss"}}));

    ASSERT_TRUE(
        answered([&] { manager->information().setPushNotificationTypeForGroup(4000000000u, 100); }, "pushType"));
    // 4000000000 fits 32 unsigned bits but not a signed int, where it would wrap to -294967296.
    // The server's copy is read as a double for the same reason.
    EXPECT_EQ(info.pushType->notificationType, 4000000000u);
    EXPECT_EQ(server->state()["groups"].toObject()["100"].toObject()["pushtypes"].toObject()["42"].toDouble(),
              4000000000.0);
    EXPECT_EQ(manager->getGroup(100)->pushType, 0u) << "the record changes only by the next detail";
}

TEST_F(GroupInformationTest, EveryRequestFailsWithTheServersCodeOrWith504AfterThirtySeconds)
{
    // Group 100 answers with error 500 and group 101 does not answer, so the same request can be
    // run into both kinds of failure.
    setGroups({{"100", group("broken", kOther, {kOther, kMe}, {{"refuse_info", 500}})},
               {"101", group("quiet", kOther, {kOther, kMe}, {{"silent", true}})}});
    ASSERT_TRUE(loginAndWait());
    // The group is a parameter so that one entry serves both groups; the name is the one recorded
    // by the failure method of that request.
    const struct {
        const char* event;
        std::function<void(int group)> request;
    } requests[] = {
        {"noDetail", [&](int g) { manager->information().fetchGroupDetailInfo(g); }},
        {"noMembers", [&](int g) { manager->information().fetchGroupMemberList(g); }},
        {"notConfigured",
         [&](int g) { manager->information().configureGroupAndNameAndDescriptionAndPortrait(g, "n", {}, {}); }},
        {"noNickname", [&](int g) { manager->information().changeNicknameForUserInGroup("n", kMe, g); }},
        {"noPushType", [&](int g) { manager->information().setPushNotificationTypeForGroup(1, g); }},
    };
    for (const auto& r : requests) {
        // Clearing per request makes the counts below, 1 and then 2, belong to this request alone.
        info.events.clear();
        ASSERT_TRUE(answered([&] { r.request(100); }, r.event)) << r.event;
        EXPECT_EQ(info.errors.last()->errorCode, 500) << r.event;
        // Sent without `answered`, because the failure comes when the test moves the clock and not
        // while it waits.
        r.request(101);
        advanceAndSettle(29'000);
        // The 1 is the refusal from group 100. At 29 seconds the silent request is still open; 2
        // more make 31, and the timeout brings the count to 2.
        EXPECT_EQ(info.count(r.event), 1) << r.event << ": not before thirty seconds";
        advanceAndSettle(2'000);
        ASSERT_EQ(info.count(r.event), 2) << r.event;
        EXPECT_EQ(info.errors.last()->errorCode, 504) << r.event;
    }
    // Refused and timed-out requests must both be taken off the pending list, or entries would
    // pile up with every failure.
    EXPECT_EQ(manager->pendingRequestCount(), 0);
}
