#include "Luvo/GiftGLView.h"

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
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(frame_.width(), frame_.height()) / kContentScaleFactor), frame_);
}
