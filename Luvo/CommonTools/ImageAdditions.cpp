#include "Luvo/CommonTools/ImageAdditions.h"

namespace ImageAdditions {

ImagePtr imageWithColor(const QColor& color)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(color);
    return Image::create(std::move(pixel));
}

} // namespace ImageAdditions
