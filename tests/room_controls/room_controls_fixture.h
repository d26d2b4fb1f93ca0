// A normal room entered against the devserver, with the audience pages and the chat echo served.
#pragma once

#include "devserver/areas/room_controls_handlers.h"
#include "tests/support/room_screen_fixture.h"

class RoomControlsTest : public RoomScreenFixture {
protected:
    static constexpr int kChat = 10010209;
    static constexpr int kAudienceList = 10010206;
    static constexpr int kKick = 10010223;
    static constexpr int kSilence = 10010224;

    void SetUp() override;
    // Enters the room, its pages loaded and the bar's first hiding past.
    VideoChatViewController* enter(int roomId = kRoom);
    // Waits until the room has sent `count` frames of `msgTag` on its connection.
    QList<QVariantMap> waitForSent(int msgTag, int count);
    // Types `text` into the chat field (after the one-time notice) and taps send.
    void typeAndSend(VideoChatViewController* room, const QString& text);
    // A member as the audience frames carry it.
    static QJsonObject member(int userId, const QString& nickname, int richLevel = 1);

    luvo::devserver::RoomControlsService controls;
};
