// The normal room's gift panel: made on first use below the room's view, filled from the room's
// gift list and stock, sending through the room's socket; the gift star bubble; the host's gift
// ranking screen.
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoGiftStarView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRoomGiftPanel.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomFrameHandlers.h"
#include "Luvo/VideoChatViewController.h"
#include "Luvo/roomMore/LuvoGiftRankViewController.h"

#include "platform/uikit/navigation_controller.h"

// What the panel asks of the room. The room owns it and outlives the panel's calls (the panel is
// one of the room's views).
class VideoChatViewController::GiftPanelBridge : public LuvoRoomGiftPanelDelegate {
public:
    explicit GiftPanelBridge(VideoChatViewController& room) : room_(room) {}

    bool giftPanelIsUserLogined() override { return room_.isUserLogined(); }
    void giftPanelWantsClose() override
    {
        if (Button* giftBtn = room_.giftBtn())
            giftBtn->setSelected(false);
        room_.showHideGiftPanel(false);
    }
    void giftPanelSendGetStoreGiftMsg() override { room_.sendMsg(RoomFrames::storeGiftList()); }
    void giftPanelShowExclusiveGift(int code) override
    {
        if (RoomFrameHandlers* handlers = room_.frameHandlers())
            handlers->onReceiveExclusiveGiftMsg(code);
    }
    void giftPanelSendGift(const std::shared_ptr<GiftInfo>& gift, int count, bool fromStore) override
    {
        const int target = room_.giftTargetUserId();
        room_.sendMsg(fromStore ? RoomFrames::storeGift(target, gift->giftId, count)
                                : RoomFrames::gift(target, gift->giftId, count));
    }
    void giftPanelShowToast(const QString& text) override { room_.showToastView(text); }
    void giftPanelCountTapped() override { room_.onGiftCountBtnClicked(); }
    void giftPanelTargetTapped() override { room_.onGiftTargetBtnClicked(); }
    void giftPanelAddMoneyTapped() override { room_.onAddMoneyBtnClicked(); }

    QPointer<LuvoRoomGiftPanel> panel;
    QPointer<LuvoGiftStarView> star;

private:
    VideoChatViewController& room_;
};

LuvoRoomGiftPanel* VideoChatViewController::giftPanel()
{
    if (!giftPanelBridge_)
        giftPanelBridge_ = std::make_shared<GiftPanelBridge>(*this);
    if (!giftPanelBridge_->panel) {
        auto* panel = new LuvoRoomGiftPanel;
        panel->setRoomMode(roomMode());
        panel->setDelegate(giftPanelBridge_.get());
        const QRectF room = viewBounds(view());
        setViewFrame(panel, {0, room.height(), room.width(), LuvoRoomGiftPanel::kHeight});
        addSubview(view(), panel);
        giftPanelBridge_->panel = panel;
        // What the room chose before the panel existed.
        panel->setGiftCount(giftCount());
        panel->setTargetLabel(giftTargetName());
        refreshGiftPanelBalance();
    }
    return giftPanelBridge_->panel;
}

void VideoChatViewController::refreshGiftPanelBalance()
{
    if (!giftPanelBridge_ || !giftPanelBridge_->panel)
        return;
    LuvoEntryPoints* app = appDelegate();
    const std::shared_ptr<MeInfo> me = app && app->isUserLogined() ? app->userDetailInfo() : nullptr;
    if (me)
        formatMoneyString(me->money);
}

Button* VideoChatViewController::giftCountBtn()
{
    return giftPanel()->giftCountBtn();
}

Button* VideoChatViewController::giftTargetBtn()
{
    return giftPanel()->giftTargetBtn();
}

void VideoChatViewController::setGiftPanelCount(int count)
{
    if (giftPanelBridge_ && giftPanelBridge_->panel)
        giftPanelBridge_->panel->setGiftCount(count);
}

void VideoChatViewController::setGiftPanelTarget(const QString& nickname)
{
    if (giftPanelBridge_ && giftPanelBridge_->panel)
        giftPanelBridge_->panel->setTargetLabel(nickname);
}

void VideoChatViewController::formatMoneyString(qint64 money)
{
    giftPanel()->setMoneyText(LuvoTools::formatDecimalStyleNumber(money));
}

void VideoChatViewController::showHideGiftPanel(bool show)
{
    LuvoRoomGiftPanel* panel = giftPanel();
    if (show) {
        if (NavigationController* nav = navigationController())
            nav->setNavigationBarHidden(true, true);
        bringSubviewToFront(view(), panel);
    }
    panel->showHideGiftPanel(show, viewBounds(view()).height());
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

LuvoGiftStarView* VideoChatViewController::giftStarImageView() const
{
    return giftPanelBridge_ ? giftPanelBridge_->star.data() : nullptr;
}

void VideoChatViewController::setGiftPanelContent()
{
    giftPanel()->setGiftPanelContent(roomState().giftArray);
}

bool VideoChatViewController::storeGiftTabSelected() const
{
    return giftPanelBridge_ && giftPanelBridge_->panel && giftPanelBridge_->panel->storeGiftTabSelected();
}

void VideoChatViewController::resetGiftTabContent()
{
    giftPanel()->resetGiftTabContent();
}

void VideoChatViewController::setGiftTabContent(const QList<std::shared_ptr<GiftInfo>>& gifts)
{
    giftPanel()->setGiftTabContent(gifts);
}

void VideoChatViewController::showEmptyStoreGift()
{
    giftPanel()->showEmptyStoreGift();
}

void VideoChatViewController::clearSelectedGift()
{
    giftPanel()->clearSelectedGift();
}

void VideoChatViewController::showGiftStarPanel()
{
    giftPanel();
    if (!giftPanelBridge_->star) {
        giftPanelBridge_->star = new LuvoGiftStarView(QRectF(60, 70, 230, 100));
        addSubview(view(), giftPanelBridge_->star);
    }
    giftPanelBridge_->star->initGiftStarPanel(nickName(), roomState().giftStarArray);
}
