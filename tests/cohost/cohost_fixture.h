// What the co-host suites share: the normal room in the window against the devserver and a
// loopback nginx, the co-host queue of the devserver when a test wants the server's side, and
// readers for what the co-host views show.
#pragma once

#include "Luvo/LianMai/LuvoLianMaiListView.h"
#include "Luvo/LianMai/LuvoLianMaiLiveView.h"
#include "devserver/areas/cohost_handlers.h"
#include "tests/support/room_screen_fixture.h"

class CohostTest : public RoomRtmpFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The devserver's co-host queue answers connect, queue and end frames; the room is in
    // co-host mode.
    void installCohost();
    // The room entered and switched to co-host mode (the mode frame pushed, `count` entries).
    VideoChatViewController* enterCohostRoom(int count = 0);
    // This user asks with the floating button (the server answers only when installed).
    void tapConnect(VideoChatViewController* room);
    // Leaves the room at once and lets it go.
    void leave(VideoChatViewController* room);

    static QVariantMap entry(int userId, const QString& nickname, int state, int sortIndex, int msgTag = 10010252);
    static QVariantMap frame(int msgTag, const QVariantMap& fields = {});
    // Nicknames of the room's queue in its current order.
    static QStringList queueNames(VideoChatViewController* room);
    // The open notice's text, or an empty text.
    static QString noticeText(VideoChatViewController* room);
    int alertsWithTag(int tag) const;
    QStringList toasts() const;

    luvo::devserver::CohostService cohost;
};
