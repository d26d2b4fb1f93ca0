// One line of text with a soft glow around its glyphs, as text drawn under a shadow with a zero
// offset: the glow spreads `blur` points around the strokes and fades outwards.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

// Draws `text` with its top-left corner at `topLeft` (the line's height is the font's), through a
// kept picture (see drawTextPicture).
void drawGlowText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                  const QColor& textColor, const QColor& glowColor, qreal blur);

// The box drawGlowText covers, from the text's top-left: the glyphs (some overhang their advance)
// and the line's height, grown by the glow.
QRectF glowTextBounds(const QString& text, const QFont& font, qreal blur);

// The same glow stroked straight into `painter`, for a caller that keeps a larger picture of its own.
void paintGlowText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                   const QColor& textColor, const QColor& glowColor, qreal blur);

// Text with a glow or an outline is a path stroked several times, far too dear for a banner that
// repaints on every step it moves. `paint` draws such a picture with its origin at (0, 0) inside
// `bounds`; the first call for `key` and `bounds` (the two must name everything `paint` depends
// on) draws it into an image at the painter's scale and sub-pixel offset, later calls copy that
// image to `topLeft`.
// A rotated or sheared painter draws directly.
void drawTextPicture(QPainter& painter, const QPointF& topLeft, const QString& key, const QRectF& bounds,
                     const std::function<void(QPainter&)>& paint);
