// The normal room's stage and video against the scripted room and a loopback nginx: which stage
// each room frame leaves and whether a player or publisher runs, the video type and its stored
// choice, the sound-only address, the video view's loading and sound-only modes, and the
// pictures that reach the stage; the host's post on the news stage announcing that stage through
// the room's stage rule, and the room's live end on leaving; the lucky stars over the off-air stage
// leave its first post in view; a stream that played a while and then finds no new player is told
// after three tries, its last picture gone from under the alert (screenshots in
// build/screenshots/room).
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/PublishNewsManager.h"
#include "Luvo/News/RoomNewsTableViewCell.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "devserver/areas/news_store_handlers.h"
#include "native/src/engine/mengine.h"
#include "native/src/engine/mengineobjects.h"
#include "platform/media/video_view.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/user_defaults.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/room_screen_fixture.h"
#include "tests/support/rtmp_server.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using luvo::devserver::Reply;

class RoomStageTest : public RoomRtmpFixture {
protected:
    void SetUp() override
    {
        RoomRtmpFixture::SetUp();
        if (HasFatalFailure())
            return;
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        UserDefaults::standardUserDefaults().setIntegerForKey(1, "videoType");
    }
    // A stream address nobody publishes to yet: the player waits on it.
    static QString stream(const char* name) { return QString::fromStdString(rtmp->url("live", name)); }
    static QVariantMap address(const QVariant& url) { return {{"MsgTag", 10010210}, {"mediaAddress", url}}; }
    // The stream address the room's entry names (as the room server answers the login).
    void setEntryAddress(const QVariant& url)
    {
        const QString frame = json(address(url));
        dev().handleFrame(10010201, [frame](const auto&, const auto&) { return QStringList{frame}; });
    }
};

enum class Shown { Video, Camera, News };

Shown shownStage(VideoChatViewController* room)
{
    QWidget* current = room->stage()->currentView();
    if (qobject_cast<LiveShowView*>(current))
        return Shown::Camera;
    if (current && current == room->stage()->newsView())
        return Shown::News;
    EXPECT_EQ(current, room->stage()->videoView());
    return Shown::Video;
}

TEST_F(RoomStageTest, FramesChooseTheStageAndThePlayer)
{
    FakeWebEntryPoints carrier;
    struct Row {
        const char* name;
        bool own;
        bool freeDataRefused;
        QVariant entry; // the entry's stream address
        QList<QVariantMap> frames;
        int stageType;
        Shown shown;
        bool player;
        bool publisher;
    };
    const QString url = stream("stage");
    const QVariant none;
    // A paid show's ticket frame, the show live or not yet, as a viewer with ticket state `state` sees it.
    const auto ticket = [&](bool live, int state) {
        const double start = double(Clock::now()) + (live ? -60'000 : 60'000);
        const QVariantMap info{{"ticketId", 9001},     {"previewTime", 60},  {"startSaleTime", start - 3'600'000},
                               {"endSaleTime", start}, {"startTime", start}, {"videoUrl", QString()}};
        return QVariantMap{{"MsgTag", 10010303},        {"ticketState", state}, {"experienceState", 0},
                           {"liveState", live ? 1 : 0}, {"mediaAddress", url},  {"ticketInfo", info}};
    };
    const Row rows[] = {
        {"viewer, address", false, false, url, {}, 0, Shown::Video, true, false},
        // The stream address comes before the ticket frame; a show not yet begun, or one without
        // a ticket, keeps its live stream from the viewer, and a later address plays nothing.
        {"paid show, live, no ticket", false, false, url, {ticket(true, 2)}, 0, Shown::Video, false, false},
        {"paid show, live, no ticket, then an address",
         false,
         false,
         url,
         {ticket(true, 2), address(url)},
         0,
         Shown::Video,
         false,
         false},
        {"paid show, before the start", false, false, url, {ticket(false, 1)}, 0, Shown::Video, false, false},
        {"paid show, live, a ticket", false, false, url, {ticket(true, 1)}, 0, Shown::Video, true, false},
        {"own room, address", true, false, url, {}, 2, Shown::Camera, false, true},
        {"viewer, no address", false, false, none, {}, 3, Shown::News, false, false},
        {"viewer, free data refused", false, true, url, {}, 3, Shown::News, false, false},
        {"live end", false, false, url, {{{"MsgTag", 10010211}}}, 3, Shown::News, false, false},
        {"state 1", false, false, none, {{{"MsgTag", 10010250}, {"a", 1}}}, 1, Shown::Video, false, false},
        {"state 2, viewer", false, false, none, {{{"MsgTag", 10010250}, {"a", 2}}}, 1, Shown::Video, false, false},
        {"state 2, own room", true, false, none, {{{"MsgTag", 10010250}, {"a", 2}}}, 2, Shown::Camera, false, false},
        {"state 7, the player goes on",
         false,
         false,
         url,
         {{{"MsgTag", 10010250}, {"a", 7}}},
         3,
         Shown::News,
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signIn(row.own ? kRoom : kViewer);
        carrier.unicom.reset();
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        if (row.freeDataRefused) {
            carrier.unicom = std::make_shared<UnicomOrderInfo>();
            carrier.unicom->isUnicom = true;
            carrier.unicom->setUsermob("18600000000");
            carrier.unicom->setState(1);
            Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
            dev().queueFuncReply("20000004", Reply::error(200, 9, "x"));
        }
        setEntryAddress(row.entry);
        VideoChatViewController* room = enterRoom();
        push(room, row.frames);
        if (row.freeDataRefused)
            waitFor([&] { return room->stage()->stageType() == 3; });
        EXPECT_EQ(room->stage()->stageType(), row.stageType);
        EXPECT_EQ(shownStage(room), row.shown);
        EXPECT_EQ(room->stage()->videoHandle() != nullptr, row.player);
        LiveShowView* live = room->stage()->liveShowView();
        EXPECT_EQ(live && live->publisherHandle(), row.publisher);
        if (row.shown == Shown::News) {
            EXPECT_TRUE(room->stage()->newsView()->hasContentView());
        }
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

TEST_F(RoomStageTest, AHostsPostAnnouncesTheNewsStageThroughTheRoomAndLeavingEndsIt)
{
    struct Row {
        const char* name;
        bool announcementEnded; // the room's announced stage ended while the news stage stays
        int liveStarts;         // news-stage live starts the post sends
        int liveEnds;           // live ends on this connection once the room is left
    } rows[] = {
        {"at the news stage already", false, 0, 1},
        {"after the room's announcement ended", true, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signIn(kRoom);
        setEntryAddress(QVariant()); // no stream: the host's news
        dev().queueFuncReply(luvo::devserver::kFuncUserNews,
                             Reply::success({{"pageTotal", 0}, {"newsList", QJsonArray()}}));
        dev().queueFuncReply(luvo::devserver::kFuncPublishNews, Reply::success({{"newsId", 9001}}));
        VideoChatViewController* room = enterRoom();
        ASSERT_EQ(shownStage(room), Shown::News);
        ASSERT_EQ(room->stage()->stageType(), 3);
        RoomNewsManager* news = room->stage()->newsView()->manager();
        ASSERT_NE(news, nullptr);
        waitFor([&] { return !news->isLoading(); });
        if (row.announcementEnded) {
            room->stage()->sendLiveEndMsg();
            ASSERT_EQ(room->stage()->stageType(), 0);
        }
        ASSERT_NE(PublishNewsManager::sharedInstance()->delegate(), nullptr); // the host's stage takes posts
        auto info = std::make_shared<UserNewsInfo>();
        info->newsType = 8;
        info->content = QStringLiteral("今晚八点见");
        info->publishedTime = double(Clock::now());
        PublishNewsManager::sharedInstance()->delegate()->didReadyToUploadUploadInfo(info, RoomNewsUploadInfo{});
        const auto item = news->getNewsGroupByIndex(0).value(0);
        ASSERT_NE(item, nullptr);
        waitFor([&] { return item->getState() == RoomNewsObject::kStatePublished; });
        settle(0);
        EXPECT_EQ(room->stage()->stageType(), 3);

        // The live end comes last on the room's socket: every live start is in by then.
        room->onBackButtonTaped(nullptr);
        waitFor([&] { return sentFrames(10010211).size() == row.liveEnds; });
        EXPECT_EQ(sentFrames(10010211).last().value("liveType").toInt(), 3);
        const QList<QVariantMap> starts = sentFrames(10010210);
        EXPECT_EQ(starts.size(), row.liveStarts);
        for (const QVariantMap& start : starts)
            EXPECT_EQ(start.value("liveType").toInt(), 3);
        settle();
    }
}

TEST_F(RoomStageTest, TheLuckyStarsCoverNoPostOnTheOffAirStage)
{
    signIn(kViewer);
    setEntryAddress(QVariant()); // nothing live: the host's news
    const QJsonObject picture{{"mediaType", 1}, {"imageUrl_128", "news/stage.jpg"}, {"imageUrl", "news/stage.jpg"}};
    const QJsonObject post{{"newsId", 11},
                           {"content", QStringLiteral("新歌试唱，明晚八点不见不散")},
                           {"publishedTime", double(Clock::now())},
                           {"mediaSource", picture}};
    dev().queueFuncReply(luvo::devserver::kFuncUserNews, Reply::success({{"pageTotal", 1},
                                                                         {"pathPrefix", "http://127.0.0.1"},
                                                                         {"mediaPathPrefix", "http://127.0.0.1"},
                                                                         {"newsList", QJsonArray{post}}}));
    VideoChatViewController* room = enterRoom();
    ASSERT_EQ(shownStage(room), Shown::News);
    RoomNewsView* news = room->stage()->newsView();
    waitFor([&] { return news->manager() && news->manager()->pageIndex() == 1; });
    // Two stars, one of them near its goal, so that the lone row shows with the bar gone too.
    const auto star = [](int id, int current) {
        return QVariantMap{{"id", id},    {"position", id}, {"current", current},
                           {"goal", 100}, {"unit", "个"},   {"icon", ""}};
    };
    push(room, {{{"MsgTag", 10010270}, {"modType", 211}, {"list", QVariantList{star(1, 90), star(2, 30)}}}});

    struct Case {
        const char* name;
        bool barShown;
        const char* screenshot;
    } cases[] = {
        {"every star in a column under the bar", true, "news_stage_lucky_stars"},
        {"the nearest star alone", false, "news_stage_lucky_star_row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Through a change of the bar, which also stops its own hiding a while after the entry.
        room->header()->setShowing(!c.barShown);
        settle(300);
        room->header()->setShowing(c.barShown);
        settle(300);
        QWidget* stars = c.barShown ? static_cast<QWidget*>(room->redPackets()->luckyStarTopView())
                                    : room->redPackets()->luckyStarBottomView();
        ASSERT_NE(stars, nullptr);
        auto* row = qobject_cast<RoomNewsTableViewCell*>(
            news->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0)));
        ASSERT_NE(row, nullptr);
        auto* postView = row->newsContentView()->findChild<LuvoNewsView*>();
        ASSERT_NE(postView, nullptr);
        QWidget* thumbnail = postView->imageButton();
        ASSERT_TRUE(thumbnail->isVisible());
        const QRect shownAt(thumbnail->mapTo(window, QPoint(0, 0)), thumbnail->size());
        const QRect starsAt(stars->mapTo(window, QPoint(0, 0)), stars->size());
        EXPECT_FALSE(shownAt.intersects(starsAt)) << "stars " << starsAt.top() << ".." << starsAt.bottom()
                                                  << ", thumbnail " << shownAt.top() << ".." << shownAt.bottom();
        EXPECT_EQ(news->topInset(), starsAt.bottom() + 1 - news->mapTo(window, QPoint(0, 0)).y());
        screenshot("room", c.screenshot);
    }
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(RoomStageTest, SameStageAndAddressKeepTheirViewPlayerAndPublisher)
{
    // The own room: a repeated state and address keep the camera stage and its one publisher.
    signIn(kRoom);
    VideoChatViewController* own = enterRoom();
    const QString url = stream("own-again");
    push(own, {address(url), {{"MsgTag", 10010250}, {"a", 2}}});
    LiveShowView* live = own->stage()->liveShowView();
    ASSERT_NE(live, nullptr);
    MEngineHandle* publisher = live->publisherHandle();
    ASSERT_NE(publisher, nullptr);
    push(own, {{{"MsgTag", 10010250}, {"a", 2}}, address(url)});
    EXPECT_EQ(own->stage()->liveShowView(), live);
    EXPECT_EQ(live->publisherHandle(), publisher);
    // Video or sound only chosen in the own room is stored but never plays.
    own->stage()->changeVideoMode(2);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("videoType"), 2);
    EXPECT_EQ(own->stage()->videoHandle(), nullptr);
    own->onBackButtonTaped(nullptr);
    settle();

    // A viewer: two plays leave one player; stopping without one does nothing.
    signIn(kViewer);
    VideoChatViewController* room = enterRoom();
    push(room, {address(stream("twice"))});
    MEngineHandle* player = room->stage()->videoHandle();
    ASSERT_NE(player, nullptr);
    room->playVideo();
    EXPECT_EQ(room->stage()->videoHandle(), player);
    push(room, {address(stream("twice"))});
    EXPECT_EQ(room->stage()->videoHandle(), player);
    room->stopVideo();
    room->stopVideo();
    EXPECT_EQ(room->stage()->videoHandle(), nullptr);
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(RoomStageTest, SoundOnlyAddressAndItsLength)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(2, "videoType");
    setEntryAddress(stream("sound"));
    VideoChatViewController* room = enterRoom();
    EXPECT_EQ(room->stage()->playingUrl(), stream("sound") + "?only-audio=1");
    ASSERT_EQ(room->stage()->selectedVideoType(), 2);
    struct Row {
        QString url;
        QString played; // empty: refused
    };
    const QString plain = stream("sound");
    const QString base = plain + "?token=abc";
    const QString longest = base + "&pad=" + QString(511 - base.size() - 5 - 13, QLatin1Char('x'));
    const Row rows[] = {
        {plain, plain + "?only-audio=1"},
        {base, base + "&only-audio=1"},
        {longest, longest + "&only-audio=1"},
        {longest + "y", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.size());
        room->stopVideo();
        room->setVideoUrl(row.url);
        room->playVideo();
        EXPECT_EQ(room->stage()->playingUrl(), row.played);
        EXPECT_EQ(room->stage()->videoHandle() != nullptr, !row.played.isEmpty());
        EXPECT_TRUE(room->stage()->videoView()->audioMode());
    }
    room->stopVideo();
    room->setVideoUrl(stream("sound"));
    room->playVideo();
    settle(0);
    screenshot("room", "sound_only");
    room->onBackButtonTaped(nullptr);
    settle();
}

TEST_F(RoomStageTest, StoredVideoType)
{
    struct Row {
        qint64 stored;
        NetworkStatus network;
        int chosen;
    };
    const Row rows[] = {
        {0, NetworkStatus::ReachableViaWiFi, 1},
        {0, NetworkStatus::NotReachable, 2}, // slower than 3G
        {2, NetworkStatus::ReachableViaWiFi, 2},
        {1, NetworkStatus::NotReachable, 1},
    };
    for (const Row& row : rows) {
        UserDefaults::standardUserDefaults().setIntegerForKey(row.stored, "videoType");
        Reachability::setStatus(row.network);
        auto* room = openRoom();
        EXPECT_EQ(room->stage()->selectedVideoType(), row.chosen) << row.stored;
        EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("videoType"), row.chosen);
        EXPECT_FALSE(isViewHidden(room->header()->videoTypeMenu()->videoButton()));
        room->onBackButtonTaped(nullptr);
        settle();
    }
    // HD chosen in a room without a stream: stored, no switch, and not kept into the next visit.
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    app.calls.clear();
    auto* room = openRoom();
    room->stage()->changeVideoMode(0);
    settle(1000);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("videoType"), 0);
    EXPECT_FALSE(room->isExiting());
    EXPECT_TRUE(app.calls.isEmpty());
    room->onBackButtonTaped(nullptr);
    settle();
    EXPECT_EQ(openRoom()->stage()->selectedVideoType(), 1);

    // With a stream the HD viewer takes over half a second after the room left.
    app.calls.clear();
    auto* streaming = enterRoom();
    streaming->setVideoUrl(stream("hd"));
    streaming->stage()->changeVideoMode(0);
    EXPECT_TRUE(streaming->isExiting());
    settle(400);
    EXPECT_FALSE(app.calls.contains("enterVideoChatRoom 100101"));
    settle(200);
    EXPECT_TRUE(app.calls.contains("enterVideoChatRoom 100101"));
}

TEST_F(RoomStageTest, VideoViewLoadingAndSoundOnly)
{
    VideoView view;
    view.resize(320, 240);
    EXPECT_FALSE(view.isLoading()); // installed, not started
    view.setAudioMode(false);
    EXPECT_TRUE(view.isLoading());
    Clock::advance(200);
    EXPECT_EQ(view.loadingFrame(), 1);
    view.setImage(QImage()); // a nil picture leaves the animation running
    EXPECT_TRUE(view.isLoading());
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::red);
    view.setImage(picture);
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.image().pixel(0, 0), picture.pixel(0, 0));

    view.setAudioMode(true);
    EXPECT_TRUE(view.image().isNull()); // the background shows
    view.setImage(picture);
    EXPECT_TRUE(view.image().isNull());
    EXPECT_FALSE(view.isLoading());
    view.setAudioMode(false); // back to video: loading until the next picture
    EXPECT_TRUE(view.isLoading());
    view.setImage(picture);
    EXPECT_FALSE(view.isLoading());
}

bool videoAreaDiffers(const QImage& a, const QImage& b, const QRect& area)
{
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differing;
        }
    }
    return differing > 20;
}

TEST_F(RoomStageTest, AViewerRoomPlaysTheFeederAndShowsLoadingFirst)
{
    const std::string url = rtmp->url("live", "feeder");
    setEntryAddress(QString::fromStdString(url));
    VideoChatViewController* room = enterRoom();
    ASSERT_NE(room->stage()->videoHandle(), nullptr);
    EXPECT_TRUE(room->stage()->videoView()->isLoading());
    settle(0);
    screenshot("room", "loading");

    luvotest::StreamPublisher feeder;
    ASSERT_TRUE(feeder.start(luvotest::StreamPublisher::testPattern(20.0), url));
    VideoView* video = room->stage()->videoView();
    ASSERT_TRUE(runUntil([&] { return video->picturesShown() >= 10; }, 20'000)) << video->picturesShown();
    EXPECT_FALSE(video->isLoading());
    const QImage first = QImage(screenshot("room", "video_1"));
    const int shown = video->picturesShown();
    ASSERT_TRUE(runUntil([&] { return video->picturesShown() >= shown + 25; }, 5'000)); // one second of 25 fps
    const QImage second = QImage(screenshot("room", "video_2"));
    ASSERT_FALSE(first.isNull());
    const QRect area = QRect(0, 50, 320, 180).intersected(first.rect());
    EXPECT_TRUE(videoAreaDiffers(first, second, area));
    room->onBackButtonTaped(nullptr);
    settle();
}

// The engine as it is, but while `refusing` it makes no player (as when a player cannot be made);
// counts the players it refused.
class PlayerRefusal : public IEngineFactory {
public:
    PlayerRefusal() : engine_(MEngineSetFactory(this)) {}
    ~PlayerRefusal() override { MEngineSetFactory(engine_); }
    IPlayer* CreatePlayer(MEngineHandle* handle) override
    {
        if (!refusing)
            return engine_->CreatePlayer(handle);
        ++refused;
        return nullptr;
    }
    ICameraSource* CreateCamera() override { return engine_->CreateCamera(); }
    IEncodeThread* CreateEncoder(MEngineHandle* handle) override { return engine_->CreateEncoder(handle); }
    IRtmpSender* CreateSender(MEngineHandle* handle) override { return engine_->CreateSender(handle); }

    bool refusing = false;
    int refused = 0;

private:
    IEngineFactory* engine_;
};

TEST_F(RoomStageTest, AStreamThatPlayedAWhileAndThenFindsNoPlayerIsToldAfterThreeTries)
{
    PlayerRefusal engine;
    const std::string url = rtmp->url("live", "refused");
    auto feeder = std::make_unique<luvotest::StreamPublisher>();
    ASSERT_TRUE(feeder->start(luvotest::StreamPublisher::testPattern(60.0), url));
    setEntryAddress(QString::fromStdString(url));
    VideoChatViewController* room = enterRoom();
    VideoView* video = room->stage()->videoView();
    ASSERT_TRUE(runUntil([&] { return video->picturesShown() >= 10; }, 20'000)) << video->picturesShown();
    settle(ListenedPlayer::kLastedMs); // the stream has lasted, so its end starts the count afresh

    engine.refusing = true;
    feeder.reset(); // the publisher goes: the player hears the end, and no new player can be made
    ASSERT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return room->stage()->isReplayPending();
        },
        20'000))
        << "the room did not hear the stream end";
    // Each try waits its pause; a refused start is a short try like a stream that ends at once.
    for (int pause = 0; pause < 2 * ListenedPlayer::kShortTries && !room->errorAlertView(); ++pause)
        settle(RoomStage::kStreamReplayDelayMs);
    ASSERT_NE(room->errorAlertView(), nullptr) << engine.refused << " players refused and the user not told";
    EXPECT_EQ(engine.refused, ListenedPlayer::kShortTries);
    EXPECT_EQ(room->errorAlertView()->title(), localizedString("NoNetwork"));
    EXPECT_FALSE(room->stage()->isReplayPending());
    EXPECT_EQ(room->stage()->videoHandle(), nullptr);
    EXPECT_TRUE(video->image().isNull()) << "the stream's last picture stays under the alert";
    EXPECT_FALSE(video->isLoading()) << "the last try's loading frames run under the alert";
    settle(0);
    screenshot("room", "stream_refused");
    room->onBackButtonTaped(nullptr);
    settle();
}

} // namespace
