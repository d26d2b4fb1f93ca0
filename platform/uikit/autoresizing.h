// Autoresizing: a view says which of its margins and sizes follow its superview's size, so a
// screen built at the whole screen's size still fits when its container later gives it less
// (under a navigation bar, above a tab bar):
//
//   tableView_ = new TableView(viewBounds(view()));
//   setAutoresizingMask(tableView_, kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
//
//   setViewFrame(bottomBar, {0, bounds.height() - 50, bounds.width(), 50});
//   setAutoresizingMask(bottomBar, kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
//
// When a view's size changes through setViewFrame, each subview with a mask takes the change on
// its flexible parts, shared in proportion to their current lengths (all of it when only one is
// flexible); a subview without a mask keeps its frame. Main thread only.
#pragma once

class QWidget;
class QSizeF;

enum AutoresizingMask : unsigned {
    kAutoresizingNone = 0,
    kAutoresizingFlexibleLeftMargin = 1u << 0,
    kAutoresizingFlexibleWidth = 1u << 1,
    kAutoresizingFlexibleRightMargin = 1u << 2,
    kAutoresizingFlexibleTopMargin = 1u << 3,
    kAutoresizingFlexibleHeight = 1u << 4,
    kAutoresizingFlexibleBottomMargin = 1u << 5,
};

// Width and height both follow: the usual mask of a list or scroll view that fills its screen.
inline constexpr unsigned kAutoresizingFlexibleSize = kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight;

void setAutoresizingMask(QWidget* view, unsigned mask);
unsigned autoresizingMask(const QWidget* view);

// Moves and sizes the subviews of `view` that have a mask for its size going from `oldSize` to
// `newSize` (setViewFrame calls it; inside an animation the widget still has its old size).
void autoresizeSubviews(QWidget* view, const QSizeF& oldSize, const QSizeF& newSize);
