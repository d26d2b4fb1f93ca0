// What contest voting asks of the room beyond the room's context: whether the user is broadcasting
// this room (then every row canvasses), the stage button's place beside the seats strip, and the
// canvassing share sheet for a contest. The room implements it.
#pragma once

#include "platform/uikit/protocol.h"

#include <QString>

class QWidget;

class RoomVoteHost : public Protocol {
public:
    virtual bool isBroadcasting() const = 0;
    // Sets the stage button's top: its resting place, or just above the seats strip while it shows.
    virtual void placeVoteButton(QWidget* button) = 0;
    // The share sheet that asks friends to vote in `matchTitle`.
    virtual void canvass(const QString& matchTitle) = 0;
};
