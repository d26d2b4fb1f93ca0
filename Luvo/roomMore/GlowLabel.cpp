#include "Luvo/roomMore/GlowLabel.h"

#include "platform/uikit/glow_text.h"

#include <QFontMetricsF>
#include <QPainter>

GlowLabel::GlowLabel(const QRectF& frame, QWidget* parent) : Label(frame, parent)
{}

void GlowLabel::drawTextInRect(QPainter& painter, const QRectF& rect)
{
    const QFontMetricsF metrics(font());
    const qreal y = rect.y() + (rect.height() - metrics.height()) / 2;
    drawGlowText(painter, QPointF(rect.x(), y), text(), font(), textColor(), color(), kGlowBlur);
}
