// A decoded video frame as a picture in the window's 32-bit form.
#pragma once

#include <QImage>

struct AVFrame;
struct SwsContext;

// Converts `frame` (any size up to `maxSide` on each side, else a null picture) through `scaler`,
// which is made or reused as the frame's form asks and stays the caller's to free. The picture is
// the frame's size, or `size` when one is given (scaled as it is converted).
QImage pictureOfFrame(const AVFrame* frame, SwsContext*& scaler, int maxSide, QSize size = {});
