// A label whose text glows: drawn under a shadow with no offset, blur 5, in `color` (green until
// set). The room's banners draw their pieces of text through one of these.
#pragma once

#include "platform/uikit/label.h"

#include <QColor>
#include <optional>

class GlowLabel : public Label {
    Q_OBJECT
public:
    static constexpr qreal kGlowBlur = 5;

    explicit GlowLabel(const QRectF& frame = {}, QWidget* parent = nullptr);

    // The glow's colour; green when none was set.
    QColor color() const { return color_.value_or(QColor(Qt::green)); }
    void setColor(const QColor& color) { color_ = color; }

    // Draws the text into `rect` of another view's drawing (the banners draw piece by piece).
    void drawTextInto(QPainter& painter, const QRectF& rect) { drawTextInRect(painter, rect); }

protected:
    void drawTextInRect(QPainter& painter, const QRectF& rect) override;

private:
    std::optional<QColor> color_;
};
