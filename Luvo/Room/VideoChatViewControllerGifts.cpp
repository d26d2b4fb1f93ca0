// The room's side of its gifts: the feature with its host (chat lines, the lucky bag, the panel's
// lists and recharging), the own camera's hold on the player and the host's gift ranking screen. The
// gift star bubble is the feature's (RoomGiftStar); the room makes it with its views.
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomGifts/RoomGiftsHost.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/roomMore/LuvoGiftRankViewController.h"

#include "platform/uikit/navigation_controller.h"

// The room owns it and outlives the feature's calls (the feature is one of the room's).
class VideoChatViewController::GiftsHost : public RoomGiftsHost {
public:
    explicit GiftsHost(VideoChatViewController& room) : room_(room) {}

    void addGiftMessage(const QVariantMap& frame, const QString& icon) override
    {
        room_.chat()->addGiftMessage(frame, icon);
    }
    void addAwardMessage(const QVariantMap& frame) override { room_.chat()->addAwardMessage(frame); }
    void addLuckyStarMessage(const QVariantMap& frame, const QString& icon) override
    {
        room_.chat()->addLuckyStarMessage(frame, icon);
    }
    void luckyBagDisappear(int luckyStarId) override
    {
        if (room_.d_->redPackets_)
            room_.d_->redPackets_->luckyBagDisappear(luckyStarId);
    }
    void giftPanelWantsClose() override
    {
        if (Button* giftBtn = room_.d_->bottomBar_ ? room_.d_->bottomBar_->giftBtn() : nullptr)
            giftBtn->setSelected(false);
    }
    void showGiftList(QWidget* anchor, const QStringList& rows, qreal width, int listType) override
    {
        room_.d_->bottomBar_->showPopoverForView(anchor, rows, width, listType);
    }
    void giftPanelAddMoneyTapped() override { room_.onAddMoneyBtnClicked(); }
    void exclusiveGiftConfirmed(int code) override { room_.openExclusiveGiftPage(code); }

private:
    VideoChatViewController& room_;
};

std::shared_ptr<RoomFeature> VideoChatViewController::makeGifts()
{
    d_->giftsHost_ = std::make_shared<GiftsHost>(*this);
    auto gifts = std::make_shared<RoomGifts>();
    gifts->setHost(d_->giftsHost_.get());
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
