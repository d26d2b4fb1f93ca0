/*
 * Keeps a star button and the bubble it opens in step, making the button at once and the bubble on
 * the first show(). Until then a tap does nothing and hideBubble() answers false. Both are held by
 * pointers that clear themselves when the views are destroyed, so the methods test them before
 * use.
 */
#include "Luvo/RoomGifts/RoomGiftStar.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/RoomGifts/LuvoGiftStarView.h"

#include "platform/uikit/button.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kStarFrame(276, 52, 36, 36);
const QColor kStarTitle(255, 214, 0);
constexpr QRectF kBubbleFrame(60, 70, 230, 100);

} // namespace

RoomGiftStar::RoomGiftStar(QObject* owner, QWidget* stage, QWidget* overlay, std::function<void()> beforeShow)
    : overlay_(overlay), beforeShow_(std::move(beforeShow))
{
    auto* star = new Button(kStarFrame, stage);
    star->setObjectName(QStringLiteral("giftStarBtn"));
    star->setTitleForState(QStringLiteral("★"));
    star->setTitleColorForState(kStarTitle);
    setViewBackgroundColor(star, LuvoPalette::kControlShade);
    // Half of the button's 36-point side, which makes it round.
    ViewLayer::of(star)->setCornerRadius(18);
    star->addTarget(owner, [this](Button*) { toggle(); });
    setViewHidden(star, true);
    button_ = star;
}

void RoomGiftStar::show(const QString& hostName, const QList<std::shared_ptr<GiftInfo>>& stars)
{
    if (beforeShow_)
        beforeShow_();
    if (!bubble_) {
        bubble_ = new LuvoGiftStarView(kBubbleFrame);
        addSubview(overlay_, bubble_);
    }
    bubble_->initGiftStarPanel(hostName, stars);
}

void RoomGiftStar::toggle()
{
    if (bubble_)
        setViewHidden(bubble_, !isViewHidden(bubble_));
}

bool RoomGiftStar::hideBubble()
{
    if (!bubble_ || isViewHidden(bubble_))
        return false;
    setViewHidden(bubble_, true);
    return true;
}

void RoomGiftStar::barGone(bool hasStars)
{
    // Only shows the button: a call without star gifts leaves it as it was.
    if (button_ && hasStars)
        setViewHidden(button_, false);
}
