// The application's only source of time: "now", delayed tasks and timers.
//
// Everything time-driven goes through here, never through QTimer, sleep or the system clock, so that
// tests can switch to virtual time and run minutes of the application's life in milliseconds:
//
//   Clock::useVirtualTime();
//   Timer heartbeat(300'000, true, this, [&] { sendHeartbeat(); });
//   Clock::advance(900'000);   // three heartbeats, in order, on the main thread
//
// Delayed tasks and timer ticks always run on the main thread, in order of their due time (tasks due
// at the same moment run in the order they were scheduled).
#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <memory>

namespace clock_detail {
struct ScheduledTask;
}

// Refers to one task scheduled with Clock::after. Copyable; dropping it does not cancel the task.
class TaskHandle {
public:
    TaskHandle() = default;

    // Any thread. The task will not run once this returns (unless it is running right now).
    void cancel();
    // True while the task waits for its time.
    bool isPending() const;

private:
    friend class Clock;
    explicit TaskHandle(std::weak_ptr<clock_detail::ScheduledTask> task) : task_(std::move(task)) {}
    std::weak_ptr<clock_detail::ScheduledTask> task_;
};

class Clock {
public:
    // Milliseconds since 1970 (wall time, or the virtual time in tests). Any thread.
    static qint64 now();

    // Runs `fn` on the main thread once `delayMs` have passed (0 or less: on the next turn of the
    // main loop). A task bound to a `context` is dropped when the context is destroyed first; pass
    // nullptr for a task that must run regardless. Any thread.
    static TaskHandle after(qint64 delayMs, QObject* context, std::function<void()> fn);

    // The screen's refreshes: kRefreshesPerSecond a second, on one grid of the scheduling time
    // shared by everything that steps with them, so that what moves at the same time moves in the
    // same turn of the main loop and is repainted in one pass. Milliseconds from now to the
    // `refreshes`-th refresh ahead (the next one: 1 to 17 ms). Any thread.
    static constexpr int kRefreshesPerSecond = 60;
    static qint64 untilRefresh(int refreshes = 1);

    // --- Virtual time (tests) -------------------------------------------------------------------
    // Switching between real and virtual time drops every pending task and timer tick.
    static constexpr qint64 kDefaultVirtualStart = 1'700'000'000'000; // 2023-11-14 22:13:20 UTC
    static void useVirtualTime(qint64 startMs = kDefaultVirtualStart);
    static void useRealTime();
    static bool isVirtual();

    // Virtual time only, main thread only: moves the clock forward by `ms`, running every task that
    // falls due on the way, each at its own due time, in order. Events posted to the main queue by
    // a task (Dispatch::main) are delivered before the next task runs, as the main loop would.
    static void advance(qint64 ms);
    // Tasks and timer ticks currently waiting (both modes).
    static int pendingTaskCount();

private:
    friend class Timer;
    // Monotonic milliseconds used for scheduling; never jumps with the wall clock.
    static qint64 monotonicNow();
    static TaskHandle schedule(qint64 dueMonotonic, QObject* context, std::function<void()> fn);
};

// A timer on the main thread, repeating or one-shot, in the manner of the platform's timers: the
// first tick comes one interval after creation; a repeating timer then ticks every interval, its
// next due time counted from the previous one (ticks missed while the main thread was busy are
// skipped, not queued up). Main thread only. Destroying the timer stops it.
class Timer {
public:
    // A fire date meaning "not before the end of time": how a paused timer waits.
    static constexpr qint64 kDistantFuture = std::numeric_limits<qint64>::max();

    // Stops by itself when `context` (may be nullptr) is destroyed.
    Timer(qint64 intervalMs, bool repeats, QObject* context, std::function<void()> tick);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const;
    qint64 interval() const;
    bool repeats() const;

    // The next tick, in ms since 1970 (Clock::now()'s scale), or kDistantFuture.
    qint64 fireDate() const;
    // Moves the next tick; a date in the past ticks on the next turn of the main loop.
    void setFireDate(qint64 dateMs);
    // Ticks now, outside the schedule; a one-shot timer is then invalidated.
    void fire();

private:
    struct State;
    void arm(qint64 dueMonotonic);
    static void onDue(const std::weak_ptr<State>& weak);
    std::shared_ptr<State> state_;
};
