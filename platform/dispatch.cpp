#include "platform/dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

QThreadPool& globalPool()
{
    // Global work blocks on the network; a pool sized to the cores alone would let a few slow
    // requests hold up everything else, as the platform's global queue never does.
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] {
        pool.setMaxThreadCount(std::max(16, QThread::idealThreadCount() * 4));
        pool.setExpiryTimeout(30'000);
    });
    return pool;
}

}  // namespace

void Dispatch::main(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;  // the application is gone: nothing can run on its main thread any more
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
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
    if (isMainThread())
        fn();
    else
        QMetaObject::invokeMethod(app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void Dispatch::global(std::function<void()> fn)
{
    globalPool().start(std::move(fn));
}

bool Dispatch::waitForGlobal(int timeoutMs)
{
    return globalPool().waitForDone(timeoutMs);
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
    std::deque<std::function<void()>> tasks;  // guarded by mutex
    bool draining = false;                    // guarded by mutex
    std::thread::id worker;                   // guarded by mutex: the thread draining now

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

SerialQueue::SerialQueue(QString label) : label_(std::move(label)), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue()
{
    std::unique_lock lock(state_->mutex);
    if (state_->worker == std::this_thread::get_id())
        return;  // destroyed by one of its own tasks: the drain goes on holding the state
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
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        fn();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}
