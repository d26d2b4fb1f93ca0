/*
 * Draws a running total in a pill that grows to the left from a fixed right edge, and plays a
 * two-stage gift animation over it. didSendSunShineAndCount flies a temporary sun across
 * rootView_; its completion calls numberAccendingAnimation, which lifts and fades the given count.
 * isAnimating covers both stages, and while it holds, setNumber parks the new total in
 * numberBackup_ for the second stage to apply when it ends. Visibility goes through setHidden,
 * which also cancels the single delayed hide.
 */
#include "Luvo/RoomRedPacket/JySunShineHUD.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/RoomRedPacket/JySunShineBtn.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/clock.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QFontMetricsF>

namespace {

constexpr int kNumberFontSize = 10;
const QColor kNumberAnimationLabelText(255, 167, 41);
constexpr int kRisingNumberFontSize = 18;

} // namespace

JySunShineHUD::JySunShineHUD(const QRectF& frame, QWidget* rootView, RoomRedPackets* target)
    : View(frame), rootView_(rootView), redPackets_(target)
{
    setObjectName(QStringLiteral("sunShineHUD"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    viewBG_ = new View(QRectF(QPointF(0, 0), frame.size()), this);
    ViewLayer::of(viewBG_)->setCornerRadius(frame.height() / 2);
    setViewBackgroundColor(viewBG_, LuvoPalette::kDimmingOverlay);
    imgSun_ = new ImageView(QRectF(5, (frame.height() - 20) / 2, 20, 20), this);
    imgSun_->setImage(Image::imageNamed(QStringLiteral("sun_colorful.png")));
    lblNumber_ = new Label(QRectF(), this);
    lblNumber_->setObjectName(QStringLiteral("sunShineTotal"));
    lblNumber_->setTextColor(Qt::white);
    lblNumber_->setTextAlignment(Qt::AlignCenter);
    QFont font = lblNumber_->font();
    font.setPixelSize(kNumberFontSize);
    lblNumber_->setFont(font);
    lblNumberAnimation_ = new Label(QRectF(), this);
    lblNumberAnimation_->setObjectName(QStringLiteral("sunShineRising"));
    lblNumberAnimation_->setTextColor(kNumberAnimationLabelText);
    lblNumberAnimation_->setTextAlignment(Qt::AlignCenter);
    QFont bold = lblNumberAnimation_->font();
    bold.setPixelSize(kRisingNumberFontSize);
    bold.setBold(true);
    lblNumberAnimation_->setFont(bold);
    // This label's visibility is also a flag that isAnimating reads, so it must be hidden before
    // setNumber(0), which would otherwise only park the 0.
    setViewHidden(lblNumberAnimation_, true);
    // number_ starts at -1, so 0 counts as a change and the label gets its first frame.
    setNumber(0);
}

void JySunShineHUD::setNumber(int number)
{
    setHidden(false);
    // setHidden has just cancelled any earlier hide, so each call made while the bar is hidden
    // restarts the full 5 s, even when the total is unchanged.
    if (redPackets_ && !redPackets_->navBarVisiable())
        pendingHide_ = Clock::after(kHideAfterMs, this, [this] { hideMe(); });
    if (isAnimating()) {
        numberBackup_ = number;
        return;
    }
    if (number == number_)
        return;
    number_ = number;
    const QString text = QString::number(number);
    lblNumber_->setText(text);
    const QRectF sun = viewFrame(imgSun_);
    const qreal width = QFontMetricsF(lblNumber_->font()).horizontalAdvance(text) + 2;
    const QRectF label(sun.right() + 3, sun.y(), width, sun.height());
    setViewFrame(lblNumber_, label);
    const QRectF old = viewFrame(this);
    // The sun ends at x 25 and the label starts at 28. With a label 20 wide and 20 high the pill
    // is 28 + 20 + 5 = 53 wide; if its right edge was at 300, it now starts at 247.
    const qreal newWidth = label.x() + label.width() + label.height() / 4;
    setViewFrame(this, QRectF(old.right() - newWidth, old.y(), newWidth, old.height()));
    setViewFrame(viewBG_, QRectF(0, 0, newWidth, old.height()));
    numberBackup_ = -1;
}

void JySunShineHUD::showHideMe(bool show)
{
    if (show) {
        setHidden(false);
    } else if (!isAnimating()) {
        setHidden(true);
    } else {
        pendingHide_.cancel();
        // Hiding waits so that the animation stays visible; its two stages take about 2 s of the 5
        // s. A call that shows the HUD meanwhile cancels this hide.
        pendingHide_ = Clock::after(kHideAfterMs, this, [this] { hideMe(); });
    }
}

void JySunShineHUD::hideMe()
{
    setHidden(true);
}

void JySunShineHUD::setHidden(bool hidden)
{
    pendingHide_.cancel();
    setViewHidden(this, hidden);
}

bool JySunShineHUD::isAnimating() const
{
    return !isViewHidden(lblNumberAnimation_) || imgSunAnimation_;
}

QPointF JySunShineHUD::sunPosition() const
{
    return convertPoint(viewFrame(imgSun_).topLeft(), this, rootView_);
}

void JySunShineHUD::didSendSunShineAndCount(JySunShineBtn* button, int count)
{
    if (!rootView_)
        return;
    const QPointF start = button->sunPosition(rootView_);
    // Both points are in rootView_ coordinates, because the flying sun is a child of rootView_.
    // Totals are parked during the flight, so setNumber cannot resize the pill and shift its sun
    // away from this target.
    const QPointF end = sunPosition();
    if (imgSunAnimation_)
        removeFromSuperview(imgSunAnimation_);
    auto* flying = new ImageView(QRectF(start, viewFrame(imgSun_).size()));
    flying->setObjectName(QStringLiteral("sunShineFlying"));
    flying->setImage(Image::imageNamed(QStringLiteral("sun_colorful.png")));
    addSubview(rootView_, flying);
    imgSunAnimation_ = flying;
    QPointer<JySunShineHUD> self = this;
    QPointer<ImageView> weak = flying;
    ViewAnimation::animateWithDuration(
        1000,
        [weak, end] {
            if (weak)
                setViewFrame(weak, QRectF(end, viewFrame(weak).size()));
        },
        [self, weak, count](bool) {
            if (weak)
                removeFromSuperview(weak);
            if (self) {
                self->imgSunAnimation_ = nullptr;
                self->numberAccendingAnimation(count);
            }
        });
}

void JySunShineHUD::numberAccendingAnimation(int count)
{
    const QString text = QStringLiteral("+%1").arg(count);
    lblNumberAnimation_->setText(text);
    const QFontMetricsF metrics(lblNumberAnimation_->font());
    const QSizeF size(metrics.horizontalAdvance(text) + 2, metrics.height() + 2);
    const QRectF total = viewFrame(lblNumber_);
    QRectF frame(QPointF(total.center().x() - size.width() / 2, total.center().y() - size.height() / 2), size);
    // Keeps a wide count inside the pill's right edge: centred on 38 and 40 wide it would end at
    // 58, so in a pill 53 wide it moves left by 5.
    if (frame.right() > viewFrame(this).width())
        frame.moveRight(viewFrame(this).width());
    setViewFrame(lblNumberAnimation_, frame);
    setViewHidden(lblNumberAnimation_, false);
    setViewAlpha(lblNumberAnimation_, 0);
    QPointer<JySunShineHUD> self = this;
    ViewAnimation::animateWithDuration(
        500, [this] { setViewAlpha(lblNumberAnimation_, 1); },
        [self](bool) {
            if (self)
                ViewAnimation::animateWithDuration(500, [self] { setViewAlpha(self->lblNumberAnimation_, 0); });
        });
    ViewAnimation::animateWithDuration(
        1000, [this, frame] { setViewFrame(lblNumberAnimation_, frame.translated(0, -frame.height())); },
        [self](bool) {
            if (!self)
                return;
            // Must come before setNumber, which would otherwise still see an animation and park
            // the total again. Applying a parked total also shows a HUD that was hidden meanwhile.
            setViewHidden(self->lblNumberAnimation_, true);
            if (self->numberBackup_ != -1)
                self->setNumber(self->numberBackup_);
        });
}
