// One line of text with a soft glow around its glyphs, as text drawn under a shadow with a zero
// offset: the glow spreads `blur` points around the strokes and fades outwards.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

// Draws `text` with its top-left corner at `topLeft` (the line's height is the font's).
void drawGlowText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                  const QColor& textColor, const QColor& glowColor, qreal blur);
