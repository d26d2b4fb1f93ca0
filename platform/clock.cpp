#include "platform/clock.h"

#include "platform/dispatch.h"
#include "platform/worker_sleep.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>

namespace clock_detail {

struct ScheduledTask {
    qint64 due = 0;  // monotonic ms
    quint64 seq = 0; // ties broken by scheduling order
    bool bound = false;
    QPointer<QObject> context;
    std::function<void()> fn;
    bool queued = true; // guarded by the queue's mutex
};

} // namespace clock_detail

using clock_detail::ScheduledTask;

namespace {

using Key = std::pair<qint64, quint64>;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// All scheduled tasks of the process, ordered by due time. Real time drives it with one QTimer on
// the main thread armed for the earliest task; virtual time only moves in Clock::advance.
class TaskQueue {
public:
    static TaskQueue& instance()
    {
        // Never destroyed: tasks may still be scheduled while statics are torn down.
        static auto* queue = new TaskQueue;
        return *queue;
    }

    std::atomic<bool> virtualMode{false};
    std::atomic<qint64> virtualStart{0};
    std::atomic<qint64> virtualElapsed{0};
    bool advancing = false; // main thread only

    qint64 monotonicNow() const { return virtualMode ? virtualElapsed.load() : steadyMs(); }

    std::shared_ptr<ScheduledTask> add(qint64 due, QObject* context, std::function<void()> fn)
    {
        auto task = std::make_shared<ScheduledTask>();
        task->due = due;
        task->bound = context != nullptr;
        task->context = context;
        task->fn = std::move(fn);
        bool earliest;
        {
            std::lock_guard lock(mutex_);
            task->seq = nextSeq_++;
            tasks_.emplace(Key{due, task->seq}, task);
            earliest = tasks_.begin()->second == task;
        }
        if (earliest)
            requestRearm();
        return task;
    }

    void cancel(const std::shared_ptr<ScheduledTask>& task)
    {
        std::lock_guard lock(mutex_);
        if (task->queued) {
            tasks_.erase(Key{task->due, task->seq});
            task->queued = false;
        }
    }

    bool isQueued(const std::shared_ptr<ScheduledTask>& task)
    {
        std::lock_guard lock(mutex_);
        return task->queued;
    }

    int size()
    {
        std::lock_guard lock(mutex_);
        return int(tasks_.size());
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, task] : tasks_)
            task->queued = false;
        tasks_.clear();
    }

    // Takes the earliest task if it is due by `limit` and was scheduled before `seqLimit`.
    std::shared_ptr<ScheduledTask> takeDue(qint64 limit, quint64 seqLimit = ULLONG_MAX)
    {
        std::lock_guard lock(mutex_);
        for (auto it = tasks_.begin(); it != tasks_.end() && it->first.first <= limit; ++it) {
            if (it->first.second >= seqLimit)
                continue;
            auto task = it->second;
            tasks_.erase(it);
            task->queued = false;
            return task;
        }
        return nullptr;
    }

    quint64 nextSeq()
    {
        std::lock_guard lock(mutex_);
        return nextSeq_;
    }

    static void run(const std::shared_ptr<ScheduledTask>& task)
    {
        if (task->bound && !task->context)
            return;
        task->fn();
    }

    // Runs what is due now; tasks added meanwhile wait for the next pass so that a task that
    // reschedules itself at once cannot starve the main loop.
    void runDue()
    {
        const quint64 seqLimit = nextSeq();
        while (auto task = takeDue(monotonicNow(), seqLimit))
            run(task);
        rearm();
    }

    // Re-arms the main-thread timer for the earliest task. Main thread only.
    void rearm()
    {
        ensureTimer();
        qint64 earliest = LLONG_MAX;
        {
            std::lock_guard lock(mutex_);
            if (!tasks_.empty())
                earliest = tasks_.begin()->first.first;
        }
        const qint64 now = monotonicNow();
        if (earliest == LLONG_MAX || (virtualMode && (earliest > now || advancing))) {
            timer_->stop();
            return;
        }
        const qint64 wait = std::clamp<qint64>(earliest - now, 0, INT_MAX);
        timer_->start(int(wait));
    }

    void requestRearm()
    {
        if (Dispatch::isMainThread())
            rearm();
        else
            Dispatch::main([this] { rearm(); });
    }

private:
    void ensureTimer()
    {
        if (timer_)
            return;
        timer_ = new QTimer(QCoreApplication::instance());
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, [this] { runDue(); });
    }

    std::mutex mutex_;
    std::map<Key, std::shared_ptr<ScheduledTask>> tasks_;
    quint64 nextSeq_ = 0;
    QPointer<QTimer> timer_; // main thread only
};

} // namespace

// --- TaskHandle ------------------------------------------------------------------------------------

void TaskHandle::cancel()
{
    if (auto task = task_.lock())
        TaskQueue::instance().cancel(task);
}

bool TaskHandle::isPending() const
{
    auto task = task_.lock();
    return task && TaskQueue::instance().isQueued(task);
}

// --- Clock -----------------------------------------------------------------------------------------

qint64 Clock::now()
{
    auto& q = TaskQueue::instance();
    if (q.virtualMode)
        return q.virtualStart + q.virtualElapsed;
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 Clock::monotonicNow()
{
    return TaskQueue::instance().monotonicNow();
}

TaskHandle Clock::schedule(qint64 dueMonotonic, QObject* context, std::function<void()> fn)
{
    return TaskHandle(TaskQueue::instance().add(dueMonotonic, context, std::move(fn)));
}

TaskHandle Clock::after(qint64 delayMs, QObject* context, std::function<void()> fn)
{
    return schedule(monotonicNow() + std::max<qint64>(delayMs, 0), context, std::move(fn));
}

qint64 Clock::untilRefresh(int refreshes)
{
    // Refresh k falls on the first whole millisecond at or after k / kRefreshesPerSecond seconds.
    const qint64 now = monotonicNow();
    const qint64 k = now * kRefreshesPerSecond / 1000 + std::max(refreshes, 1);
    const qint64 at = (k * 1000 + kRefreshesPerSecond - 1) / kRefreshesPerSecond;
    return at - now;
}

void Clock::useVirtualTime(qint64 startMs)
{
    auto& q = TaskQueue::instance();
    q.clear();
    q.virtualStart = startMs;
    q.virtualElapsed = 0;
    q.virtualMode = true;
    q.requestRearm();
    WorkerSleep::endAllWaits();
}

void Clock::useRealTime()
{
    auto& q = TaskQueue::instance();
    q.clear();
    q.virtualMode = false;
    q.requestRearm();
    WorkerSleep::endAllWaits();
}

bool Clock::isVirtual()
{
    return TaskQueue::instance().virtualMode;
}

void Clock::advance(qint64 ms)
{
    auto& q = TaskQueue::instance();
    Q_ASSERT_X(q.virtualMode, "Clock::advance", "only virtual time can be advanced");
    Q_ASSERT_X(Dispatch::isMainThread(), "Clock::advance", "main thread only");
    Q_ASSERT_X(!q.advancing, "Clock::advance", "called from a task it is running");
    if (!q.virtualMode || q.advancing)
        return;
    q.advancing = true;
    const qint64 target = q.virtualElapsed + std::max<qint64>(ms, 0);
    while (auto task = q.takeDue(target)) {
        if (task->due > q.virtualElapsed)
            q.virtualElapsed = task->due;
        TaskQueue::run(task);
        QCoreApplication::sendPostedEvents();
    }
    q.virtualElapsed = target;
    q.advancing = false;
    q.rearm();
}

int Clock::pendingTaskCount()
{
    return TaskQueue::instance().size();
}

// --- Timer -----------------------------------------------------------------------------------------

struct Timer::State {
    qint64 interval = 0;
    bool repeats = false;
    bool bound = false;
    QPointer<QObject> context;
    std::function<void()> tick;
    bool valid = true;
    qint64 dueMonotonic = 0; // kDistantFuture while paused
    TaskHandle pending;
};

Timer::Timer(qint64 intervalMs, bool repeats, QObject* context, std::function<void()> tick)
    : state_(std::make_shared<State>())
{
    Q_ASSERT_X(Dispatch::isMainThread(), "Timer", "main thread only");
    // A repeating timer with no interval would tick forever within one turn of the loop.
    state_->interval = repeats ? std::max<qint64>(intervalMs, 1) : std::max<qint64>(intervalMs, 0);
    state_->repeats = repeats;
    state_->bound = context != nullptr;
    state_->context = context;
    state_->tick = std::move(tick);
    arm(Clock::monotonicNow() + state_->interval);
}

Timer::~Timer()
{
    invalidate();
}

void Timer::arm(qint64 dueMonotonic)
{
    state_->pending.cancel();
    state_->dueMonotonic = dueMonotonic;
    if (dueMonotonic == kDistantFuture)
        return;
    std::weak_ptr<State> weak = state_;
    state_->pending = Clock::schedule(dueMonotonic, nullptr, [weak] { onDue(weak); });
}

void Timer::onDue(const std::weak_ptr<State>& weak)
{
    auto state = weak.lock(); // keeps the state alive even if the tick destroys the Timer
    if (!state || !state->valid)
        return;
    if (state->bound && !state->context) {
        state->valid = false;
        return;
    }
    if (state->repeats) {
        const qint64 now = Clock::monotonicNow();
        qint64 next = state->dueMonotonic + state->interval;
        if (next <= now)
            next += ((now - next) / state->interval + 1) * state->interval;
        state->dueMonotonic = next;
        std::weak_ptr<State> again = state;
        state->pending = Clock::schedule(next, nullptr, [again] { onDue(again); });
    } else {
        state->valid = false;
    }
    state->tick();
}

void Timer::invalidate()
{
    state_->valid = false;
    state_->pending.cancel();
}

bool Timer::isValid() const
{
    return state_->valid && !(state_->bound && !state_->context);
}

qint64 Timer::interval() const
{
    return state_->interval;
}

bool Timer::repeats() const
{
    return state_->repeats;
}

qint64 Timer::fireDate() const
{
    if (state_->dueMonotonic == kDistantFuture)
        return kDistantFuture;
    return Clock::now() + (state_->dueMonotonic - Clock::monotonicNow());
}

void Timer::setFireDate(qint64 dateMs)
{
    if (!isValid())
        return;
    if (dateMs == kDistantFuture) {
        arm(kDistantFuture);
        return;
    }
    // Far dates stay far without overflowing the monotonic scale.
    const qint64 delta = std::clamp<qint64>(dateMs - Clock::now(), LLONG_MIN / 4, LLONG_MAX / 4);
    arm(Clock::monotonicNow() + delta);
}

void Timer::fire()
{
    if (!isValid())
        return;
    auto state = state_; // the tick may destroy this Timer
    if (!state->repeats)
        invalidate();
    state->tick();
}
