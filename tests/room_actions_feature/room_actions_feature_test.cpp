// The room's actions on a fake room over the devserver: the follow and notice buttons as the room
// state's Follow and Subscription areas report them, the follow prompt a minute after the check
// found a new viewer not following, what the buttons, the prompt and the notice's confirm ask of the
// room, sharing (the bar away, the picture, the sheet, the texts and link by case, the hand-over),
// WeChat's answer told in the room, and canvassing for a contest. No room screen, no browser.
#include "Luvo/RoomActions/JyFollowPromptButton.h"
#include "Luvo/RoomActions/RoomActions.h"

#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LXActivity.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"
#include "devserver/areas/room_actions_handlers.h"
#include "platform/outside_platforms.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"
#include "tests/support/room_feature_test.h"
#include "tests/webpage/web_fixture.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace {

using luvo_tools_detail::localizedFormat;

// What the actions post for the room, as text.
class ActionsPosts : public QObject {
public:
    // The tests compare this whole list, so a missing, extra or misplaced post fails. They clear
    // it right before the step under test.
    QStringList calls;

    // Subscribes to the room's events rather than to the feature, so one call in SetUp is enough:
    // a feature made later by attach() posts to the same events and is recorded here too.
    void listen(RoomEvents& events)
    {
        events.actions.barHideAsked.subscribe(this, [this] { calls << "hideBar"; });
        events.actions.followAsked.subscribe(this, [this](RoomActionEvents::Follow request) {
            // Turns the request into the text that the expectation tables use. Both follow
            // requests share the word "follow" and differ by the digit, 1 standing for a follow
            // that comes before the notice. There is no default branch, so a value without a case
            // would leave no trace in the list.
            switch (request) {
            case RoomActionEvents::Follow::Follow: calls << "follow 0"; break;
            case RoomActionEvents::Follow::FollowBeforeNotice: calls << "follow 1"; break;
            case RoomActionEvents::Follow::Unfollow: calls << "unFollow"; break;
            case RoomActionEvents::Follow::Subscribe: calls << "subscribe"; break;
            case RoomActionEvents::Follow::Unsubscribe: calls << "unsubscribe"; break;
            }
        });
        events.actions.reenterAsked.subscribe(this, [this] { calls << "reenter"; });
        // Keeps the number of groups and drops the groups themselves: two groups are recorded as
        // "groups 2".
        events.actions.groupsAsked.subscribe(this, [this](const QList<std::shared_ptr<LuvoXMPPGroupObject>>& groups) {
            calls << QStringLiteral("groups %1").arg(groups.size());
        });
    }
};

// Runs RoomActions against the fake room with three stand-alone buttons in place of the host
// information's row. Tests change the room state through report(), tap widgets by object name and
// read what was asked from `host.calls` or from the fake room's own lists. A test that needs a
// fresh feature in the middle calls attach() again.
class RoomActionsFeatureTest : public RoomFeatureTest<RoomActions> {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use the room it provides.
        RoomFeatureTest::SetUp();
        // The & is deliberate: put unescaped into a query string, it would end the value there.
        // The name is part of the share texts compared below.
        room->state().nickName = QStringLiteral("主播&小美");
        host.listen(room->events());
        openScreen(room->screen());
        attach();
    }

    // A new feature over the host information's buttons (a row at the top of the room).
    void attach()
    {
        // The feature goes before the row, because it was given the row's buttons and must not
        // outlive them while still in use. On the first call both are null, and resetting or
        // deleting null does nothing.
        feature.reset();
        delete row_.data();
        row_ = new View(QRectF(0, 0, 320, 44));
        addSubview(room->slot(RoomContext::Slot::Overlay), row_);
        // The object names matter: tap() and the expectation tables find the buttons by them. As
        // children of the row, the buttons are deleted together with it at the next attach().
        const auto make = [&](const char* name, qreal x) {
            auto* button = new Button(QRectF(x, 8, 72, 28), row_);
            button->setObjectName(QLatin1String(name));
            button->show();
            return button;
        };
        Button* follow = make("followBtn", 8);
        Button* notify = make("notifyBtn", 88);
        Button* share = make("shareBtn", 168);
        // Share gets its title here, while follow and notice are left blank. The first test
        // expects titles on those two straight after attaching, so they must come from the
        // feature.
        share->setTitleForState(localizedString("分享"));
        feature = std::make_unique<RoomActions>();
        // The buttons are handed over before attach(), so the feature already has them when it
        // first meets the room and its state.
        feature->setButtons(follow, notify, share);
        feature->attach(*room);
        settle(0);
    }
    // The room state's area as the room's checks and changes write it.
    void report(RoomState::Area area, bool value)
    {
        // Writes the fields first and marks the area last, so that a watcher told of the change
        // reads the new value and not the old one.
        RoomState& state = room->state();
        if (area == RoomState::Area::Follow) {
            state.followed = value;
            // Separates "checked and not following" from "not checked yet", as `followed` is false
            // in both cases. A test that wants a first check again sets this back to false.
            state.followChecked = true;
        } else {
            // Any area other than Follow lands here, so call this with Follow or Subscription and
            // nothing else.
            state.subscribed = value;
        }
        state.markChanged(area);
    }
    // The room's panel of entries as the feature box, with `entries` entries of other features.
    JyMagicPannel* useFeatureBox(int entries)
    {
        // The box's top is at the stage's height, which puts it directly below the stage. Tests
        // that need several boxes delete the one returned before asking for the next.
        auto* box = new JyMagicPannel(QRectF(0, FakeRoomContext::kStageHeight, 320, 240));
        box->setObjectName(QStringLiteral("magicPannel"));
        addSubview(room->slot(RoomContext::Slot::Overlay), box);
        box->show();
        for (int i = 0; i < entries; ++i)
            box->addButtonWithTitleAndIconAndTargetAndAction(QStringLiteral("entry %1").arg(i), QString(), box,
                                                             [](Button*) {});
        // The box is given to the room already filled. Tests call this before attach(), so the new
        // feature finds the box and its other entries in place.
        room->setFeatureBox(box);
        return box;
    }
    // Gives null while no such sheet is open, which the tests use to show that a sheet has not
    // come yet. The room's share and the canvassing use different names, so one cannot be taken
    // for the other.
    LXActivity* sheet(const char* name = "shareSheet") const { return window->findChild<LXActivity*>(name); }
    // Parsing the link lets the tests ask for its values by name, whatever their order in the
    // address.
    static QUrlQuery linkQuery(const QString& link) { return QUrlQuery(QUrl(link).query()); }

    // Reset before the share adapters are made: the WeChat adapter registers the app id.
    OutsidePlatformsReset platforms;
    FakeWebEntryPoints web;
    ActionsPosts host;
    // Becomes null by itself if the row is deleted along with its parent view, so the delete in
    // attach() cannot hit a row that has already gone.
    QPointer<QWidget> row_;
};

TEST_F(RoomActionsFeatureTest, TheButtonsShowWhatTheRoomStateReports)
{
    // Nothing has been reported yet, so these are the titles for a viewer who neither follows nor
    // subscribes.
    EXPECT_EQ(feature->followBtn()->currentTitle(), localizedString("关注"));
    EXPECT_EQ(feature->notifyBtn()->currentTitle(), localizedString("开播通知"));
    const struct {
        RoomState::Area area;
        bool value;
        const char* follow;
        const char* notify;
    } rows[] = {
        {RoomState::Area::Follow, true, "取消关注", "开播通知"},
        {RoomState::Area::Subscription, true, "取消关注", "已订阅"},
        {RoomState::Area::Follow, false, "关注", "已订阅"},
        {RoomState::Area::Subscription, false, "关注", "开播通知"},
    };
    // The rows build on each other and change one area at a time, which shows that a report leaves
    // the other button alone. The second row, for example, changes the subscription, and follow
    // must still read 取消关注 from the first.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.follow) + " " + row.notify);
        report(row.area, row.value);
        EXPECT_EQ(feature->followBtn()->isSelected(), QString(row.follow) == "取消关注");
        EXPECT_EQ(feature->followBtn()->currentTitle(), localizedString(row.follow));
        EXPECT_EQ(feature->notifyBtn()->currentTitle(), localizedString(row.notify));
    }
    screenshot("room_actions_feature", "info_buttons");
}

// The table holds both sides of each limit: 5 follows lead to a prompt and 6 do not, rich level 0
// does and 1 does not. The last row meets both limits but already follows, so it gets none either.
TEST_F(RoomActionsFeatureTest, TheCheckPromptsANewLowLevelViewerAMinuteLater)
{
    const struct {
        const char* name;
        int followCount;
        int richLevel;
        bool followed;
        bool prompted;
    } rows[] = {
        {"new viewer", 5, 0, false, true},
        {"follows six", 6, 0, false, false},
        {"rich level 1", 0, 1, false, false},
        {"already follows", 0, 0, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken back before the new feature is attached, so the report below counts as a first
        // check instead of a later change.
        room->state().followChecked = false;
        room->state().followed = false;
        attach();
        // Count and level are set before the report, because whether a prompt is due is looked at
        // immediately after it.
        room->user->followCount = row.followCount;
        room->user->richLevel = row.richLevel;
        report(RoomState::Area::Follow, row.followed);
        EXPECT_EQ(feature->isFollowPromptPending(), row.prompted);
        EXPECT_EQ(feature->followBtn()->isSelected(), row.followed);
        settle(59'000);
        EXPECT_EQ(window->findChild<JyFollowPromptButton*>(), nullptr);
        // 59 seconds and then 1.5 make 60.5, just past the minute. The two looks together show
        // that the prompt comes neither early nor noticeably late.
        settle(1'500);
        auto* prompt = window->findChild<JyFollowPromptButton*>();
        EXPECT_EQ(prompt != nullptr, row.prompted);
        EXPECT_FALSE(feature->isFollowPromptPending());
        // Removes the prompt so that the next row's search cannot find this one. Where none was
        // shown the pointer is null and the delete does nothing.
        delete prompt;
    }

    // A follow before the minute, here or on another screen, ends the wait.
    room->state().followChecked = false;
    // The user still has the last row's 0 follows and rich level 0, so the unfollowed report below
    // starts a wait again.
    attach();
    report(RoomState::Area::Follow, false);
    ASSERT_TRUE(feature->isFollowPromptPending());
    settle(10'000);
    report(RoomState::Area::Follow, true);
    EXPECT_FALSE(feature->isFollowPromptPending());
    // Together with the 10 seconds before, this is 70 seconds after the first report, well past
    // the time at which the prompt would have come.
    settle(60'000);
    EXPECT_EQ(window->findChild<JyFollowPromptButton*>(), nullptr);
}

TEST_F(RoomActionsFeatureTest, TheButtonsThePromptAndTheNoticeAskTheRoom)
{
    const struct {
        const char* name;
        bool guest;
        bool followed;
        bool subscribed;
        const char* tapped;
        QStringList calls;   // before a confirm
        const char* notice;  // the notice's text, null for none
        QStringList confirm; // what its confirm asks
        int action;          // the action logged, 0 for none
    } rows[] = {
        {"follow", false, false, false, "followBtn", {"follow 0"}, nullptr, {}, 59},
        {"unfollow", false, true, false, "followBtn", {"unFollow"}, nullptr, {}, 59},
        {"subscribe",
         false,
         false,
         false,
         "notifyBtn",
         {},
         "Subscribe to launch notification, you can free the anchor for received notification",
         {"subscribe"},
         61},
        {"unsubscribe",
         false,
         false,
         true,
         "notifyBtn",
         {},
         "Unsubscribe launch notice, you will not receive notification, Are you sure?",
         {"unsubscribe"},
         61},
        {"a guest's follow", true, false, false, "followBtn", {}, nullptr, {}, 0},
        {"a guest's notice", true, false, false, "notifyBtn", {}, nullptr, {}, 0},
        {"the prompt, not subscribed", false, false, false, "followPromptButton", {"follow 1"}, nullptr, {}, 0},
        {"the prompt, subscribed", false, false, true, "followPromptButton", {"follow 0"}, nullptr, {}, 0},
    };
    // Kept aside because the guest rows set the room's user to null, and the later rows need the
    // same user back.
    const std::shared_ptr<MeInfo> me = room->user;
    me->followCount = 6; // no follow prompt of its own
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        report(RoomState::Area::Follow, row.followed);
        report(RoomState::Area::Subscription, row.subscribed);
        room->user = row.guest ? nullptr : me;
        // Cleared after the two reports, so the lists hold what the tap caused and nothing from
        // preparing the state.
        host.calls.clear();
        room->actions.clear();
        room->notices.clear();
        // The login prompts are a running count that is not reset between rows, so the check below
        // looks at the difference.
        const int prompts = room->loginPrompts;
        if (QString(row.tapped) == "followPromptButton") {
            // Shows the prompt directly instead of waiting out the minute, which the 6 follows
            // above would prevent from leading to one.
            feature->followPrompt();
            settle(1'100); // faded in
        }
        tap(row.tapped);
        settle(0);
        // For the notice button this list must still be empty: the tap puts up a question, and the
        // room is asked after the confirm.
        EXPECT_EQ(host.calls, row.calls);
        EXPECT_EQ(room->loginPrompts, prompts + (row.guest ? 1 : 0));
        EXPECT_EQ(room->actions, row.action ? QList<int>{row.action} : QList<int>{});
        if (!row.notice) {
            EXPECT_TRUE(room->notices.isEmpty());
        } else {
            ASSERT_EQ(room->notices.size(), 1);
            EXPECT_EQ(room->notices[0],
                      QStringLiteral("%1 %2").arg(RoomActions::kNoticeModeLiveNotice).arg(localizedString(row.notice)));
            // The confirm passes just the mode, not a direction. The feature has to know whether
            // to subscribe or unsubscribe, and the two notice rows cover both.
            EXPECT_EQ(feature->noticeConfirmed(RoomActions::kNoticeModeLiveNotice), RoomFeature::NoticeReply::Done);
            EXPECT_EQ(host.calls, row.confirm);
        }
        settle(40'000); // the prompt has gone
    }

    // Invisible mode's explanation is confirmed once for all; other modes are not these actions'.
    UserDefaults::standardUserDefaults().setIntegerForKey(0, "kYinshenPromptShowed");
    // The flag was set to 0 above, so the 1 read back next can have come from this confirm alone.
    EXPECT_EQ(feature->noticeConfirmed(RoomActions::kNoticeModeYinshen), RoomFeature::NoticeReply::Done);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("kYinshenPromptShowed"), 1);
    // NotMine leaves the answer to others, so a mode that these actions did not raise must never
    // be reported as Done.
    for (int mode : {0, 4, 8, 12, 19, 21})
        EXPECT_EQ(feature->noticeConfirmed(mode), RoomFeature::NoticeReply::NotMine) << mode;
}

TEST_F(RoomActionsFeatureTest, SharingTakesThePictureWithoutTheBarAndTheTextsFollowTheCase)
{
    QQLibrary::setInstalled(true, true);
    const QString hostName = room->state().nickName;
    const struct {
        bool broadcasting;
        const char* contest; // null: the room
        const char* title;
        const char* msgTitle;
        QString text;
        int kind;
    } rows[] = {
        {true, nullptr, "Convene Friends", "Jy anchor invitation", localizedFormat("RoomLiveShareString", {kMe}), 1},
        {false, nullptr, "Sharing to friend", "Jy anchor Recommended",
         localizedFormat("RoomShareString", {hostName, kRoom}), 2},
        {true, "春季赛 & 决赛", "La Vote", "La Vote", localizedFormat("Match Share Text for Own", {"春季赛 & 决赛"}),
         3},
        {false, "春季赛 & 决赛", "La Vote", "La Vote", localizedFormat("Match Share Text", {"春季赛 & 决赛", hostName}),
         4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        room->state().liveChatMode = row.broadcasting;
        host.calls.clear();
        // A null contest sets nothing, so that row relies on the title being empty, as it is at
        // the start and after each hand-over.
        if (row.contest)
            feature->setMatchTitle(QString::fromUtf8(row.contest));
        tap("shareBtn");
        // Checked without letting time pass: the bar is asked to go at the tap itself. The sheet
        // is still missing after 200 ms and there after 400, which leaves time for the bar to be
        // out of the picture.
        EXPECT_EQ(host.calls, QStringList{"hideBar"});
        EXPECT_EQ(room->actions, QList<int>{60});
        room->actions.clear();
        settle(200);
        EXPECT_EQ(sheet(), nullptr) << "the bar goes first";
        settle(200);
        ASSERT_NE(sheet(), nullptr);
        settle(); // slid in
        ASSERT_NE(feature->screenShotImage(), nullptr);
        // The picture covers the whole window, not just the stage.
        EXPECT_EQ(feature->screenShotImage()->bitmap().size(), window->size());
        // The sheet's title and the title of the shared message are separate texts. For a room
        // share they differ, while for a contest both are "La Vote".
        EXPECT_EQ(feature->getShareTitle(), localizedString(row.title));
        if (row.kind == 2)
            screenshot("room_actions_feature", "share_sheet");

        tap("shareButton2"); // QQ zone
        settle();
        ASSERT_FALSE(QQLibrary::qzoneNews().isEmpty());
        const QQLibrary::QZoneNews news = QQLibrary::qzoneNews().last();
        EXPECT_EQ(news.title, localizedString(row.msgTitle));
        EXPECT_EQ(news.description, row.text);
        const QUrlQuery link = linkQuery(news.url);
        EXPECT_EQ(link.queryItemValue("roomId").toInt(), kRoom);
        EXPECT_EQ(link.queryItemValue("userId").toInt(), kMe);
        // Full decoding is needed because the contest's name holds an &. In a link it must travel
        // as %26, which the default decoding would leave as it is. Without a contest the value is
        // empty.
        EXPECT_EQ(link.queryItemValue("match", QUrl::FullyDecoded),
                  row.contest ? QString::fromUtf8(row.contest) : QString());
        // The kind combines two choices: 1 and 2 are room shares, 3 and 4 contest shares, and the
        // first of each pair is the broadcaster's own.
        EXPECT_EQ(link.queryItemValue("kind").toInt(), row.kind);
        // Handed over: the next share from the button is a room share again.
        EXPECT_EQ(feature->screenShotImage(), nullptr);
        EXPECT_TRUE(feature->matchTitle().isEmpty());
        // Matches the 2 in "shareButton2", the button tapped above.
        EXPECT_EQ(RoomActions::lastShareIndex(), 2);
        settle();
    }

    // A guest is asked to log in; nothing else happens.
    room->user = nullptr;
    host.calls.clear();
    tap("shareBtn");
    // As long as the two waits that brought the sheet up for a logged-in user, so a sheet on its
    // way would be seen.
    settle(400);
    EXPECT_EQ(room->loginPrompts, 1);
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(feature->screenShotImage(), nullptr);
}

// WeChat's answer to a share is told in the room while it shows; answers to other kinds of
// requests are not the room's.
TEST_F(RoomActionsFeatureTest, WeChatsAnswerToAShareIsToldInTheRoom)
{
    // Called before any answer is sent. The rows then feed answers straight to the WeChat adapter,
    // with no share made first.
    feature->listenToShareResults();
    const struct {
        const char* name;
        WeChatLibrary::Response::Kind kind;
        int errCode;
        const char* toast; // null: none
    } rows[] = {
        {"shared", WeChatLibrary::Response::Kind::SendMessage, 0, "Share Succeed"},
        {"cancelled", WeChatLibrary::Response::Kind::SendMessage, -2, "Share Failed"},
        {"refused", WeChatLibrary::Response::Kind::SendMessage, -3, "Share Failed"},
        {"a payment's answer", WeChatLibrary::Response::Kind::Pay, 0, nullptr},
    };
    // Code 0 counts as success and both negative codes as failure, a cancelled share included. The
    // payment row also carries 0 yet must stay silent, so the kind has to be looked at and not the
    // code alone.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        room->toasts.clear();
        WeChatLibrary::Response response;
        response.kind = row.kind;
        response.errCode = row.errCode;
        web.wx->onResp(response);
        settle(0);
        EXPECT_EQ(room->toasts, row.toast ? QStringList{localizedString(row.toast)} : QStringList{});
    }
}

TEST_F(RoomActionsFeatureTest, CanvassingSharesTheContestOverTheHostsPicture)
{
    QQLibrary::setInstalled(true, true);
    room->state().headIconUrl = QStringLiteral("http://img.example/head.jpg");
    for (bool broadcasting : {false, true}) {
        SCOPED_TRACE(broadcasting);
        room->state().liveChatMode = broadcasting;
        host.calls.clear();
        room->giftIcons.clear();
        // The contest's name comes in with the call, so neither setMatchTitle() nor the share
        // button takes part, and the bar is not asked to hide.
        feature->canvass(QStringLiteral("春季赛"));
        waitFor([&] { return sheet("canvassShareSheet") != nullptr; });
        settle(); // slid in
        // The host's picture is asked of the pictures' cache, nothing of the room.
        EXPECT_EQ(room->giftIcons, QStringList{"http://img.example/head.jpg"});
        EXPECT_EQ(host.calls, QStringList{});
        auto* title = sheet("canvassShareSheet")->findChild<Label*>("shareTitleLabel");
        ASSERT_NE(title, nullptr);
        // The label in the sheet changes with who is sharing, while getShareTitle() gives "La
        // Vote" in both cases.
        EXPECT_EQ(title->text(), localizedString(broadcasting ? "Match Share Title for Own" : "Match Share Title"));
        EXPECT_EQ(feature->getShareTitle(), localizedString("La Vote"));
        tap("shareButton2");
        settle();
        const QQLibrary::QZoneNews news = QQLibrary::qzoneNews().last();
        // The broadcaster's text names the contest alone. A viewer's text also names the host,
        // using the nickname from SetUp.
        EXPECT_EQ(news.description, broadcasting ? localizedFormat("Match Share Text for Own", {"春季赛"})
                                                 : localizedFormat("Match Share Text", {"春季赛", "主播&小美"}));
        EXPECT_EQ(linkQuery(news.url).queryItemValue("kind").toInt(), broadcasting ? 3 : 4);
        EXPECT_TRUE(feature->matchTitle().isEmpty());
        settle();
    }
}

TEST_F(RoomActionsFeatureTest, TheInvisibleModeEntrySwitchesBothWaysAndTheRoomEntersAgain)
{
    using luvo::devserver::kFuncSetYinshen;
    using luvo::devserver::Reply;
    // Who gets the entry: a user who may go invisible, once, and never in the own room.
    const struct {
        const char* name;
        int mysType;
        bool ownRoom;
        int entries;
    } whom[] = {
        {"visible", RoomActions::kMysVisible, false, 1},
        {"invisible", RoomActions::kMysInvisible, false, 1},
        {"neither", 0, false, 0},
        {"own room", RoomActions::kMysVisible, true, 0},
    };
    for (const auto& row : whom) {
        SCOPED_TRACE(row.name);
        // The box must be there before attach(), and it is made anew for each row so that entries
        // from the row before are not counted.
        JyMagicPannel* box = useFeatureBox(2);
        room->user->mysType = row.mysType;
        room->ownRoom = row.ownRoom;
        attach();
        feature->addYinshenButton(); // a login in the room asks again
        // Counts by tag rather than by title, since the entry's title changes with the mode. A
        // second entry from the repeated call would make this 2.
        int entries = 0;
        for (JyBadgeBtn* button : box->btnArray())
            entries += viewTag(button) == RoomActions::kTagYinshenButton;
        EXPECT_EQ(entries, row.entries);
        delete box;
    }

    // Undoes the last row above, which left the room as the user's own, where the entry is not
    // offered.
    room->ownRoom = false;
    room->user->mysType = RoomActions::kMysVisible;
    useFeatureBox(2);
    attach();
    // With the flag at 0 the first successful switch in brings the explanation notice instead of a
    // toast. Confirming it in that row sets the flag, which is why "later switch in" expects the
    // toast 设置隐身成功.
    UserDefaults::standardUserDefaults().setIntegerForKey(0, "kYinshenPromptShowed");
    const struct {
        const char* name;
        std::optional<Reply> reply; // nullopt: success
        int mysType;                // afterwards
        const char* title;
        const char* toast; // null: the explanation notice
        bool reenters;
    } rows[] = {
        {"first switch in", std::nullopt, 2, "退出隐身", nullptr, true},
        {"out", std::nullopt, 1, "隐身", "退出隐身成功", true},
        {"refused", Reply::error(200, 1, "no"), 1, "隐身", "设置隐身失败", false},
        {"no reply", Reply::dropped(), 1, "隐身", "设置隐身失败", false},
        {"later switch in", std::nullopt, 2, "退出隐身", "设置隐身成功", true},
        {"out fails", Reply::error(200, 1, "no"), 2, "退出隐身", "退出隐身失败", false},
    };
    // The order of the rows matters, as each starts from the mode the one before left. "refused"
    // starts visible and stays at 1, "out fails" starts invisible and stays at 2. The button's
    // title names the next step, so it reads 退出隐身 while invisible.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        room->toasts.clear();
        room->notices.clear();
        host.calls.clear();
        // Queued before the tap so that the answer is ready when the request arrives.
        server->server().queueFuncReply(kFuncSetYinshen, row.reply ? *row.reply : Reply::success());
        const qsizetype asked = server->server().requestsForFunc(kFuncSetYinshen).size();
        // The loading view shows as the request leaves; a quick failure may already be queued, so
        // nothing runs before it is looked at.
        ASSERT_TRUE(Touch::tap(window, "yinshenBtn"));
        EXPECT_TRUE(room->loading);
        waitFor([&] { return !room->loading; });
        // One tap makes exactly one request, also when the reply is dropped: a failure is told to
        // the user and not tried again.
        EXPECT_EQ(server->server().requestsForFunc(kFuncSetYinshen).size(), asked + 1);
        EXPECT_EQ(room->user->mysType, row.mysType);
        EXPECT_EQ(window->findChild<Button*>("yinshenBtn")->currentTitle(), localizedString(row.title));
        if (row.toast) {
            EXPECT_EQ(room->toasts, QStringList{localizedString(row.toast)});
            EXPECT_TRUE(room->notices.isEmpty());
        } else {
            EXPECT_TRUE(room->toasts.isEmpty());
            EXPECT_EQ(room->notices, QStringList{QStringLiteral("%1 %2")
                                                     .arg(RoomActions::kNoticeModeYinshen)
                                                     .arg(localizedString("启动神秘人身份"))});
            EXPECT_EQ(feature->noticeConfirmed(RoomActions::kNoticeModeYinshen), RoomFeature::NoticeReply::Done);
        }
        // The room is entered again after a successful switch, in or out, and left as it is after
        // a failure.
        EXPECT_EQ(host.calls, row.reenters ? QStringList{"reenter"} : QStringList{});
    }
}

TEST_F(RoomActionsFeatureTest, TheHostsGroupsMakeOneEntryThatOpensThem)
{
    // The creator's id decides whether a group counts as the host's. The tests use kRoom for the
    // host and 42 for somebody else.
    const auto group = [](int id, int owner) {
        auto g = std::make_shared<LuvoXMPPGroupObject>();
        g->groupID = id;
        g->createuserid = owner;
        return g;
    };
    const auto list = [](QList<std::shared_ptr<LuvoXMPPGroupObject>> groups) {
        auto msg = std::make_shared<LuvoXMPPGroupListMsg>();
        msg->groupList = std::move(groups);
        return msg;
    };
    UserDefaults::standardUserDefaults().setBoolForKey(false, "LuvoVideoChatMagicPanelGroup");
    // The entry goes before the box's last two entries, or at the end of a shorter box.
    for (const auto& [entries, index] : {std::pair{1, 1}, std::pair{5, 3}}) {
        SCOPED_TRACE(entries);
        JyMagicPannel* box = useFeatureBox(entries);
        // An invisible-mode entry would take a place in the box and shift the positions checked
        // below.
        room->user->mysType = 0; // no invisible-mode entry
        attach();
        host.calls.clear();
        room->featureBoxNewTags = 0;
        feature->queryGroups();
        EXPECT_EQ(feature->groupQueries(), 1);
        // Only the groups this host created count.
        feature->xmppManagerDidFetchUserGroupList(nullptr, list({group(900, 42)}));
        EXPECT_EQ(feature->btnGroups(), nullptr);
        feature->xmppManagerDidFetchUserGroupList(nullptr, list({group(501, kRoom), group(900, 42)}));
        ASSERT_NE(feature->btnGroups(), nullptr);
        // With 5 entries the place is 5 - 2 = 3. With a single entry there are no two to stay in
        // front of, so it goes to the end, at 1.
        EXPECT_EQ(box->btnArray().indexOf(feature->btnGroups()), index);
        EXPECT_TRUE(feature->btnGroups()->newTag());
        EXPECT_EQ(room->featureBoxNewTags, 1);
        EXPECT_TRUE(host.calls.isEmpty());
        delete box;
    }

    JyMagicPannel* box = useFeatureBox(2);
    attach();
    // The list is handed in without a query, so the new feature's count of queries is still 0 when
    // the destroy messages come.
    feature->xmppManagerDidFetchUserGroupList(nullptr, list({group(501, kRoom), group(502, kRoom)}));
    host.calls.clear();
    tap("herGroupsBtn");
    EXPECT_EQ(host.calls, QStringList{"groups 2"});
    EXPECT_FALSE(feature->btnGroups()->newTag());

    // The end of another group changes nothing; the end of the host's asks again, the entry gone.
    auto destroyed = std::make_shared<LuvoXMPPDestroyGroupMsg>();
    // The message names the ended group by its id as text, here the group that 42 created.
    destroyed->from = "900";
    feature->xmppManagerDidReceiveDestroyGroupMsg(nullptr, destroyed);
    EXPECT_EQ(feature->groupQueries(), 0);
    destroyed->from = "501";
    feature->xmppManagerDidReceiveDestroyGroupMsg(nullptr, destroyed);
    EXPECT_EQ(feature->groupQueries(), 1);
    EXPECT_EQ(feature->btnGroups(), nullptr);
    // Back to the two entries of other features, so the groups entry has left the box and not just
    // the feature's pointer.
    EXPECT_EQ(box->getButtonCount(), 2);

    // The own room asks nothing.
    room->keptUserId = kRoom;
    feature->queryGroups();
    EXPECT_EQ(feature->groupQueries(), 1);
}

} // namespace
