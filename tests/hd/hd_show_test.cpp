// The devserver's paid show of room 100103 (its ticket frame before and after the start, the
// preview clip it serves, with its tone, the try-see it gives an account once) and the viewer in
// front of it; then the feeder played full screen through a loopback nginx with comments flying
// over it.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Room/LuvoCountdownLabel.h"
#include "Luvo/Room/LuvoPreviewVideoView.h"
#include "Luvo/Room/RoomTicketShow.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/hd_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"
#include "tests/hd/hd_fixture.h"
#include "tests/support/chat_page_fixture.h"
#include "tests/support/sound_sink.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <atomic>

namespace {

using luvo::devserver::HDShowService;

class HDShowTest : public HDViewerFixture {
protected:
    void installShow(qint64 nowMs)
    {
        QString error;
        ASSERT_TRUE(show.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
        show.install(dev(), QStringLiteral("rtmp://127.0.0.1:9/live"), [nowMs] { return nowMs; });
    }
    HDShowService show;
};

TEST(HDShowTicketTest, BeforeTheStartTheSaleIsOpenAndAfterItTheShowIsLive)
{
    const QJsonObject seed{{"ticketId", 9001}, {"startsInSeconds", 90}, {"saleOpenedSecondsAgo", 3600},
                           {"ticketState", 2}, {"ticketStateLive", 1},  {"previewTime", 60}};
    const qint64 start = 1'800'000'000'000;
    const struct {
        const char* name;
        qint64 now;
        int liveState;
        int ticketState;
    } rows[] = {
        {"a second before", start - 1000, 0, 2},
        {"at the start", start, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QJsonObject frame =
            HDShowService::ticketFrame(seed, start, row.now, "rtmp://h/live/100103", "http://127.0.0.1:8", 100103);
        EXPECT_EQ(frame.value("MsgTag").toInt(), 10010303);
        EXPECT_EQ(frame.value("liveState").toInt(), row.liveState);
        EXPECT_EQ(frame.value("ticketState").toInt(), row.ticketState);
        EXPECT_EQ(frame.value("mediaAddress").toString(), "rtmp://h/live/100103");
        const QJsonObject ticket = frame.value("ticketInfo").toObject();
        EXPECT_EQ(qint64(ticket.value("startTime").toDouble()), start);
        EXPECT_EQ(qint64(ticket.value("startSaleTime").toDouble()), start - 90'000 - 3'600'000);
        EXPECT_EQ(qint64(ticket.value("endSaleTime").toDouble()), start);
        EXPECT_EQ(ticket.value("videoUrl").toString(), "http://127.0.0.1:8/CDN/output/video/preview/100103.mp4");
    }
}

TEST_F(HDShowTest, TheSeedRoomShowsItsPreviewCountdownAndBuyButtonBeforeTheShow)
{
    installShow(now()); // the room's login answer is the show's own
    HDVideoViewController* viewer = openViewer();
    waitFor([&] { return viewer->ticket().previewVideoView() != nullptr; });
    ASSERT_NE(viewer->ticket().countdownLabel(), nullptr);
    ASSERT_NE(viewer->ticket().buyTicketBtn(), nullptr);
    EXPECT_EQ(viewFrame(viewer->giftButton()).x(), 568 - 143);
    MoviePlayerController* clip = viewer->ticket().previewVideoView()->moviePlayer();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            advance(40);
            return clip->picturesShown() >= 5;
        },
        10'000))
        << "the clip comes from the devserver";
    // The countdown's first text comes a second after the label.
    advance(1000);
    EXPECT_TRUE(viewer->ticket().countdownLabel()->text().startsWith(QStringLiteral("直播倒计时: ")));
    EXPECT_TRUE(viewer->ticket().countdownLabel()->text().contains(QStringLiteral("01分")))
        << "about 90 s before the start";
    viewer->subtitles()->add(QStringLiteral("开播前先看预告"), false);
    settle(300);
    // With the bar shown, the countdown's line stays clear of its follow and notice buttons;
    // without it, the line is back at its place.
    const auto overlapsBarButtons = [&] {
        const QRectF line = viewFrame(viewer->ticket().countdownLabel());
        for (const char* name : {"followToggle", "subscribeToggle"}) {
            auto* button = window->findChild<QWidget*>(QLatin1String(name));
            if (button && QRectF(button->mapTo(viewer->view(), QPoint(0, 0)), button->size()).intersects(line))
                return true;
        }
        return false;
    };
    viewer->setNavBarVisiable(true);
    settle(300);
    EXPECT_FALSE(overlapsBarButtons());
    screenshot("hd", "countdown_on_preview");
    viewer->setNavBarVisiable(false);
    settle(300);
    EXPECT_EQ(viewFrame(viewer->ticket().countdownLabel()).y(), 22);
}

// The seed's preview clip has a 440 Hz tone.
TEST_F(HDShowTest, ThePreviewClipsToneReachesTheSoundOutputUntilTheViewerLeaves)
{
    installShow(now());
    luvotest::SoundSinks sound;
    HDVideoViewController* viewer = openViewer();
    waitFor([&] { return viewer->ticket().previewVideoView() != nullptr; });
    ASSERT_TRUE(runUntil(
        [&] {
            advance(20);
            return sound.frames(0) >= 44100 / 2;
        },
        30'000))
        << "the clip comes from the devserver";
    EXPECT_EQ(sound.outputsMade(), 1) << "the preview's output alone (the room's players keep the fixture's)";
    EXPECT_TRUE(sound.playing());
    EXPECT_NEAR(sound.log(0).toneHz(), 440, 13);
    screenshot("hd", "preview_with_sound");

    viewer->onBackButtonTaped(nullptr);
    settle();
    EXPECT_EQ(sound.outputsOpen(), 0);
}

TEST_F(HDShowTest, TheLiveShowsTrySeePutsTheBuyButtonInTheBarAndItsStopGivesTheGiftButtonItsPlaceBack)
{
    answerLoginWith({ownerFrame(), streamFrame(feedAddress())});
    HDVideoViewController* viewer = openViewer();
    EXPECT_EQ(viewFrame(viewer->giftButton()).x(), 568 - 68);

    // The show starts with this viewer on its try-see (ticket state 1): the buy button goes in the
    // bottom bar, the gift button makes room for it.
    const QJsonObject seed{{"ticketId", 9001}, {"startsInSeconds", 0}, {"saleOpenedSecondsAgo", 3600},
                           {"ticketState", 2}, {"ticketStateLive", 1}, {"previewTime", 60}};
    const qint64 start = 1'800'000'000'000;
    push(viewer, {HDShowService::ticketFrame(seed, start, start, feedAddress(), QString(), kRoom).toVariantMap()});
    ASSERT_NE(viewer->ticket().buyTicketBtn(), nullptr);
    EXPECT_TRUE(viewer->ticket().buyTicketBtn()->isVisibleTo(viewer->view()));
    EXPECT_EQ(viewFrame(viewer->giftButton()).x(), 568 - 143);

    viewer->ticket().trySeeStop();
    EXPECT_EQ(viewer->ticket().buyTicketBtn(), nullptr);
    EXPECT_EQ(viewFrame(viewer->giftButton()).x(), 568 - 68);
}

// The live stream of a paid show shows only as the ticket allows, whatever the order of the frames:
// the login's stream address comes before the ticket frame (as a room server may answer), or a
// stream address after it; before the show and without a ticket nothing plays; ticket state 1
// plays. Then the try-see plays the stream until its time is up.
class HDPaidShowTest : public HDShowTest {
protected:
    void SetUp() override
    {
        HDShowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(feeder.start(luvotest::StreamPublisher::testPattern(120.0), feedAddress().toStdString()));
    }
    static QVariantMap ticketFrame(bool live, int state)
    {
        const QJsonObject seed{{"ticketId", 9001},     {"startsInSeconds", 60},    {"saleOpenedSecondsAgo", 3600},
                               {"ticketState", state}, {"ticketStateLive", state}, {"previewTime", 60}};
        const qint64 start = Clock::now() + (live ? -1000 : 60'000);
        return HDShowService::ticketFrame(seed, start, Clock::now(), feedAddress(), QString(), kRoom).toVariantMap();
    }
    VideoView* video(HDVideoViewController* viewer) { return qobject_cast<VideoView*>(viewer->videoView()); }
    bool picturesShow(HDVideoViewController* viewer)
    {
        return runUntil([&] { return video(viewer)->picturesShown() >= 5; }, 20'000);
    }
    luvotest::StreamPublisher feeder;
};

TEST_F(HDPaidShowTest, TheLiveStreamPlaysOnlyAsTheTicketAllows)
{
    const struct {
        const char* name;
        QList<QVariantMap> login;
        QList<QVariantMap> later;
        bool plays;
        const char* shot = nullptr; // the screenshot's name
    } rows[] = {
        {"the stream address, then the live show without a ticket",
         {ownerFrame(), streamFrame(feedAddress()), ticketFrame(true, 2)},
         {},
         false,
         "paid_show_without_ticket"},
        {"the live show without a ticket, then a stream address",
         {ownerFrame(), ticketFrame(true, 2)},
         {streamFrame(feedAddress())},
         false},
        {"the stream address, then the show before its start",
         {ownerFrame(), streamFrame(feedAddress()), ticketFrame(false, 2)},
         {},
         false},
        {"the stream address, then the live show with ticket state 1",
         {ownerFrame(), streamFrame(feedAddress()), ticketFrame(true, 1)},
         {},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answerLoginWith(row.login);
        HDVideoViewController* viewer = openViewer();
        ASSERT_NE(viewer, nullptr);
        if (!row.later.isEmpty())
            push(viewer, row.later);
        ASSERT_TRUE(viewer->ticket().isBuyTicketRoom());
        EXPECT_EQ(viewer->isPlaying(), row.plays) << "the live stream plays whatever the ticket says";
        if (row.plays)
            EXPECT_TRUE(picturesShow(viewer));
        else
            EXPECT_TRUE(video(viewer)->image().isNull()) << "a live picture on the screen";
        if (row.shot) {
            settle(300);
            screenshot("hd", row.shot);
        }
        viewer->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(HDPaidShowTest, TheTrySeePlaysTheLiveStreamUntilItsTimeIsUp)
{
    answerLoginWith({ownerFrame(), streamFrame(feedAddress()), ticketFrame(true, 2)});
    HDVideoViewController* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_FALSE(viewer->isPlaying()) << "the live stream plays before the try-see";
    viewer->ticket().trySeeNoticeCancelled(); // the notice's try-see button
    ASSERT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(picturesShow(viewer));
    settle(60'000); // the try-see's time
    EXPECT_FALSE(viewer->isPlaying());
    push(viewer, {streamFrame(feedAddress())});
    EXPECT_FALSE(viewer->isPlaying()) << "a stream address after the try-see plays the stream again";
    viewer->onBackButtonTaped(nullptr);
    settle();
}

// A signed-in viewer without the ticket takes the live show's try-see against the devserver's own
// answers for the room: once its minute is up and the room is left and entered again, the notice
// offers only leaving or buying, no stream address comes and the stage stays black.
class HDTrySeeTest : public HDPaidShowTest {
protected:
    void SetUp() override
    {
        HDPaidShowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The room's own login answer (the fixture's scripted one goes with its server), its
        // streams on the suite's nginx as under `make run`.
        const QString feed = feedAddress();
        luvo::devserver::DevServerOptions options = ScopedDevServer::defaultOptions();
        options.mediaBase = feed.left(feed.lastIndexOf(u'/'));
        server.reset();
        server = std::make_unique<ScopedDevServer>(options);
        luvo::devserver::DevAccount me;
        me.userId = kViewer;
        me.username = QStringLiteral("viewer");
        me.token = QStringLiteral("tk-7");
        accounts.addAccount(me);
        QString error;
        ASSERT_TRUE(show.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
        show.setAccounts(accounts);
        show.install(dev(), options.mediaBase, [this] { return showClock.load(); });
        showClock += 91'000; // past the seed's start: every login is told the show is live
        show.stopTelling();  // so no pushed start lands in the middle of the try-see
    }
    // The frames the devserver sent on the viewer's latest connection.
    QList<QJsonObject> framesToViewer() const
    {
        const QList<luvo::devserver::RoomFrame> frames = server->server().frames();
        int newest = 0;
        for (const auto& frame : frames)
            if (frame.roomId == kRoom)
                newest = std::max(newest, frame.connectionId);
        QList<QJsonObject> sent;
        for (const auto& frame : frames)
            if (frame.connectionId == newest && frame.direction == luvo::devserver::FrameDirection::ToClient)
                sent << QJsonDocument::fromJson(frame.text.toUtf8()).object();
        return sent;
    }
    void tapNoticeButton(HDVideoViewController* viewer, bool confirm)
    {
        LuvoNoticeView* notice = viewer->noticeView();
        ASSERT_NE(notice, nullptr);
        Button* button = confirm ? notice->confirmButton() : notice->cancelButton();
        tap(QPointF(button->mapTo(window, button->rect().center())));
        settle(300);
    }

    std::atomic<qint64> showClock{QDateTime::currentMSecsSinceEpoch()};
    luvo::devserver::AccountService accounts;
};

TEST_F(HDTrySeeTest, TheTrySeeIsUsedUpForTheAccountWhenTheShowIsEnteredAgain)
{
    HDVideoViewController* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->noticeView(), nullptr);
    EXPECT_EQ(viewer->noticeView()->cancelButton()->titleForState(), RoomTicketShow::trySeeTimeText(60));
    tapNoticeButton(viewer, false); // the try-see
    waitFor([&] { return !sentFrames(10010304).isEmpty(); });
    ASSERT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(picturesShow(viewer));
    screenshot("hd", "try_see_playing");
    settle(60'000); // the try-see's minute
    EXPECT_FALSE(viewer->isPlaying());
    ASSERT_NE(viewer->noticeView(), nullptr);
    EXPECT_EQ(viewer->noticeView()->cancelButton()->titleForState(), localizedString("我要离开"));
    QPointer<HDVideoViewController> first = viewer;
    tapNoticeButton(viewer, false); // leaves the room
    waitFor([&] { return !first || first->isExiting(); });
    settle();

    viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->isConnected());
    ASSERT_NE(viewer->noticeView(), nullptr) << "no try-see notice on entering again";
    EXPECT_EQ(viewer->noticeView()->noticeMode(), LuvoBaseVideoViewController::kNoticeModeTrySee);
    EXPECT_EQ(viewer->noticeView()->cancelButton()->titleForState(), localizedString("我要离开"));
    EXPECT_EQ(viewer->noticeView()->confirmButton()->titleForState(), localizedString("立即购票"));
    for (const QJsonObject& frame : framesToViewer()) {
        EXPECT_NE(frame.value("MsgTag").toInt(), 10010210) << "the stream address sent";
        EXPECT_FALSE(frame.contains("mediaAddress")) << QJsonDocument(frame).toJson().constData();
    }
    settle(5000);
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_TRUE(video(viewer)->image().isNull()) << "a live picture on the stage";
    screenshot("hd", "try_see_used_up");
    tapNoticeButton(viewer, false);
    settle();
}

// The buy button on the stage opens the ticket page: posted with the token (never in the address),
// served by the devserver to that token alone, over the whole landscape window.
TEST_F(HDShowTest, TheTicketPageIsPostedWithTheTokenAndFillsTheLandscapeWindow)
{
    // The devserver serves the page only to a POST whose form carries the account's token.
    luvo::devserver::AccountService accounts;
    luvo::devserver::DevAccount me;
    me.userId = kViewer;
    me.username = QStringLiteral("viewer");
    me.token = QStringLiteral("tk-7");
    me.user.insert(QStringLiteral("nickname"), QStringLiteral("看客"));
    accounts.addAccount(me);
    const luvo::devserver::RoomActionsService actions(accounts);
    actions.install(dev());
    installShow(now());
    HDVideoViewController* viewer = openViewer();
    waitFor([&] { return viewer->ticket().buyTicketBtn() != nullptr; });
    Touch::tap(viewer->ticket().buyTicketBtn());
    settle(600);

    auto* modal = qobject_cast<NavigationController*>(viewer->navigationController()->presentedViewController());
    ASSERT_NE(modal, nullptr);
    auto* page = qobject_cast<LuvoWebViewController*>(modal->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->url().contains("token")) << page->url().toStdString();
    waitFor([&] { return !dev().requestsForPath(luvo::devserver::kTicketPagePath).isEmpty(); });
    const auto request = dev().requestsForPath(luvo::devserver::kTicketPagePath).first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.formValue(u"token"), "tk-7");
    EXPECT_EQ(request.status, 200);
    // The page takes the whole landscape window, its bar included.
    EXPECT_EQ(window->size(), QSize(568, 320));
    EXPECT_EQ(QRectF(page->view()->mapTo(window, QPoint(0, 0)), viewFrame(page->view()).size()).width(), 568);
    EXPECT_EQ(viewFrame(modal->view()), QRectF(0, 0, 568, 320));
    runUntil([&] { return page->webView() && !page->webView()->isLoading(); }, 10'000);
    settle(300);
    waitForPaintedPages(window);
    screenshot("hd", "ticket_page");
}

using HDFeederTest = HDViewerFixture;

TEST_F(HDFeederTest, TheRoomsStreamPlaysFullScreenUnderTheComments)
{
    const std::string url = rtmp->url("live", "100103");
    luvotest::StreamPublisher feeder;
    ASSERT_TRUE(feeder.start(luvotest::StreamPublisher::testPattern(20.0), url));
    HDVideoViewController* viewer = openViewer();
    ASSERT_TRUE(viewer->isPlaying());
    auto* video = qobject_cast<VideoView*>(viewer->videoView());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(viewFrame(video), QRectF(0, 0, 568, 320));
    ASSERT_TRUE(runUntil([&] { return video->picturesShown() >= 10; }, 20'000)) << video->picturesShown();
    for (const char* text : {"主播好帅", "高清就是清楚", "来了来了", "666", "前排围观"})
        viewer->subtitles()->add(QString::fromUtf8(text), false);
    viewer->subtitles()->add(QStringLiteral("我 送出 1个玫瑰"), true);
    advance(1500);
    ASSERT_TRUE(runUntil([&] { return video->picturesShown() >= 20; }, 5'000));
    screenshot("hd", "comments_on_video");
    viewer->onBackButtonTaped(nullptr);
    settle();
}

} // namespace
