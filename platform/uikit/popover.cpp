/*
 * Shows a content controller's view in a rounded panel placed by an anchor, over a button that
 * covers the container and catches taps elsewhere. Presenting adds the button first and the panel
 * after it, so the panel lies on top. A tap outside dismisses the popover and then runs
 * didDismiss_; a direct call to dismissPopoverAnimated() does not run it.
 */
#include "platform/uikit/popover.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/view_controller.h"

#include <algorithm>

PopoverController::PopoverController(ViewController* content) : View(QRectF()), content_(content)
{
    setObjectName(QStringLiteral("popover"));
    setViewBackgroundColor(this, QColor(30, 30, 30, 235));
    ViewLayer::of(this)->setCornerRadius(6);
    // The popover becomes the content's parent, so the content is destroyed along with it.
    if (content)
        content->setParent(this);
}

PopoverController::~PopoverController()
{
    // The button is a child of the container, not of the popover, so it would outlive the popover
    // if left there.
    if (outside_)
        removeFromSuperview(outside_);
}

void PopoverController::setTintColor(const QColor& color)
{
    setViewBackgroundColor(this, color);
}

void PopoverController::presentPopoverFromView(QWidget* anchor, QWidget* container)
{
    if (!anchor || !container)
        return;
    const QRectF anchorFrame = convertRect(QRectF(QPointF(0, 0), viewFrame(anchor).size()), anchor, container);
    const QSizeF bounds = viewFrame(container).size();
    // Centred on the anchor but kept inside the container: an anchor centred at 300 with content
    // 200 wide in a container of 320 gives 120, not 200. Content wider than the container starts
    // at 0.
    const qreal x = std::clamp(anchorFrame.center().x() - contentSize_.width() / 2, 0.0,
                               std::max(0.0, bounds.width() - contentSize_.width()));
    // Above the anchor by choice, and below it when the top would be cut off.
    qreal y = anchorFrame.top() - kArrowHeight - contentSize_.height();
    if (y < 0)
        y = anchorFrame.bottom() + kArrowHeight;
    // Added, not parented: a child made after its parent shows stays hidden until shown.
    auto* outside = new Button(QRectF(QPointF(0, 0), bounds));
    outside->setObjectName(QStringLiteral("popoverOutside"));
    addSubview(container, outside);
    outside->addTarget(this, [this](Button*) {
        dismissPopoverAnimated(true);
        if (didDismiss_)
            didDismiss_(this);
    });
    outside_ = outside;
    setViewFrame(this, QRectF(QPointF(x, y), contentSize_));
    addSubview(container, this);
    if (content_) {
        QWidget* view = content_->view();
        setViewFrame(view, QRectF(QPointF(0, 0), contentSize_));
        addSubview(this, view);
        content_->beginAppearanceTransition(true, false);
        content_->endAppearanceTransition();
    }
}

void PopoverController::dismissPopoverAnimated(bool)
{
    if (outside_)
        removeFromSuperview(outside_);
    if (parentWidget())
        removeFromSuperview(this);
}

QRectF PopoverController::contentFrame() const
{
    return viewFrame(this);
}
