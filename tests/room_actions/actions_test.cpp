// The room's other actions: invisible mode over the devserver, the paid show's buy button on the
// video (from the try-see and from the ticket frame) and the ticket page (the token only in the posted form), speech results into the chat field.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "platform/speech_recognizer.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "platform/user_defaults.h"
#include "platform/webview/web_view.h"
#include "tests/room_actions/room_actions_fixture.h"
#include "tests/support/scoped_env.h"

#include <QUrlQuery>

namespace {

using luvo::devserver::Reply;

class RoomActionsTest : public RoomActionsFixture {
protected:
    int loginFrames() const
    {
        int count = 0;
        for (const auto& frame : server->server().framesFromClients(kRoom))
            count += frame.text.contains("10010201");
        return count;
    }
    // The paid show's buy button on the video, at its lower right: above the seats strip (the host's
    // information) while the bar shows, down at the video's edge once the bar has gone.
    void expectBuyButtonOnTheVideo(VideoChatViewController* room, const char* screenshotName)
    {
        const QPointer<Button> buy = room->ticket().buyTicketBtn();
        ASSERT_NE(buy, nullptr);
        EXPECT_EQ(superview(buy), room->stageView());
        const QList<QWidget*> onStage = subviews(room->stageView());
        EXPECT_GT(onStage.indexOf(buy), onStage.indexOf(room->videoView())) << "above the video";
        const QRectF video = viewFrame(room->videoView());
        struct Row {
            const char* name;
            bool bar;
        };
        for (const Row row : {Row{"bar and seats strip up", true}, Row{"bar gone", false}}) {
            SCOPED_TRACE(row.name);
            if (room->header()->isShowing() != row.bar)
                room->touchesBegan(); // a tap on the stage toggles the bar
            settle(300);
            ASSERT_EQ(room->header()->isShowing(), row.bar);
            ASSERT_EQ(room->ticket().buyTicketBtn(), buy) << "the one button";
            const QRectF frame = viewFrame(buy);
            EXPECT_EQ(frame.size(), QSizeF(80, 30));
            EXPECT_EQ(frame.right(), video.right() - 10);
            EXPECT_TRUE(video.contains(frame)) << "on the video";
            const std::optional<qreal> strip = room->stage()->seatsStripTop();
            EXPECT_EQ(strip.has_value(), row.bar);
            EXPECT_EQ(frame.bottom(), strip ? *strip - 8 : video.bottom() - 8) << "clear of the strip";
            if (row.bar && screenshotName) {
                screenshot("room", screenshotName);
                screenshotName = nullptr;
            }
        }
    }
};

TEST_F(RoomActionsTest, InvisibleModeSwitchesBothWaysAndReentersTheRoom)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(0, "kYinshenPromptShowed");
    VideoChatViewController* room = enterRoom();
    tap("magicBoxButton");
    auto* button = window->findChild<Button*>("yinshenBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentTitle(), localizedString("隐身"));
    waitFor([&] { return loginFrames() == 1; });

    struct Row {
        const char* name;
        std::optional<Reply> reply; // nullopt: the devserver's own answer
        int mysType;                // afterwards
        const char* title;
        const char* toast; // empty: the explanation notice
        bool reenters;
    };
    const Row rows[] = {
        {"first switch in", std::nullopt, 2, "退出隐身", "", true},
        {"out", std::nullopt, 1, "隐身", "退出隐身成功", true},
        {"refused", Reply::error(200, 1, "no"), 1, "隐身", "设置隐身失败", false},
        {"no reply", Reply::dropped(), 1, "隐身", "设置隐身失败", false},
        {"later switch in", std::nullopt, 2, "退出隐身", "设置隐身成功", true},
        {"out fails", Reply::error(200, 1, "no"), 2, "退出隐身", "退出隐身失败", false},
    };
    int logins = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearToasts();
        if (row.reply)
            dev().queueFuncReply(luvo::devserver::kFuncSetYinshen, *row.reply);
        const int asked = int(dev().requestsForFunc(luvo::devserver::kFuncSetYinshen).size());
        tap("magicBoxButton"); // a re-entry closes the feature box
        tap("yinshenBtn");
        waitFor([&] { return int(dev().requestsForFunc(luvo::devserver::kFuncSetYinshen).size()) == asked + 1; });
        waitFor([&] { return !toast().isEmpty() || room->noticeView(); });
        EXPECT_EQ(app.me->mysType, row.mysType);
        EXPECT_EQ(button->currentTitle(), localizedString(row.title));
        if (*row.toast)
            EXPECT_EQ(toast(), localizedString(row.toast));
        else
            ASSERT_NE(room->noticeView(), nullptr);
        if (row.reenters) {
            waitFor([&] { return loginFrames() == logins + 1 && room->isConnected(); });
            settle(0);
        }
        if (!*row.toast) {
            // The notice can be confirmed once the re-entry's loading view has gone.
            EXPECT_EQ(room->noticeView()->noticeMode(), 20);
            tap("noticeConfirmButton");
            EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("kYinshenPromptShowed"), 1);
            EXPECT_EQ(room->noticeView(), nullptr);
        }
        settle(0);
        logins = loginFrames();
    }
    EXPECT_EQ(logins, 4);
}

// A viewer without a ticket who starts the try-see.
TEST_F(RoomActionsTest, TheTrySeeShowsTheBuyButtonOnTheVideo)
{
    VideoChatViewController* room = openRoom();
    settle();
    auto paid = std::make_shared<RoomBuyTicketInfo>();
    paid->ticketState = 2;
    paid->ticketInfo = std::make_shared<TicketInfo>();
    room->ticket().setRoomBuyTicketInfo(paid);
    room->trySeeStart();
    expectBuyButtonOnTheVideo(room, "try_see_buy_button");
}

// The ticket frame of a show on sale, before it starts.
TEST_F(RoomActionsTest, TheTicketFrameOnSaleShowsTheBuyButtonOnTheVideo)
{
    VideoChatViewController* room = enterRoom();
    const double now = double(Clock::now());
    push(room, {QVariantMap{{"MsgTag", 10010303},
                            {"ticketState", 2},
                            {"liveState", 0},
                            {"experienceState", 0},
                            {"ticketInfo", QVariantMap{{"ticketId", 31},
                                                       {"previewTime", 60},
                                                       {"startSaleTime", now - 10'000},
                                                       {"endSaleTime", now + 10'000},
                                                       {"startTime", now + 20'000}}}}});
    expectBuyButtonOnTheVideo(room, nullptr);
}

// Every way to the ticket page opens the one page: the try-see's buy button, the chat page's ticket
// link and the bottom panel's entry; presented over the room, the token only in the posted form.
TEST_F(RoomActionsTest, EveryTicketPageGetsTheTokenOnlyInThePostedForm)
{
    // Every address of the carrier's host is the carrier's; the default carrier host is the
    // loopback the devserver serves the web host on, so the carrier moves to another name (as
    // run-local has it).
    const ScopedSetting carrier("unicom_url", "http://localhost:8090/video");
    VideoChatViewController* room = openRoom();
    app.nav = room->navigationController();
    settle();
    auto ticket = std::make_shared<TicketInfo>();
    ticket->ticketId = 31;
    ticket->previewTime = 60;
    auto paid = std::make_shared<RoomBuyTicketInfo>();
    paid->ticketState = 2;
    paid->ticketInfo = ticket;
    room->ticket().setRoomBuyTicketInfo(paid);
    room->trySeeStart();
    Button* buy = room->ticket().buyTicketBtn();
    ASSERT_NE(buy, nullptr);
    settle();

    // A presented navigation becomes the application's current one: look on the room's own.
    NavigationController* roomNav = room->navigationController();
    const auto presentedPage = [&]() -> LuvoWebViewController* {
        auto* modal = qobject_cast<NavigationController*>(roomNav->presentedViewController());
        return modal ? qobject_cast<LuvoWebViewController*>(modal->topViewController()) : nullptr;
    };
    const std::function<void()> opens[] = {[&] { Touch::tap(buy); }, [&] { room->onChatLinkClicked(4); },
                                           [&] { room->ticket().buyTicketButtonClicked(); }};
    for (const auto& open : opens) {
        const qsizetype before = dev().requestsForPath(luvo::devserver::kTicketPagePath).size();
        open();
        settle();
        LuvoWebViewController* page = presentedPage();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->url().contains("tk-7"));
        const QUrlQuery query(QUrl(page->url()).query());
        EXPECT_EQ(query.queryItemValue("ticketid").toInt(), 31);
        EXPECT_EQ(query.queryItemValue("userId").toInt(), kViewer);
        EXPECT_EQ(query.queryItemValue("referrerId").toInt(), kRoom);
        EXPECT_FALSE(query.hasQueryItem("token"));

        waitFor([&] { return dev().requestsForPath(luvo::devserver::kTicketPagePath).size() > before; });
        ASSERT_GT(dev().requestsForPath(luvo::devserver::kTicketPagePath).size(), before);
        const auto request = dev().requestsForPath(luvo::devserver::kTicketPagePath).last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_FALSE(request.target.contains("token"));
        EXPECT_EQ(request.formValue(u"token"), "tk-7");
        EXPECT_EQ(request.status, 200);
        roomNav->dismissViewController(false);
        app.nav = roomNav;
        settle();
    }

    // A guest is sent to log in and gets no page.
    signIn(0);
    app.logined = false;
    app.calls.clear();
    room->ticket().buyTicketButtonClicked();
    settle();
    EXPECT_EQ(app.nav->presentedViewController(), nullptr);
    EXPECT_EQ(app.nav->topViewController(), room);
    EXPECT_EQ(app.calls.filter("showLoginView").size(), 1);
}

TEST_F(RoomActionsTest, SpeechResultsJoinTheChatTextAndTheEndRestoresInput)
{
    VideoChatViewController* room = openRoom();
    settle();
    room->bottomBar()->chatTextField()->setText("你好");
    room->bottomBar()->chatTextField()->setEnabled(false);
    room->bottomBar()->addSpeechResults({QVariantMap{{"主播", 90}}});
    room->bottomBar()->addSpeechResults({QVariantMap{{"晚上好", 80}}, QVariantMap{{"不用", 1}}});
    room->bottomBar()->addSpeechResults({});
    EXPECT_EQ(room->bottomBar()->chatTextField()->text(), "你好主播晚上好");
    // The recognizer's end, whatever its error: the field and the room's taps come back.
    UserDefaults::standardUserDefaults().setIntegerForKey(1, "ShowChatWarning"); // the usage notice was read
    room->bottomBar()->onSpeechBtnClicked();
    ASSERT_TRUE(SpeechRecognizer::shared()->isRunning());
    EXPECT_TRUE(room->bShowGuideView());
    SpeechRecognizer::shared()->cancel();
    EXPECT_TRUE(room->bottomBar()->chatTextField()->isEnabled());
    EXPECT_FALSE(room->bShowGuideView());
}

TEST_F(RoomActionsTest, TheUserMenusNameOpensTheProfileCardDoor)
{
    VideoChatViewController* room = enterRoom();
    room->audience()->showMenu(20002, "Lily", false);
    tap("menuNameCard");
    settle(0);
    EXPECT_TRUE(app.calls.contains("showNameCard 20002")) << app.calls.join(", ").toStdString();
}

} // namespace
