// The room's answers to its parts' ports: what a part asks of the room, and what it needs of a
// sibling part, which the room reaches for it.
#include "Luvo/Room/VideoChatViewControllerPrivate.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"

#include "platform/uikit/view.h"
#include "platform/window_activity.h"

// Passes the requests of the room's parts on to the one room in room_, so that a part reaches the
// room or a sibling part through this object alone. Most calls go straight to a room method; the
// others go through the room's header, stage or ticket and act on what those hold. No answer is
// kept here, so each call reads the state of that moment. The header and stage are used without a
// null check, so the room must have built them before a part calls a port that needs them.
LuvoBaseViewController& RoomPartPorts::screen()
{
    return room_;
}

bool RoomPartPorts::isExiting() const
{
    return room_.isExiting();
}

bool RoomPartPorts::isApplicationActive() const
{
    // Asks the window layer rather than the room, so the answer does not depend on the room's own
    // background handling.
    return WindowActivity::applicationState() == ApplicationState::Active;
}

int RoomPartPorts::roomMode() const
{
    return room_.roomMode();
}

bool RoomPartPorts::isOwnRoom() const
{
    return room_.isOwnRoom();
}

const RoomState& RoomPartPorts::roomState() const
{
    return room_.roomState();
}

RoomChatPages* RoomPartPorts::chat() const
{
    return room_.chat();
}

RoomLianMai* RoomPartPorts::lianMai() const
{
    return room_.lianMai();
}

// --- The way in -------------------------------------------------------------------------------------

bool RoomPartPorts::chatPagesReady() const
{
    return chat()->chatPagesReady();
}

void RoomPartPorts::keepBarOverRoom()
{
    // Raising the bar puts it above its sibling views in the room; setShowing alone would not
    // change that order.
    bringSubviewToFront(room_.view(), room_.header()->view());
    room_.header()->setShowing(true);
}

void RoomPartPorts::connectRoom()
{
    room_.connectRoom();
}

void RoomPartPorts::guideTapped()
{
    // Only the first tap has an effect: roomGuide clears its flag, removes the guide and opens the
    // public chat page, and returns at once when the flag is already false.
    room_.roomGuide();
}

// --- The tabs ---------------------------------------------------------------------------------------

RoomAudience* RoomPartPorts::audience() const
{
    return room_.audience();
}

RoomBottomBar* RoomPartPorts::bottomBar() const
{
    return room_.bottomBar();
}

QWidget* RoomPartPorts::audienceView() const
{
    return room_.audienceView();
}

QWidget* RoomPartPorts::featureBoxView() const
{
    return room_.magicPannel();
}

// --- The stage --------------------------------------------------------------------------------------

int RoomPartPorts::roomId() const
{
    return room_.roomID();
}

bool RoomPartPorts::isConnected() const
{
    return room_.isConnected();
}

bool RoomPartPorts::sendMsg(const QString& text)
{
    return room_.sendMsg(text);
}

void RoomPartPorts::playVideo()
{
    room_.playVideo();
}

RoomSeats* RoomPartPorts::seats() const
{
    return room_.seats();
}

Button* RoomPartPorts::buyTicketBtn() const
{
    return room_.ticket().buyTicketBtn();
}

bool RoomPartPorts::mayPlayStream() const
{
    return room_.ticket().mayPlayStream();
}

void RoomPartPorts::showVideoTypeButton()
{
    // applyRoleLayout hides this same button in the own room, and no role is checked here, so the
    // caller decides when it may show.
    setViewHidden(room_.header()->videoTypeMenu()->videoButton(), false);
}

void RoomPartPorts::showVideoType(int number)
{
    room_.header()->videoTypeMenu()->showVideoType(number);
}

void RoomPartPorts::hideVideoTypeList()
{
    setViewHidden(room_.header()->videoTypeMenu()->downView(), true);
}

void RoomPartPorts::hideCarrierButton()
{
    setViewHidden(room_.header()->videoTypeMenu()->unicomBtn(), true);
}

// The room's one way of telling a failure: the error alert, whose Retry enters the room again.
void RoomPartPorts::streamLost()
{
    room_.showErrorAlertView(QStringLiteral("NoNetwork"));
}

// --- The bar ----------------------------------------------------------------------------------------

void RoomPartPorts::checkFollow()
{
    room_.checkFollow();
}

void RoomPartPorts::checkSubscription()
{
    room_.checkSubscription();
}

RoomRedPackets* RoomPartPorts::redPackets() const
{
    return room_.redPackets();
}

RoomGifts* RoomPartPorts::gifts() const
{
    return room_.gifts();
}

void RoomPartPorts::placeSeatsStrip()
{
    // The same placement runs whenever a seats tab is selected (see buildSeatArea), so it must
    // stay repeatable.
    room_.stage()->placeSofaAndParkView();
}

// --- The bar's video-type menu -----------------------------------------------------------------------

bool RoomPartPorts::isBuyTicketRoom() const
{
    return room_.ticket().isBuyTicketRoom();
}

std::shared_ptr<RoomBuyTicketInfo> RoomPartPorts::roomBuyTicketInfo() const
{
    return room_.ticket().roomBuyTicketInfo();
}

bool RoomPartPorts::isBarShowing() const
{
    return room_.header()->isShowing();
}

int RoomPartPorts::selectedVideoType() const
{
    // The stage's own number, unshifted: watchRoomState adds 1 before giving it to the menu's
    // showHDOffer, so 0 arrives there as 1.
    return room_.stage()->selectedVideoType();
}

void RoomPartPorts::changeVideoMode(int type)
{
    room_.stage()->changeVideoMode(type);
}

bool RoomPartPorts::styleCarrierPlanButton(Button* button)
{
    // A static function of the room's class: it works from the button passed in, not from room_.
    return VideoChatViewController::styleCarrierPlanButton(button);
}

bool RoomPartPorts::carrierFreeMode() const
{
    return room_.bUnicomFreeMode();
}

void RoomPartPorts::stopVideo()
{
    room_.stopVideo();
}
