#include "platform/uikit/glow_text.h"

#include <QCache>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// A few screens' worth of text pictures, counted in bytes.
constexpr qsizetype kPictureCacheBytes = 8 << 20;
// Sub-pixel offsets are kept to 1/256 of a pixel: finer is invisible, and a moving banner lands
// on the same few offsets again and again.
constexpr qreal kOffsetSteps = 256;

// What a kept picture is drawn from: the caller's key, the box it covers and how it lands on
// the device. Compared as it is, with nothing formatted into text at each paint.
struct PictureKey {
    QString key;
    QRectF bounds;
    qreal scale = 1;
    int offsetX = 0, offsetY = 0; // in 1/kOffsetSteps of a pixel

    bool operator==(const PictureKey& other) const
    {
        return scale == other.scale && offsetX == other.offsetX && offsetY == other.offsetY && bounds == other.bounds &&
               key == other.key;
    }
};

size_t qHash(const PictureKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.key, k.scale, k.offsetX, k.offsetY, k.bounds.width(), k.bounds.height());
}

struct Pictures {
    QMutex mutex;
    QCache<PictureKey, QImage> images{kPictureCacheBytes};
};

Pictures& pictures()
{
    static Pictures shared;
    return shared;
}

} // namespace

void drawTextPicture(QPainter& painter, const QPointF& topLeft, const QString& key, const QRectF& bounds,
                     const std::function<void(QPainter&)>& paint)
{
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    if (device.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, device.m22()) || bounds.isEmpty()) {
        painter.save();
        painter.translate(topLeft);
        paint(painter);
        painter.restore();
        return;
    }
    // The picture's first pixel sits on a whole device pixel; what is left over is drawn into it.
    const QPointF corner = device.map(topLeft + bounds.topLeft());
    const QPoint pixel(int(std::floor(corner.x())), int(std::floor(corner.y())));
    const int stepsX = int(std::round((corner.x() - pixel.x()) * kOffsetSteps));
    const int stepsY = int(std::round((corner.y() - pixel.y()) * kOffsetSteps));
    const QPointF offset(stepsX / kOffsetSteps, stepsY / kOffsetSteps);
    const PictureKey fullKey{key, bounds, scale, stepsX, stepsY};

    QImage image;
    {
        QMutexLocker lock(&pictures().mutex);
        if (const QImage* cached = pictures().images.object(fullKey))
            image = *cached;
    }
    if (image.isNull()) {
        const QSize size(int(std::ceil(bounds.width() * scale + offset.x())) + 1,
                         int(std::ceil(bounds.height() * scale + offset.y())) + 1);
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter into(&image);
        into.translate(offset);
        into.scale(scale, scale);
        into.translate(-bounds.topLeft());
        paint(into);
        into.end();
        QMutexLocker lock(&pictures().mutex);
        pictures().images.insert(fullKey, new QImage(image), image.sizeInBytes());
    }
    // Back through the painter's own transform, so clips and redirections still apply; at the
    // painter's scale the image lands pixel for pixel.
    const QTransform back = device.inverted();
    const QPointF at = back.map(QPointF(pixel));
    painter.drawImage(QRectF(at, QSizeF(image.width() / scale, image.height() / scale)), image);
}

void drawGlowText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                  const QColor& textColor, const QColor& glowColor, qreal blur)
{
    if (text.isEmpty())
        return;
    const QRectF bounds = glowTextBounds(text, font, blur);
    const QString key = QStringLiteral("glow|%1|%2|%3|%4|%5")
                            .arg(font.key())
                            .arg(textColor.rgba())
                            .arg(glowColor.rgba())
                            .arg(blur)
                            .arg(text);
    drawTextPicture(painter, topLeft, key, bounds, [&](QPainter& into) {
        paintGlowText(into, QPointF(0, 0), text, font, textColor, glowColor, blur);
    });
}

QRectF glowTextBounds(const QString& text, const QFont& font, qreal blur)
{
    const QFontMetricsF metrics(font);
    // The widest ring's half and a pixel.
    const qreal margin = blur + 1;
    const QRectF glyphs = metrics.boundingRect(text).translated(0, metrics.ascent());
    return glyphs.united(QRectF(0, 0, metrics.horizontalAdvance(text), metrics.height()))
        .adjusted(-margin, -margin, margin, margin);
}

void paintGlowText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                   const QColor& textColor, const QColor& glowColor, qreal blur)
{
    if (text.isEmpty())
        return;
    QPainterPath path;
    path.addText(topLeft + QPointF(0, QFontMetricsF(font).ascent()), font, text);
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
