// Rooms a user visits from the application's start, through the window and the devserver: a room
// whose host is off air (the user's own from the Me tab, a followed user's from the follows list)
// shows the host's news, and its way out is at hand from the first moment, also while the room
// still loads; a membership bought in the mall opens the members' room at once; the way back from a
// show's ticket page leads to the show with nothing over it; the stage's lines stay behind the
// host's strip.
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/HDRoom/HDVideoViewController.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NameCard/LuvoMyFollowController.h"
#include "Luvo/NameCard/LuvoUserListDataSource.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "devserver/areas/vote_handlers.h"
#include "devserver/core/default_handlers.h"
#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "tests/pages/pages_fixture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace pagestest {
namespace {

constexpr int kNightOwl = 200002;
constexpr int kMembersRoom = 100104;
constexpr int kShowRoom = 100103;
constexpr int kLiveRoom = 100101;

class VisitsTest : public PagesTest {
protected:
    // A tap on the row of the list on top that shows `text`.
    void tapRowShowing(const QString& text)
    {
        QWidget* row = nullptr;
        ASSERT_TRUE(runUntil(
            [&] {
                settle(100);
                for (Label* label : window->findChildren<Label*>()) {
                    if (label->text() != text || !isShowing(label))
                        continue;
                    for (QWidget* v = label; v && !row; v = v->parentWidget())
                        if (v->inherits("TableViewCell"))
                            row = v;
                }
                return row != nullptr;
            },
            kReplyMs))
            << "no row shows " << text.toStdString();
        tap(QPointF(row->mapTo(window, row->rect().center())));
    }
    // The normal room on top, once it has appeared.
    VideoChatViewController* waitForRoom()
    {
        auto* room = waitForTop<VideoChatViewController>();
        if (room)
            settle(300);
        return room;
    }
    // Waits until the room is in: the loading view gone, the heartbeat on.
    void waitUntilEntered(VideoChatViewController* room)
    {
        ASSERT_TRUE(runUntil(
            [&] {
                settle(100);
                if (showing(QStringLiteral("roomGuideView")))
                    tap(QStringLiteral("roomGuideView"));
                return room->isConnected() && !room->loadingView();
            },
            kReplyMs))
            << "the room did not let the user in";
    }
    // From the hall: taps the live room's tile and waits until the room lets the user in.
    VideoChatViewController* enterLiveRoom()
    {
        const QString tile = QStringLiteral("roomTile%1").arg(kLiveRoom);
        waitUntilShowing(tile, kReplyMs);
        tap(tile);
        VideoChatViewController* room = waitForRoom();
        if (room)
            waitUntilEntered(room);
        return room;
    }
    // The room's way out is on screen and nothing covers it; a tap on it leaves the room at once.
    void leaveAtOnce(VideoChatViewController* room, const char* shot)
    {
        QWidget* back = shown(QStringLiteral("roomBackButton"));
        ASSERT_NE(back, nullptr) << "the room shows no way out";
        const QPoint centre = back->mapTo(window, back->rect().center());
        QWidget* hit = window->childAt(centre);
        EXPECT_TRUE(hit == back || back->isAncestorOf(hit))
            << "covered by " << (hit ? hit->metaObject()->className() : "nothing") << " "
            << (hit ? hit->objectName().toStdString() : std::string());
        if (shot)
            screenshot("visits", QString::fromLatin1(shot));
        QPointer<VideoChatViewController> open(room);
        tap(QPointF(centre));
        settle(600);
        EXPECT_TRUE(!open || topScreen() != open) << "the room is still there";
    }
};

// The room of a host who is off air, reached as a user reaches it: the own one from the Me tab's
// first row, a followed user's from the follows list.
struct OffAirWay {
    const char* name;
    const char* account;
    const char* password;
    const char* meRow;     // the Me tab's row
    const char* followRow; // the follows list's row, when the way goes through it
    int roomId;
};

class OffAirRoomTest : public VisitsTest, public ::testing::WithParamInterface<OffAirWay> {};

TEST_P(OffAirRoomTest, ShowsTheHostsNewsAndLetsTheUserLeave)
{
    const OffAirWay& way = GetParam();
    storeLogin(way.account, way.password);
    launch();
    tapShown(QStringLiteral("tab3"));
    settle(600);
    tapRowShowing(localizedString(QString::fromUtf8(way.meRow)));
    if (way.followRow) {
        ASSERT_NE(waitForTop<LuvoMyFollowController>(), nullptr);
        tapRowShowing(QString::fromUtf8(way.followRow));
    }
    VideoChatViewController* room = waitForRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->roomID(), way.roomId);
    waitUntilEntered(room);
    // No stream: the stage holds the host's news.
    EXPECT_EQ(room->stage()->stageType(), VideoChatViewController::kStageNews);
    EXPECT_EQ(room->stage()->currentView(), room->stage()->newsView());
    EXPECT_EQ(room->nickName(), QStringLiteral("夜猫子"));
    settle(1000);
    screenshot("visits", QString::fromLatin1(way.name));
    // The own room's one-time usage notice comes first; it goes with its button.
    if (showing(QStringLiteral("noticeDialog")))
        tapShown(QStringLiteral("noticeConfirmButton"));
    settle(300);
    leaveAtOnce(room, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OffAirRoomTest,
    ::testing::Values(OffAirWay{"own_stage", "nightowl", "owl12345", "我的舞台", nullptr, kNightOwl},
                      OffAirWay{"followed_off_air", "luvofan", "luvo2026", "我的关注", "夜猫子", kNightOwl}),
    [](const ::testing::TestParamInfo<OffAirWay>& info) { return std::string(info.param.name); });

// A room whose answer does not come yet: the bar with its way out stays over the loading view for
// as long as it loads, and a tap on it leaves.
TEST_F(VisitsTest, ARoomStillLoadingCanBeLeftAtOnce)
{
    (*server)->handleFrame(luvo::devserver::kMsgTagRoomLogin,
                           [](const luvo::devserver::RoomFrame&, const QJsonObject&) { return QStringList{}; });
    storeLogin("nightowl", "owl12345");
    launch();
    tapShown(QStringLiteral("tab3"));
    settle(600);
    tapRowShowing(localizedString(QStringLiteral("我的舞台")));
    VideoChatViewController* room = waitForRoom();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return room->loadingView() != nullptr;
        },
        kReplyMs));
    // Well past the bar's own time to hide, and still loading.
    settle(VideoChatViewController::kBackButtonHideDelayMs + 3'000);
    ASSERT_NE(room->loadingView(), nullptr);
    EXPECT_TRUE(room->header()->isShowing());
    leaveAtOnce(room, "still_loading");
}

// The members' room after a membership bought in the mall, without a new login: the room lets the
// member in (before, it refused: full, only for members).
TEST_F(VisitsTest, AMembershipBoughtInTheMallOpensTheMembersRoomAtOnce)
{
    launch();
    ASSERT_FALSE(me()->isVip());
    tapShown(QStringLiteral("tab1"));
    tapWhenReachable(QStringLiteral("shop"), kReplyMs);
    LuvoWebViewController* page = waitForPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(waitForText(page, "#item1 .name", "VIP"), "VIP");
    clickInPage(page, "#buy1");
    EXPECT_EQ(waitForText(page, "#state", "购买成功"), "购买成功");
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return me()->isVip();
        },
        kReplyMs));
    tapShown(QStringLiteral("backButton"));
    settle(600);

    tapShown(QStringLiteral("tab0"));
    settle(600);
    const QString tile = QStringLiteral("roomTile%1").arg(kMembersRoom);
    waitUntilShowing(tile, kReplyMs);
    // The tile's upper left (the hall's prize button lies over its lower right).
    QWidget* tileView = shown(tile);
    ASSERT_NE(tileView, nullptr);
    tap(QPointF(tileView->mapTo(window, QPoint(40, 40))));
    VideoChatViewController* room = waitForRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->roomID(), kMembersRoom);
    waitUntilEntered(room);
    EXPECT_EQ(topAlert(), nullptr) << topAlert()->title().toStdString();
    EXPECT_FALSE(showsText(localizedString(QStringLiteral("Full, you need to buy VIP to enter"))));
    settle(1000);
    screenshot("visits", "members_room");
}

// The paid show's ticket bought on its page: the way back leads to the show at once, and nothing
// is left over its picture (the page held the focus; the show's hidden comment field took it
// over and raised the keyboard, which no tap put away).
TEST_F(VisitsTest, BackFromAShowTicketBoughtLeadsToTheShowWithNothingOverIt)
{
    // Inside the sale, a quarter of an hour before the show (the devserver dates it by the real
    // clock, the application by its own).
    Clock::useVirtualTime(QDateTime::currentMSecsSinceEpoch() - 15 * 60'000);
    storeLogin("nightowl", "owl12345");
    launch();
    const qint64 balance = me()->money;
    const QString tile = QStringLiteral("roomTile%1").arg(kShowRoom);
    waitUntilShowing(tile, kReplyMs);
    tap(tile);
    auto* viewer = waitForTop<HDVideoViewController>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return viewer->isConnected() && viewer->ticket().buyTicketBtn() != nullptr;
        },
        kReplyMs));
    LuvoWebViewController* page = openTicketPage(viewer);
    ASSERT_NE(page, nullptr);
    clickInPage(page, "#buy9001");
    EXPECT_EQ(waitForText(page, "#state", "购票成功"), "购票成功");
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return me()->money == balance - 100;
        },
        kReplyMs));

    tapShown(QStringLiteral("backButton"));
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return topScreen() == viewer;
        },
        8'000))
        << "the first way back did not lead to the show";
    settle(600);
    EXPECT_EQ(Keyboard::firstResponder(), nullptr);
    EXPECT_FALSE(Keyboard::isVisible());
    screenshot("visits", "back_at_the_show");
    // Once the show has taken the new ticket, a tap on the picture shows or hides its bars, as
    // before the purchase.
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return viewer->isConnected() && !viewer->loadingView();
        },
        kReplyMs));
    const bool bars = viewer->navBarVisiable();
    tap(QPointF(viewFrame(viewer->view()).center()));
    settle(600);
    EXPECT_NE(viewer->navBarVisiable(), bars);
    EXPECT_FALSE(Keyboard::isVisible());
}

// The lines that run across the stage (the marquee's, an award's) pass behind the host's strip
// with its follow, notice and share buttons: nothing of them shows through it.
TEST_F(VisitsTest, TheStagesLinesDoNotShowThroughTheHostsStrip)
{
    launch();
    VideoChatViewController* room = enterLiveRoom();
    ASSERT_NE(room, nullptr);
    waitUntilShowing(QStringLiteral("followBtn"), kReplyMs);
    room->header()->cancelHide(); // the strip stays up with the bar
    settle(1000);
    QWidget* info = shown(QStringLiteral("userInfoView"));
    ASSERT_NE(info, nullptr);
    const QRect strip(info->mapTo(window, QPoint(0, 0)), info->size());
    const QImage bare = window->grab(strip).toImage();

    (*server)->pushFrame(kLiveRoom, luvo::devserver::RoomExtrasService::marqueeFrame(
                                        luvo::devserver::RoomExtrasService::demoMarqueeGroup(now())));
    const QJsonObject award{
        {QStringLiteral("MsgTag"), 20020132},
        {QStringLiteral("roomId"), kLiveRoom},
        {QStringLiteral("playFlash"), 1},
        {QStringLiteral("winType"), 500},
        {QStringLiteral("times"), 1},
        {QStringLiteral("count"), 5000},
        {QStringLiteral("userInfo"), QJsonObject{{QStringLiteral("userId"), 200002},
                                                 {QStringLiteral("nickname"), QStringLiteral("夜猫子")},
                                                 {QStringLiteral("isMys"), 0}}},
        {QStringLiteral("gift"), QJsonObject{{QStringLiteral("giftId"), 1002},
                                             {QStringLiteral("giftName"), QStringLiteral("棒棒糖")},
                                             {QStringLiteral("catalogName"), QStringLiteral("幸运")}}}};
    (*server)->pushFrame(kLiveRoom, QString::fromUtf8(QJsonDocument(award).toJson(QJsonDocument::Compact)));
    // The lines cross the whole strip in a few seconds: each step, the strip looks as it did.
    int differing = 0;
    for (int step = 0; step < 40; ++step) {
        settle(250);
        if (window->grab(strip).toImage() != bare) {
            if (differing++ == 0)
                screenshot("visits", "lines_behind_strip");
        }
    }
    EXPECT_EQ(differing, 0) << "the lines showed through the strip";
    screenshot("visits", "lines_passed");
}

// The contest's button on the stage and the 视频 menu share the stage's right side: the open menu
// lies over the button where they meet.
TEST_F(VisitsTest, TheOpenVideoMenuLiesOverTheContestButton)
{
    launch();
    VideoChatViewController* room = enterLiveRoom();
    ASSERT_NE(room, nullptr);
    room->header()->cancelHide(); // the bar and its button stay up
    waitUntilShowing(QStringLiteral("stageVoteBtn"), kReplyMs);
    tap(QStringLiteral("videoButton"));
    settle(1000);
    QWidget* menu = shown(QStringLiteral("videoTypeDownView"));
    QWidget* vote = shown(QStringLiteral("stageVoteBtn"));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(vote, nullptr);
    const QRect menuArea(menu->mapTo(window, QPoint(0, 0)), menu->size());
    const QRect voteArea(vote->mapTo(window, QPoint(0, 0)), vote->size());
    const QRect both = menuArea.intersected(voteArea);
    screenshot("visits", "video_menu_over_contest");
    ASSERT_FALSE(both.isEmpty()) << "apart: the menu " << menuArea.y() << "-" << menuArea.bottom() << ", the button "
                                 << voteArea.y() << "-" << voteArea.bottom();
    QWidget* top = window->childAt(both.center());
    EXPECT_TRUE(top == menu || menu->isAncestorOf(top)) << (top ? top->metaObject()->className() : "nothing");
}

} // namespace
} // namespace pagestest
