// Two more layer properties for pop-ups and badges: a uniform scale about the view's centre, and
// keyframed vertical moves under a key (a later move under the same key replaces the earlier one).
//
//   setViewScale(popup, 0.02);
//   ViewAnimation::animateWithDuration(300, [&] { setViewScale(popup, 1.1); }, ...);
//   KeyframeMove::add(badge, "SunNumberAnimation", {0, -2, -4, 0}, 800);
//
// The scale is the layer's model value: inside an animation block it takes effect at once for
// whoever reads it and the completion runs when the duration has passed; the view keeps its frame
// and is drawn at full size. A keyframed move shifts what is drawn by the value for the current
// time (values spread evenly over the duration) and puts the view back when it ends; the frame the
// code reads stays the model frame. Main thread only.
#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

class QWidget;

// 1.0 unless set.
qreal viewScale(const QWidget* view);
void setViewScale(QWidget* view, qreal scale);

class KeyframeMove {
public:
    // Moves what is drawn of `view` vertically through `offsets` (points, negative up) over
    // `durationMs`; replaces a move under the same key.
    static void add(QWidget* view, const QString& key, QVector<qreal> offsets, qint64 durationMs);
    static void remove(QWidget* view, const QString& key);
    // Keys of the moves running on `view`.
    static QStringList keys(const QWidget* view);
    // The offset drawn now for the move under `key`; 0 when none runs.
    static qreal presentedOffset(const QWidget* view, const QString& key);
};
