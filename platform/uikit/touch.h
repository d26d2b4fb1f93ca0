// The touch stand-in: taps and drags delivered the way a finger's would be, through the window,
// so the view under the point receives them (a covering overlay gets a tap meant for what it
// covers; hidden views, views that take no touches and their subviews are passed over).
//
//   Touch::tap(window, QPointF(160, 300));     // window points
//   Touch::tap(window, "confirmButton");       // the centre of the named view
//   Touch::drag(table, {160, 400}, {160, 200});
//
// Every call shows the top-level widget first when it is not on screen (offscreen in tests).
#pragma once

#include <QPointF>
#include <QString>
#include <QtGlobal>

class QWidget;

class Touch {
public:
    // `root` is any widget of the window; `point` is in the top-level widget's coordinates.
    static void tap(QWidget* root, const QPointF& point);
    // Taps the centre of the descendant of `root`'s window named `name`; false when there is none
    // or it is hidden.
    static bool tap(QWidget* root, const QString& name);
    // Taps the centre of `view`.
    static void tap(QWidget* view);
    // Press at `from`, move in `steps` steps to `to`, release (top-level coordinates).
    static void drag(QWidget* root, const QPointF& from, const QPointF& to, int steps = 10);
    // The same drag with the finger kept down at `to`; lift() ends it.
    static void dragAndHold(QWidget* root, const QPointF& from, const QPointF& to, int steps = 10);
    static void lift(QWidget* root, const QPointF& point);
    // The same drag drawn over `durationMs` of the platform clock: on virtual time the clock
    // advances by durationMs / steps (whole milliseconds) before each move, so the views see the
    // drag's speed; on real time the moves come at once.
    static void dragOverTime(QWidget* root, const QPointF& from, const QPointF& to, qint64 durationMs, int steps = 10);
    // The widget a touch at `point` would reach.
    static QWidget* hitTest(QWidget* root, const QPointF& point);
    // `view`'s centre in its top-level widget's coordinates.
    static QPointF centerInWindow(const QWidget* view);
};
