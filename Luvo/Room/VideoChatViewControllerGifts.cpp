// The room's side of its gifts: the feature with the refusal's page it asks for, the own camera's hold on the player and the host's gift ranking screen. The
// gift star bubble is the feature's (RoomGiftStar); the room makes it with its views.
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/roomMore/LuvoGiftRankViewController.h"

#include "platform/uikit/navigation_controller.h"

std::shared_ptr<RoomFeature> VideoChatViewController::makeGifts()
{
    d_->featureContext_->events().gifts.exclusiveGiftPageAsked.subscribe(
        this, [this](int code) { openExclusiveGiftPage(code); });
    auto gifts = std::make_shared<RoomGifts>();
    gifts->setPanelCount(RoomGifts::giftCountForRow(0)); // until one is chosen
    d_->gifts_ = gifts.get();
    return gifts;
}

// --- Animations -------------------------------------------------------------------------------------

void VideoChatViewController::stopAnimations()
{
    if (d_->gifts_)
        d_->gifts_->player().stop(false);
}

void VideoChatViewController::setOwnCameraShowing(bool showing)
{
    if (d_->gifts_)
        d_->gifts_->player().setDropping(showing);
    placeSofaAndParkView(); // the camera's picture and buttons take the stage
}

bool VideoChatViewController::isOwnCameraShowing() const
{
    return d_->gifts_ && d_->gifts_->player().isDropping();
}

// --- Panel ------------------------------------------------------------------------------------------

void VideoChatViewController::showHideGiftPanel(bool show)
{
    d_->gifts_->panel();
    if (show) {
        if (NavigationController* nav = navigationController())
            nav->setNavigationBarHidden(true, true);
    }
    d_->gifts_->showHidePanel(show);
}

void VideoChatViewController::showGiftRankView()
{
    if (NavigationController* nav = navigationController())
        nav->pushViewController(new LuvoGiftRankViewController(roomID()), true);
}

void VideoChatViewController::onQiangXingBtnClicked()
{
    showGiftRankView();
}
