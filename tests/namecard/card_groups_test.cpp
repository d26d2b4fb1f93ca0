// The card's group section against Prosody with the devserver's group modules: another user's
// created groups, the own card's groups with the "only myself" mark, answers that change nothing,
// a list for someone else arriving meanwhile, and a row's way to the group profile; each case with
// a group chat service of its own.
#include "Luvo/Common/JyGroupCell.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/NameCard/LuvoNameCardGroupsSection.h"
#include "platform/dispatch_idle.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/namecard/namecard_fixture.h"
#include "tests/support/installed_xmpp_manager.h"
#include "tests/support/scoped_env.h"
#include "tests/support/xmpp_server.h"

#include <QJsonArray>

namespace {

constexpr int kHostGroup = 1001; // created by 100101, luvofan a member
constexpr int kAriaGroup = 1002; // created by 100102, 100101 a member
constexpr int kFanGroup = 2001;  // created by luvofan
constexpr int kAria = 100102;

class CardGroupsTest : public NameCardTest {
protected:
    static void SetUpTestSuite() { xmpp = new ScopedXmppServer; }
    static void TearDownTestSuite()
    {
        delete xmpp;
        xmpp = nullptr;
    }
    void SetUp() override
    {
        NameCardTest::SetUp();
        ASSERT_TRUE(xmpp->ok()) << xmpp->log().toStdString();
        host_ = std::make_unique<ScopedSetting>("xmpp_host", "127.0.0.1");
        port_ = std::make_unique<ScopedSetting>("xmpp_port", QString::number(xmpp->port()));
        domain_ = std::make_unique<ScopedSetting>("xmpp_domain", ScopedXmppServer::kDomain);
        setGroups();
        app.groupDetail = [](int groupId) { return new LuvoGroupDetailViewController(groupId); };
        xmpp_ = std::make_unique<InstalledXmppManager>();
        manager = &xmpp_->manager;
        manager->loginWithUserIDAndToken(kLuvofan, me->token);
        ASSERT_TRUE(runUntil([&] { return manager->isLogin(); }, 10000));
        pump();
    }
    void TearDown() override
    {
        pump();
        NameCardTest::TearDown();
        manager = nullptr;
        xmpp_.reset();
    }

    // The groups by number; `holdListOf`: that user's list waits for the next list request.
    void setGroups(const QJsonObject& changed = {}, int holdListOf = 0)
    {
        QJsonObject groups{
            {QString::number(kHostGroup), QJsonObject{{"name", "小鹿粉丝群"},
                                                      {"owner", kEverything},
                                                      {"members", QJsonArray{kEverything, kLuvofan}},
                                                      {"max", 200}}},
            {QString::number(kAriaGroup),
             QJsonObject{
                 {"name", "Aria的群"}, {"owner", kAria}, {"members", QJsonArray{kAria, kEverything}}, {"max", 50}}},
            {QString::number(kFanGroup),
             QJsonObject{{"name", "夜聊"}, {"owner", kLuvofan}, {"members", QJsonArray{kLuvofan}}, {"max", 50}}},
        };
        for (auto it = changed.begin(); it != changed.end(); ++it)
            groups.insert(it.key(), it.value());
        QJsonObject state{{"tokens", QJsonObject{{QString::number(kLuvofan), me->token}}},
                          {"groups", groups},
                          {"profiles", QJsonObject{}}};
        if (holdListOf)
            state.insert("hold_list_of", holdListOf);
        static int epoch = 0; // a new world: what the server still held of the last one is dropped
        state.insert("epoch", ++epoch);
        xmpp->setState(state);
    }
    // Lets the service's events and the server's answers through, then settles.
    void pump(int ms = 300)
    {
        // Until the chat host has answered every request still open and the answers' events are
        // through (a silent request holds it to `ms`).
        runUntil([&] { return manager->pendingRequestCount() == 0 && dispatchQueuesIdle(); }, ms);
        drainMainQueue();
        settle(300);
    }
    QStringList rowNames(LuvoNameCardViewController* card)
    {
        QStringList names;
        for (int row = 0; row < card->groupView()->tableView()->numberOfRowsInSection(0); ++row) {
            auto* cell = static_cast<JyGroupCell*>(card->groupView()->tableView()->cellForRowAtIndexPath({0, row}));
            names << (cell ? cell->nameLabel()->text() : QString());
        }
        return names;
    }
    LuvoNameCardViewController* openWithGroups(int userId)
    {
        LuvoNameCardViewController* card = openCard(userId);
        pump(500);
        return card;
    }

    static ScopedXmppServer* xmpp;
    std::unique_ptr<ScopedSetting> host_, port_, domain_;
    std::unique_ptr<InstalledXmppManager> xmpp_;
    LuvoXMPPManager* manager = nullptr;
};

ScopedXmppServer* CardGroupsTest::xmpp = nullptr;

TEST_F(CardGroupsTest, AnotherUsersCardListsTheGroupsTheyCreatedAndAnEmptyAnswerKeepsThem)
{
    LuvoNameCardViewController* card = openWithGroups(kEverything);
    ASSERT_TRUE(runUntil([&] { return !card->groupListArray().isEmpty(); }, 10000));
    EXPECT_EQ(rowNames(card), QStringList{"小鹿粉丝群"}) << "a group the user only joined is left out";
    EXPECT_TRUE(shown(card->groupView()));
    EXPECT_EQ(viewFrame(card->groupView()->tableView()).height(), 60);
    EXPECT_EQ(viewFrame(card->groupView()).y(), card->contentHeight());
    screenshot("profiles", "another_users_card_groups");

    // The user is in no group now: an empty answer on reappearance changes nothing.
    setGroups(
        {{QString::number(kHostGroup), QJsonObject{{"name", "x"}, {"owner", kAria}, {"members", QJsonArray{kAria}}}},
         {QString::number(kAriaGroup), QJsonObject{{"name", "y"}, {"owner", kAria}, {"members", QJsonArray{kAria}}}}});
    card->updateGroupView();
    pump(500);
    EXPECT_EQ(rowNames(card), QStringList{"小鹿粉丝群"});

    // A list with none of the user's own groups hides the section.
    setGroups({{QString::number(kHostGroup),
                QJsonObject{{"name", "x"}, {"owner", kAria}, {"members", QJsonArray{kAria, kEverything}}}}});
    card->updateGroupView();
    ASSERT_TRUE(runUntil([&] { return card->groupListArray().isEmpty(); }, 10000));
    pump();
    EXPECT_FALSE(shown(card->groupView()));
}

TEST_F(CardGroupsTest, TheOwnCardMarksTheGroupsOthersCreated)
{
    ASSERT_TRUE(runUntil([&] { return manager->groupList().size() == 2; }, 10000));
    LuvoNameCardViewController* card = openWithGroups(0);
    const QStringList names = rowNames(card);
    ASSERT_EQ(names.size(), 2);
    const QString onlyMyself = localizedString("Only myself can see");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(name.contains(onlyMyself), name.startsWith("小鹿粉丝群"));
    }
}

TEST_F(CardGroupsTest, AListForSomeoneElseAnsweredMeanwhileStaysApart)
{
    // The room asks for its host's list first; the server answers the card's list before it.
    setGroups({}, kAria);
    manager->fetchUserGroupList(kAria);
    LuvoNameCardViewController* card = openWithGroups(kEverything);
    pump(1000);
    EXPECT_EQ(rowNames(card), QStringList{"小鹿粉丝群"});
    EXPECT_TRUE(shown(card->groupView()));
}

TEST_F(CardGroupsTest, ARowReturnsToTheSameGroupReplacesAnotherAndPushesOtherwise)
{
    // No group profile under the card: a new one is pushed.
    LuvoNameCardViewController* card = openWithGroups(kEverything);
    ASSERT_TRUE(runUntil([&] { return !card->groupListArray().isEmpty(); }, 10000));
    NavigationController* nav = card->navigationController();
    card->groupView()->tableViewDidSelectRowAtIndexPath(card->groupView()->tableView(), {0, 0});
    settle(1000);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto* pushed = qobject_cast<LuvoGroupDetailViewController*>(nav->topViewController());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->groupID(), kHostGroup);

    // Opened from that group's profile: the row goes back to it.
    LuvoNameCardViewController* above = pushCard(pushed, kEverything);
    pump(500);
    ASSERT_TRUE(runUntil([&] { return !above->groupListArray().isEmpty(); }, 10000));
    above->groupView()->tableViewDidSelectRowAtIndexPath(above->groupView()->tableView(), {0, 0});
    settle(1000);
    EXPECT_EQ(nav->topViewController(), pushed);
    ASSERT_EQ(nav->viewControllers().size(), 2u);

    // Opened from another group's profile: that profile makes way for the row's group.
    auto* other = new LuvoGroupDetailViewController(kAriaGroup);
    nav->popToRootViewController(false);
    settle(500);
    nav->pushViewController(other, false);
    settle(500);
    LuvoNameCardViewController* third = pushCard(other, kEverything);
    pump(500);
    ASSERT_TRUE(runUntil([&] { return !third->groupListArray().isEmpty(); }, 10000));
    third->groupView()->tableViewDidSelectRowAtIndexPath(third->groupView()->tableView(), {0, 0});
    settle(1000);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto* replaced = qobject_cast<LuvoGroupDetailViewController*>(nav->topViewController());
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->groupID(), kHostGroup);
}

} // namespace
