// The co-host views' pictures: from the application package when it has them, otherwise a
// drawn stand-in (state dots, arrows, control glyphs, the camera-off card) so the views stay
// readable. Main thread only.
#pragma once

#include "platform/uikit/image.h"

#include <QSizeF>
#include <QString>

// `size` in points: the size the picture is shown at.
ImagePtr lianMaiImageNamed(const QString& name, const QSizeF& size);
