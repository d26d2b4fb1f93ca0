// A display link: a clock that ticks with the screen's refresh (60 times a second), calling its
// action on its target every `frameInterval`-th refresh. The screen here is not a real display, so
// the ticks fall on the platform clock's refreshes (Clock::untilRefresh), in the same turns as
// every other move on the screen, and run on virtual time in tests like every other task. A tick
// missed while the main thread was busy is skipped.
//
// The link holds its target weakly and stops for good when the target is destroyed (the platform's
// link would keep its target alive until invalidated; a QObject cannot be kept alive that way).
// Main thread only. Destroying the link stops it.
#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>

class DisplayLink {
public:
    static constexpr int kRefreshesPerSecond = 60;

    // Called with the target and this link on every tick.
    using Action = std::function<void(QObject& target, DisplayLink& link)>;

    // Starts at once; a frame interval below 1 counts as 1.
    DisplayLink(int frameInterval, QObject* target, Action action);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    void invalidate();
    bool isValid() const;
    int frameInterval() const { return frameInterval_; }
    // Clock::now() of the latest tick, 0 before the first.
    qint64 timestamp() const { return timestamp_; }

private:
    void schedule();
    void onTick();

    int frameInterval_;
    QPointer<QObject> target_;
    bool bound_;
    Action action_;
    qint64 timestamp_ = 0;
    bool valid_ = true;
    TaskHandle next_;
};
