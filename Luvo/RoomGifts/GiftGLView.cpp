#include "Luvo/RoomGifts/GiftGLView.h"

#include <QPainter>

GiftGLView::GiftGLView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setUserInteractionEnabled(this, false);
}

void GiftGLView::setFrameImage(QImage frame)
{
    frame_ = std::move(frame);
    ++framesShown_;
    update();
}

void GiftGLView::drawRect(QPainter& painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    if (frame_.isNull())
        return;
    const QRectF target(QPointF(0, 0), QSizeF(frame_.size()) / kContentScaleFactor);
    // The view repaints whenever the video beneath it does, more often than the engine draws:
    // the frame is scaled to the window's pixels once, and later repaints copy it as it is.
    const QTransform device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale) {
        const QSize pixels = QSizeF(target.width() * device.m11(), target.height() * device.m22()).toSize();
        if (!pixels.isEmpty() && pixels != frame_.size()) {
            if (scaledFrame_ != framesShown_ || scaled_.size() != pixels) {
                scaled_ = frame_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                scaledFrame_ = framesShown_;
            }
            painter.drawImage(target, scaled_);
            return;
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
}
