#include "Luvo/LianMai/LianMaiPictures.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/uikit/label.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kLiveDot(23, 160, 0);
const QColor kReadyDot(217, 96, 0);
const QColor kWaitDot(176, 176, 176);
const QColor kArrowGlyph(138, 138, 138);
const QColor kLampOnGlyph(255, 210, 60);
const QColor kCameraOffGlyph(255, 128, 128);
const QColor kPictureGlyph(154, 154, 154);
const QColor kPictureGlyphBackground(60, 60, 60);
const QColor kMicrophonePressed(59, 141, 187);

constexpr qreal kScale = 2;

QImage canvas(const QSizeF& size)
{
    QImage image((size * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

ImagePtr dot(const QSizeF& size, const QColor& colour)
{
    QImage image = canvas(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal d = std::min(image.width(), image.height()) * 0.7;
    painter.drawEllipse(QRectF((image.width() - d) / 2, (image.height() - d) / 2, d, d));
    painter.end();
    return Image::create(image, kScale);
}

ImagePtr glyph(const QSizeF& size, const QString& text, const QColor& colour,
               const QColor& background = Qt::transparent)
{
    QImage image = canvas(size);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(colour);
    painter.setFont(systemFontOfSize(std::min(image.width(), image.height()) * 0.5));
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    return Image::create(image, kScale);
}

} // namespace

ImagePtr lianMaiImageNamed(const QString& name, const QSizeF& size)
{
    if (ImagePtr image = Image::imageNamed(name))
        return image;
    if (name.startsWith(QLatin1String("room_live_icon")))
        return dot(size, kLiveDot);
    if (name.startsWith(QLatin1String("room_ready_icon")))
        return dot(size, kReadyDot);
    if (name.startsWith(QLatin1String("room_wait_icon")))
        return dot(size, kWaitDot);
    if (name == QLatin1String("room_arrow_icon_1"))
        return glyph(size, QStringLiteral("▼"), kArrowGlyph);
    if (name == QLatin1String("room_arrow_icon_2"))
        return glyph(size, QStringLiteral("▲"), kArrowGlyph);
    if (name.startsWith(QLatin1String("room_lianmai_exchange")))
        return glyph(size, QStringLiteral("⇄"), Qt::white);
    if (name.startsWith(QLatin1String("room_lianmai_closelamp")))
        return glyph(size, QStringLiteral("☼"), Qt::white);
    if (name.startsWith(QLatin1String("room_lianmai_openlamp")))
        return glyph(size, QStringLiteral("☀"), kLampOnGlyph);
    if (name.startsWith(QLatin1String("room_lianmai_openshexiangtou")))
        return glyph(size, QStringLiteral("◉"), Qt::white);
    if (name.startsWith(QLatin1String("room_lianmai_closeshexiangtou")))
        return glyph(size, QStringLiteral("⊘"), kCameraOffGlyph);
    if (name.startsWith(QLatin1String("room_lianmai_picture")))
        return glyph(size, QStringLiteral("⊘"), kPictureGlyph, kPictureGlyphBackground);
    if (name.startsWith(QLatin1String("room_video_microphone_icon"))) {
        const bool pressed = name.endsWith(QLatin1String("pressed"));
        QImage image = canvas(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pressed ? kMicrophonePressed : LuvoPalette::kAccent);
        painter.drawEllipse(QRectF(image.rect()).adjusted(1, 1, -1, -1));
        painter.setPen(Qt::white);
        painter.setFont(systemFontOfSize(image.height() * 0.45));
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("麦"));
        painter.end();
        return Image::create(image, kScale);
    }
    return nullptr;
}
