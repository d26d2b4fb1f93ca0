#include "Luvo/HDRoom/JySubtitleLabel.h"

#include <QPainter>
#include <QPainterPath>

void JySubtitleLabel::drawTextInRect(QPainter& painter, const QRectF& rect)
{
    // The glow: the text's outline stroked in widening, fading black rings under the text itself,
    // the look of a shadow with no offset and a small blur.
    const QFontMetricsF metrics(font());
    const qreal baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    QPainterPath path;
    path.addText(QPointF(rect.left(), baseline), font(), text());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (qreal width = 2 * kGlowRadius; width >= 1; width -= 1) {
        painter.setPen(
            QPen(QColor(0, 0, 0, int(255 / (width + 1))), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(textColor());
    painter.drawPath(path);
    painter.restore();
}
