/*
 * Builds the bar once, hidden, in the constructor, so the gifts it offers are the ones stored at
 * that moment; show() and hide() then only fade that one view. The end of the fade-in starts a
 * one-shot timer that calls hide(), and a tapped gift hands its id to the callback and calls
 * hide() itself. The view is held by a guarded pointer, and the methods do nothing once it is
 * gone.
 */
#include "Luvo/HDRoom/HDShortGiftBar.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/user_defaults.h"

namespace {

constexpr qint64 kFadeMs = 200;
constexpr qreal kWidth = 200;
constexpr qreal kHeight = 78;
constexpr qreal kGiftSide = 38;

// The gifts of the stored list, in its order.
QList<std::shared_ptr<GiftInfo>> storedGifts()
{
    QList<std::shared_ptr<GiftInfo>> gifts;
    for (const QVariant& entry : UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("giftArray"))) {
        auto gift = std::make_shared<GiftInfo>();
        setJSONObjectValue(entry.toMap(), *gift);
        gifts << gift;
    }
    return gifts;
}

} // namespace

HDShortGiftBar::HDShortGiftBar(QWidget* root, std::function<void(int giftId)> send)
    : QObject(root), send_(std::move(send))
{
    const QRectF screen = viewBounds(root);
    auto* bar = new View(QRectF((screen.width() - kWidth) / 2, (screen.height() - kHeight) / 2, kWidth, kHeight));
    bar->setObjectName(QStringLiteral("shortSendGiftView"));
    auto* background = new View(QRectF(0, 0, kWidth, kHeight), bar);
    setViewBackgroundColor(background, Qt::black);
    ViewLayer::of(background)->setCornerRadius(10);
    setViewAlpha(background, 0.5);
    const QList<std::shared_ptr<GiftInfo>> gifts = storedGifts().mid(0, kGifts);
    for (int i = 0; i < gifts.size(); ++i) {
        const std::shared_ptr<GiftInfo>& gift = gifts[i];
        // Three slots, 63 apart: x is 18, 81 and 144, so the last ends at 182 and leaves the same
        // 18 on the right of the 200-wide bar.
        auto* button = new Button(QRectF(i * 63 + 18, 20, kGiftSide, kGiftSide), bar);
        button->setObjectName(QStringLiteral("shortGift%1").arg(i));
        setViewTag(button, gift->giftId);
        auto* icon = new ImageView(QRectF(0, 0, kGiftSide, kGiftSide), button);
        // The icon covers the whole button and would otherwise take the tap meant for it.
        setUserInteractionEnabled(icon, false);
        WebImage::setImageWithURL(icon, gift->iphoneIcon);
        const int giftId = gift->giftId;
        button->addTarget(this, [this, giftId](Button*) {
            send_(giftId);
            hide();
        });
    }
    addSubview(root, bar);
    setViewHidden(bar, true);
    view_ = bar;
}

bool HDShortGiftBar::isShowing() const
{
    return view_ && !isViewHidden(view_);
}

void HDShortGiftBar::show()
{
    if (!view_)
        return;
    QPointer<QWidget> bar = view_;
    bringSubviewToFront(superview(bar), bar);
    setViewAlpha(bar, 0);
    setViewHidden(bar, false);
    QPointer<HDShortGiftBar> self(this);
    ViewAnimation::animateWithDuration(
        kFadeMs, [bar] { setViewAlpha(bar, 1); },
        [self](bool) {
            // The wait counts from the end of the fade-in, so the bar starts to go about 200 +
            // 3000 ms after show().
            if (self)
                self->hideTimer_ = std::make_unique<Timer>(kShowsMs, false, self, [self] { self->hide(); });
        });
}

void HDShortGiftBar::hide()
{
    if (!view_)
        return;
    QPointer<QWidget> bar = view_;
    setViewAlpha(bar, 1);
    ViewAnimation::animateWithDuration(
        kFadeMs, [bar] { setViewAlpha(bar, 0); },
        [bar](bool) {
            // Hidden only when the fade is over, so isShowing() still answers true while the bar
            // fades out.
            if (bar)
                setViewHidden(bar, true);
        });
}
