// Contest voting in the room: the stage's vote button (added when the host's record arrives, gone
// 30 s later unless its panel shows), the panel's height by the number of contests, voting down to
// no votes left ("La Vote" at once), and the toast for each refusal the server may give.
#include "tests/room_extras/extras_fixture.h"

#include "Luvo/RoomStageCorners.h"
#include "Luvo/VoteViewCell.h"

#include "platform/string_table.h"
#include "platform/uikit/scroll_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonArray contests(int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out << QJsonObject{{"matchId", 10 + i}, {"matchTitle", QStringLiteral("大赛%1").arg(i + 1)},
                           {"playId", 100 + i}, {"playTitle", "复赛"},
                           {"rank", i + 1},     {"ticketCount", 50 * (i + 1)}};
    return out;
}

class VoteTest : public RoomExtrasTest {
protected:
    QWidget* panel(VideoChatViewController* room) const
    {
        return room->voteView() ? room->voteView()->findChild<QWidget*>("votePanel") : nullptr;
    }
    QList<VoteViewCell*> rows(VideoChatViewController* room) const
    {
        return room->voteView() ? room->voteView()->findChildren<VoteViewCell*>() : QList<VoteViewCell*>{};
    }
    void openPanel(VideoChatViewController* room)
    {
        room->onVoteBtnClicked();
        waitFor([&] { return room->voteView() != nullptr || !toastText().isEmpty(); });
        settle(0);
    }
};

TEST_F(VoteTest, PanelHeightFollowsTheContests)
{
    const struct {
        int contests;
        qreal height;
        qreal scroll; // 0: no scroll area
    } cases[] = {{1, 158, 0}, {2, 278, 0}, {3, 278, 240}, {5, 278, 240}};
    VideoChatViewController* room = enterRoom();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contests);
        extras.setContests(kRoom, contests(c.contests));
        openPanel(room);
        ASSERT_NE(panel(room), nullptr);
        EXPECT_EQ(viewFrame(panel(room)).height(), c.height);
        EXPECT_EQ(rows(room).size(), c.contests);
        auto* scroll = room->voteView()->findChild<ScrollView*>("voteScrollView");
        EXPECT_EQ(scroll != nullptr, c.scroll > 0);
        if (scroll) {
            EXPECT_EQ(viewFrame(scroll).height(), c.scroll);
            EXPECT_EQ(scroll->contentSize().height(), c.contests * 120);
        }
        if (c.contests == 2)
            screenshot("room_extras", "vote_panel");
        room->closeVoteView();
    }
}

TEST_F(VoteTest, VotingDownToNoneLeftTurnsTheButtonToCanvassing)
{
    extras.setContests(kRoom, contests(1), 2);
    VideoChatViewController* room = enterRoom();
    openPanel(room);
    ASSERT_EQ(rows(room).size(), 1);
    VoteViewCell* row = rows(room).front();
    EXPECT_EQ(row->voteBtn()->titleForState(ControlStateNormal), localizedString("Do Vote"));
    EXPECT_EQ(row->voteDetailLabel()->text(), "50票");
    EXPECT_EQ(row->rankDetailLabel()->text(), "复赛第1名");
    const QStringList toasts{localizedString("Vote Success"), localizedString("Vote Success, La Vote")};
    for (int i = 0; i < 2; ++i) {
        tap("voteBtn");
        waitFor([&] { return toastText() == toasts[i]; });
        settle(ToastView::kDurationMs + 1000);
    }
    EXPECT_EQ(row->voteDetailLabel()->text(), "52票");
    EXPECT_EQ(row->voteBtn()->titleForState(ControlStateNormal), localizedString("La Vote"));
    EXPECT_EQ(dev().requestsForFunc("10002023").size(), 2);
    screenshot("room_extras", "vote_panel_canvass");
}

TEST_F(VoteTest, EveryRefusalHasItsToast)
{
    const struct {
        int code;
        const char* key;
    } cases[] = {{2230008, "Match Not Start"},
                 {2230009, "Match Already End"},
                 {2230010, "Match Already Vote"},
                 {2230011, "Match Vote Reach Limits"},
                 {2230012, "Match Vote Bind Phone Limits"},
                 {1, "Vote Failed"}};
    extras.setContests(kRoom, contests(1));
    VideoChatViewController* room = enterRoom();
    openPanel(room);
    ASSERT_EQ(rows(room).size(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        dev().queueFuncReply("10002023", luvo::devserver::Reply::json({{"TagCode", c.code}}));
        tap("voteBtn");
        waitFor([&] { return toastText() == localizedString(c.key); });
        settle(ToastView::kDurationMs + 1000);
    }
    dev().queueFuncReply("10002023", luvo::devserver::Reply::dropped());
    tap("voteBtn");
    waitFor([&] { return toastText() == localizedString("Vote Failed"); });
    // A refused vote leaves the row as it was.
    EXPECT_EQ(rows(room).front()->voteDetailLabel()->text(), "50票");
}

TEST_F(VoteTest, StageButtonComesWithTheHostAndGoesAfterThirtySeconds)
{
    VideoChatViewController* room = enterRoom();
    waitFor([&] { return viewWithTag(room->stageView(), VideoChatViewController::kVoteBtnTag) != nullptr; });
    // While the seats strip stands on the stage's bottom edge the button waits just above it.
    QWidget* vote = viewWithTag(room->stageView(), VideoChatViewController::kVoteBtnTag);
    auto* strip = window->findChild<QWidget*>(QStringLiteral("sofaAndParkView"));
    ASSERT_NE(strip, nullptr);
    room->setNavBarVisiable(true);
    settle(300);
    ASSERT_FALSE(isViewHidden(strip));
    EXPECT_LE(viewFrame(vote).bottom(), viewFrame(strip).top());
    screenshot("room_extras", "vote_button_over_the_strip");
    room->setNavBarVisiable(false);
    settle(300);
    EXPECT_EQ(viewFrame(vote).top(), kStageVoteBtnTop);
    advance(VideoChatViewController::kHideVoteBtnMs - 100 - 600);
    EXPECT_NE(viewWithTag(room->stageView(), VideoChatViewController::kVoteBtnTag), nullptr);
    advance(200);
    settle(0);
    EXPECT_EQ(viewWithTag(room->stageView(), VideoChatViewController::kVoteBtnTag), nullptr);

    // Without contests a viewer is told so.
    extras.setContests(kRoom, {});
    openPanel(room);
    EXPECT_EQ(room->voteView(), nullptr);
    EXPECT_EQ(toastText(), localizedString("not participate in match"));
}

} // namespace
