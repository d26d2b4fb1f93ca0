#include "platform/uikit/glow_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

void drawGlowText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                  const QColor& textColor, const QColor& glowColor, qreal blur)
{
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    QPainterPath path;
    path.addText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), font, text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow: wide faint strokes under narrow stronger ones, so it fades with the distance.
    const int rings = std::max(1, int(std::ceil(blur)));
    for (int ring = rings; ring >= 1; --ring) {
        QColor c = glowColor;
        c.setAlphaF(glowColor.alphaF() * 0.5 / rings * (rings - ring + 1) / rings * 2);
        painter.setPen(QPen(c, 2.0 * ring * blur / rings, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.fillPath(path, textColor);
    painter.restore();
}
