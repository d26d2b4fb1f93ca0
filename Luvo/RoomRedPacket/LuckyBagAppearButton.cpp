/*
 * Runs one lucky bag from pop-in to removal. Appearing first removes the bag the room still holds,
 * then registers this one and animates it in; only when that ends do the tap handler and the
 * closing timer start. A tap and the timeout both finish in disappear, which disables the button
 * before it goes.
 */
#include "Luvo/RoomRedPacket/LuckyBagAppearButton.h"

#include "Luvo/RoomRedPacket/RoomPopupBounce.h"

#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/image.h"

namespace {

constexpr QRectF kButtonFrame(0, 0, 120, 120);
const QColor kBackground(230, 60, 50);
const QColor kTitle(255, 220, 120);

} // namespace

LuckyBagAppearButton::LuckyBagAppearButton() : Button(kButtonFrame)
{
    setObjectName(QStringLiteral("luckyBagButton"));
    if (ImagePtr bag = Image::imageNamed(QStringLiteral("lucky")))
        setImageForState(bag);
    else
        setViewBackgroundColor(this, kBackground);
    setTitleForState(localizedString(QStringLiteral("福袋")));
    setTitleColorForState(kTitle);
    ViewLayer::of(this)->setCornerRadius(16);
    // Stays disabled until the pop-in has finished.
    setEnabled(false);
}

// Defined here because unique_ptr needs the complete Timer type, which the header only declares.
LuckyBagAppearButton::~LuckyBagAppearButton() = default;

void LuckyBagAppearButton::appearInParentVideoChatViewControllerLuckyStarID(QWidget* parent, RoomRedPackets* room,
                                                                            int luckyStarId)
{
    if (auto* old = qobject_cast<LuckyBagAppearButton*>(room->lbab()))
        old->disappear(false);
    room->setLbab(this);
    redPackets_ = room;
    luckyStarID_ = luckyStarId;
    addSubview(parent, this);
    QPointer<LuckyBagAppearButton> self = this;
    roomPopupAppear(this, parent, [self] {
        if (!self)
            return;
        self->setEnabled(true);
        // Started after the pop-in, so the 10 s count from when the bag can be tapped.
        self->timerDismissSelf_ = std::make_unique<Timer>(kCloseAfterMs, false, self, [self] { self->onTimer(); });
        self->addTarget(self, [self](Button*) { self->onButton(); });
    });
}

void LuckyBagAppearButton::onButton()
{
    if (redPackets_)
        redPackets_->sendWinLuckyBag(luckyStarID_);
    disappear(true);
}

void LuckyBagAppearButton::onTimer()
{
    disappear(true);
}

void LuckyBagAppearButton::disappear(bool animated)
{
    // Disabled first, so a second tap during the closing animation cannot claim again.
    setEnabled(false);
    timerDismissSelf_.reset();
    if (!animated) {
        removeFromSuperview(this);
        return;
    }
    QPointer<LuckyBagAppearButton> self = this;
    roomPopupDisappear(this, [self] {
        if (self)
            removeFromSuperview(self);
    });
}
