// A platform timer that also carries the user information it was started with, as the timers the
// timer tool (LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats) hands out do. It is a
// Timer in every other respect: main thread only, stopped when destroyed or invalidated, and it can
// be paused and resumed with TimerPause.
#pragma once

#include "platform/clock.h"

#include <QVariant>

#include <functional>

class ScheduledTimer : public Timer {
public:
    // The first tick comes one interval after creation; `tick` gets this timer.
    ScheduledTimer(qint64 intervalMs, bool repeats, QVariant userInfo, std::function<void(ScheduledTimer&)> tick)
        : Timer(intervalMs, repeats, nullptr, [this, tick = std::move(tick)] { tick(*this); }),
          userInfo_(std::move(userInfo))
    {}

    const QVariant& userInfo() const { return userInfo_; }

private:
    QVariant userInfo_;
};
