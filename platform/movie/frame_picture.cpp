#include "platform/movie/frame_picture.h"

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

// swscale's vector code writes whole blocks of pixels, up to a few dozen bytes past the end of a row
// whose width is not a multiple of its block (1080 is such a width): each row is padded to this and
// one spare row ends the buffer, so the last row's overrun lands in it and not in the heap.
constexpr int kRowAlignment = 64;

} // namespace

QImage pictureOfFrame(const AVFrame* frame, SwsContext*& scaler, int maxSide, QSize size)
{
    if (frame->width <= 0 || frame->height <= 0 || frame->width > maxSide || frame->height > maxSide)
        return {};
    if (size.isEmpty())
        size = QSize(frame->width, frame->height);
    if (size.width() > maxSide || size.height() > maxSide)
        return {};
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                                  size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    const int stride = (size.width() * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    auto* buffer = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(size.height() + 1)));
    if (!buffer)
        return {};
    uint8_t* planes[4] = {buffer, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return QImage(
        buffer, size.width(), size.height(), stride, QImage::Format_RGB32, [](void* memory) { av_free(memory); },
        buffer);
}
