// The platform's long-press recogniser: a touch held on its view for kMinimumPressDurationMs (on
// the platform clock) without moving more than kAllowableMovement points runs its action once.
// A touch that moves further is a drag, and one the platform cancels (a scroll view taking it over)
// is no press either. The view's own handlers still see the touch; the release of a touch that
// was a long press is kept from them, so no tap follows it:
//
//   new LongPressGestureRecognizer(cell, [this] { showActions(); });
//
// Owned by its view; main thread only.
#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class LongPressGestureRecognizer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinimumPressDurationMs = 500;
    static constexpr qreal kAllowableMovement = 10;

    LongPressGestureRecognizer(QWidget* view, std::function<void()> action);

    // Asked as a touch goes down: false lets that touch be an ordinary one.
    void setShouldBegin(std::function<bool()> shouldBegin) { shouldBegin_ = std::move(shouldBegin); }
    // Forgets a touch held now (the view shows something else).
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> view_;
    std::function<void()> action_;
    std::function<bool()> shouldBegin_;
    QPointF start_;
    TaskHandle pending_;
    bool recognized_ = false;
};
