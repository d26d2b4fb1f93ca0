#include "Luvo/Common/ImageTools.h"

#include "platform/diagnostics.h"
#include "platform/uikit/geometry.h"

#include <QHash>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

// Canvases larger than this on a side are refused (a corrupt size must not allocate gigabytes).
constexpr int kMaxCanvasSide = 16384;

// The bitmap side for a canvas side in points at `scale`; a hair over a whole number (turned
// rectangles) does not add a pixel.
int canvasPixels(qreal points, qreal scale)
{
    return int(std::ceil(points * scale - 1e-6));
}

// A cleared, non-opaque canvas; null when the size cannot give one.
QImage makeCanvas(const QSizeF& size, qreal scale = 1)
{
    const int w = canvasPixels(size.width(), scale);
    const int h = canvasPixels(size.height(), scale);
    if (w <= 0 || h <= 0 || w > kMaxCanvasSide || h > kMaxCanvasSide)
        return {};
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::transparent);
    return canvas;
}

void drawImage(QPainter& painter, const Image& image, const QRectF& rect)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, image.uprightBitmap());
}

// The three last scaling tools share their failure path.
ImagePtr scaledOrLogged(const QImage& canvas)
{
    if (canvas.isNull()) {
        LUVO_LOG(QStringLiteral("could not scale image"));
        return nullptr;
    }
    return Image::create(canvas, 1);
}

// The image on a canvas of `size`, its proportions kept and centred across the side that does not
// match: filling the canvas (the overflow cut off) or fitting inside it (transparent margins).
ImagePtr scaledProportionally(const Image& image, const QSizeF& size, bool fill)
{
    QImage canvas = makeCanvas(size);
    const QSizeF own = image.size();
    if (!canvas.isNull() && own.width() > 0 && own.height() > 0) {
        QRectF rect(QPointF(), size);
        if (own != size) {
            const qreal wr = size.width() / own.width(), hr = size.height() / own.height();
            const qreal f = fill ? std::max(wr, hr) : std::min(wr, hr);
            rect.setSize(own * f);
            if (wr != hr && f == wr)
                rect.moveTop((size.height() - own.height() * f) * 0.5);
            else if (wr != hr)
                rect.moveLeft((size.width() - own.width() * f) * 0.5);
        }
        QPainter painter(&canvas);
        drawImage(painter, image, rect);
    }
    return scaledOrLogged(canvas);
}

QHash<QString, std::weak_ptr<const Image>>& colorCache()
{
    static QHash<QString, std::weak_ptr<const Image>> cache;
    return cache;
}

} // namespace

// --- Loading -------------------------------------------------------------------------------------

ImagePtr ImageTools::imageNamed(const QString& name)
{
    return Image::packageImageNamed(name);
}

void ImageTools::installNamedLoader()
{
    Image::setNamedLoader(&ImageTools::imageNamed);
}

// --- Sizes ---------------------------------------------------------------------------------------

QSizeF ImageTools::fitSizeForBoundSizeToOriginalSize(const QSizeF& bound, const QSizeF& original)
{
    const qreal ow = original.width(), oh = original.height();
    const qreal bw = bound.width(), bh = bound.height();
    if (ow == 0 || oh == 0 || bw == 0 || bh == 0)
        return {0, 0};
    if (ow < bw && oh < bh)
        return original;
    if (oh / ow > bh / bw)
        return {bh * ow / oh, bh};
    return {bw, bw * oh / ow};
}

QSizeF ImageTools::fitSizeForBoundSize(const Image& image, const QSizeF& bound)
{
    return fitSizeForBoundSizeToOriginalSize(bound, image.size());
}

// --- Colour images -------------------------------------------------------------------------------

QString ImageTools::formatTitle(const QColor& color)
{
    float r = 0, g = 0, b = 0, a = 0;
    color.getRgbF(&r, &g, &b, &a);
    auto byte = [](float c) { return int(c * 255 + 0.5); };
    return QStringLiteral("%1-%2-%3-%4").arg(byte(r)).arg(byte(g)).arg(byte(b)).arg(byte(a));
}

ImagePtr ImageTools::imageWithColorAndSize(const QColor& color, const QSizeF& size)
{
    auto& cache = colorCache();
    const QString key = formatTitle(color);
    if (auto it = cache.find(key); it != cache.end()) {
        if (ImagePtr alive = it->lock())
            return alive;
        cache.erase(it);
    }
    QImage canvas = makeCanvas(size);
    if (canvas.isNull())
        return nullptr;
    {
        QPainter painter(&canvas);
        painter.fillRect(QRectF(QPointF(), size), color);
    }
    ImagePtr image = Image::create(canvas, 1);
    filteColorImages();
    cache.insert(key, image);
    return image;
}

void ImageTools::filteColorImages()
{
    auto& cache = colorCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->expired())
            it = cache.erase(it);
        else
            ++it;
    }
}

int ImageTools::colorImageCacheCount()
{
    return int(colorCache().size());
}

// --- Cutting -------------------------------------------------------------------------------------

ImagePtr ImageTools::subImageAtRect(const Image& image, const QRectF& rect)
{
    const QRect area = rect.toAlignedRect() & image.bitmap().rect();
    if (area.isEmpty())
        return nullptr;
    return Image::create(image.bitmap().copy(area), 1, image.imageOrientation());
}

ImagePtr ImageTools::imageAtRect(const Image& image, const QRectF& rect)
{
    const QRect area = rect.toAlignedRect() & image.bitmap().rect();
    if (area.isEmpty())
        return nullptr;
    return Image::create(image.bitmap().copy(area), 1);
}

// --- Scaling -------------------------------------------------------------------------------------

ImagePtr ImageTools::imageScaledToSize(const Image& image, const QSizeF& size)
{
    // On the bitmap's pixels, not the point size.
    const qreal pw = image.bitmap().width(), ph = image.bitmap().height();
    QImage canvas = makeCanvas(size);
    if (canvas.isNull() || pw <= 0 || ph <= 0)
        return nullptr;
    const qreal f = std::min(size.width() / pw, size.height() / ph);
    const qreal x = std::trunc((size.width() - pw * f) * 0.5);
    const qreal y = std::trunc((size.height() - ph * f) * 0.5);
    {
        QPainter painter(&canvas);
        drawImage(painter, image, QRectF(x, y, pw * f, ph * f));
    }
    return Image::create(canvas, 1);
}

ImagePtr ImageTools::imageByScalingProportionallyToMinimumSize(const Image& image, const QSizeF& size)
{
    return scaledProportionally(image, size, true);
}

ImagePtr ImageTools::imageByScalingProportionallyToSize(const Image& image, const QSizeF& size)
{
    return scaledProportionally(image, size, false);
}

ImagePtr ImageTools::imageByScalingToSize(const Image& image, const QSizeF& size)
{
    QImage canvas = makeCanvas(size);
    if (!canvas.isNull()) {
        QPainter painter(&canvas);
        drawImage(painter, image, QRectF(QPointF(), size));
    }
    return scaledOrLogged(canvas);
}

ImagePtr ImageTools::imageFitBoundSize(const Image& image, const QSizeF& bound)
{
    return imageByScalingToSize(image, fitSizeForBoundSize(image, bound));
}

ImagePtr ImageTools::imageThumbnail(const Image& image)
{
    const QSizeF own = image.size();
    if (own.height() <= 0)
        return nullptr;
    const qreal height = 150;
    const qreal width = std::min(height * own.width() / own.height(), 240.0);
    return imageByScalingProportionallyToMinimumSize(image, {width, height});
}

ImagePtr ImageTools::TransformToSize(const Image& image, const QSizeF& size)
{
    QImage canvas = makeCanvas(size, Screen::kScale);
    if (canvas.isNull())
        return nullptr;
    {
        QPainter painter(&canvas);
        painter.scale(Screen::kScale, Screen::kScale);
        drawImage(painter, image, QRectF(QPointF(), size));
    }
    return Image::create(canvas, Screen::kScale);
}

// --- Turning, overlay, recompression, grey -------------------------------------------------------

ImagePtr ImageTools::imageRotatedByDegrees(const Image& image, qreal degrees)
{
    const qreal radians = degrees * M_PI / 180;
    const QSizeF own = image.size();
    // The bounding box of the turned rectangle.
    const qreal c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const QSizeF box(own.width() * c + own.height() * s, own.width() * s + own.height() * c);
    QImage canvas = makeCanvas(box);
    if (canvas.isNull())
        return nullptr;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(box.width() / 2, box.height() / 2);
        // Positive angles turn clockwise on screen (y grows downwards).
        painter.rotate(degrees);
        drawImage(painter, image, QRectF(-own.width() / 2, -own.height() / 2, own.width(), own.height()));
    }
    return Image::create(canvas, 1);
}

ImagePtr ImageTools::imageRotatedByRadians(const Image& image, qreal radians)
{
    return imageRotatedByDegrees(image, radians * 180 / M_PI);
}

ImagePtr ImageTools::imageByAddingImage(const Image& image, const Image& overlay)
{
    const QSizeF own = image.size();
    const QSizeF other = overlay.size();
    QImage canvas = makeCanvas(own);
    if (canvas.isNull())
        return nullptr;
    {
        QPainter painter(&canvas);
        drawImage(painter, image, QRectF(QPointF(), own));
        drawImage(painter, overlay,
                  QRectF((own.width() - other.width()) * 0.5, (own.height() - other.height()) * 0.5, other.width(),
                         other.height()));
    }
    return Image::create(canvas, 1);
}

ImagePtr ImageTools::imageByCompressRatio(const Image& image, qreal quality)
{
    const QByteArray jpeg = image.jpegRepresentation(quality);
    if (jpeg.isEmpty())
        return nullptr;
    return Image::imageWithData(jpeg, 1);
}

ImagePtr ImageTools::imageBySizeCompressRatio(const Image& image, const QSizeF& size, qreal quality)
{
    ImagePtr scaled = imageScaledToSize(image, size);
    return scaled ? imageByCompressRatio(*scaled, quality) : nullptr;
}

ImagePtr ImageTools::convertToGrayscale(const Image& image)
{
    const int w = int(image.size().width());
    const int h = int(image.size().height());
    if (w <= 0 || h <= 0 || w > kMaxCanvasSide || h > kMaxCanvasSide)
        return nullptr;
    QImage bitmap(w, h, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return nullptr;
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        drawImage(painter, image, QRectF(0, 0, w, h));
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            // On the premultiplied components, as stored.
            const int grey = int(0.3 * qRed(p) + 0.59 * qGreen(p) + 0.11 * qBlue(p));
            row[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return Image::create(bitmap, 1);
}
