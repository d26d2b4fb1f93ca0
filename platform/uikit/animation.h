// View animations on the platform clock, in the platform's manner: the changes made inside the
// block take effect at once for everyone who reads them (viewFrame, viewAlpha), while what is
// drawn moves there over the duration; the completion runs when the duration has passed.
//
//   ViewAnimation::animateWithDuration(300, [&] { setViewFrame(table, shown); },
//                                      [](bool) { /* the table is in place */ });
//
// Frames and alpha animate; everything else changes at once. Main thread only.
#pragma once

#include <QRect>
#include <QtGlobal>

#include <functional>

class QWidget;

class ViewAnimation {
public:
    // `durationMs` 0 or less: the changes are drawn at once; the completion still runs on the next
    // turn of the main loop.
    static void animateWithDuration(qint64 durationMs, const std::function<void()>& changes,
                                    std::function<void(bool finished)> completion = {});
    // The same, starting after `delayMs`.
    static void animateWithDurationDelay(qint64 durationMs, qint64 delayMs, std::function<void()> changes,
                                         std::function<void(bool finished)> completion = {});
    // Animations still drawing (tests).
    static int runningCount();
    // The duration of the block whose changes run now; 0 outside any block. Views that add
    // animations of their own to a change (a table's rows) take the caller's.
    static qint64 enclosingDurationMs();
};

// Hooks for the view functions (view.cpp).
namespace animation_detail {
bool captureFrame(QWidget* view, const QRect& to); // true when an animation block takes it
// A frame set outside any block: a running animation of the view's frame stops where it is.
void cancelFrame(QWidget* view);
bool isAnimatingFrame(const QWidget* view);
bool captureAlpha(QWidget* view, qreal from, qreal to);
qreal presentedAlpha(const QWidget* view);
void applyAlpha(QWidget* view, qreal alpha);
} // namespace animation_detail
