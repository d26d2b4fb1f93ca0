// Straight moves of a view's origin at a constant speed, as a layer's position animation that is
// kept at its end state: the view is drawn along the way on the platform clock, the completion
// runs once it has arrived (finished true) or when its moves are removed first (finished false).
//
//   LayerMove::move(line, {320, 0}, {30, 0}, 4833, [](bool) { /* the line has entered */ });
//
// Main thread only. A view's moves end with the view.
#pragma once

#include <QPointF>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace LayerMove {

// Puts the view at `from` and moves it to `to` over `durationMs` (0 or less: at once, the
// completion on the next turn of the main loop). A new move replaces a running one without
// finishing it.
void move(QWidget* view, const QPointF& from, const QPointF& to, qint64 durationMs,
          std::function<void(bool finished)> completion = {});
// Stops the view's move where it stands; its completion runs with false.
void removeAllMoves(QWidget* view);
bool isMoving(const QWidget* view);

} // namespace LayerMove
