#include "Luvo/RoomRedPacket/JySunShineBtn.h"

#include "Luvo/RoomFeature/RoomContext.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view_transform.h"

#include <QPainter>

#include <cmath>

// Frames, font sizes and colours of the views below.
namespace {

const QColor kSunIdle(190, 190, 190);
const QColor kSunLit(255, 176, 32);
const QColor kNumberLabelBackground(236, 109, 171);
constexpr int kFontSize = 10;

} // namespace

namespace {

// Three bounces, the first 8 points high.
const QVector<qreal> kBounce = [] {
    QVector<qreal> offsets;
    for (int v : {0,  32, 60, 83, 100, 114, 124, 128, 128, 124, 114, 100, 83, 60, 32, 0,
                  24, 42, 54, 62, 64,  62,  54,  42,  24,  0,   18,  28,  32, 28, 18, 0})
        offsets << -v / 16.0;
    return offsets;
}();

void drawSun(QPainter& painter, const QRectF& rect, const char* name, const QColor& fallback)
{
    if (ImagePtr image = Image::imageNamed(QString::fromLatin1(name))) {
        painter.drawImage(rect, image->uprightBitmap());
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fallback);
    painter.drawEllipse(rect.adjusted(2, 2, -2, -2));
}

} // namespace

// The grey sun with the full one over it, shown through the owner's wedge.
class JySunShineBtn::SunView : public View {
public:
    SunView(const QRectF& frame, JySunShineBtn* owner) : View(frame), owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        drawSun(painter, rect, "sun_gray.png", kSunIdle);
        painter.setClipPath(owner_->maskPath());
        drawSun(painter, rect, "sun_colorful.png", kSunLit);
    }

private:
    JySunShineBtn* owner_;
};

bool JySunShineBtn::userLogined() const
{
    RoomContext* room = redPackets_ ? redPackets_->context() : nullptr;
    return room && room->screenContext().isLoggedIn();
}

JySunShineBtn::JySunShineBtn(const QRectF& frame, RoomRedPackets* target) : JyButton(frame), redPackets_(target)
{
    setObjectName(QStringLiteral("sunShineBtn"));
    sun_ =
        new SunView(QRectF((frame.width() - kSunSize) / 2, (frame.height() - kSunSize) / 2, kSunSize, kSunSize), this);
    addSubview(this, sun_);
    percent_ = 1.2f;
    setPercent(0);
    const QRectF sun = viewFrame(sun_);
    lblNumber_ = new Label(QRectF(sun.right() - 6, sun.top() - 3, 12, 12), this);
    lblNumber_->setObjectName(QStringLiteral("sunShineNumber"));
    lblNumber_->setTextAlignment(Qt::AlignCenter);
    lblNumber_->setText(QStringLiteral("0"));
    lblNumber_->setTextColor(Qt::white);
    setViewBackgroundColor(lblNumber_, kNumberLabelBackground);
    QFont font = lblNumber_->font();
    font.setPixelSize(kFontSize);
    lblNumber_->setFont(font);
    ViewLayer::of(lblNumber_)->setCornerRadius(6);
    setClipsToBounds(lblNumber_, true);
    setViewHidden(lblNumber_, true);
    addTarget(target, [this](Button*) {
        if (redPackets_)
            redPackets_->onSunShineBtn();
    });
}

JySunShineBtn::~JySunShineBtn()
{
    KeyframeMove::remove(lblNumber_, kBounceKey);
    stopFilling();
}

void JySunShineBtn::stopFilling()
{
    timerSunShineIncrease_.reset();
    if (observing_)
        NotificationCenter::defaultCenter().removeObserver(this, QString::fromLatin1(kApplicationResignActive));
    observing_ = false;
}

void JySunShineBtn::setInterval(int interval)
{
    interval_ = interval;
    if (!userLogined() || timerSunShineIncrease_)
        return;
    timerSunShineIncrease_ = std::make_unique<Timer>(1000, true, this, [this] { onSunShineIncrease(); });
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kApplicationResignActive),
                                                    [this](const Notification&) { onApplicationResignActive(); });
    observing_ = true;
}

void JySunShineBtn::onSunShineIncrease()
{
    if (!userLogined()) {
        stopFilling();
        setPercent(0);
        setViewHidden(lblNumber_, true);
        return;
    }
    if (number_ >= maxNumber_) {
        setPercent(1.0f);
        return;
    }
    ++counter_;
    if (counter_ < interval_) {
        setPercent(float(counter_) / float(interval_));
        return;
    }
    setPercent(1.0f);
    if (counter_ < interval_ + kCreditTicks && redPackets_)
        redPackets_->sendIncreaseSunShine();
}

void JySunShineBtn::setNumber(int number)
{
    if (number == number_)
        return;
    setViewHidden(lblNumber_, false);
    const QRectF sun = viewFrame(sun_);
    if (number > 9)
        setViewFrame(lblNumber_, QRectF(sun.right() - 9, sun.top() - 3, 18, 12));
    else
        setViewFrame(lblNumber_, QRectF(sun.right() - 6, sun.top() - 3, 12, 12));
    lblNumber_->setText(QString::number(number));
    if (number_ != -1 && number == number_ + 1) {
        playAnimation();
        counter_ = 0;
    }
    number_ = number;
}

void JySunShineBtn::setPercent(float percent)
{
    if (!(percent >= 0)) // below 0, or not a number
        percent = 0;
    percent = std::min(percent, 1.0f);
    if (percent == percent_)
        return;
    percent_ = percent;
    const qreal w = kSunSize / 2;
    const qreal h = kSunSize / 2;
    const qreal r = std::min(w, h);
    QPainterPath path(QPointF(w, h));
    path.lineTo(w, 0);
    // From 12 o'clock, counter-clockwise on screen by the filled fraction of the turn.
    path.arcTo(QRectF(w - r, h - r, 2 * r, 2 * r), 90, 360.0 * percent);
    path.closeSubpath();
    maskPath_ = path;
    sun_->update();
}

void JySunShineBtn::playAnimation()
{
    KeyframeMove::add(lblNumber_, kBounceKey, kBounce, 800);
}

QPointF JySunShineBtn::sunPosition(const QWidget* view) const
{
    QPointF origin;
    for (const QWidget* v = sun_; v && v != view; v = superview(v))
        origin += viewFrame(v).topLeft();
    return origin;
}

void JySunShineBtn::onApplicationResignActive()
{
    stopFilling();
}
