// The room's answers to its parts' ports: what a part asks of the room, and what it needs of a
// sibling part, which the room reaches for it.
#include "Luvo/Room/VideoChatViewControllerPrivate.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"

#include "platform/uikit/view.h"

LuvoBaseViewController& RoomPartPorts::screen()
{
    return room_;
}

bool RoomPartPorts::isExiting() const
{
    return room_.isExiting();
}

int RoomPartPorts::roomMode() const
{
    return room_.roomMode();
}

bool RoomPartPorts::isOwnRoom() const
{
    return room_.isOwnRoom();
}

// --- The way in -------------------------------------------------------------------------------------

bool RoomPartPorts::chatPagesReady() const
{
    return room_.chat()->chatPagesReady();
}

void RoomPartPorts::keepBarOverRoom()
{
    bringSubviewToFront(room_.view(), room_.header()->view());
    room_.header()->setShowing(true);
}

void RoomPartPorts::connectRoom()
{
    room_.connectRoom();
}

void RoomPartPorts::guideTapped()
{
    room_.roomGuide();
}
