// The loupe over a picker's selection band: a 320 x 35 strip (whatever frame it is given) that
// shows the view it magnifies around the touch point at kZoom times its size. It takes no touches.
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QPointer>

class MagnifierView : public View {
    Q_OBJECT
public:
    static constexpr qreal kZoom = 1.1;
    static constexpr QRectF kFrame{0, 0, 320, 35};

    explicit MagnifierView(const QRectF& frame = kFrame, QWidget* parent = nullptr);

    QWidget* viewToMagnify() const { return viewToMagnify_; }
    void setViewToMagnify(QWidget* view) { viewToMagnify_ = view; }
    QPointF touchPoint() const { return touchPoint_; }
    // Also moves the loupe's centre to `point`.
    void setTouchPoint(const QPointF& point);

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    QPointer<QWidget> viewToMagnify_;
    QPointF touchPoint_;
};
