// What a room feature's suite shares: the devserver, a fake room context for kRoom with kMe signed in
// (the request credentials too), the frames pushed to the room through its channel and those it sent.
// The suite makes `feature` and attaches it.
//
//   class SeatsFeatureTest : public RoomFeatureTest<RoomSeats> {};
//   openScreen(room->screen()); feature = std::make_unique<RoomSeats>(); feature->attach(*room);
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"

#include "platform/user_defaults.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_room_context.h"
#include "tests/support/screen_test_kit.h"

#include <memory>

template <class Feature>
class RoomFeatureTest : public ScreenTest {
protected:
    static constexpr int kRoom = 100101;
    static constexpr int kMe = 7;

    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        UserDefaults::standardUserDefaults().setObjectForKey(QVariantList{"zh-Hans"}, "AppleLanguages");
        setCurrentUserProvider([] { return CurrentUserCredentials{kMe, QStringLiteral("tk-%1").arg(kMe)}; });
        room = std::make_unique<FakeRoomContext>(kRoom);
        room->user = std::make_shared<MeInfo>();
        room->user->userId = kMe;
    }
    void TearDown() override
    {
        feature.reset();
        room.reset();
        setCurrentUserProvider(nullptr);
        ScreenTest::TearDown();
        server.reset();
    }

    // Frames from the server to the room, through the channel; answers once they were handled.
    void push(const QList<QVariantMap>& frames)
    {
        room->push(server->server(), frames, [&](const std::function<bool()>& done) { waitFor(done); });
        settle(0);
    }
    QList<QVariantMap> sentFrames(int msgTag) const { return room->sentFrames(server->server(), msgTag); }

    FakeEntryPoints app;
    std::unique_ptr<ScopedDevServer> server;
    std::unique_ptr<FakeRoomContext> room;
    std::unique_ptr<Feature> feature;
};
