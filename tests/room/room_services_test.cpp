// The room's services beside its channel, through the window and the devserver: following the
// host and the live-start notice, one's own room without a bound phone, the shop, the carrier's
// free-data stream address.
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/idle_wait.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_test_kit.h"

#include <QJsonArray>

#include <optional>

namespace {

using luvo::devserver::Reply;

constexpr int kRoom = 100101;
constexpr int kUser = 7;

// A normal room whose checks may always run, recording what the base reports in the room state.
class RecordingRoom : public VideoChatViewController {
public:
    RecordingRoom()
    {
        setFollowCheckGate([] { return true; });
        roomState().watch(this, RoomState::Area::Follow,
                          [this] { events << QStringLiteral("follow %1").arg(roomState().followed); });
        roomState().watch(this, RoomState::Area::Subscription,
                          [this] { events << QStringLiteral("subscribe %1").arg(roomState().subscribed); });
    }
    QStringList events;
};

class RoomServicesTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        setCurrentUserProvider([] { return CurrentUserCredentials{kUser, QStringLiteral("tk-7")}; });
        app.me = std::make_shared<MeInfo>();
        app.me->userId = kUser;
        app.me->followCount = 3;
    }
    void TearDown() override
    {
        setCurrentUserProvider(nullptr);
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        ScreenTest::TearDown();
        server.reset();
    }

    RecordingRoom* openRoom(int roomId = kRoom)
    {
        auto* room = new RecordingRoom;
        room->setRoomID(roomId);
        app.room = room;
        openScreen(room);
        return room;
    }
    int requests(const char* funcTag) const { return int((*server)->requestsForFunc(funcTag).size()); }
    // The text of the newest toast on the window.
    QString toast() const
    {
        const QList<ProgressHUD*> huds = window->findChildren<ProgressHUD*>();
        for (auto it = huds.rbegin(); it != huds.rend(); ++it) {
            if (!(*it)->detailsLabelText().isEmpty())
                return (*it)->detailsLabelText();
        }
        return {};
    }
    void clearToasts() { advance(4'000); }

    FakeEntryPoints app;
    std::unique_ptr<ScopedDevServer> server;
};

TEST_F(RoomServicesTest, FollowAndNoticeAreCheckedOncePerRoomAndNeverForAGuest)
{
    app.logined = false;
    auto* guest = openRoom();
    settle();
    EXPECT_EQ(requests("10003014") + requests("10003019"), 0);
    guest->onBackButtonTaped(nullptr);

    app.logined = true;
    (*server)->queueFuncReply("10003014", Reply::success({{"count", 1}}));
    (*server)->queueFuncReply("10003019", Reply::success({{"isSubscribed", 1}}));
    auto* room = openRoom();
    waitFor([&] { return room->bFollowChecked() && room->bSubscriptionChecked(); });
    settle();
    // The two checks run side by side: their answers may come in either order.
    QStringList events = room->events;
    events.sort();
    EXPECT_EQ(events, QStringList({"follow 1", "subscribe 1"}));
    EXPECT_TRUE(room->roomState().followChecked);
    room->checkFollow();
    room->checkSubscription();
    settle();
    EXPECT_EQ(requests("10003014"), 1);
    EXPECT_EQ(requests("10003019"), 1);
    const auto asked = (*server)->requestsForFunc("10003014").first().parameter;
    EXPECT_EQ(asked.value("followedId").toInt(), kRoom);
    EXPECT_EQ(asked.value("userId").toInt(), kUser);
}

TEST_F(RoomServicesTest, FollowingTellsTheApplicationAndTheButtonFollows)
{
    auto* room = openRoom();
    settle();
    QList<QVariantMap> told;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kFollowStatusChangedNotification,
                                                    [&](const Notification& n) { told << n.userInfo; });
    struct Row {
        const char* name;
        std::optional<Reply> reply;
        bool unfollow;
        bool prompt;
        const char* toast; // empty: none
        int followCount;
        bool told; // the application hears of it
    };
    const Row rows[] = {
        {"follow", Reply::success(), false, false, "Follow success", 4, true},
        {"follow with the notice prompt", Reply::success(), false, true, "", 5, true},
        {"follow refused", Reply::error(200, 1, "no"), false, false, "Follow failed", 5, false},
        {"unfollow", Reply::success(), true, false, "Cancel follow success", 4, true},
        {"unfollow refused", Reply::error(200, 1, "no"), true, false, "Cancel follow failed", 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        told.clear();
        room->events.clear();
        clearToasts();
        (*server)->queueFuncReply(row.unfollow ? "10003002" : "10003001", *row.reply);
        if (row.unfollow)
            room->unFollow();
        else
            room->follow(row.prompt);
        waitFor([&] { return room->loadingView() == nullptr; });
        settle();
        EXPECT_EQ(toast(), localizedString(QString::fromUtf8(row.toast)));
        EXPECT_EQ(app.me->followCount, row.followCount);
        ASSERT_EQ(told.size(), row.told ? 1 : 0);
        if (row.told) {
            EXPECT_EQ(told[0].value("userId").toInt(), kRoom);
            EXPECT_EQ(told[0].value("followed").toBool(), !row.unfollow);
            EXPECT_EQ(room->events, QStringList({QStringLiteral("follow %1").arg(!row.unfollow)}));
            if (!row.unfollow) {
                EXPECT_EQ(told[0].value("needSubscribingPrompt").toBool(), row.prompt);
            }
        }
    }
    // A follow made elsewhere for another host leaves this room's button alone.
    room->events.clear();
    NotificationCenter::defaultCenter().post(kFollowStatusChangedNotification,
                                             {{"userId", kRoom + 1}, {"followed", true}});
    settle();
    EXPECT_TRUE(room->events.isEmpty());
    const auto sent = (*server)->requestsForFunc("10003001").first().parameter;
    EXPECT_EQ(sent.value("followedIds").toString(), QString::number(kRoom));
    EXPECT_EQ(sent.value("token").toString(), "tk-7");
}

TEST_F(RoomServicesTest, NoticeSubscriptionOutcomes)
{
    auto* room = openRoom();
    settle();
    struct Row {
        bool subscribe;
        std::optional<Reply> reply; // none: the server is gone
        const char* toast;
        QStringList events;
    };
    const Row rows[] = {
        {true, Reply::success(), "Subscribe room Notification success launch", {"subscribe 1"}},
        {true,
         Reply::error(200, 3170104, "dup"),
         "Subscribe to notice that the room has been launched",
         {"subscribe 1"}},
        {true, Reply::error(200, 5, "no"), "Subscribe room Notification failed launch", {"subscribe 0"}},
        {false, Reply::success(), "Cancel subscribe room Notification success launch", {"subscribe 0"}},
        {false,
         Reply::error(200, 3180102, "none"),
         "The rooms are not subscribed to launch notifications",
         {"subscribe 0"}},
        {false, Reply::error(200, 5, "no"), "Cancel subscribe room Notification failed launch", {"subscribe 1"}},
        {true, std::nullopt, "Subscribe room Notification failed launch", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.toast);
        room->events.clear();
        clearToasts();
        (*server)->queueFuncReply(row.subscribe ? "10003017" : "10003018", row.reply ? *row.reply : Reply::dropped());
        if (row.subscribe)
            room->subscribeOnlineNotification();
        else
            room->cancelOnlineNotification();
        waitFor([&] { return room->loadingView() == nullptr; });
        settle();
        EXPECT_EQ(toast(), localizedString(QString::fromUtf8(row.toast)));
        EXPECT_EQ(room->events, row.events);
    }
}

TEST_F(RoomServicesTest, OwnRoomWantsAHostOrABoundPhone)
{
    struct Row {
        const char* name;
        int actorTag;
        const char* phone;
        bool alert;
    };
    const Row rows[] = {
        {"no phone", 0, "", true},
        {"a host", 1, "", false},
        {"a bound phone", 0, "13800000000", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app.me->actorTag = row.actorTag;
        app.me->phoneNum = QString::fromLatin1(row.phone);
        auto* room = openRoom(kUser);
        QPointer<RecordingRoom> alive(room);
        room->connectRoom();
        settle();
        if (row.alert) {
            ASSERT_NE(topAlert(), nullptr);
            EXPECT_EQ(topAlert()->title(), localizedString("Bing phone number to enter self room"));
            EXPECT_EQ(topAlert()->tag(), LuvoBaseVideoViewController::kTagBindPhoneAlert);
            EXPECT_FALSE(room->connection().isWebSocketOpen());
            EXPECT_EQ(room->loadingView(), nullptr); // no lookup started
            tapAlertButton(0);
            settle();
            EXPECT_TRUE(alive.isNull() || alive->isExiting());
        } else {
            EXPECT_EQ(topAlert(), nullptr);
            alive->onBackButtonTaped(nullptr);
            settle();
        }
    }
}

TEST_F(RoomServicesTest, ShopLeavesTheRoomAndOpensOverTheTab)
{
    const QString base = (*server)->httpUrl("/app").toString();
    ScopedSetting mobile("mobile_web_url", base + "/");
    auto* tabRoot = new ViewController;
    app.tabNav = new NavigationController(tabRoot);
    auto* room = openRoom();
    QPointer<RecordingRoom> alive(room);
    room->gotoShop();
    settle();
    EXPECT_TRUE(alive.isNull() || alive->isExiting());
    EXPECT_TRUE(app.calls.contains("roomWillLeave"));
    auto* shop = qobject_cast<LuvoWebViewController*>(app.tabNav->topViewController());
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->url(), QStringLiteral("%1/shop/?referrerId=%2").arg(base).arg(kRoom));
    EXPECT_EQ(shop->title(), localizedString("商城"));
    delete app.tabNav;
}

TEST_F(RoomServicesTest, FreeDataStreamAddressForThePlansSubscribers)
{
    FakeWebEntryPoints carrier;
    carrier.unicom = std::make_shared<UnicomOrderInfo>();
    carrier.unicom->isUnicom = true;
    carrier.unicom->setUsermob("18600000000");
    auto* room = openRoom();
    settle();
    const QString stream = "rtmp://live.example/live/100101";
    struct Row {
        const char* name;
        bool cellular;
        int state;
        std::optional<Reply> reply; // none: no request is expected
        bool playable;
        QString videoUrl;
        bool freeMode;
        QStringList calls;
    };
    const QString free = "rtmp://free.example/live/100101";
    const Row rows[] = {
        {"Wi-Fi", false, 1, std::nullopt, true, stream, false, {}},
        {"not ordered", true, 0, std::nullopt, true, stream, false, {}},
        {"no number yet", true, 4, std::nullopt, true, stream, false, {"updateUnicomInfo 18600000000"}},
        {"no reply", true, 1, Reply::raw("", "text/plain"), false, stream, false, {}},
        {"plan to be checked",
         true,
         2,
         Reply::error(200, 20040005, "x"),
         false,
         stream,
         false,
         {"updateUnicomInfo 18600000000"}},
        {"number to be looked up",
         true,
         3,
         Reply::error(200, 20040004, "x"),
         false,
         stream,
         false,
         {"updateUnicomMob"}},
        {"other code", true, 1, Reply::error(200, 9, "x"), false, stream, false, {}},
        // The invalid-login notice goes out, and the room hears its stream is not to be played.
        {"token no longer valid", true, 1, Reply::error(200, 30001005, "token"), false, stream, false, {}},
        // An empty or null address is not one to play: the lookup failed like any other (these
        // come before a success, which sets the free-data mode for good).
        {"empty free address", true, 1, Reply::success({{"freeurl", QJsonArray{""}}}), false, stream, false, {}},
        {"null free address",
         true,
         1,
         Reply::success({{"freeurl", QJsonArray{QJsonValue::Null}}}),
         false,
         stream,
         false,
         {}},
        {"empty list keeps the address", true, 1, Reply::success({{"freeurl", QJsonArray()}}), true, stream, true, {}},
        {"free address", true, 1, Reply::success({{"freeurl", QJsonArray{free, "other"}}}), true, free, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reachability::setStatus(row.cellular ? NetworkStatus::ReachableViaWWAN : NetworkStatus::ReachableViaWiFi);
        carrier.unicom->setState(row.state);
        carrier.calls.clear();
        (*server)->clearRecords();
        room->setVideoUrl(stream);
        if (row.reply)
            (*server)->queueFuncReply("20000004", *row.reply);
        std::optional<bool> playable;
        room->getUnicomFreeVideoUrl([&](bool ok) { playable = ok; });
        waitFor([&] { return playable.has_value(); });
        EXPECT_EQ(*playable, row.playable);
        EXPECT_EQ(room->videoUrl(), row.videoUrl);
        EXPECT_EQ(room->bUnicomFreeMode(), row.freeMode);
        EXPECT_EQ(carrier.calls, row.calls);
        EXPECT_EQ(requests("20000004"), row.reply ? 1 : 0);
    }
    // An answer that comes after the room was reset is dropped.
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    carrier.unicom->setState(1);
    (*server)->queueFuncReply("20000004",
                              Reply::success({{"freeurl", QJsonArray{free}}}).after(std::chrono::milliseconds(200)));
    bool answered = false;
    room->getUnicomFreeVideoUrl([&](bool) { answered = true; });
    room->willReset();
    ASSERT_TRUE(runUntilIdle()); // the late answer came back
    settle();
    EXPECT_FALSE(answered);
}

} // namespace
