#include "Luvo/RoomGifts/GiftGLView.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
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
        inked_ = QRect();
    }
    changed &= frame_.rect();
    // Premultiplied RGBA bytes to premultiplied ARGB words: red and blue change places. The
    // pixels left other than clear are bounded on the way.
    int left = changed.right() + 1, right = changed.left() - 1, top = changed.bottom() + 1, bottom = changed.top() - 1;
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(rgba + qsizetype(y) * width * 4) + changed.left();
        auto* out = reinterpret_cast<quint32*>(frame_.scanLine(y)) + changed.left();
        int first = -1, last = -1;
        for (int x = 0; x < changed.width(); ++x) {
            const quint32 p = in[x];
            out[x] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
            if (p) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0) {
            left = std::min(left, changed.left() + first);
            right = std::max(right, changed.left() + last);
            top = std::min(top, y);
            bottom = y;
        }
    }
    const QRect inkedNow = right >= left ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
    // What lay outside the changed part is as it was.
    inked_ = inked_.isEmpty() || changed.contains(inked_) ? inkedNow : inked_ | inkedNow;
    ++framesShown_;
    if (changed.isEmpty())
        return;
    staleScaled_ |= changed;
    const qreal scale = framePixelsPerPoint();
    update(QRectF(QPointF(changed.topLeft()) / scale, QSizeF(changed.size()) / scale).toAlignedRect());
}

void GiftGLView::paintEvent(QPaintEvent* event)
{
    // The view covers the stage and repaints with everything that moves on it: where the frame is
    // clear there is nothing to draw, and no painter is opened for it.
    const ViewLayer* layer = ViewLayer::find(this);
    if (layer && (layer->hasBackground() || layer->hasBorder())) {
        View::paintEvent(event);
        return;
    }
    if (frame_.isNull() || inked_.isEmpty())
        return;
    const qreal scale = framePixelsPerPoint();
    const QRect inked = QRectF(inked_.x() / scale, inked_.y() / scale, inked_.width() / scale, inked_.height() / scale)
                            .toAlignedRect()
                            .adjusted(-2, -2, 2, 2);
    if (!event->region().intersects(inked))
        return;
    View::paintEvent(event);
}

qreal GiftGLView::framePixelsPerPoint() const
{
    const qreal points = viewFrame(this).width();
    return points > 0 && !frame_.isNull() ? frame_.width() / points : contentScaleFactor();
}

void GiftGLView::drawRect(QPainter& painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    if (frame_.isNull() || inked_.isEmpty())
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
            // Only the part that is not clear is drawn (with a pixel around it for the smoothing):
            // the view covers the stage, and blending its clear rest over the video on every
            // repaint would cost the most of the gift's drawing.
            const qreal sx = qreal(pixels.width()) / frame_.width(), sy = qreal(pixels.height()) / frame_.height();
            // A frame pixel reaches its neighbours' places once scaled: a pixel, or more when enlarged.
            const qreal mx = std::ceil(std::max<qreal>(1, sx)), my = std::ceil(std::max<qreal>(1, sy));
            const QRect part = QRectF(inked_.x() * sx - mx, inked_.y() * sy - my, inked_.width() * sx + 2 * mx,
                                      inked_.height() * sy + 2 * my)
                                   .toAlignedRect() &
                               scaled_.rect();
            painter.drawImage(QRectF(part.x() / device.m11(), part.y() / device.m22(), part.width() / device.m11(),
                                     part.height() / device.m22()),
                              scaled_, QRectF(part));
            return;
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (device.type() <= QTransform::TxScale) {
        const QRect part = inked_.adjusted(-1, -1, 1, 1) & frame_.rect();
        const qreal scale = framePixelsPerPoint();
        painter.drawImage(QRectF(QPointF(part.topLeft()) / scale, QSizeF(part.size()) / scale), frame_, QRectF(part));
        return;
    }
    painter.drawImage(target, frame_);
}
