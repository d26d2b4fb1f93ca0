// One column of a picker drawn as a wheel: the rows sit on a cylinder seen in perspective, a
// vertical pan turns it, a flick runs out with falling speed, and the wheel settles on a row.
//
// Rows are kPitch apart on the wheel; only rows less than a quarter turn from the front show, so at
// rest the selected row and four on each side are visible. A pan turns the rows by each velocity
// the drag tracker reports (velocity x kPitch / (10 x wheel height) radians a step). Released at
// kFlickSpeed or faster, the wheel runs out: a step on each turn of the main loop, the speed divided
// by kRunOutDecay each time, until it is 1 point per second or less; released slower, it settles at
// once. Settling picks the nearest row (the turn since the last settling, in pitches, rounded half
// away from zero), keeps it within the rows, and slides every row into place over kSettleMs.
//
// The delegate supplies the rows and hears of scrolling and of the selected row. Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/layer_transform.h"
#include "platform/uikit/pan_gesture.h"
#include "platform/uikit/protocol.h"

#include <QList>
#include <QPointer>

#include <numbers>

class WheelView;

class WheelViewDelegate : public Protocol {
public:
    virtual int numberOfRowsOfWheelView(WheelView* wheel) = 0;
    // The view of a row; the wheel takes it over.
    virtual QWidget* wheelViewViewForRowAtIndex(WheelView* wheel, int index) = 0;
    virtual qreal rowWidthInWheelView(WheelView* wheel) = 0;
    virtual qreal rowHeightInWheelView(WheelView* wheel) = 0;
    // On every velocity step (optional).
    virtual void wheelViewDidScroller(WheelView* wheel) {}
    // The row now in front, whenever the wheel lays it out there (optional).
    virtual void wheelViewDidSelectedRowAtIndex(WheelView* wheel, int index) {}
};

class WheelView : public PerspectiveView {
    Q_OBJECT
public:
    static constexpr double kPitch = std::numbers::pi / 9; // 20 degrees between rows
    static constexpr qreal kFlickSpeed = 950;              // points per second
    static constexpr double kRunOutDecay = 2.9;
    static constexpr qint64 kSettleMs = 200;
    static constexpr double kPerspective = -0.001;

    explicit WheelView(const QRectF& frame, int initial = 0, QWidget* parent = nullptr);

    WheelViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WheelViewDelegate* delegate) { delegate_ = delegate; }
    // Loads the rows again from the delegate.
    void reloadData();

    int currentIndex() const { return currentIndex_; }
    int viewsNum() const { return viewsNum_; }
    // Row views in row order, and each row's angle on the wheel (radians, 0 in front).
    const QList<QWidget*>& rowViews() const { return originalPositionedViews_; }
    const QList<double>& viewsAngles() const { return viewsAngles_; }
    // True while a flick is running out.
    bool isRunningOut() const { return runOut_.isPending(); }

    // The pan recogniser's action: the state and the vertical velocity in points per second.
    void panwheel(PanGestureRecognizer::State state, qreal velocityY);

private:
    void animateViewsWithVelocity(double velocity);
    void settle();
    void layoutViewAtIndex(QWidget* view, bool animated, qint64 durationMs);
    void layoutViewByAngle(QWidget* view, double angle);
    // Position, depth and tilt of a row at `angle`.
    void placeView(QWidget* view, double angle);

    WeakDelegate<WheelViewDelegate> delegate_;
    QList<QWidget*> views_;
    QList<double> viewsAngles_;
    QList<QWidget*> originalPositionedViews_;
    int viewsNum_ = 0;
    int currentIndex_ = 0;
    double dbAngleRoll_ = 0;
    bool toDescelerate_ = false;
    bool toRearrange_ = false;
    TaskHandle runOut_;
};
