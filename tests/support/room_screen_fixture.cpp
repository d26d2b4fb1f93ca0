#include "tests/support/room_screen_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/Room/RoomEntry.h"
#include "native/src/player/mmediaplatform.h"
#include "platform/media/capture_session.h"
#include "platform/media/media_platform.h"
#include "platform/user_defaults.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kMarkerTag = 30009999;

} // namespace

void RoomScreenFixture::SetUp()
{
    ChatPageTest::SetUp();
    // No sound hardware and no camera are assumed.
    static QtMediaPlatform platform([] { return new CPacedAudioDevice; });
    installMediaEngine(&platform);
    CaptureSession::setUsesSystemCamera(false);
    CameraDevice::setAvailableCameras(true, true);
    server = std::make_unique<ScopedDevServer>();
    signIn(kViewer);
    setGuideSeen(true);
}

void RoomScreenFixture::TearDown()
{
    setCurrentUserProvider(nullptr);
    ChatPageTest::TearDown();
    server.reset();
}

void RoomScreenFixture::signIn(int userId)
{
    setCurrentUserProvider([userId] { return CurrentUserCredentials{userId, QStringLiteral("tk-%1").arg(userId)}; });
    app.logined = userId != 0;
    app.me = std::make_shared<MeInfo>();
    app.me->userId = userId;
    app.me->actorTag = 1;
}

void RoomScreenFixture::setGuideSeen(bool seen)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(seen ? 1 : 0, "showRoomGuide");
    defaults.setIntegerForKey(seen ? 1 : 0, "showRoomGuide2_41");
}

VideoChatViewController* RoomScreenFixture::openRoom(int roomId, bool joins)
{
    auto* room = new VideoChatViewController;
    room->setRoomID(roomId);
    room->entry()->setGiftUpdate(gifts);
    room->entry()->setJoinsWhenReady(joins);
    app.room = room;
    openScreen(room);
    return room;
}

VideoChatViewController* RoomScreenFixture::enterRoom(int roomId)
{
    VideoChatViewController* room = openRoom(roomId);
    room->connectRoom();
    waitFor([&] { return room->isConnected(); });
    settle(0);
    return room;
}

void RoomScreenFixture::push(VideoChatViewController* room, const QList<QVariantMap>& frames)
{
    const int marker = ++markers_;
    int seen = 0;
    QObject owner;
    room->channel().dispatcher().onTag(&owner, kMarkerTag, [&](int, const QVariantMap& frame) {
        if (frame.value("n").toInt() == marker)
            ++seen;
    });
    QStringList texts;
    for (const QVariantMap& frame : frames)
        texts << json(frame);
    texts << json({{"MsgTag", kMarkerTag}, {"n", marker}});
    dev().pushFrames(room->roomID(), texts);
    waitFor([&] { return seen > 0; });
    settle(0);
}

int RoomScreenFixture::lookups() const
{
    return int(server->server().requestsForPath("/").size());
}

QList<QVariantMap> RoomScreenFixture::sentFrames(int msgTag) const
{
    QList<QVariantMap> sent;
    const auto frames = server->server().framesFromClients(kRoom);
    int newest = 0; // the room's latest connection only
    for (const auto& frame : frames)
        newest = std::max(newest, frame.connectionId);
    for (const auto& frame : frames) {
        if (frame.connectionId != newest)
            continue;
        const QVariantMap map = QJsonDocument::fromJson(frame.text.toUtf8()).object().toVariantMap();
        if (map.value("MsgTag").toInt() == msgTag)
            sent << map;
    }
    return sent;
}

QString RoomScreenFixture::json(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

luvotest::ScopedRtmpServer* RoomRtmpFixture::rtmp = nullptr;
