#include "Luvo/roomMore/MovingVODView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"

#include <cmath>

MovingVODView::MovingVODView(QWidget* parent) : View(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MovingVODView::setFrom(const QString& from)
{
    from_ = from;
    layOut();
    update();
}

void MovingVODView::setSong(const QString& song)
{
    song_ = song;
    layOut();
    update();
}

void MovingVODView::layOut()
{
    QList<BannerPiece> out;
    if (from_.isNull() || song_.isNull()) {
        line_ = {};
        return;
    }
    const QFont font = systemFontOfSize(kFontSize);
    qreal x = 0;
    const auto add = [&](const QString& text, const QColor& color) {
        const qreal w = textWidth(text, font);
        out << BannerPiece{text, font, color, x, w};
        x = std::trunc(x + w);
    };
    add(localizedString(QStringLiteral("Anchor accepted")), Qt::white);
    add(from_, LuvoPalette::kBannerHighlight);
    add(localizedString(QStringLiteral("Point of the song:")), Qt::white);
    add(song_, LuvoPalette::kBannerHighlight);
    line_ = BannerLine(out, Qt::yellow);
}

void MovingVODView::drawRect(QPainter& painter, const QRectF& rect)
{
    line_.draw(painter, rect.height());
}
