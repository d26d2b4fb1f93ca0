// The room's side of its gifts: the feature with the refusal's page it asks for, the gift panel, recharging
// and the host's gift ranking screen. The gift star bubble is the feature's (RoomGiftStar); the room
// makes it with its views; the own camera's hold on the player is the stage's (RoomStage).
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/roomMore/LuvoGiftRankViewController.h"

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"

std::shared_ptr<RoomFeature> VideoChatViewController::makeGifts()
{
    d_->features_.context->events().gifts.exclusiveGiftPageAsked.subscribe(
        this, [this](int code) { openExclusiveGiftPage(code); });
    auto gifts = std::make_shared<RoomGifts>();
    gifts->setPanelCount(RoomGifts::giftCountForRow(0)); // until one is chosen
    d_->features_.gifts = gifts.get();
    return gifts;
}

// --- Panel ------------------------------------------------------------------------------------------

void VideoChatViewController::showHideGiftPanel(bool show)
{
    d_->features_.gifts->panel();
    // The room's bar goes as the panel comes, and stays away when it goes: a tap brings it back.
    if (show && d_->header_)
        d_->header_->setShowing(false);
    d_->features_.gifts->showHidePanel(show);
}

void VideoChatViewController::onAddMoneyBtnClicked()
{
    if (isUserLogined()) {
        showRechargeView();
        return;
    }
    d_->features_.bottomBar->giftBtn()->setSelected(false);
    showHideGiftPanel(false);
}

void VideoChatViewController::showGiftRankView()
{
    if (NavigationController* nav = navigationController())
        nav->pushViewController(new LuvoGiftRankViewController(roomID()), true);
}
