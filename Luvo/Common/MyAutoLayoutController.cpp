#include "Luvo/Common/MyAutoLayoutController.h"

#include "platform/uikit/view.h"

namespace {

// The edge rules. `r` is the reference frame of the value; a zero frame is the superview.
struct Edges {
    QSizeF super;

    static bool isSuper(const QRectF& r) { return r == QRectF(); }
    qreal left(float v, const QRectF& r) const { return isSuper(r) ? v : r.x() + r.width() + v; }
    qreal top(float v, const QRectF& r) const { return isSuper(r) ? v : r.y() + r.height() + v; }
    qreal rightEdge(const QRectF& r) const { return isSuper(r) ? super.width() : r.x(); }
    qreal bottomEdge(const QRectF& r) const { return isSuper(r) ? super.height() : r.y(); }
    // Width reaching to v before the right reference, from x.
    qreal widthToRight(float v, const QRectF& r, qreal x) const { return rightEdge(r) - x - v; }
    // x of a view of `width` ending v before the right reference.
    qreal xFromRight(float v, const QRectF& r, qreal width) const { return rightEdge(r) - v - width; }
    qreal heightToBottom(float v, const QRectF& r, qreal y) const { return bottomEdge(r) - y - v; }
    qreal yFromBottom(float v, const QRectF& r, qreal height) const { return bottomEdge(r) - v - height; }
    qreal centreX(float v, qreal width) const { return v + super.width() / 2 - width / 2; }
    qreal centreY(float v, qreal height) const { return v + super.height() / 2 - height / 2; }
};

} // namespace

MyAutoLayoutController::MyAutoLayoutController(int mode, float v1, const QRectF& f1, float v2, const QRectF& f2,
                                               float v3, const QRectF& f3, float v4, const QRectF& f4,
                                               const QRectF& superFrame)
    : constraintMode(mode),
      value1(v1),
      value2(v2),
      value3(v3),
      value4(v4),
      frame1(f1),
      frame2(f2),
      frame3(f3),
      frame4(f4),
      superViewFrame(superFrame)
{
    handleFrameConfigure();
}

QRectF MyAutoLayoutController::updateFrameWithLayoutValueForFrame(float v1, const QRectF& f1, float v2,
                                                                  const QRectF& f2, float v3, const QRectF& f3,
                                                                  float v4, const QRectF& f4)
{
    value1 = v1, value2 = v2, value3 = v3, value4 = v4;
    frame1 = f1, frame2 = f2, frame3 = f3, frame4 = f4;
    handleFrameConfigure();
    return target_;
}

// Modes (H height, W width; "left (2)" is a left edge measured against frame2):
//   value1 value2   value3 value4    |  value1 value2   value3 value4
//   0  H  W  left   top              |  8  H  W        right  v-centre
//   1  H  W  left   bottom           |  9  H  left (2) right  v-centre
//   2  H  W  right  top              |  10 H  left (2) right  top
//   3  H  W  right  bottom           |  11 H  left (2) right  bottom
//   4  H  W  h-centre v-centre       |  12 W  top (2)  bottom left
//   5  H  W  h-centre top            |  13 W  top (2)  bottom right
//   6  H  W  h-centre bottom         |  14 top (1) left (2) bottom right
//   7  H  W  left   v-centre         |
void MyAutoLayoutController::handleFrameConfigure()
{
    const Edges e{superViewFrame.size()};
    qreal x = 0, y = 0, w = 0, h = 0;
    switch (constraintMode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
        h = value1;
        w = value2;
        switch (constraintMode) {
        case 0:
        case 1:
        case 7: x = e.left(value3, frame3); break;
        case 2:
        case 3:
        case 8: x = e.xFromRight(value3, frame3, w); break;
        default: x = e.centreX(value3, w); break;
        }
        switch (constraintMode) {
        case 0:
        case 2:
        case 5: y = e.top(value4, frame4); break;
        case 1:
        case 3:
        case 6: y = e.yFromBottom(value4, frame4, h); break;
        default: y = e.centreY(value4, h); break;
        }
        break;
    }
    case 9:
    case 10:
    case 11:
        h = value1;
        x = e.left(value2, frame2);
        w = e.widthToRight(value3, frame3, x);
        y = constraintMode == 9    ? e.centreY(value4, h)
            : constraintMode == 10 ? e.top(value4, frame4)
                                   : e.yFromBottom(value4, frame4, h);
        break;
    case 12:
    case 13:
        w = value1;
        y = e.top(value2, frame2);
        h = e.heightToBottom(value3, frame3, y);
        x = constraintMode == 12 ? e.left(value4, frame4) : e.xFromRight(value4, frame4, w);
        break;
    case 14:
        y = e.top(value1, frame1);
        x = e.left(value2, frame2);
        h = e.heightToBottom(value3, frame3, y);
        w = e.widthToRight(value4, frame4, x);
        break;
    default: return;
    }
    target_ = QRectF(x, y, w, h);
}

void updateWithAutoLayoutConstraintMode(QWidget* view, int mode, float v1, const QRectF& f1, float v2, const QRectF& f2,
                                        float v3, const QRectF& f3, float v4, const QRectF& f4,
                                        const QRectF& superFrame)
{
    const MyAutoLayoutController layout(mode, v1, f1, v2, f2, v3, f3, v4, f4, superFrame);
    setViewFrame(view, layout.targetViewFrame());
}
