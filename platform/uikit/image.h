// The platform's image type: a decoded bitmap with a scale (pixels per point) and an orientation.
// Images are immutable and shared: ImagePtr is how they travel, and identity means "the same
// image" (a cache can hand out the very image it handed out before).
//
//   ImagePtr icon = Image::imageNamed("new_tag");      // from the application package
//   QSizeF points = icon->size();                      // 2x files give half their pixel size
#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
public:
    // `bitmap` as stored; `orientation` says how it is turned for display (a JPEG's EXIF tag).
    explicit Image(QImage bitmap, qreal scale = 1,
                   QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);

    static ImagePtr create(QImage bitmap, qreal scale = 1,
                           QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);

    // Reads and decodes a file; the scale comes from the name ("name@2x.png" is 2, else 1). Nothing
    // when the file is missing, not an image or past the picture loader's bounds
    // (image_loader.h), which decodes it, at full size, on the calling thread. Never cached.
    static ImagePtr imageWithContentsOfFile(const QString& path);
    static ImagePtr imageWithData(const QByteArray& data, qreal scale = 1);

    // The named loader every screen uses to read pictures from the application package. The
    // platform's own (platformImageNamed) keeps what packageImageNamed read in a cache by name.
    // An application may replace it for the whole process with setNamedLoader (nullptr restores
    // the platform's).
    static ImagePtr imageNamed(const QString& name);
    using NamedLoader = std::function<ImagePtr(const QString& name)>;
    static void setNamedLoader(NamedLoader loader);
    static ImagePtr platformImageNamed(const QString& name);
    // A picture of the application package by name, read afresh: "png" when the name has no
    // extension, its "@2x" file whenever that exists (the screen's scale is 2; a name that already
    // ends in "@2x" is that very file), else the plain file.
    static ImagePtr packageImageNamed(const QString& name);

    // An image of several frames played in turn over `durationMs` (animatedImageWithImages:).
    static ImagePtr animatedImageWithImages(std::vector<ImagePtr> images, qint64 durationMs);
    const std::vector<ImagePtr>& images() const { return frames_; }
    qint64 duration() const { return durationMs_; }

    // The stored bitmap (not turned by the orientation) and its size in pixels.
    const QImage& bitmap() const { return bitmap_; }
    // The bitmap as displayed (turned by the orientation).
    QImage uprightBitmap() const;
    qreal scale() const { return scale_; }
    QImageIOHandler::Transformations imageOrientation() const { return orientation_; }
    // The size in points, as displayed.
    QSizeF size() const;

    // Stretchable: drawn larger, the caps keep their size and the middle stretches (cap widths in
    // points; the stretched middle is one point wide, as on the platform).
    ImagePtr stretchableImageWithLeftCapWidthTopCapHeight(int leftCapWidth, int topCapHeight) const;
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }

    // Draws the image into `rect` (points of the painter), honouring orientation and caps.
    void drawInRect(QPainter& painter, const QRectF& rect) const;

    // The encoded forms (UIImageJPEGRepresentation / UIImagePNGRepresentation). Empty when the
    // encoder fails.
    QByteArray jpegRepresentation(qreal quality) const;
    QByteArray pngRepresentation() const;

private:
    QImage bitmap_;
    qreal scale_ = 1;
    QImageIOHandler::Transformations orientation_ = QImageIOHandler::TransformationNone;
    int leftCap_ = 0;
    int topCap_ = 0;
    std::vector<ImagePtr> frames_;
    qint64 durationMs_ = 0;
};
