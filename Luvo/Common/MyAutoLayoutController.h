// A one-shot frame calculator: a view's frame from a few edge and centre constraints, the way a
// screen says it in words ("200 wide, 78 high, centred"; "10 below that view, 15 from the left,
// stretched to 15 from the right").
//
// The mode says what value1 ... value4 mean (table in the .cpp). Each value is measured against the
// frame of the same number; a zero frame stands for the superview's own edge. Only the superview's
// size counts: frames are in the superview's own coordinates. Nothing is updated later.
//
//   MyAutoLayoutController layout(4, 78, {}, 200, {}, 0, {}, 0, {}, superview->frame);
//   setViewFrame(bar, layout.targetViewFrame());
#pragma once

#include <QRectF>

class QWidget;

class MyAutoLayoutController {
public:
    MyAutoLayoutController() = default;
    // initWithConstraintMode:value:forFrame:...andSuperViewFrame: — computes at once.
    MyAutoLayoutController(int constraintMode, float value1, const QRectF& frame1, float value2, const QRectF& frame2,
                           float value3, const QRectF& frame3, float value4, const QRectF& frame4,
                           const QRectF& superViewFrame);

    // New values and frames, the same mode and superview; answers the new target frame.
    QRectF updateFrameWithLayoutValueForFrame(float value1, const QRectF& frame1, float value2, const QRectF& frame2,
                                              float value3, const QRectF& frame3, float value4, const QRectF& frame4);
    // Computes targetViewFrame from the fields. A mode outside 0 ... 14 leaves it as it was.
    void handleFrameConfigure();
    bool isCorrectConstraint() const { return true; }

    int constraintMode = 0;
    float value1 = 0, value2 = 0, value3 = 0, value4 = 0;
    QRectF frame1, frame2, frame3, frame4;
    QRectF superViewFrame;
    QRectF targetViewFrame() const { return target_; }
    void setTargetViewFrame(const QRectF& frame) { target_ = frame; }

private:
    QRectF target_;
};

// The view additions: give `view` the frame the calculator computes from the same arguments.
void updateWithAutoLayoutConstraintMode(QWidget* view, int constraintMode, float value1, const QRectF& frame1,
                                        float value2, const QRectF& frame2, float value3, const QRectF& frame3,
                                        float value4, const QRectF& frame4, const QRectF& superViewFrame);
