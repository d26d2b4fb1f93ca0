#include "platform/uikit/glow_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// A glowing outline the way the banners draw theirs, with its origin at (0, 0).
void outline(QPainter& painter, const QString& text, const QFont& font)
{
    QPainterPath path;
    path.addText(QPointF(0, QFontMetricsF(font).ascent()), font, text);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 255, 0, 120), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.fillPath(path, QColor(255, 0, 153));
}

QImage canvas(qreal ratio)
{
    QImage image(QSize(200, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(30, 60, 90));
    return image;
}

// A picture drawn once and copied lands where painting it directly would, pixel for pixel (up to
// rounding), at any sub-pixel position, under a translated painter and at a screen's scale.
TEST(TextPicture, CopiesMatchDirectPainting)
{
    QFont font;
    font.setPixelSize(15);
    const QString text = QStringLiteral("Winner 恭喜 500");
    const QRectF bounds(-4, -4, QFontMetricsF(font).horizontalAdvance(text) + 8, QFontMetricsF(font).height() + 8);
    struct Row {
        qreal ratio;
        QPointF translation;
        QPointF topLeft;
    };
    const Row rows[] = {{1, {0, 0}, {10, 10}},    {1, {0, 0}, {10.5, 10.25}}, {1, {7, 3}, {20.3, 12}},
                        {2, {0, 0}, {10.25, 10}}, {2, {5, 1}, {33, 11.75}},   {1.5, {0, 0}, {12.4, 8.6}}};
    for (const Row& row : rows) {
        QImage direct = canvas(row.ratio), copied = canvas(row.ratio);
        {
            QPainter painter(&direct);
            painter.translate(row.translation + row.topLeft);
            outline(painter, text, font);
        }
        // Twice: the first draws the picture, the second copies the kept one.
        for (int pass = 0; pass < 2; ++pass) {
            QImage target = canvas(row.ratio);
            QPainter painter(&target);
            painter.translate(row.translation);
            drawTextPicture(painter, row.topLeft, QStringLiteral("test|") + text, bounds,
                            [&](QPainter& into) { outline(into, text, font); });
            painter.end();
            copied = target;
        }
        // Blending the picture once rounds differently from blending each stroke, and the
        // sub-pixel offset is kept to 1/256 of a pixel: a few levels of 255 at the edges.
        EXPECT_LE(largestDifference(direct, copied), 4)
            << "ratio " << row.ratio << " at " << row.topLeft.x() << "," << row.topLeft.y();
    }
}

// Another text, font or colour is another picture, and so is one key over another box (a
// marquee line's size is named by its box alone); a rotated painter still draws.
TEST(TextPicture, KeysKeepPicturesApartAndRotationDrawsDirectly)
{
    QFont font;
    font.setPixelSize(15);
    const auto draw = [&](const QColor& text, const QColor& glow, qreal degrees) {
        QImage image = canvas(1);
        QPainter painter(&image);
        painter.rotate(degrees);
        drawGlowText(painter, QPointF(10, 10), QStringLiteral("恭喜"), font, text, glow, 5);
        return image;
    };
    const QImage green = draw(Qt::black, Qt::green, 0);
    const QImage yellow = draw(Qt::black, Qt::yellow, 0);
    EXPECT_GT(largestDifference(green, yellow), 20);
    EXPECT_EQ(largestDifference(green, draw(Qt::black, Qt::green, 0)), 0);
    EXPECT_GT(largestDifference(canvas(1), draw(Qt::black, Qt::green, 3)), 20);

    const auto box = [&](qreal height) {
        QImage image = canvas(1);
        QPainter painter(&image);
        drawTextPicture(painter, QPointF(0, 0), QStringLiteral("test|box"), QRectF(0, 0, 50, height),
                        [&](QPainter& into) { into.fillRect(QRectF(0, 0, 50, height), Qt::red); });
        return image;
    };
    const QImage low = box(10);
    EXPECT_GT(largestDifference(low, box(40)), 20);
    EXPECT_EQ(largestDifference(low, box(10)), 0);
}

} // namespace
