// The room's side of its bottom bar: the feature with its host (the gift panel, the chat tabs, the
// usage notice, the speech input's end, the sunshine button in the bar's row, the gift panel's
// count and target lists, which the bar shows and the gifts feature answers).
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "native/src/engine/mengine.h"

// The bar shows the gifts feature's lists with their own numbers.
static_assert(RoomBottomBar::kListGiftCount == RoomGifts::kListGiftCount &&
              RoomBottomBar::kListGiftTarget == RoomGifts::kListGiftTarget);

// What the bottom bar asks of the room: the gift panel, the chat tabs, the usage notice, the speech
// input's end, the sunshine button in its row and the gift lists' choices.
class VideoChatViewController::BottomBarHost : public RoomBottomBarHost {
public:
    explicit BottomBarHost(VideoChatViewController* room) : room_(room) {}

    void showHideGiftPanel(bool show) override { room_->showHideGiftPanel(show); }
    void onPublicChatBtnClicked() override { room_->onPublicChatBtnClicked(); }
    void onPrivateChatBtnClicked() override { room_->onPrivateChatBtnClicked(); }
    bool showChatWarning() override { return room_->showChatWarning(); }
    void speechStarted() override { room_->d_->bShowGuideView_ = true; }
    void speechEnded(const QString&) override
    {
        room_->d_->bShowGuideView_ = false;
        room_->d_->bottomBar_->setInputEnabled(true);
        // Acts only on a publisher: playback goes on whatever the handle is.
        MPublisherSetMute(room_->d_->player_, 0);
    }
    QWidget* rowButton() const override
    {
        return room_->d_->redPackets_ ? room_->d_->redPackets_->sunShineBtn() : nullptr;
    }
    void listItemChosen(int listType, int row) override { room_->d_->gifts_->giftListItemChosen(listType, row); }

private:
    VideoChatViewController* room_;
};

std::shared_ptr<RoomFeature> VideoChatViewController::makeBottomBar()
{
    d_->bottomBarHost_ = std::make_shared<BottomBarHost>(this);
    auto bar = std::make_shared<RoomBottomBar>();
    bar->setHost(d_->bottomBarHost_.get());
    d_->bottomBar_ = bar.get();
    return bar;
}
