/*
 * Drives one room against an in-process dev server, so a test can push frames in and count what
 * the room sends back. SetUp starts the server and signs the user in, and enter must run before
 * the other room helpers, since they use the room it creates. Both directions wait on a sentinel
 * frame rather than on time: a marker ends each pushed burst, and a heartbeat follows what the
 * room sent.
 */
#include "tests/room/handlers_fixture.h"

#include "Luvo/Common/ToastView.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "platform/reachability.h"
#include "platform/uikit/progress.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A frame kind no server sends: marks the end of a pushed burst.
constexpr int kMarkerTag = 99990001;

} // namespace

QString json(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

void RoomHandlersTest::SetUp()
{
    ScreenTest::SetUp();
    server = std::make_unique<ScopedDevServer>();
    // Reads myId at each call, so a test can change it later; an id of 0 gives an empty token.
    setCurrentUserProvider([this] { return CurrentUserCredentials{myId, myId ? QStringLiteral("tk") : QString()}; });
    app.me = user.me;
    user.me->userId = kMe;
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
}

void RoomHandlersTest::TearDown()
{
    setCurrentUserProvider(nullptr);
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    ScreenTest::TearDown();
    // Goes last, so the server is still there while the base class tears down.
    server.reset();
}

RecordingRoom* RoomHandlersTest::enter(const QStringList& loginAnswer, int roomId)
{
    // Set before the room connects, because the login is answered during entry.
    if (!loginAnswer.isEmpty())
        dev().handleFrame(10010201, [loginAnswer](const auto&, const auto&) { return loginAnswer; });
    room = new RecordingRoom;
    room->setRoomID(roomId);
    app.room = room;
    openScreen(room);
    room->channel().dispatcher().onTag(&markerOwner_, kMarkerTag, [this](int, const QVariantMap&) { ++markersSeen_; });
    room->openWSByHttp();
    waitFor([&] { return room->isConnected(); });
    return room;
}

void RoomHandlersTest::push(const QStringList& frames, int roomId)
{
    QStringList burst = frames;
    burst << json({{"MsgTag", kMarkerTag}});
    // The counts run on across pushes: the third push waits for a third marker, so earlier ones
    // can't satisfy it.
    const int expected = ++markersSent_;
    dev().pushFrames(roomId, burst);
    waitFor([&] { return markersSeen_ >= expected; });
}

int RoomHandlersTest::recordedFrames(int msgTag) const
{
    int count = 0;
    for (const auto& frame : server->server().framesFromClients(room->roomID())) {
        if (QJsonDocument::fromJson(frame.text.toUtf8()).object().value("MsgTag").toInt() == msgTag)
            ++count;
    }
    return count;
}

int RoomHandlersTest::sentFrames(int msgTag)
{
    // A heartbeat sent now reaches the server after every frame the room sent before it.
    const int before = recordedFrames(RoomMsgTag::kHeartBeat);
    room->sendMsg(RoomFrames::heartBeat());
    // Compares with the earlier count, since older heartbeats stay recorded; asking for the
    // heartbeat tag itself therefore includes this one.
    waitFor([&] { return recordedFrames(RoomMsgTag::kHeartBeat) > before; });
    return recordedFrames(msgTag);
}

QStringList RoomHandlersTest::toasts() const
{
    QStringList texts;
    for (ProgressHUD* hud : window->findChildren<ProgressHUD*>()) {
        if (hud->tag() == ToastView::kTag)
            texts << hud->detailsLabelText();
    }
    return texts;
}

// A failed assertion leaves only this helper, and the calling test runs on. Any index but 0 means
// confirm.
void RoomHandlersTest::tapNoticeButton(int index)
{
    LuvoNoticeView* notice = room->noticeView();
    ASSERT_NE(notice, nullptr);
    Button* button = index == 0 ? notice->cancelButton() : notice->confirmButton();
    ASSERT_NE(button, nullptr);
    tap(QPointF(button->mapTo(window, button->rect().center())));
    settle();
}
