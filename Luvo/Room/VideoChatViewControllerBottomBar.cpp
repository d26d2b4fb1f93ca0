// The room's side of its bottom bar: the gift panel, the chat tabs and the speech input, which the
// feature asks for by the context's events (the usage notice and, through the context, the gift panel's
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

// The bar asks the room for the gift panel, the chat tabs and the speech input's start and end.
std::shared_ptr<RoomFeature> VideoChatViewController::makeBottomBar()
{
    RoomEvents& events = d_->features_.context->events();
    events.bar.giftPanelAsked.subscribe(this, [this](bool show) { showHideGiftPanel(show); });
    events.chat.privateChatAsked.subscribe(this, [this] { d_->tabs_->openPrivateChat(); });
    events.bar.speechStarted.subscribe(this, [this] { d_->bShowGuideView_ = true; });
    events.bar.speechEnded.subscribe(this, [this](const QString&) {
        d_->bShowGuideView_ = false;
        d_->features_.bottomBar->setInputEnabled(true);
        // Acts only on a publisher: playback goes on whatever the handle is.
        MPublisherSetMute(d_->stage_->videoHandle(), 0);
    });
    auto bar = std::make_shared<RoomBottomBar>();
    d_->features_.bottomBar = bar.get();
    return bar;
}
