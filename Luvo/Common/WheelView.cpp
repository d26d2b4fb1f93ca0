#include "Luvo/Common/WheelView.h"

#include "platform/uikit/animation.h"

#include <cmath>

namespace {

constexpr double kQuarterTurn = std::numbers::pi / 2;

} // namespace

WheelView::WheelView(const QRectF& frame, int initial, QWidget* parent)
    : PerspectiveView(frame, parent), currentIndex_(initial)
{
    QMatrix4x4 perspective;
    perspective(3, 2) = float(kPerspective);
    setSublayerTransform(perspective);
    setClipsToBounds(this, true);
    new PanGestureRecognizer(this,
                             [this](PanGestureRecognizer* pan) { panwheel(pan->state(), pan->velocityInView().y()); });
    reloadData();
}

void WheelView::reloadData()
{
    runOut_.cancel();
    views_.clear();
    viewsAngles_.clear();
    originalPositionedViews_.clear();
    for (QWidget* view : subviews(this))
        removeFromSuperview(view);
    WheelViewDelegate* delegate = delegate_.get();
    viewsNum_ = delegate ? delegate->numberOfRowsOfWheelView(this) : 0;
    if (viewsNum_ < 1)
        return;
    const qreal width = delegate->rowWidthInWheelView(this);
    const qreal height = delegate->rowHeightInWheelView(this);
    const qreal wheelWidth = viewFrame(this).width();
    for (int i = 0; i < viewsNum_; ++i) {
        QWidget* view = delegate_ ? delegate_->wheelViewViewForRowAtIndex(this, i) : nullptr;
        if (!view)
            view = new View;
        addSubview(this, view);
        setUserInteractionEnabled(view, false);
        views_.append(view);
        originalPositionedViews_.append(view);
        setViewFrame(view, {(wheelWidth - width) / 2, 0, width, height});
        layoutViewAtIndex(view, false, 0);
    }
}

void WheelView::panwheel(PanGestureRecognizer::State state, qreal velocityY)
{
    if (state == PanGestureRecognizer::State::Ended) {
        // A release at exactly the flick speed is a flick; otherwise it would neither run out nor
        // settle and the wheel would stop between two rows.
        toDescelerate_ = std::abs(velocityY) >= kFlickSpeed;
        toRearrange_ = !toDescelerate_;
    } else {
        toDescelerate_ = toRearrange_ = false;
    }
    if (viewsNum_ > 0)
        animateViewsWithVelocity(velocityY);
}

void WheelView::animateViewsWithVelocity(double velocity)
{
    QPointer<WheelView> self(this);
    callOptional(delegate_.get(), [this](WheelViewDelegate& d) { d.wheelViewDidScroller(this); });
    if (!self)
        return;
    const double step = velocity * kPitch / viewBounds(this).height() / 10;
    dbAngleRoll_ += step;
    if (toRearrange_ || (toDescelerate_ && std::abs(velocity) <= 1)) {
        settle();
    } else {
        for (QWidget* view : originalPositionedViews_)
            layoutViewByAngle(view, step);
    }
    if (self && toDescelerate_ && std::abs(velocity) > 1)
        runOut_ = Clock::after(0, this, [this, velocity] { animateViewsWithVelocity(velocity / kRunOutDecay); });
}

void WheelView::settle()
{
    const float n = float(dbAngleRoll_ / kPitch);
    const int k = int(n > 0 ? n + 0.5f : n - 0.5f);
    currentIndex_ = std::min(currentIndex_ - k, viewsNum_ - 1);
    if (currentIndex_ <= 0)
        currentIndex_ = 0;
    dbAngleRoll_ = 0;
    for (QWidget* view : originalPositionedViews_)
        layoutViewAtIndex(view, true, kSettleMs);
}

void WheelView::layoutViewAtIndex(QWidget* view, bool animated, qint64 durationMs)
{
    const int index = int(originalPositionedViews_.indexOf(view));
    const double angle = (index - currentIndex_) * kPitch;
    if (index < viewsAngles_.size())
        viewsAngles_[index] = angle;
    else
        viewsAngles_.append(angle);
    auto changes = [&] {
        placeView(view, angle);
        if (index == currentIndex_)
            callOptional(delegate_.get(), [&](WheelViewDelegate& d) { d.wheelViewDidSelectedRowAtIndex(this, index); });
    };
    // Frames slide; depth and tilt follow at once.
    if (animated)
        ViewAnimation::animateWithDuration(durationMs, changes);
    else
        changes();
}

void WheelView::layoutViewByAngle(QWidget* view, double angle)
{
    const int index = int(originalPositionedViews_.indexOf(view));
    if (index < 0 || index >= viewsAngles_.size())
        return;
    viewsAngles_[index] += angle;
    placeView(view, viewsAngles_[index]);
}

void WheelView::placeView(QWidget* view, double angle)
{
    const qreal half = viewBounds(this).height() / 2;
    setViewHidden(view, !(std::abs(angle) < kQuarterTurn));
    setViewCenter(view, {viewCenter(view).x(), half + std::sin(angle) * half});
    setLayerZPosition(view, std::cos(angle) * half - half);
    setLayerTransform(view, rotationAboutX(-angle));
}
