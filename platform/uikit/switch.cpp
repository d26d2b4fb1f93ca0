#include "platform/uikit/switch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

Switch::Switch(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    if (frame.isEmpty())
        setViewFrame(this, QRectF(frame.topLeft(), QSizeF(kWidth, kHeight)));
}

void Switch::setOn(bool on, bool)
{
    if (on_ == on)
        return;
    on_ = on;
    update();
}

void Switch::setOnTintColor(const QColor& color)
{
    onTintColor_ = color;
    update();
}

void Switch::addTarget(QObject* target, std::function<void(Switch*)> action, Event event)
{
    targets_.add(target, std::move(action), event);
}

void Switch::sendActionsForControlEvents(Event event)
{
    targets_.run(this, event);
}

void Switch::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF track(0.5, 0.5, kWidth - 1, kHeight - 1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(on_ ? onTintColor_ : QColor(229, 229, 229), 1));
    painter.setBrush(on_ ? onTintColor_ : QColor(Qt::white));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = kHeight - 3;
    const QRectF knobRect(on_ ? kWidth - knob - 1.5 : 1.5, 1.5, knob, knob);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
}

void Switch::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    event->accept();
}

void Switch::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    event->accept();
    if (!rect().contains(event->position().toPoint()))
        return;
    setOn(!on_, true);
    QPointer<Switch> self(this);
    sendActionsForControlEvents(Event::TouchUpInside);
    if (self)
        sendActionsForControlEvents(Event::ValueChanged);
}
