#include "platform/worker_sleep.h"

#include "platform/clock.h"
#include "platform/dispatch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

struct WorkerSleep::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
};

namespace {

// One wait in progress; several workers may wait on the same WorkerSleep, each for its own time.
struct SleepSlot {
    std::shared_ptr<WorkerSleep::State> state;
    bool due = false; // guarded by state->mutex
};

// Every wait in progress: counted for tests, and ended when the clock switches modes (the time
// such a wait counts on is gone).
class Sleepers {
public:
    static Sleepers& instance()
    {
        static auto* sleepers = new Sleepers;
        return *sleepers;
    }
    void add(const std::shared_ptr<SleepSlot>& slot)
    {
        std::lock_guard lock(mutex_);
        slots_.insert(slot);
    }
    void remove(const std::shared_ptr<SleepSlot>& slot)
    {
        std::lock_guard lock(mutex_);
        slots_.erase(slot);
    }
    // Waits still to end: one whose time has come or that was woken no longer counts, even
    // before its worker has run again.
    int count()
    {
        std::lock_guard lock(mutex_);
        int waiting = 0;
        for (const auto& slot : slots_) {
            std::lock_guard stateLock(slot->state->mutex);
            if (!slot->due && !slot->state->woken)
                ++waiting;
        }
        return waiting;
    }
    static void markDue(const std::shared_ptr<SleepSlot>& slot)
    {
        std::lock_guard lock(slot->state->mutex);
        slot->due = true;
        slot->state->changed.notify_all();
    }
    void endAll()
    {
        std::lock_guard lock(mutex_);
        for (const auto& slot : slots_)
            markDue(slot);
    }

private:
    std::mutex mutex_;
    std::set<std::shared_ptr<SleepSlot>> slots_;
};

} // namespace

WorkerSleep::WorkerSleep() : state_(std::make_shared<State>())
{}

WorkerSleep::~WorkerSleep() = default;

bool WorkerSleep::sleep(qint64 ms)
{
    Q_ASSERT_X(!Dispatch::isMainThread(), "WorkerSleep::sleep", "never on the main thread");
    auto slot = std::make_shared<SleepSlot>();
    slot->state = state_;
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        if (state.woken)
            return false;
    }
    if (ms <= 0)
        return true;

    TaskHandle due;
    const bool virtualTime = Clock::isVirtual();
    if (virtualTime) {
        // The clock's task ends the wait when the main thread advances time that far.
        std::weak_ptr<SleepSlot> weak = slot;
        due = Clock::after(ms, nullptr, [weak] {
            if (auto s = weak.lock())
                Sleepers::markDue(s);
        });
    }
    // Counted only once its end is fixed: whoever waits for the count may move the clock at once.
    Sleepers::instance().add(slot);
    std::unique_lock lock(state.mutex);
    if (virtualTime) {
        state.changed.wait(lock, [&] { return state.woken || slot->due; });
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        state.changed.wait_until(lock, deadline, [&] { return state.woken || slot->due; });
    }
    const bool woken = state.woken;
    lock.unlock();
    due.cancel();
    Sleepers::instance().remove(slot);
    return !woken;
}

void WorkerSleep::wake()
{
    std::lock_guard lock(state_->mutex);
    state_->woken = true;
    state_->changed.notify_all();
}

bool WorkerSleep::isWoken() const
{
    std::lock_guard lock(state_->mutex);
    return state_->woken;
}

void WorkerSleep::sleepOnWorker(qint64 ms)
{
    WorkerSleep sleep;
    sleep.sleep(ms);
}

int WorkerSleep::sleepingWorkerCount()
{
    return Sleepers::instance().count();
}

void WorkerSleep::endAllWaits()
{
    Sleepers::instance().endAll();
}
