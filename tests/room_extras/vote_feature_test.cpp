// Contest voting as a feature on a fake room over the devserver: the stage button when the host's
// record comes (a viewer's goes after 30 s, the broadcaster's stays), the panel's height by the
// number of contests, voting down to no votes left ("La Vote" at once, then canvassing), the toast
// for each refusal the server may give, and in the user's own broadcast every row canvasses. A
// contest's details open through the application's door. No room screen, no browser.
#include "Luvo/roomMore/RoomVote.h"
#include "Luvo/roomMore/VoteViewCell.h"

#include "devserver/areas/vote_handlers.h"
#include "platform/string_table.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/touch.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/room_feature_test.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Runs the vote feature directly against a fake room and a devserver in the same process. Each
// test seeds the server's contests, attaches the feature, then opens the panel or marks the host's
// area, and reads back widgets, toasts, posted events and the requests the server recorded.
// attach() has to come before openPanel(), because it creates the feature. The room's state and
// the feature carry over between the passes of a looped test, so such a test closes or resets what
// it opened.
QJsonArray contests(int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out << QJsonObject{{"matchId", 10 + i}, {"matchTitle", QStringLiteral("大赛%1").arg(i + 1)},
                           {"playId", 100 + i}, {"playTitle", "复赛"},
                           {"rank", i + 1},     {"ticketCount", 50 * (i + 1)}};
    return out;
}

// What the feature posts for the room (placing its stage button) and for the actions (canvassing).
class VotePosts : public QObject {
public:
    int placed = 0;
    QStringList canvassed;

    void listen(RoomEvents& events)
    {
        events.vote.voteButtonShown.subscribe(this, [this](QWidget*) { ++placed; });
        events.vote.canvassAsked.subscribe(this, [this](const QString& matchTitle) { canvassed << matchTitle; });
    }
};

class VoteFeatureTest : public RoomFeatureTest<RoomVote> {
protected:
    void SetUp() override
    {
        RoomFeatureTest::SetUp();
        extras.install(server->server());
        // Subscribes once per test and before any feature exists. The subscriptions hang on the
        // room's events, so they outlive a feature that attach() replaces.
        posts.listen(room->events());
        openScreen(room->screen());
    }

    void attach()
    {
        room->state().nickName = QStringLiteral("小鹿");
        feature = std::make_unique<RoomVote>();
        feature->attach(*room);
    }
    // Ends with either a panel or a new toast, so the caller must check panel() for null. The
    // toasts are counted before opening; otherwise one left from an earlier step would end the
    // wait at once.
    void openPanel()
    {
        const qsizetype toasts = room->toasts.size();
        feature->open();
        waitFor([&] { return feature->panel() != nullptr || room->toasts.size() > toasts; });
        settle(0);
    }
    QList<VoteViewCell*> rows() const
    {
        return feature->panel() ? feature->panel()->findChildren<VoteViewCell*>() : QList<VoteViewCell*>{};
    }
    // Searches the stage by tag instead of asking the feature, so it still works after
    // feature.reset().
    QWidget* stageButton() const { return viewWithTag(room->slot(RoomContext::Slot::Stage), RoomVote::kButtonTag); }
    // Taps `button` and waits for the toast it brings.
    QString tapForToast(Button* button)
    {
        const qsizetype toasts = room->toasts.size();
        Touch::tap(button);
        waitFor([&] { return room->toasts.size() > toasts; });
        return room->toasts.last();
    }

    VotePosts posts;
    FakeWebEntryPoints web;
    luvo::devserver::RoomExtrasService extras;
};

TEST_F(VoteFeatureTest, TheStageButtonComesWithTheHostsRecordAndOnlyAViewersGoes)
{
    const struct {
        bool broadcasting;
        bool staysAfterThirtySeconds;
    } cases[] = {{false, false}, {true, true}};
    extras.setContests(kRoom, contests(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.broadcasting);
        room->state().liveChatMode = c.broadcasting;
        posts.placed = 0;
        attach();
        // Attaching alone places no button; marking the Host area below is what brings it.
        EXPECT_EQ(stageButton(), nullptr);
        room->state().markChanged(RoomState::Area::Host);
        waitFor([&] { return stageButton() != nullptr; });
        EXPECT_EQ(posts.placed, 1);
        room->state().markChanged(RoomState::Area::Host); // a second record adds no second button
        // A button that must not appear cannot be waited for, so the test allows it a fixed time
        // to show up.
        settle(500);
        EXPECT_EQ(posts.placed, 1);
        advance(RoomVote::kHideButtonMs + 1000);
        settle(0);
        EXPECT_EQ(stageButton() != nullptr, c.staysAfterThirtySeconds);
        feature.reset();
        // The next pass expects an empty stage. Deleting a null pointer does nothing, so this also
        // fits the pass where the button has already gone.
        delete stageButton();
    }
}

TEST_F(VoteFeatureTest, PanelHeightFollowsTheContests)
{
    // The second contest adds 120, the height of one row (158 to 278). From three contests on the
    // panel stays at 278 and two rows, 240, show in the scroll area.
    const struct {
        int contests;
        qreal height;
        qreal scroll; // 0: no scroll area
    } cases[] = {{1, 158, 0}, {2, 278, 0}, {3, 278, 240}, {5, 278, 240}};
    attach();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contests);
        extras.setContests(kRoom, contests(c.contests));
        openPanel();
        QWidget* panel = feature->panel() ? feature->panel()->findChild<QWidget*>("votePanel") : nullptr;
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(viewFrame(panel).height(), c.height);
        EXPECT_EQ(rows().size(), c.contests);
        auto* scroll = feature->panel()->findChild<ScrollView*>("voteScrollView");
        EXPECT_EQ(scroll != nullptr, c.scroll > 0);
        if (scroll) {
            EXPECT_EQ(viewFrame(scroll).height(), c.scroll);
            // The content keeps its full height: five contests make 600 inside a view of 240.
            EXPECT_EQ(scroll->contentSize().height(), c.contests * 120);
        }
        if (c.contests == 2)
            screenshot("room_extras", "vote_panel");
        // openPanel() stops waiting as soon as a panel exists, so one left open would be measured
        // again in the next pass.
        feature->closePanel();
    }
    // Without contests a viewer is told so.
    extras.setContests(kRoom, {});
    openPanel();
    EXPECT_EQ(feature->panel(), nullptr);
    EXPECT_EQ(room->toasts.last(), localizedString("not participate in match"));
}

TEST_F(VoteFeatureTest, VotingDownToNoneLeftTurnsTheButtonToCanvassing)
{
    // The 2 is the number of votes left: the first tap leaves one and the second none.
    extras.setContests(kRoom, contests(1), 2);
    attach();
    openPanel();
    ASSERT_EQ(rows().size(), 1);
    // The same cell is read before and after both votes, so it has to be updated in place: 50
    // tickets become 52.
    VoteViewCell* row = rows().front();
    EXPECT_EQ(row->voteBtn()->titleForState(ControlStateNormal), localizedString("Do Vote"));
    EXPECT_EQ(row->voteDetailLabel()->text(), "50票");
    EXPECT_EQ(row->rankDetailLabel()->text(), "复赛第1名");
    EXPECT_EQ(tapForToast(row->voteBtn()), localizedString("Vote Success"));
    EXPECT_EQ(tapForToast(row->voteBtn()), localizedString("Vote Success, La Vote"));
    EXPECT_EQ(row->voteDetailLabel()->text(), "52票");
    EXPECT_EQ(row->voteBtn()->titleForState(ControlStateNormal), localizedString("La Vote"));
    screenshot("room_extras", "vote_panel_canvass");
    // With no votes left the button canvasses: no third vote goes out.
    Touch::tap(row->voteBtn());
    settle(500);
    EXPECT_EQ(posts.canvassed, QStringList{"大赛1"});
    EXPECT_EQ(server->server().requestsForFunc("10002023").size(), 2);
}

TEST_F(VoteFeatureTest, EveryRefusalHasItsToastAndLeavesTheRow)
{
    // Code 1 has no text of its own and gets the general failure toast.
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
    attach();
    openPanel();
    ASSERT_EQ(rows().size(), 1);
    Button* vote = rows().front()->voteBtn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Queued before the tap so that this vote's request meets it. One reply per tap keeps each
        // code with its own row of the table.
        server->server().queueFuncReply("10002023", luvo::devserver::Reply::json({{"TagCode", c.code}}));
        EXPECT_EQ(tapForToast(vote), localizedString(c.key));
        EXPECT_FALSE(room->loading);
    }
    // A dropped reply carries no TagCode at all, yet ends in the same toast as code 1.
    server->server().queueFuncReply("10002023", luvo::devserver::Reply::dropped());
    EXPECT_EQ(tapForToast(vote), localizedString("Vote Failed"));
    // After seven failed votes the count is still the seeded 50.
    EXPECT_EQ(rows().front()->voteDetailLabel()->text(), "50票");
}

TEST_F(VoteFeatureTest, InTheOwnBroadcastEveryRowCanvassesAndDetailsOpenTheContest)
{
    room->state().liveChatMode = true;
    extras.setContests(kRoom, contests(2));
    attach();
    openPanel();
    ASSERT_EQ(rows().size(), 2);
    for (VoteViewCell* row : rows())
        EXPECT_EQ(row->voteBtn()->titleForState(ControlStateNormal), localizedString("La Vote"));
    // The two taps go to different rows, which shows that each button acts for its own contest:
    // index 1 is "大赛2", index 0 has matchId 10.
    Touch::tap(rows().at(1)->voteBtn());
    Touch::tap(rows().at(0)->matchDetailBtn());
    settle(500);
    EXPECT_EQ(posts.canvassed, QStringList{"大赛2"});
    EXPECT_EQ(web.calls, QStringList{"contest 10"});
    EXPECT_TRUE(server->server().requestsForFunc("10002023").isEmpty());
}

TEST_F(VoteFeatureTest, AGuestIsAskedToLogIn)
{
    room->user = nullptr;
    extras.setContests(kRoom, contests(1));
    attach();
    feature->open();
    // openPanel() is not used here, since it waits for a panel or a toast and a guest is expected
    // to get neither.
    settle(500);
    EXPECT_EQ(room->loginPrompts, 1);
    EXPECT_EQ(feature->panel(), nullptr);
}

} // namespace
