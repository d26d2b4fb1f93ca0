/*
 * Draws its text twice, a gap apart, shifted left by an offset worked out from the clock at each
 * paint. No position is stored: restart() notes when the cycle began and keeps a repeating timer
 * while the text is too wide, and each tick asks for a repaint.
 */
#include "platform/uikit/marquee_label.h"

#include "platform/clock.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

MarqueeLabel::MarqueeLabel(const QRectF& frame, QWidget* parent) : Label(frame, parent)
{
    setLineBreakMode(LineBreakMode::Clip);
    connect(this, &Label::textChanged, this, [this] { restart(); });
    restart();
}

MarqueeLabel::~MarqueeLabel() = default;

void MarqueeLabel::setFadeLength(qreal points)
{
    fadeLength_ = std::max<qreal>(0, points);
    update();
}

void MarqueeLabel::setAnimationDelay(qint64 ms)
{
    delayMs_ = std::max<qint64>(0, ms);
    restart();
}

void MarqueeLabel::setScrollDuration(qint64 ms)
{
    // At least 1, since scrollOffset() divides by it and takes a remainder by the whole cycle.
    durationMs_ = std::max<qint64>(1, ms);
    restart();
}

qreal MarqueeLabel::textAdvance() const
{
    return QFontMetricsF(font()).horizontalAdvance(text().section(u'\n', 0, 0));
}

bool MarqueeLabel::isScrolling() const
{
    return !text().isEmpty() && textAdvance() > viewFrame(this).width();
}

void MarqueeLabel::restart()
{
    cycleStart_ = Clock::now();
    // Only a moving text needs redrawing; the timer goes with the label.
    if (isScrolling()) {
        if (!frames_)
            frames_ = std::make_unique<Timer>(kFrameMs, true, this, [this] { update(); });
    } else {
        frames_.reset();
    }
    update();
}

qreal MarqueeLabel::scrollOffset() const
{
    if (!isScrolling())
        return 0;
    const qint64 cycle = delayMs_ + durationMs_;
    const qint64 into = (Clock::now() - cycleStart_) % cycle;
    if (into < delayMs_)
        return 0;
    // With a 300 point text, a 5000 ms delay and a 10000 ms scroll, 10000 ms into the cycle gives
    // 330 * 5000 / 10000 = 165.
    return (textAdvance() + kGap) * qreal(into - delayMs_) / qreal(durationMs_);
}

void MarqueeLabel::drawRect(QPainter& painter, const QRectF& rect)
{
    if (!isScrolling()) {
        Label::drawRect(painter, rect);
        return;
    }
    // The text and the copy behind it go into a layer of the label's size, whose ends are then
    // faded, so the fade shows whatever lies under the label.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QImage layer(QSize(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    const qreal offset = scrollOffset();
    const qreal advance = textAdvance();
    const QString line = text().section(u'\n', 0, 0);
    {
        QPainter p(&layer);
        p.setFont(font());
        p.setPen(textColor());
        const int flags = int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine;
        // As the offset nears advance + kGap the second copy nears 0, where the next cycle draws
        // the first, so the restart shows no jump.
        for (qreal x : {-offset, -offset + advance + kGap})
            p.drawText(QRectF(x, 0, advance + 1, rect.height()), flags, line);
        if (fadeLength_ > 0) {
            const qreal width = rect.width();
            // The fade is a fraction of the width, at most half so the two ends cannot cross: 10
            // points of 250 put the inner stops at 0.04 and 0.96.
            const qreal fade = std::min(fadeLength_, width / 2) / width;
            QLinearGradient mask(0, 0, width, 0);
            mask.setColorAt(0, offset > 0 ? Qt::transparent : Qt::black);
            mask.setColorAt(fade, Qt::black);
            mask.setColorAt(1 - fade, Qt::black);
            mask.setColorAt(1, Qt::transparent);
            // DestinationIn keeps the drawn text and multiplies it by the mask's alpha, so black
            // means keep and transparent means erase.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(0, 0, width, rect.height()), mask);
        }
    }
    painter.drawImage(rect.topLeft(), layer);
}
