#include "tests/room_controls/room_controls_fixture.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"

#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"

#include <QJsonObject>

void RoomControlsTest::SetUp()
{
    RoomScreenFixture::SetUp();
    controls.install(dev());
    UserDefaults::standardUserDefaults().setIntegerForKey(1, "ShowChatWarning");
}

VideoChatViewController* RoomControlsTest::enter(int roomId)
{
    VideoChatViewController* room = enterRoom(roomId);
    settle(0);
    return room;
}

QList<QVariantMap> RoomControlsTest::waitForSent(int msgTag, int count)
{
    waitFor([&] { return sentFrames(msgTag).size() >= count; });
    return sentFrames(msgTag);
}

void RoomControlsTest::typeAndSend(VideoChatViewController* room, const QString& text)
{
    room->bottomBar()->chatTextField()->setText(text);
    room->bottomBar()->onBtnSendText();
    settle(0);
}

QJsonObject RoomControlsTest::member(int userId, const QString& nickname, int richLevel)
{
    return QJsonObject{{"userId", userId}, {"nickname", nickname}, {"richLevel", richLevel}, {"platform", 2}};
}
