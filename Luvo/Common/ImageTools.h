// The application's image loader and image tools.
//
// The loader replaces the platform's named loader for the whole process (installNamedLoader, at
// launch): a name is looked up in the application package, its "@2x" file wins whenever it
// exists, and the file is read afresh on every call (nothing is cached).
//
// The tools work on an image and return a new one (the image itself never changes). All drawing
// tools except TransformToSize draw one pixel per point, so their results have scale 1.
// Main thread only (the colour cache has no lock).
#pragma once

#include "platform/uikit/image.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class ImageTools {
public:
    // --- Loading ---------------------------------------------------------------------------------
    // The image of a package resource by name, with or without extension ("png" when none).
    static ImagePtr imageNamed(const QString& name);
    // Makes imageNamed the process's named loader (Image::imageNamed).
    static void installNamedLoader();

    // --- Sizes -----------------------------------------------------------------------------------
    // The largest size of `original`'s proportions inside `bound`; the original when it is smaller
    // on both sides; zero when any side is zero.
    static QSizeF fitSizeForBoundSizeToOriginalSize(const QSizeF& bound, const QSizeF& original);
    static QSizeF fitSizeForBoundSize(const Image& image, const QSizeF& bound);

    // --- Colour images ---------------------------------------------------------------------------
    // An image filled with `color`, shared: while any caller holds the image made for a colour,
    // every request for that colour (whatever the size) gets that same image.
    static ImagePtr imageWithColorAndSize(const QColor& color, const QSizeF& size);
    // The cache key: "%d-%d-%d-%d" of red, green, blue and alpha, each x 255 + 0.5 cut.
    static QString formatTitle(const QColor& color);
    // Drops cache entries whose image has gone.
    static void filteColorImages();
    static int colorImageCacheCount();

    // --- Cutting ---------------------------------------------------------------------------------
    // The part of the bitmap inside `rect` (bitmap pixels), scale 1, the image's orientation.
    static ImagePtr subImageAtRect(const Image& image, const QRectF& rect);
    // The same, upright.
    static ImagePtr imageAtRect(const Image& image, const QRectF& rect);

    // --- Scaling ---------------------------------------------------------------------------------
    // The whole bitmap fitted into `size`, centred on whole-pixel offsets.
    static ImagePtr imageScaledToSize(const Image& image, const QSizeF& size);
    // Filling `size`, proportions kept, centred, the overflow cut off.
    static ImagePtr imageByScalingProportionallyToMinimumSize(const Image& image, const QSizeF& size);
    // Inside `size`, proportions kept, centred, with transparent margins.
    static ImagePtr imageByScalingProportionallyToSize(const Image& image, const QSizeF& size);
    // Stretched to `size`.
    static ImagePtr imageByScalingToSize(const Image& image, const QSizeF& size);
    static ImagePtr imageFitBoundSize(const Image& image, const QSizeF& bound);
    // 150 points high, at most 240 wide, filled as imageByScalingProportionallyToMinimumSize.
    static ImagePtr imageThumbnail(const Image& image);
    // Stretched to `size` at the screen's scale (2).
    static ImagePtr TransformToSize(const Image& image, const QSizeF& size);

    // --- Turning, overlay, recompression, grey ---------------------------------------------------
    // Turned clockwise (as shown) on a canvas that just holds it.
    static ImagePtr imageRotatedByDegrees(const Image& image, qreal degrees);
    static ImagePtr imageRotatedByRadians(const Image& image, qreal radians);
    // `image` with `overlay` drawn centred over it in its own size.
    static ImagePtr imageByAddingImage(const Image& image, const Image& overlay);
    // Encoded as JPEG at `quality` (0 to 1) and decoded again; nothing when encoding fails.
    static ImagePtr imageByCompressRatio(const Image& image, qreal quality);
    static ImagePtr imageBySizeCompressRatio(const Image& image, const QSizeF& size, qreal quality);
    // Grey = 0.3 red + 0.59 green + 0.11 blue (cut to a whole number), alpha kept.
    static ImagePtr convertToGrayscale(const Image& image);
};
