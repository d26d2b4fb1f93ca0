// Contest voting in the whole room: the stage's vote button comes when the host's record arrives,
// waits above the seats strip while the bar shows and goes 30 s later; the feature box's entry tells
// a viewer without contests so. The panel itself: vote_feature_test.cpp.
#include "tests/room_extras/extras_fixture.h"

#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/RoomFeature/RoomStageCorners.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace {

class VoteTest : public RoomExtrasTest {
protected:
    void openPanel(VideoChatViewController* room)
    {
        tapFeatureBoxEntry(room, "比赛投票");
        waitFor([&] { return room->vote()->panel() != nullptr || !toastText().isEmpty(); });
        settle(0);
    }
};

TEST_F(VoteTest, StageButtonComesWithTheHostAndGoesAfterThirtySeconds)
{
    VideoChatViewController* room = enterRoom();
    waitFor([&] { return viewWithTag(room->stageView(), RoomVote::kButtonTag) != nullptr; });
    // While the seats strip stands on the stage's bottom edge the button waits just above it.
    QWidget* vote = viewWithTag(room->stageView(), RoomVote::kButtonTag);
    auto* strip = window->findChild<QWidget*>(QStringLiteral("sofaAndParkView"));
    ASSERT_NE(strip, nullptr);
    room->header()->setShowing(true);
    settle(300);
    ASSERT_FALSE(isViewHidden(strip));
    EXPECT_LE(viewFrame(vote).bottom(), viewFrame(strip).top());
    screenshot("room_extras", "vote_button_over_the_strip");
    room->header()->setShowing(false);
    settle(300);
    EXPECT_EQ(viewFrame(vote).top(), kStageVoteBtnTop);
    advance(RoomVote::kHideButtonMs - 100 - 600);
    EXPECT_NE(viewWithTag(room->stageView(), RoomVote::kButtonTag), nullptr);
    advance(200);
    settle(0);
    EXPECT_EQ(viewWithTag(room->stageView(), RoomVote::kButtonTag), nullptr);

    // Without contests a viewer is told so.
    extras.setContests(kRoom, {});
    openPanel(room);
    EXPECT_EQ(room->vote()->panel(), nullptr);
    EXPECT_EQ(toastText(), localizedString("not participate in match"));
}

} // namespace
