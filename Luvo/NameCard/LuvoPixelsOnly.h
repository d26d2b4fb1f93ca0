// What leaves the phone when a picture is uploaded: its pixels alone. A decoded picture keeps the
// texts of its file (a place, a time, a camera) and an encoder writes them out again; a copy made
// from the pixels has none.
#pragma once

#include <QImage>

inline QImage pixelsOnly(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    return QImage(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format()).copy();
}
