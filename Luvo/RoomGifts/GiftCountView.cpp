#include "Luvo/RoomGifts/GiftCountView.h"

#include "platform/uikit/image.h"

#include <QPainter>

GiftCountView::GiftCountView(const QRectF& frame, int count, QWidget* parent) : View(frame, parent), count_(count)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<int> GiftCountView::digitsForCount(int count)
{
    QList<int> digits;
    const QString text = QString::number(qAbs(qint64(count)));
    for (QChar c : text)
        digits << c.digitValue();
    return digits;
}

void GiftCountView::drawRect(QPainter& painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    qreal x = 0;
    for (int digit : digitsForCount(count_)) {
        if (const ImagePtr image = Image::imageNamed(QStringLiteral("%1.png").arg(digit)))
            image->drawInRect(painter, QRectF(x, 0, kDigitWidth, kDigitHeight));
        x += kDigitAdvance;
    }
}
