#include "Luvo/Common/BannerLine.h"

#include "platform/uikit/glow_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

BannerLine::BannerLine(QList<BannerPiece> pieces, const QColor& glow, const QString& markKey)
    : pieces_(std::move(pieces)), glow_(glow)
{
    key_ = QStringLiteral("banner|%1|%2").arg(glow_.rgba()).arg(markKey);
    for (const BannerPiece& piece : pieces_) {
        glowBounds_ << glowTextBounds(piece.text, piece.font, kGlowBlur);
        textHeights_ << QFontMetricsF(piece.font).height();
        width_ = std::max(width_, piece.x + piece.width);
        key_ +=
            QStringLiteral("|%1|%2|%3|%4").arg(piece.font.key()).arg(piece.color.rgba()).arg(piece.x).arg(piece.text);
    }
}

void BannerLine::draw(QPainter& painter, qreal height, const std::function<void(QPainter&)>& mark) const
{
    if (pieces_.isEmpty())
        return;
    // Each piece is centred on the height by its own font; the picture covers every glow and the
    // whole height for the mark.
    QRectF bounds(0, 0, width_, height);
    for (qsizetype i = 0; i < pieces_.size(); ++i) {
        const qreal top = (height - textHeights_[i]) / 2;
        bounds |= glowBounds_[i].translated(pieces_[i].x, top);
    }
    // The height is named by the bounds, whose bottom grows with it.
    drawTextPicture(painter, QPointF(0, 0), key_, bounds, [&](QPainter& into) {
        if (mark)
            mark(into);
        for (qsizetype i = 0; i < pieces_.size(); ++i) {
            const BannerPiece& piece = pieces_[i];
            paintGlowText(into, QPointF(piece.x, (height - textHeights_[i]) / 2), piece.text, piece.font, piece.color,
                          glow_, kGlowBlur);
        }
    });
}
