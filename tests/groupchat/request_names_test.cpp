// What each answer and failure names: the group and application of a decision or a failed request
// come from the request itself, and a group list names whose list it is, whatever order the
// server answers in.
#include "tests/support/groupchat_fixture.h"

namespace {

struct NamedEvents : QObject {
    void listen(LuvoXMPPManager& manager)
    {
        manager.membership().events().didApproveJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidApproveJoinGroupMsg(m); });
        manager.membership().events().didNotApproveJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotApproveJoinGroupMsg(m); });
        manager.membership().events().didDenyJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidDenyJoinGroupMsg(m); });
        manager.membership().events().didNotDenyJoinGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotDenyJoinGroupMsg(m); });
        manager.information().events().didNotConfigureGroupMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidNotConfigureGroupMsg(m); });
        manager.information().events().didFetchUserGroupList.subscribe(
            this, [this](const auto& m) { xmppManagerDidFetchUserGroupList(m); });
    }
    QStringList events;
    QList<QPair<QString, LuvoXMPPErrorMsgPtr>> failures;
    QList<QPair<QString, std::shared_ptr<LuvoXMPPApprovedJoinGroupMsg>>> decisions; // approvals and denials
    QList<std::shared_ptr<LuvoXMPPGroupListMsg>> lists;

    void failed(const char* event, const LuvoXMPPErrorMsgPtr& e)
    {
        events << QString::fromLatin1(event);
        failures.append({QString::fromLatin1(event), e});
    }
    void xmppManagerDidApproveJoinGroupMsg(const std::shared_ptr<LuvoXMPPApprovedJoinGroupMsg>& m)
    {
        events << "approved";
        decisions.append({"approved", m});
    }
    void xmppManagerDidNotApproveJoinGroupMsg(const LuvoXMPPErrorMsgPtr& e) { failed("notApproved", e); }
    void xmppManagerDidDenyJoinGroupMsg(const std::shared_ptr<LuvoXMPPDeniedJoinGroupMsg>& m)
    {
        events << "denied";
        decisions.append({"denied", m});
    }
    void xmppManagerDidNotDenyJoinGroupMsg(const LuvoXMPPErrorMsgPtr& e) { failed("notDenied", e); }
    void xmppManagerDidNotConfigureGroupMsg(const LuvoXMPPErrorMsgPtr& e) { failed("notConfigured", e); }
    void xmppManagerDidFetchUserGroupList(const std::shared_ptr<LuvoXMPPGroupListMsg>& m)
    {
        events << "list";
        lists << m;
    }
};

LuvoXMPPApplyJoinGroupMsgPtr application(int groupId, int applicant)
{
    auto apply = makeXMPPMsg<LuvoXMPPApplyJoinGroupMsg>();
    apply->groupID = groupId;
    apply->applicationID = applicant;
    apply->nickname = QStringLiteral("user%1").arg(applicant);
    return apply;
}

} // namespace

class RequestNamesTest : public GroupChatTest {
protected:
    void SetUp() override
    {
        GroupChatTest::SetUp();
        named.listen(*manager);
    }
    NamedEvents named;
};

TEST_F(RequestNamesTest, DecisionsAndFailuresNameTheirGroupAndApplication)
{
    setGroups({{"100", group("mine", kMe, {kMe})},
               {"101", group("also mine", kMe, {kMe})},
               {"102", group("theirs", kOther, {kOther, kMe})},
               {"103", group("quiet", kMe, {kMe}, {{"silent", true}})}});
    ASSERT_TRUE(loginAndWait());

    // Sent together, so that each answer can only be told apart by its own request.
    manager->membership().approveJoinGroup(application(100, kOther));
    manager->membership().denyJoinGroup(application(101, 44));
    manager->membership().approveJoinGroup(application(102, 7)); // not the user's group: refused
    manager->information().configureGroupAndNameAndDescriptionAndPortrait(102, "renamed", {}, {});
    manager->membership().denyJoinGroup(application(103, 44)); // never answered
    manager->information().configureGroupAndNameAndDescriptionAndPortrait(103, "renamed", {}, {});
    ASSERT_TRUE(waitFor([&] { return named.events.size() == 4; })) << named.events.join(", ").toStdString();
    advanceAndSettle(31'000);
    ASSERT_TRUE(waitFor([&] { return named.events.size() == 6; })) << named.events.join(", ").toStdString();

    const struct {
        const char* event;
        int code; // 0: an answer, not a failure
        int group, application;
    } rows[] = {
        {"approved", 0, 100, kOther},   {"denied", 0, 101, 44},      {"notApproved", 403, 102, 7},
        {"notConfigured", 403, 102, 0}, {"notDenied", 504, 103, 44}, {"notConfigured", 504, 103, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.event) + " " + std::to_string(row.group));
        if (row.code == 0) {
            const auto it = std::find_if(named.decisions.begin(), named.decisions.end(),
                                         [&](const auto& d) { return d.first == row.event; });
            ASSERT_NE(it, named.decisions.end());
            EXPECT_EQ(it->second->groupID, row.group);
            EXPECT_EQ(it->second->applicationID, row.application);
            continue;
        }
        const auto it = std::find_if(named.failures.begin(), named.failures.end(), [&](const auto& f) {
            return f.first == row.event && f.second->errorCode == row.code;
        });
        ASSERT_NE(it, named.failures.end());
        EXPECT_EQ(it->second->groupID, row.group);
        EXPECT_EQ(it->second->applicationID, row.application);
    }
}

TEST_F(RequestNamesTest, TwoUsersListsAnsweredInReverseEachNameTheirs)
{
    setGroups({{"100", group("a", kOther, {kOther})},
               {"101", group("b", kOther, {kOther, 44})},
               {"200", group("c", 44, {44})}},
              {{"hold_list_of", kOther}});
    ASSERT_TRUE(loginAndWait());
    manager->information().fetchUserGroupList(kOther);
    manager->information().fetchUserGroupList(44);
    ASSERT_TRUE(waitFor([&] { return named.lists.size() == 2; }));
    EXPECT_EQ(named.lists[0]->userId, 44) << "the later request was answered first";
    EXPECT_EQ(groupIds(named.lists[0]->groupList), (QList<int>{101, 200}));
    EXPECT_EQ(named.lists[1]->userId, kOther);
    EXPECT_EQ(groupIds(named.lists[1]->groupList), (QList<int>{100, 101}));
}
