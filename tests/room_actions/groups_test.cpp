// The host's groups in the feature box, with the group service's answers scripted: who asks,
// where the button goes, what it opens, its "new" tag, and a destroyed group.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoGroupSelectViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"
#include "tests/room_actions/room_actions_fixture.h"

namespace {

// Answers are handed straight to the room's group callbacks with a null manager, so each test
// decides what the group service says and when.
class HostGroupsTest : public RoomActionsFixture {
protected:
    void SetUp() override
    {
        RoomActionsFixture::SetUp();
        // The flag is a saved setting and could outlive a test. Clearing it makes each test start
        // with the groups not yet visited.
        UserDefaults::standardUserDefaults().setBoolForKey(false, "LuvoVideoChatMagicPanelGroup");
    }
    // The owner decides how the room treats a group: the host's id makes it a created one, another
    // id one the host merely joined.
    static std::shared_ptr<LuvoXMPPGroupObject> group(int id, int owner)
    {
        auto g = std::make_shared<LuvoXMPPGroupObject>();
        g->groupID = id;
        g->createuserid = owner;
        g->name = QStringLiteral("群%1").arg(id);
        return g;
    }
    static std::shared_ptr<LuvoXMPPGroupListMsg> list(QList<std::shared_ptr<LuvoXMPPGroupObject>> groups)
    {
        auto msg = std::make_shared<LuvoXMPPGroupListMsg>();
        msg->groupList = std::move(groups);
        return msg;
    }
    // Leaves `count` buttons in the room's feature box.
    static void keepButtons(VideoChatViewController* room, int count)
    {
        // Buttons are taken from the end. A box that already holds `count` or fewer is left as it
        // is, and none are added.
        while (room->magicPannel()->getButtonCount() > count)
            room->magicPannel()->removeButton(room->magicPannel()->btnArray().last());
    }
    // Signs nobody in, so the account set earlier applies. The settle lets the room's own opening
    // work finish before a test hands in its answer.
    VideoChatViewController* openViewerRoom()
    {
        VideoChatViewController* room = openRoom();
        app.nav = room->navigationController();
        settle();
        return room;
    }
};

TEST_F(HostGroupsTest, OnlyAnotherHostsRoomAsks)
{
    // Signing in with the room's id makes this the user's own room, which must not ask.
    signInAs(kRoom);
    VideoChatViewController* own = openRoom();
    settle();
    EXPECT_EQ(own->actions()->groupQueries(), 0);
    own->onBackButtonTaped(nullptr);
    settle();
    signInAs(kViewer);
    EXPECT_EQ(openViewerRoom()->actions()->groupQueries(), 1);
}

TEST_F(HostGroupsTest, TheButtonGoesBeforeTheLastTwoOrAtTheEnd)
{
    // Pairs of buttons before the answer and the expected index: with 5 the new one goes to 5 - 2
    // = 3, and with 1 there are no two to stay ahead of, so it goes to the end at 1.
    for (const auto& [buttons, index] : {std::pair{1, 1}, std::pair{5, 3}}) {
        SCOPED_TRACE(buttons);
        VideoChatViewController* room = openViewerRoom();
        // Must come before the answer, because the position follows from the number of buttons at
        // that moment.
        keepButtons(room, buttons);
        room->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({group(501, kRoom)}));
        ASSERT_NE(room->actions()->btnGroups(), nullptr);
        EXPECT_EQ(room->magicPannel()->btnArray().indexOf(room->actions()->btnGroups()), index);
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(HostGroupsTest, OneGroupOpensItsPageMoreOpenTheListOfCreatedOnes)
{
    VideoChatViewController* room = openViewerRoom();
    // Nothing, or only joined groups: no button.
    room->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({}));
    room->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({group(900, 42)}));
    EXPECT_EQ(room->actions()->btnGroups(), nullptr);

    room->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({group(501, kRoom)}));
    ASSERT_NE(room->actions()->btnGroups(), nullptr);
    EXPECT_TRUE(room->actions()->btnGroups()->newTag());
    // The groups button lives inside the feature box, so the box has to be opened before it can be
    // tapped.
    tap("magicBoxButton");
    settle();
    screenshot("room_actions", "groups_button");
    tap("herGroupsBtn");
    settle();
    auto* detail = qobject_cast<LuvoGroupDetailViewController*>(app.nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->groupID(), 501);
    EXPECT_FALSE(room->actions()->btnGroups()->newTag());
    // Back to the room, so that the next page found on top is the one opened by the second visit.
    app.nav->popViewController(false);
    settle();

    room->actions()->queryGroups();
    room->actions()->xmppManagerDidFetchUserGroupList(nullptr,
                                                      list({group(501, kRoom), group(900, 42), group(502, kRoom)}));
    // Calling the handler directly spares opening the box again.
    room->actions()->visitHerGroups(room->actions()->btnGroups());
    settle();
    auto* select = qobject_cast<LuvoGroupSelectViewController*>(app.nav->topViewController());
    ASSERT_NE(select, nullptr);
    // Group 900 belongs to 42 and is dropped, leaving 501 and 502 in the order received. A wrong
    // size stops the test before the list is indexed.
    ASSERT_EQ(select->groupList().size(), 2);
    EXPECT_EQ(select->groupList()[0]->groupID, 501);
    EXPECT_EQ(select->groupList()[1]->groupID, 502);
}

// The tag is remembered for the user and not per host: one visit in the first room also takes it
// off in the second.
TEST_F(HostGroupsTest, TheNewTagStaysUntilAnyHostsGroupsOpen)
{
    VideoChatViewController* room = openViewerRoom();
    room->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({group(501, kRoom)}));
    EXPECT_TRUE(room->actions()->btnGroups()->newTag());
    room->actions()->queryGroups(); // asked again: rebuilt, still new
    room->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({group(501, kRoom)}));
    EXPECT_TRUE(room->actions()->btnGroups()->newTag());
    room->actions()->visitHerGroups(room->actions()->btnGroups());
    settle();
    // The visit put a page above the room, which has to go before the room itself is left.
    app.nav->popToRootViewController(false);
    room->onBackButtonTaped(nullptr);
    settle();

    // Another host's room: no tag any more.
    VideoChatViewController* other = openRoom(kRoom + 1);
    settle();
    // The owner has to be this room's host; with kRoom the group would count as joined and no
    // button would appear.
    other->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({group(601, kRoom + 1)}));
    ASSERT_NE(other->actions()->btnGroups(), nullptr);
    EXPECT_FALSE(other->actions()->btnGroups()->newTag());
}

TEST_F(HostGroupsTest, DestroyingTheOnlyGroupRemovesTheButton)
{
    VideoChatViewController* room = openViewerRoom();
    room->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({group(501, kRoom)}));
    // This count includes the groups button, hence the one less after the group is destroyed.
    const int buttons = room->magicPannel()->getButtonCount();
    // Another group's end changes nothing.
    auto other = std::make_shared<LuvoXMPPDestroyGroupMsg>();
    // The message names the group by its id as text; "900" does not match the host's 501.
    other->from = "900";
    room->actions()->xmppManagerDidReceiveDestroyGroupMsg(nullptr, other);
    // The one query is from opening the room; a matching destroy message makes it two.
    EXPECT_EQ(room->actions()->groupQueries(), 1);
    ASSERT_NE(room->actions()->btnGroups(), nullptr);

    auto destroyed = std::make_shared<LuvoXMPPDestroyGroupMsg>();
    destroyed->from = "501";
    room->actions()->xmppManagerDidReceiveDestroyGroupMsg(nullptr, destroyed);
    EXPECT_EQ(room->actions()->groupQueries(), 2);
    // The button goes at once, without waiting for the answer to the new query.
    EXPECT_EQ(room->actions()->btnGroups(), nullptr);
    EXPECT_EQ(room->magicPannel()->getButtonCount(), buttons - 1);
    room->actions()->xmppManagerDidFetchUserGroupList(nullptr, list({group(900, 42)}));
    EXPECT_EQ(room->actions()->btnGroups(), nullptr);
}

} // namespace
