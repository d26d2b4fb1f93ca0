#include "Luvo/MovingVODView.h"

#include "Luvo/GlowLabel.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"

#include <QFontMetricsF>

#include <cmath>

MovingVODView::MovingVODView(QWidget* parent) : View(parent), label_(new GlowLabel)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setColor(Qt::yellow);
}

MovingVODView::~MovingVODView()
{
    delete label_;
}

void MovingVODView::setFrom(const QString& from)
{
    from_ = from;
    update();
}

void MovingVODView::setSong(const QString& song)
{
    song_ = song;
    update();
}

QList<BannerPiece> MovingVODView::pieces() const
{
    QList<BannerPiece> out;
    if (from_.isNull() || song_.isNull())
        return out;
    const QFont font = systemFontOfSize(kFontSize);
    const QColor magenta(255, 0, 153);
    qreal x = 0;
    const auto add = [&](const QString& text, const QColor& color) {
        const qreal w = textWidth(text, font);
        out << BannerPiece{text, font, color, x, w};
        x = std::trunc(x + w);
    };
    add(localizedString(QStringLiteral("Anchor accepted")), Qt::white);
    add(from_, magenta);
    add(localizedString(QStringLiteral("Point of the song:")), Qt::white);
    add(song_, magenta);
    return out;
}

void MovingVODView::drawRect(QPainter& painter, const QRectF& rect)
{
    for (const BannerPiece& piece : pieces()) {
        label_->setText(piece.text);
        label_->setFont(piece.font);
        label_->setTextColor(piece.color);
        const qreal textHeight = QFontMetricsF(piece.font).height();
        label_->drawTextInto(painter, QRectF(piece.x, (rect.height() - textHeight) / 2, piece.width, textHeight));
    }
}
