// Where a start's time goes, for whoever measures it: with LUVO_STARTUP_TIMES set (to anything but
// 0 or empty), the first end of each phase prints one line on standard error,
//
//   luvo: start-up root shown              0.41 s (2.96 s from the start)
//
// that phase's seconds since the phase before it and since the start. The start is
// LUVO_STARTUP_T0 when set (nanoseconds since the epoch; scripts/run-local gives its own start, so
// that the servers' start counts too), else the first mark. Without LUVO_STARTUP_TIMES nothing is
// measured or printed. A phase named again later is not printed again.
//
//   StartupTiming::mark("window shown");
//
// Any thread.
#pragma once

namespace StartupTiming {

void mark(const char* phase);
bool enabled();

} // namespace StartupTiming
