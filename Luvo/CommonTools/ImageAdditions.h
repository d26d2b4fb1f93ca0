// Small additions to the platform's image type.
#pragma once

#include "platform/uikit/image.h"

#include <QColor>

namespace ImageAdditions {

// A 1 x 1 point image filled with `color` (a stretchable plain background).
ImagePtr imageWithColor(const QColor& color);

} // namespace ImageAdditions
