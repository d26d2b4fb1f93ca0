/*
 * Finds pictures by name in the application package, wraps decoded pixels with a scale and an
 * orientation, and draws or encodes them. A name goes to the installed loader if there is one,
 * else through a cache to the package lookup and on to the ImageLoader decoder. The bitmap is kept
 * as stored; drawing and encoding turn it upright when needed. The installed loader and the name
 * cache are process-wide and have no lock, so calls that use them must not overlap between
 * threads.
 */
#include "platform/uikit/image.h"

#include "platform/bundle.h"
#include "platform/uikit/image_loader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

namespace {

Image::NamedLoader& namedLoader()
{
    static Image::NamedLoader loader;
    return loader;
}

QHash<QString, ImagePtr>& platformCache()
{
    static QHash<QString, ImagePtr> cache;
    return cache;
}

QTransform transformFor(QImageIOHandler::Transformations t)
{
    // The turn that shows a stored bitmap upright (Qt's reader applies the same).
    QTransform transform;
    if (t & QImageIOHandler::TransformationMirror)
        transform.scale(-1, 1);
    if (t & QImageIOHandler::TransformationFlip)
        transform.scale(1, -1);
    if (t & QImageIOHandler::TransformationRotate90)
        transform.rotate(90);
    return transform;
}

} // namespace

// A scale of zero or less becomes 1, because size() divides by it.
Image::Image(QImage bitmap, qreal scale, QImageIOHandler::Transformations orientation)
    : bitmap_(std::move(bitmap)), scale_(scale > 0 ? scale : 1), orientation_(orientation)
{}

ImagePtr Image::create(QImage bitmap, qreal scale, QImageIOHandler::Transformations orientation)
{
    if (bitmap.isNull())
        return nullptr;
    return std::make_shared<const Image>(std::move(bitmap), scale, orientation);
}

ImagePtr Image::imageWithContentsOfFile(const QString& path)
{
    return ImageLoader::decodeFile(path);
}

ImagePtr Image::imageWithData(const QByteArray& data, qreal scale)
{
    const ImagePtr decoded = ImageLoader::decodeData(data);
    // decodeData gives the scale 1. For any other scale the same pixels are wrapped again: 100 x
    // 60 pixels at scale 2 measure 50 x 30 points.
    if (!decoded || scale == decoded->scale())
        return decoded;
    return create(decoded->bitmap(), scale, decoded->imageOrientation());
}

ImagePtr Image::imageNamed(const QString& name)
{
    if (const NamedLoader& loader = namedLoader())
        return loader(name);
    return platformImageNamed(name);
}

void Image::setNamedLoader(NamedLoader loader)
{
    namedLoader() = std::move(loader);
}

ImagePtr Image::platformImageNamed(const QString& name)
{
    auto& cache = platformCache();
    const auto cached = cache.constFind(name);
    if (cached != cache.constEnd())
        return cached.value();
    ImagePtr image = packageImageNamed(name);
    // Only a found picture is kept, so a missing name is looked up again on the next call.
    if (image)
        cache.insert(name, image);
    return image;
}

ImagePtr Image::packageImageNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // The extension is that of the last path component; none (or an empty one) means png.
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension;
    QString base = name;
    // The dot must come after the first character of the last component: in "icons/new.gif" the
    // slash is at 5 and the dot at 9, so the extension is "gif", while ".name" and "a.b/icon" have
    // none.
    if (dot > slash + 1) {
        extension = name.mid(dot + 1);
        base = name.left(dot);
    }
    if (extension.isEmpty()) {
        extension = QStringLiteral("png");
        if (base.endsWith(u'.'))
            base.chop(1);
    }
    const QString plain = Bundle::pathForResource(base, extension);
    if (base.endsWith(QLatin1String("@2x")))
        return imageWithContentsOfFile(plain);
    const QString doubled = Bundle::pathForResource(base + QLatin1String("@2x"), extension);
    // The decoder takes the scale from the chosen file's name. An empty path gives nullptr.
    return imageWithContentsOfFile(doubled.isEmpty() ? plain : doubled);
}

ImagePtr Image::animatedImageWithImages(std::vector<ImagePtr> images, qint64 durationMs)
{
    // Nulls go first, since the front frame lends its bitmap, scale and orientation to the whole
    // image, which drawInRect shows as a still.
    std::erase(images, nullptr);
    if (images.empty())
        return nullptr;
    auto image = std::make_shared<Image>(images.front()->bitmap_, images.front()->scale_, images.front()->orientation_);
    image->frames_ = std::move(images);
    image->durationMs_ = durationMs;
    return image;
}

QImage Image::uprightBitmap() const
{
    if (orientation_ == QImageIOHandler::TransformationNone)
        return bitmap_;
    // A turned image costs a new bitmap on each call.
    return bitmap_.transformed(transformFor(orientation_));
}

QSizeF Image::size() const
{
    QSizeF pixels = bitmap_.size();
    // A quarter turn swaps the sides: 100 x 60 stored pixels at scale 2 show as 30 x 50 points.
    if (orientation_ & QImageIOHandler::TransformationRotate90)
        pixels.transpose();
    return pixels / scale_;
}

ImagePtr Image::stretchableImageWithLeftCapWidthTopCapHeight(int leftCapWidth, int topCapHeight) const
{
    // The copy shares the pixels and leaves the original, which others may hold, as it was.
    auto image = std::make_shared<Image>(*this);
    image->leftCap_ = std::max(leftCapWidth, 0);
    image->topCap_ = std::max(topCapHeight, 0);
    return image;
}

void Image::drawInRect(QPainter& painter, const QRectF& rect) const
{
    const QImage upright = uprightBitmap();
    if (upright.isNull() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (leftCap_ == 0 && topCap_ == 0) {
        painter.drawImage(rect, upright);
        painter.restore();
        return;
    }
    // Nine parts: caps keep their size (in points), the one-point middle row/column stretches; the
    // right cap is what is left of the width after the left cap and the middle (as on the platform).
    const QSizeF points = size();
    // Cuts one axis into three: a cap of 10 in 21 points gives 0, 10, 11, 21, so the far cap is 10
    // wide. Without a cap the outer parts are empty and the middle is the whole axis.
    auto columns = [](qreal cap, qreal total) {
        if (cap <= 0)
            return std::array<qreal, 4>{0, 0, total, total};
        const qreal end = std::min(cap + 1, total);
        return std::array<qreal, 4>{0, cap, end, total};
    };
    const auto xs = columns(leftCap_, points.width());
    const auto ys = columns(topCap_, points.height());
    const qreal farW = xs[3] - xs[2];
    const qreal farH = ys[3] - ys[2];
    // In a target 100 wide starting at 0, those cuts land on 0, 10, 90 and 100: the one-point
    // middle grows to 80.
    const std::array<qreal, 4> dx{rect.left(), rect.left() + xs[1], rect.right() - farW, rect.right()};
    const std::array<qreal, 4> dy{rect.top(), rect.top() + ys[1], rect.bottom() - farH, rect.bottom()};
    const qreal s = scale_;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF source(xs[col] * s, ys[row] * s, (xs[col + 1] - xs[col]) * s, (ys[row + 1] - ys[row]) * s);
            const QRectF target(QPointF(dx[col], dy[row]), QPointF(dx[col + 1], dy[row + 1]));
            // Skips empty parts, and a middle with no room: 15 wide with two caps of 10 puts the
            // cuts at 0, 10, 5 and 15, and the caps overlap.
            if (source.width() > 0 && source.height() > 0 && target.width() > 0 && target.height() > 0)
                painter.drawImage(target, upright, source);
        }
    }
    painter.restore();
}

QByteArray Image::jpegRepresentation(qreal quality) const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Clamped before scaling: 0.85 gives 85, and 3 gives 100.
    writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    // JPEG has no alpha: what shows through is black, as the platform's encoder gives.
    QImage opaque(uprightBitmap().size(), QImage::Format_RGB32);
    opaque.fill(Qt::black);
    {
        // The inner block ends the painter before the writer reads the image. The pixels go in
        // upright, as no orientation is passed to the encoder.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, uprightBitmap());
    }
    if (!writer.write(opaque))
        return {};
    return data;
}

QByteArray Image::pngRepresentation() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!uprightBitmap().save(&buffer, "PNG"))
        return {};
    return data;
}
