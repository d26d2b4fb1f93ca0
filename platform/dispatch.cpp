#include "platform/dispatch.h"
#include "platform/dispatch_download.h"
#include "platform/dispatch_idle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The threads of a pool: started while every worker is busy, leaving their loop when they idle
// long enough or the pool stops, and joined by the next caller (they hold no lock any more and
// only return, so joining under the lock is brief; it lets their thread-exit cleanup finish
// there). A pool guards its own queue with `mutex_` and runs its loop in `work()`.
class PoolThreads {
public:
    // Runs what is queued, then ends every worker and joins it, waiting at most `timeoutMs` for
    // the workers to end. Work started later gets new workers.
    void retireWorkers(int timeoutMs)
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return threads_ == 0; });
        stopping_ = false;
        joinExited(lock);
    }

protected:
    static constexpr int kExitWaitMs = 2000;
    static constexpr std::chrono::seconds kIdleExit{30};

    ~PoolThreads() = default;

    virtual void work() = 0;

    // Ends every worker and joins it; the pool's destructor calls it before its queue goes.
    void stopWorkers()
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        done_.wait(lock, [this] { return threads_ == 0; });
        joinExited(lock);
    }

    // With the lock held.
    void addWorker()
    {
        ++threads_;
        workers_.emplace_back([this] { work(); });
    }

    // The last step of a worker leaving its loop, with the lock held.
    void workerLeft()
    {
        --threads_;
        exited_.push_back(std::this_thread::get_id());
        done_.notify_all();
    }

    void joinExited(std::unique_lock<std::mutex>&)
    {
        for (auto id : exited_) {
            for (auto it = workers_.begin(); it != workers_.end(); ++it) {
                if (it->get_id() == id) {
                    it->join();
                    workers_.erase(it);
                    break;
                }
            }
        }
        exited_.clear();
    }

    std::mutex mutex_;
    std::condition_variable wake_;        // workers wait here for tasks
    std::condition_variable done_;        // waiters for the workers' end (and the pool's own) wait here
    std::vector<std::thread> workers_;    // every worker not yet joined
    std::vector<std::thread::id> exited_; // workers that left their loop, to be joined
    int threads_ = 0;
    int idle_ = 0;
    bool stopping_ = false;
};

// The global concurrent queue: a pool that grows while every worker is busy (global work blocks on
// the network, and a few slow requests must not hold up everything else) and shrinks when workers
// idle. Built on the standard library's primitives, so thread checkers see every hand-off.
class GlobalPool : public PoolThreads {
public:
    static GlobalPool& instance()
    {
        static GlobalPool pool;
        // Work still queued when the application object goes runs then, while the rest of the
        // process (settings, stores, caches) is alive, instead of racing its static teardown; the
        // idle workers end and are joined there too, so no worker's thread-exit cleanup runs beside
        // the process's exit. A task stuck past the bound is left to the destructor below.
        static const bool drainsAtExit = (qAddPostRoutine([] { instance().retireWorkers(kExitWaitMs); }), true);
        Q_UNUSED(drainsAtExit);
        return pool;
    }

    void start(std::function<void()> fn)
    {
        std::unique_lock lock(mutex_);
        joinExited(lock);
        tasks_.push_back(std::move(fn));
        ++outstanding_;
        if (tasks_.size() > size_t(idle_) && threads_ < kMaxThreads)
            addWorker();
        else
            wake_.notify_one();
    }

    // Work outside the pool's workers (a download) that waitForDone waits for, as for its own.
    void hold()
    {
        std::lock_guard lock(mutex_);
        ++outstanding_;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        if (--outstanding_ == 0)
            done_.notify_all();
    }

    bool isDone()
    {
        std::lock_guard lock(mutex_);
        return outstanding_ == 0;
    }

    bool waitForDone(int timeoutMs)
    {
        std::unique_lock lock(mutex_);
        auto done = [this] { return outstanding_ == 0; };
        if (timeoutMs < 0) {
            done_.wait(lock, done);
            return true;
        }
        return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    }

    ~GlobalPool() { stopWorkers(); }

private:
    static constexpr int kMaxThreads = 64;

    void work() override
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woken = wake_.wait_for(lock, kIdleExit, [this] { return stopping_ || !tasks_.empty(); });
            --idle_;
            if (tasks_.empty()) {
                if (stopping_ || !woken)
                    break;
                continue;
            }
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            task = nullptr; // captures die on the worker, before the task counts as done
            lock.lock();
            if (--outstanding_ == 0)
                done_.notify_all();
        }
        workerLeft();
    }

    std::deque<std::function<void()>> tasks_;
    int outstanding_ = 0; // queued or running
};

// The downloads' workers: a small pool of its own, so that transfers from slow hosts (each holds
// its worker for as long as the host takes, up to the transfer's time-out) never hold the global
// queue's workers, and a limit per host and workers kept for hosts not yet under way, so that slow
// hosts leave room for the others.
class DownloadPool : public PoolThreads {
public:
    static DownloadPool& instance()
    {
        static DownloadPool pool;
        static const bool drainsAtExit = (qAddPostRoutine([] { instance().retireWorkers(kExitWaitMs); }), true);
        Q_UNUSED(drainsAtExit);
        return pool;
    }

    void start(const QString& host, std::function<void()> fn)
    {
        GlobalPool::instance().hold();
        std::unique_lock lock(mutex_);
        joinExited(lock);
        tasks_.push_back({host, std::move(fn)});
        if (idle_ == 0 && threads_ < kDownloadWorkers)
            addWorker();
        else
            wake_.notify_all();
    }

    ~DownloadPool() { stopWorkers(); }

private:
    struct Task {
        QString host;
        std::function<void()> fn;
    };

    // The next task to run. Hosts take turns: the task of the host with the fewest transfers under
    // way goes first, each host's in the order they came. A host at its limit waits, and a host
    // already under way leaves the last workers to hosts with none, so that a few hosts that stall
    // never hold every worker between them.
    std::deque<Task>::iterator runnable()
    {
        auto next = tasks_.end();
        int fewest = kDownloadsPerHost;
        for (auto task = tasks_.begin(); task != tasks_.end() && fewest > 0; ++task) {
            const auto it = running_.find(task->host);
            const int under = it == running_.end() ? 0 : it->second;
            if (under >= fewest || (under > 0 && busy_ >= kDownloadWorkers - kDownloadsKeptForOtherHosts))
                continue;
            next = task;
            fewest = under;
        }
        return next;
    }

    void work() override
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woken =
                wake_.wait_for(lock, kIdleExit, [this] { return stopping_ || runnable() != tasks_.end(); });
            --idle_;
            const auto next = runnable();
            if (next == tasks_.end()) {
                // Stopping with tasks left: they wait for their hosts' running ones, whose workers
                // take them on when those end.
                if (stopping_ || !woken)
                    break;
                continue;
            }
            Task task = std::move(*next);
            tasks_.erase(next);
            ++running_[task.host];
            ++busy_;
            // Workers woken for the tasks before may all be held now: one more for the next that may run.
            if (idle_ == 0 && threads_ < kDownloadWorkers && runnable() != tasks_.end())
                addWorker();
            lock.unlock();
            task.fn();
            task.fn = nullptr; // captures die on the worker, before the task counts as done
            lock.lock();
            --busy_;
            if (--running_[task.host] == 0)
                running_.erase(task.host);
            GlobalPool::instance().release();
            wake_.notify_all(); // a host has room again
        }
        workerLeft();
    }

    std::deque<Task> tasks_;
    std::map<QString, int> running_; // transfers under way, by host
    int busy_ = 0;                   // transfers under way
};

// Hands a task running `fn` to `post` and waits until it has run.
void postAndWait(const std::function<void(std::function<void()>)>& post, const std::function<void()>& fn)
{
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    post([&] {
        fn();
        std::lock_guard lock(mutex);
        done = true;
        signal.notify_one();
    });
    std::unique_lock lock(mutex);
    signal.wait(lock, [&] { return done; });
}

// Tasks posted to the main queue and not yet run (counted down after they ran, so what a task
// posts in turn is counted before it stops counting).
std::atomic<int> mainTasksWaiting{0};

} // namespace

void Dispatch::main(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return; // the application is gone: nothing can run on its main thread any more
    ++mainTasksWaiting;
    // A task the loop drops unrun (the application ending) leaves the count up: nothing reads it then.
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn)] {
            fn();
            --mainTasksWaiting;
        },
        Qt::QueuedConnection);
}

void Dispatch::main(QObject* context, std::function<void()> fn)
{
    QPointer<QObject> guard(context);
    main([guard, fn = std::move(fn)] {
        if (guard)
            fn();
    });
}

void Dispatch::mainSync(const std::function<void()>& fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    if (isMainThread()) {
        fn();
        return;
    }
    postAndWait([](std::function<void()> task) { main(std::move(task)); }, fn);
}

void Dispatch::global(std::function<void()> fn)
{
    GlobalPool::instance().start(std::move(fn));
}

void dispatchDownload(const QString& host, std::function<void()> fn)
{
    DownloadPool::instance().start(host, std::move(fn));
}

bool Dispatch::waitForGlobal(int timeoutMs)
{
    return GlobalPool::instance().waitForDone(timeoutMs);
}

bool dispatchQueuesIdle()
{
    // The global queue first: a global task posts to the main queue before it stops counting.
    return GlobalPool::instance().isDone() && mainTasksWaiting.load() == 0;
}

bool Dispatch::isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// --- SerialQueue -----------------------------------------------------------------------------------

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks; // guarded by mutex
    bool draining = false;                   // guarded by mutex
    std::thread::id worker;                  // guarded by mutex: the thread draining now

    // Runs on a pool worker until the queue is empty.
    static void drain(const std::shared_ptr<State>& state)
    {
        std::unique_lock lock(state->mutex);
        state->worker = std::this_thread::get_id();
        while (!state->tasks.empty()) {
            auto task = std::move(state->tasks.front());
            state->tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
        state->draining = false;
        state->worker = {};
        state->idle.notify_all();
    }
};

SerialQueue::SerialQueue(QString label) : label_(std::move(label)), state_(std::make_shared<State>())
{}

SerialQueue::~SerialQueue()
{
    std::unique_lock lock(state_->mutex);
    if (state_->worker == std::this_thread::get_id())
        return; // destroyed by one of its own tasks: the drain goes on holding the state
    state_->idle.wait(lock, [this] { return !state_->draining; });
}

void SerialQueue::async(std::function<void()> fn)
{
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(fn));
    if (!state_->draining) {
        state_->draining = true;
        Dispatch::global([state = state_] { State::drain(state); });
    }
}

void SerialQueue::sync(const std::function<void()>& fn)
{
    postAndWait([this](std::function<void()> task) { async(std::move(task)); }, fn);
}
