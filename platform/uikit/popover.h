// The popover: a screen's content in a small dark bubble over the screen, pointing at the view it
// was opened from (the arrow points down: the bubble opens above its anchor, or below when there is
// no room). A tap outside closes it and tells the delegate; closing from code does not.
//
//   auto* popover = new PopoverController(listController);
//   popover->setPopoverContentSize({150, 400});
//   popover->setDelegate([this](PopoverController* p) { if (curPopover_ == p) curPopover_ = nullptr; });
//   popover->presentPopoverFromView(button, view());
#pragma once

#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class ViewController;

class PopoverController : public View {
    Q_OBJECT
public:
    static constexpr qreal kArrowHeight = 8;

    // Takes `content` over; its view fills the bubble.
    explicit PopoverController(ViewController* content);
    ~PopoverController() override;

    ViewController* contentViewController() const { return content_; }
    QSizeF popoverContentSize() const { return contentSize_; }
    void setPopoverContentSize(const QSizeF& size) { contentSize_ = size; }
    void setTintColor(const QColor& color);
    // Closed by a tap outside (never from code).
    void setDelegate(std::function<void(PopoverController*)> didDismiss) { didDismiss_ = std::move(didDismiss); }

    // Shows the bubble in `container`, above `anchor` (below when it does not fit above).
    void presentPopoverFromView(QWidget* anchor, QWidget* container);
    bool isPopoverVisible() const { return parentWidget() != nullptr; }
    void dismissPopoverAnimated(bool animated);
    // The bubble's content frame in its container.
    QRectF contentFrame() const;

private:
    QPointer<ViewController> content_;
    QPointer<QWidget> outside_;
    QSizeF contentSize_{320, 480};
    std::function<void(PopoverController*)> didDismiss_;
};
