// The group lists: My groups before and after the login, another user's groups, and the row.
#include "tests/groupchat_pages/group_pages_fixture.h"

#include "Luvo/Common/JyGroupCell.h"
#include "Luvo/GroupChat/JyGroupListView.h"
#include "Luvo/GroupChat/LuvoGroupSelectViewController.h"
#include "Luvo/GroupChat/LuvoMyGroupViewController.h"

#include "platform/uikit/navigation_controller.h"

class ListsTest : public GroupPagesTest {};

TEST_F(ListsTest, MyGroupsShowsTheListAtOnceWhenLoggedInAndKeepsAnUnchangedList)
{
    // Logging in first leaves the page nothing to wait for, hence neither a loading view nor a
    // running timer below.
    ASSERT_TRUE(login());
    auto* mine = openScreen(new LuvoMyGroupViewController);
    pump();
    EXPECT_EQ(mine->loadingView(), nullptr);
    EXPECT_FALSE(mine->timerRunning());
    // In the default state 42 is a member of 300 and 301 only.
    ASSERT_EQ(mine->listView()->numberOfRowsInSection(0), 2);
    auto* row = static_cast<JyGroupCell*>(mine->listView()->cellForRowAtIndexPath(IndexPath{0, 0}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nameLabel()->text(), "夜聊");
    EXPECT_EQ(row->numberLabel()->text(), QString::number(kMemberGroup));
    screenshot("groupchat", "my_groups");

    // The same list again redraws nothing; a row opens the group's profile.
    const int reloads = mine->listView()->reusableCellCount();
    // The manager's own list equals the one on show. The reusable cell count serves as the trace
    // of a redraw, so it is read before and compared after.
    mine->listView()->setGroupList(manager->groupList());
    EXPECT_EQ(mine->listView()->reusableCellCount(), reloads);
    // Row 0 was 300, so row 1 is 301. The fixture's entry points build the real profile
    // controller, which the cast below relies on.
    mine->listView()->tableViewDidSelectRowAtIndexPath(mine->listView(), IndexPath{0, 1});
    settle(500);
    auto* profile = qobject_cast<LuvoGroupDetailViewController*>(mine->navigationController()->topViewController());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->groupID(), kOwnGroup);
}

TEST_F(ListsTest, MyGroupsWaitsForTheLoginAtMostFifteenSeconds)
{
    auto* mine = openScreen(new LuvoMyGroupViewController);
    settle(100);
    EXPECT_NE(mine->loadingView(), nullptr);
    EXPECT_TRUE(mine->timerRunning());
    // Moves the virtual clock, so the limit passes without a real wait of that length.
    advance(LuvoMyGroupViewController::kLoadingTimeoutMs);
    settle(100);
    EXPECT_EQ(mine->loadingView(), nullptr);
    EXPECT_TRUE(showsText(localizedString("Loading Failed")));
    // The list still follows a later login.
    ASSERT_TRUE(login());
    pump();
    EXPECT_EQ(mine->listView()->numberOfRowsInSection(0), 2);
}

TEST_F(ListsTest, MyGroupsEmptyShowsTheEmptyState)
{
    // Both of 42's groups are replaced by versions with 43 as sole member. The other default
    // groups never held 42, so the list comes out empty.
    setState(
        {{QString::number(kMemberGroup),
          QJsonObject{{"name", "x"}, {"owner", kOwner}, {"members", QJsonArray{kOwner}}}},
         {QString::number(kOwnGroup), QJsonObject{{"name", "y"}, {"owner", kOwner}, {"members", QJsonArray{kOwner}}}}});
    ASSERT_TRUE(login());
    openScreen(new LuvoMyGroupViewController);
    pump();
    EXPECT_TRUE(showsText(localizedString("您还没有加入群组")));
    screenshot("groupchat", "my_groups_empty");
}

TEST_F(ListsTest, AnotherUsersGroupsListAndTheOnlyMyselfSuffix)
{
    auto group = std::make_shared<LuvoXMPPGroupObject>();
    group->groupID = kOpenGroup;
    group->name = QStringLiteral("Aria的群");
    // No login is needed, because the page is handed its groups by the caller.
    auto* select = openScreen(new LuvoGroupSelectViewController({group}));
    settle();
    EXPECT_EQ(select->title(), localizedString("TA的群组"));
    EXPECT_TRUE(showsText("Aria的群"));
    screenshot("groupchat", "her_groups");

    JyGroupCell* cell = JyGroupCell::loadFromNib();
    // The last argument asks for the suffix, which follows the name without a space.
    cell->setInfo(QStringLiteral("ABC"), QString(), 7, true);
    EXPECT_EQ(cell->nameLabel()->text(), "ABC" + localizedString("Only myself can see"));
    EXPECT_EQ(cell->numberLabel()->text(), "7");
    // This cell was never put in a table, so the test deletes it itself.
    delete cell;
}
