// The seats strip's place on the stage with the buttons that wait above it. The strip is built with
// the host's information in VideoChatViewControllerFeatures.cpp; the seats themselves: Luvo/RoomSeats/.
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"
#include "Luvo/RoomFeature/RoomStageCorners.h"
#include "Luvo/RoomSeats/RoomSeats.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/uikit/button.h"
#include "platform/uikit/view.h"

#include <algorithm>

std::optional<qreal> VideoChatViewController::seatsStripTop() const
{
    return d_->seats_ ? d_->seats_->stripTop(navBarVisiable() && !isOwnCameraShowing()) : std::nullopt;
}

void VideoChatViewController::placeSofaAndParkView()
{
    if (!d_->seats_)
        return;
    d_->seats_->placeStrip(navBarVisiable() && !isOwnCameraShowing());
    // Inside an animation the strip's frame is read back only once it ends: the buttons above it
    // are placed from where it goes.
    if (d_->stageView_) {
        const std::optional<qreal> top = seatsStripTop();
        const qreal stageHeight = viewFrame(d_->stageView_).height();
        placeAboveSeatsStrip(d_->lianMai_ ? d_->lianMai_->lianMaiConnectBtn() : nullptr,
                             stageHeight - kConnectBtnSize - kConnectBtnMargin, top, kConnectBtnMargin);
        placeAboveSeatsStrip(viewWithTag(d_->stageView_, RoomVote::kButtonTag), kStageVoteBtnTop, top,
                             kStageVoteBtnGap);
        placeBuyTicketBtn(top);
    }
}

void VideoChatViewController::placeBuyTicketBtn(std::optional<qreal> stripTop)
{
    Button* buy = ticket().buyTicketBtn();
    if (!buy || !d_->videoView_ || superview(buy) != d_->stageView_)
        return;
    // The video's lower right corner, white on the picture; above the strip while it shows.
    const QRectF video = viewFrame(d_->videoView_);
    QRectF frame = viewFrame(buy);
    frame.moveRight(video.right() - kBuyTicketBtnRight);
    setViewFrame(buy, frame);
    placeAboveSeatsStrip(buy, video.bottom() - frame.height() - kBuyTicketBtnMargin, stripTop, kBuyTicketBtnMargin);
}

void placeAboveSeatsStrip(QWidget* button, qreal restingTop, std::optional<qreal> stripTop, qreal gap)
{
    if (!button)
        return;
    QRectF frame = viewFrame(button);
    frame.moveTop(restingTop);
    if (stripTop)
        frame.moveTop(std::min(restingTop, *stripTop - frame.height() - gap));
    setViewFrame(button, frame);
}
