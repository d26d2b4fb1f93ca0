// The label every flying comment of the HD viewer is drawn with: one shared instance, whose text,
// frame and colour each comment sets just before it draws itself. The text gets a soft black glow
// so it stays readable over any picture.
#pragma once

#include "platform/uikit/label.h"

class JySubtitleLabel : public Label {
    Q_OBJECT
public:
    using Label::Label;

    static constexpr qreal kGlowRadius = 3;

    // Draws the current text into `rect` of `painter` (a comment's own picture).
    void drawTextIntoRect(QPainter& painter, const QRectF& rect) { drawTextInRect(painter, rect); }

protected:
    void drawTextInRect(QPainter& painter, const QRectF& rect) override;
};
