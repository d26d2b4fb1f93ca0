// The room's answers to its parts' ports: what a part asks of the room, and what it needs of a
// sibling part, which the room reaches for it.
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

LuvoBaseViewController& RoomPartPorts::screen()
{
    return room_;
}

bool RoomPartPorts::isExiting() const
{
    return room_.isExiting();
}
