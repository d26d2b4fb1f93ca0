// The seats strip in the room: the host's information it shows first (with the follow, notice and
// share buttons), the seats feature attached with it, and the strip's place on the stage with the
// buttons that wait above it. The seats themselves: Luvo/RoomSeats/.
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/RoomSeats/RoomSeats.h"
#include "Luvo/RoomStageCorners.h"
#include "Luvo/VideoChatViewController.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/view.h"

#include <algorithm>

namespace {

const QColor kAccent(96, 184, 234);
constexpr qreal kActionRowHeight = 28;

} // namespace

void VideoChatViewController::buildSeatArea()
{
    // The host's information is the strip's first tab; its bar carries follow, notice and share.
    if (QWidget* info = userInfoView()) {
        const auto make = [&](const char* name, qreal x, qreal width) {
            auto* button = new Button(QRectF(x, 8, width, kActionRowHeight), info);
            button->setObjectName(QLatin1String(name));
            button->setTitleColorForState(QColor(90, 90, 90));
            button->setTitleColorForState(kAccent, ControlStateSelected);
            ViewLayer::of(button)->setBorderWidth(0.5);
            ViewLayer::of(button)->setBorderColor(QColor(200, 200, 200));
            ViewLayer::of(button)->setCornerRadius(4);
            return button;
        };
        Button* follow = make("followBtn", 8, 66);
        Button* notify = make("notifyBtn", 78, 82);
        // In the own room the share button alone, as the invitation (the role's layout).
        Button* share = make("shareBtn", isOwnRoom() ? 8 : 164, 66);
        share->setTitleForState(localizedString("分享"));
        setFollowBtn(follow);
        setNotifyBtn(notify);
        setShareBtn(share);
        drawFollowButton(false);
        setNotifyButton();
        seats_->setInfoView(info);
    }
    // The host's information shows first. The base's check while loading came before the bar was
    // there to show its answer: the tab asks now (a check already answered is not sent again).
    connect(seats_, &RoomSeats::tabSelected, this, [this](bool info) {
        setChooseInfoSelected(info);
        placeSofaAndParkView();
        if (info) {
            checkSubscription();
            checkFollow();
        }
    });
    // Before what later takes a part of the stage (the co-host's view, the stage's buttons).
    seats_->attach(*featureContext_);
    // A frame no handler takes is the room's error rule.
    channel().dispatcher().setFallback(this, [this](int, const QVariantMap& frame) { onReceiveErrorMsg(frame); });
}

std::optional<qreal> VideoChatViewController::seatsStripTop() const
{
    return seats_ ? seats_->stripTop(navBarVisiable() && !isOwnCameraShowing()) : std::nullopt;
}

void VideoChatViewController::placeSofaAndParkView()
{
    if (!seats_)
        return;
    seats_->placeStrip(navBarVisiable() && !isOwnCameraShowing());
    // Inside an animation the strip's frame is read back only once it ends: the buttons above it
    // are placed from where it goes.
    if (stageView_) {
        const std::optional<qreal> top = seatsStripTop();
        const qreal stageHeight = viewFrame(stageView_).height();
        placeAboveSeatsStrip(lianMaiConnectBtn_, stageHeight - kConnectBtnSize - kConnectBtnMargin, top,
                             kConnectBtnMargin);
        placeAboveSeatsStrip(viewWithTag(stageView_, kVoteBtnTag), kStageVoteBtnTop, top, kStageVoteBtnGap);
    }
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
