// The room screen's side of the channel, through the window: the loading view, the error alert
// with Retry (at most one), close alerts and their buttons, and leaving.
#include "Luvo/Common/LoadingView.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

namespace {

constexpr int kRoom = 100101;

class RoomScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        setCurrentUserProvider([] { return CurrentUserCredentials{7, QStringLiteral("tk-7")}; });
    }
    void TearDown() override
    {
        setCurrentUserProvider(nullptr);
        ScreenTest::TearDown();
        server.reset();
    }

    VideoChatViewController* openRoom()
    {
        auto* room = new VideoChatViewController;
        room->setRoomID(kRoom);
        app.room = room;
        openScreen(room);
        return room;
    }
    void enter(VideoChatViewController* room)
    {
        room->connectRoom();
        waitFor([&] { return room->isConnected(); });
    }
    // The server's closing information, then the server closes the socket.
    void closeWith(const QString& info)
    {
        dev().pushFrame(kRoom, info);
        dev().closeRoom(kRoom); // right behind it, as the server does
    }
    QString alertTitle() const { return topAlert() ? topAlert()->title() : QString(); }

    luvo::devserver::DevServer& dev() { return server->server(); }

    FakeEntryPoints app;
    std::unique_ptr<ScopedDevServer> server;
};

TEST_F(RoomScreenTest, LoadingViewUntilTheEntry)
{
    auto* room = openRoom();
    room->connectRoom();
    EXPECT_NE(room->loadingView(), nullptr);
    waitFor([&] { return room->isConnected(); });
    settle();
    EXPECT_EQ(room->loadingView(), nullptr);
}

TEST_F(RoomScreenTest, CloseAlertsByCode)
{
    struct Row {
        const char* info;
        const char* title; // empty: no alert
        int button;
        QStringList calls;
        bool left;
    };
    const Row rows[] = {
        {R"({"MsgTag":30000003,"errCode":3})",
         "Kicked out of the room by the system, please contact",
         0,
         {"roomWillLeave"},
         true},
        {R"({"MsgTag":30000003,"errCode":17})", "You are forbidden usage", 0, {"onUserLogout", "roomWillLeave"}, true},
        {R"({"MsgTag":30000003,"errCode":4})",
         "Full, you need to log in or register to enter",
         1,
         {"showLoginView"},
         false},
        {R"({"MsgTag":30000003,"errCode":18,"desc":"维护中"})", "维护中", 0, {"roomWillLeave"}, true},
        {R"({"MsgTag":30000003,"errCode":2})", "", 0, {}, false},
        {R"({"MsgTag":30000003,"errCode":18})", "", 0, {"roomWillLeave"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.info);
        app.calls.clear();
        auto* room = openRoom();
        QPointer<VideoChatViewController> alive(room);
        enter(room);
        closeWith(row.info);
        const QString title = localizedString(QString::fromUtf8(row.title));
        waitFor([&] { return alive.isNull() || !alive->connection().isWebSocketOpen(); });
        settle();
        if (!title.isEmpty()) {
            EXPECT_EQ(alertTitle(), title);
            if (QString(row.info).contains("errCode\":4"))
                screenshot("room", "close_alert_login");
            tapAlertButton(row.button);
        } else {
            EXPECT_EQ(topAlert(), nullptr);
        }
        settle();
        EXPECT_EQ(app.calls, row.calls);
        EXPECT_EQ(alive.isNull() || alive->isExiting(), row.left);
    }
}

TEST_F(RoomScreenTest, OneErrorAlertWhileOfflineThenRetry)
{
    auto* room = openRoom();
    enter(room);
    Reachability::setStatus(NetworkStatus::NotReachable);
    EXPECT_FALSE(room->sendMsg(R"({"MsgTag":10010299})"));
    EXPECT_FALSE(room->sendMsg(R"({"MsgTag":10010299})"));
    settle();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(alertTitle(), localizedString("NoNetwork"));
    EXPECT_EQ(room->errorAlertView(), topAlert());
    screenshot("room", "error_alert_offline");
    EXPECT_FALSE(room->isConnected());

    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    tapAlertButton(1); // Retry
    waitFor([&] { return room->isConnected(); });
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(RoomScreenTest, TimeoutAlertAndCancelLeaves)
{
    dev().handleFrame(10010201, [](const auto&, const auto&) { return QStringList{}; });
    auto* room = openRoom();
    QPointer<VideoChatViewController> alive(room);
    room->connectRoom();
    waitFor([&] { return room->connection().isWebSocketOpen(); });
    advance(30'000);
    settle();
    EXPECT_EQ(alertTitle(), localizedString("Timeout"));
    tapAlertButton(0);
    settle();
    EXPECT_TRUE(alive.isNull() || alive->isExiting());
}

TEST_F(RoomScreenTest, BecomingActiveReconnectsUnlessOpenedByALink)
{
    auto* room = openRoom();
    enter(room);
    NotificationCenter::defaultCenter().post(kApplicationResignActive);
    settle();
    EXPECT_FALSE(room->isConnected());
    NotificationCenter::defaultCenter().post(kApplicationBecomeActive, {{"openRoomFromOut", true}});
    settle();
    EXPECT_FALSE(room->isConnected());
    NotificationCenter::defaultCenter().post(kApplicationBecomeActive);
    waitFor([&] { return room->isConnected(); });
}

} // namespace
