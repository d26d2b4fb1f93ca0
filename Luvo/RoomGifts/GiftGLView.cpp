#include "Luvo/RoomGifts/GiftGLView.h"

#include <QPainter>

#include <cstring>

GiftGLView::GiftGLView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setUserInteractionEnabled(this, false);
}

void GiftGLView::updateFrame(const uchar* rgba, int width, int height, QRect changed)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "pixel words are read as little-endian");
    if (frame_.size() != QSize(width, height)) {
        frame_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        frame_.fill(Qt::transparent);
        scaled_ = QImage();
        staleScaled_ = QRect();
    }
    changed &= frame_.rect();
    // Premultiplied RGBA bytes to premultiplied ARGB words: red and blue change places.
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(rgba + qsizetype(y) * width * 4) + changed.left();
        auto* out = reinterpret_cast<quint32*>(frame_.scanLine(y)) + changed.left();
        for (int x = 0; x < changed.width(); ++x) {
            const quint32 p = in[x];
            out[x] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
        }
    }
    ++framesShown_;
    if (changed.isEmpty())
        return;
    staleScaled_ |= changed;
    const qreal scale = framePixelsPerPoint();
    update(QRectF(QPointF(changed.topLeft()) / scale, QSizeF(changed.size()) / scale).toAlignedRect());
}

qreal GiftGLView::framePixelsPerPoint() const
{
    const qreal points = viewFrame(this).width();
    return points > 0 && !frame_.isNull() ? frame_.width() / points : contentScaleFactor();
}

void GiftGLView::drawRect(QPainter& painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    if (frame_.isNull())
        return;
    const QRectF target(QPointF(0, 0), QSizeF(frame_.size()) / framePixelsPerPoint());
    // The view repaints whenever the video beneath it does, more often than the engine draws:
    // the frame is scaled to the window's pixels once, and later repaints copy it as it is.
    const QTransform device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale) {
        const QSize pixels = QSizeF(target.width() * device.m11(), target.height() * device.m22()).toSize();
        if (!pixels.isEmpty() && pixels != frame_.size()) {
            const bool halved = pixels * 2 == frame_.size();
            if (halved && scaled_.isNull()) {
                // Never scaled yet: all that is not clear lies in what changed since the frame began.
                scaled_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
                scaled_.fill(Qt::transparent);
            }
            if (scaled_.size() != pixels || (!halved && !staleScaled_.isEmpty())) {
                scaled_ = frame_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            } else if (!staleScaled_.isEmpty()) {
                // Halved, each window pixel is the mean of its own two by two frame pixels: only
                // the changed part (on even pixels) is scaled again, into place.
                const QRect part(staleScaled_.left() & ~1, staleScaled_.top() & ~1,
                                 ((staleScaled_.right() | 1) + 1) - (staleScaled_.left() & ~1),
                                 ((staleScaled_.bottom() | 1) + 1) - (staleScaled_.top() & ~1));
                // The part is read in place, not copied out first.
                const QImage source(frame_.constScanLine(part.top()) + part.left() * 4, part.width(), part.height(),
                                    frame_.bytesPerLine(), frame_.format());
                const QImage halved = source.scaled(part.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                const QPoint at = part.topLeft() / 2;
                for (int y = 0; y < halved.height(); ++y)
                    std::memcpy(scaled_.scanLine(at.y() + y) + at.x() * 4, halved.constScanLine(y),
                                size_t(halved.width()) * 4);
            }
            staleScaled_ = QRect();
            painter.drawImage(target, scaled_);
            return;
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
}
