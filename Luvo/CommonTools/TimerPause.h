// Pause and resume for platform timers: `pause` stops a running timer and remembers the time it had
// left; `resume` lets it go on with that time. One store for the whole process maps each timer (by
// identity) to its record: {"IsPaused Key": bool, "RemainingTimeInterval Key": seconds (double,
// may be negative)}.
//
// An owner calls `clear` right before it invalidates or destroys its timer, so that a later timer
// that happens to get the same address does not find the old record. Main thread only.
#pragma once

#include "platform/clock.h"

#include <QVariantMap>

namespace TimerPause {

inline constexpr const char* kIsPausedKey = "IsPaused Key";
inline constexpr const char* kRemainingTimeIntervalKey = "RemainingTimeInterval Key";

// This timer's record, created empty when missing.
QVariantMap& pauseDictionary(const Timer& timer);
// Moves the fire date to the distant future and remembers the time left. Nothing for an invalid
// timer or one already paused (a second pause keeps the first remaining time).
void pause(Timer& timer);
// Sets the fire date to now plus the time left (a negative remainder fires at once). Nothing for
// an invalid timer or one not paused.
void resume(Timer& timer);
// Drops this timer's record. A timer paused at that moment keeps its distant fire date.
void clear(const Timer& timer);

// Records currently held (tests).
int recordCount();

} // namespace TimerPause
