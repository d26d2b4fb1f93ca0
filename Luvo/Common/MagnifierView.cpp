#include "Luvo/Common/MagnifierView.h"

#include <QPainter>

MagnifierView::MagnifierView(const QRectF&, QWidget* parent) : View(kFrame, parent)
{
    ViewLayer* layer = ViewLayer::of(this);
    layer->setBorderColor(Qt::lightGray);
    layer->setBorderWidth(0.5);
    layer->setMasksToBounds(true);
    setUserInteractionEnabled(this, false);
}

void MagnifierView::setTouchPoint(const QPointF& point)
{
    touchPoint_ = point;
    setViewCenter(this, point);
}

void MagnifierView::drawRect(QPainter& painter, const QRectF& rect)
{
    if (!viewToMagnify_)
        return;
    painter.translate(rect.width() / 2, rect.height() / 2);
    painter.scale(kZoom, kZoom);
    painter.translate(-touchPoint_);
    viewToMagnify_->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}
