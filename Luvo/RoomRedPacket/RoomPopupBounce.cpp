/*
 * Moves a pop-up in and out by animating a snapshot of it. Both entry functions put the snapshot
 * above the view, set the view's alpha to 0, and then change the view's scale and the snapshot's
 * frame together. Appearing chains its steps through runSteps, where the end of one animation
 * starts the next; disappearing is a single animation. Either widget may be destroyed midway, so
 * the callbacks hold guarded pointers and check them.
 */
#include "Luvo/RoomRedPacket/RoomPopupBounce.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_transform.h"

#include <QPixmap>
#include <QPointer>

#include <vector>

namespace {

// Views are drawn at their frame's size whatever their scale, so a bounce is drawn by a picture of
// the pop-up whose frame runs through the scales about the pop-up's centre, while the pop-up itself
// stays transparent.
QRectF scaledFrame(const QRectF& frame, qreal scale)
{
    // A 200 by 100 frame at the origin scaled by 1.1 becomes 220 by 110 at (-10, -5), which keeps
    // the centre at (100, 50).
    const QSizeF size = frame.size() * scale;
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// The view must already be in its parent, because the picture is inserted there as its sibling.
ImageView* takePicture(QWidget* view, qreal scale)
{
    const QPixmap pixmap = view->grab();
    auto* picture = new ImageView(scaledFrame(viewFrame(view), scale));
    picture->setObjectName(QStringLiteral("roomPopupBounce"));
    picture->setImage(Image::create(pixmap.toImage(), pixmap.devicePixelRatio()));
    picture->setContentMode(ContentMode::ScaleToFill);
    setUserInteractionEnabled(picture, false);
    insertSubviewAboveSubview(superview(view), picture, view);
    setViewAlpha(view, 0);
    return picture;
}

struct Step {
    qint64 durationMs;
    qreal scale;
};

// Runs the steps one after another; the pop-up shows again (or, gone, takes its picture with it)
// at the end.
void runSteps(QPointer<QWidget> view, QPointer<ImageView> picture, std::vector<Step> steps, size_t at,
              std::function<void()> completion)
{
    if (!view || !picture || at == steps.size()) {
        if (picture)
            removeFromSuperview(picture);
        if (view)
            setViewAlpha(view, 1);
        // Skipped when the view has gone; if only the picture was lost, the remaining steps are
        // dropped and the completion still runs.
        if (view && completion)
            completion();
        return;
    }
    // Copied out because the same call moves the steps into its last argument, and argument
    // evaluation order is not fixed.
    const Step step = steps[at];
    ViewAnimation::animateWithDuration(
        step.durationMs,
        [view, picture, step] {
            setViewScale(view, step.scale);
            setViewFrame(picture, scaledFrame(viewFrame(view), step.scale));
        },
        [view, picture, steps = std::move(steps), at, completion = std::move(completion)](bool) mutable {
            runSteps(view, picture, std::move(steps), at + 1, std::move(completion));
        });
}

} // namespace

void roomPopupAppear(QWidget* view, QWidget* parent, std::function<void()> completion)
{
    const QRectF frame = viewFrame(view);
    const QRectF outer = viewBounds(parent);
    setViewFrame(view, QRectF(QPointF((outer.width() - frame.width()) / 2, (outer.height() - frame.height()) / 2),
                              frame.size()));
    setViewScale(view, 0.02);
    ImageView* picture = takePicture(view, 0.02);
    runSteps(view, picture, {{300, 1.1}, {150, 0.9}, {150, 1.0}}, 0, std::move(completion));
}

void roomPopupDisappear(QWidget* view, std::function<void()> completion)
{
    // Starts from the view's current scale instead of assuming 1.
    QPointer<ImageView> picture = takePicture(view, viewScale(view));
    QPointer<QWidget> weak = view;
    ViewAnimation::animateWithDuration(
        300,
        [weak, picture] {
            if (!weak)
                return;
            setViewScale(weak, 0.02);
            if (picture)
                setViewFrame(picture, scaledFrame(viewFrame(weak), 0.02));
        },
        [picture, completion](bool) {
            if (picture)
                removeFromSuperview(picture);
            // Runs even when the view has gone. The view itself keeps alpha 0 and is not removed
            // here.
            if (completion)
                completion();
        });
}
