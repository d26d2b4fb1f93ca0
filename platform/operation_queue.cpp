#include "platform/operation_queue.h"

#include "platform/dispatch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

Operation::Operation(std::function<void(const Operation&)> body) : body_(std::move(body))
{}

struct OperationQueue::State : std::enable_shared_from_this<State> {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Operation>> waiting; // guarded by mutex
    std::vector<std::shared_ptr<Operation>> active; // guarded by mutex: running now
    int maxConcurrent = kDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    std::function<void(int)> observer; // guarded by mutex; copied out before the call
    int notifying = 0;                 // guarded by mutex: observer calls under way
    quint64 changes = 0;               // guarded by mutex: numbers each reported count
    // Observer calls go one at a time, in the order of the changes they report; a report overtaken
    // by a newer one is dropped, so the last count told is always the current one. Never taken
    // while `mutex` is held (the observer may ask the queue); recursive for an observer that adds.
    std::recursive_mutex delivery;
    quint64 delivered = 0; // guarded by delivery

    int countLocked() const { return int(waiting.size() + active.size()); }

    // Starts as many waiting operations as the limit allows, then releases the lock and reports the
    // count when it changed (`countChanged`, or cancelled operations dropped on the way). Called with
    // the lock held.
    void settle(std::unique_lock<std::mutex>& lock, bool countChanged)
    {
        while (!suspended && !waiting.empty() && (maxConcurrent < 0 || int(active.size()) < maxConcurrent)) {
            auto operation = std::move(waiting.front());
            waiting.pop_front();
            if (operation->isCancelled()) {
                countChanged = true;
                continue;
            }
            active.push_back(operation);
            Dispatch::global([self = shared_from_this(), operation = std::move(operation)] { self->run(operation); });
        }
        const int count = countLocked();
        auto notify = countChanged ? observer : std::function<void(int)>();
        const quint64 change = ++changes;
        if (notify)
            ++notifying;
        changed.notify_all();
        lock.unlock();
        if (!notify)
            return;
        {
            std::lock_guard order(delivery);
            if (change > delivered) {
                delivered = change;
                notify(count);
            }
        }
        lock.lock();
        --notifying;
        changed.notify_all();
        lock.unlock();
    }

    void run(const std::shared_ptr<Operation>& operation)
    {
        if (!operation->isCancelled())
            operation->body_(*operation);
        std::unique_lock lock(mutex);
        active.erase(std::find(active.begin(), active.end(), operation));
        settle(lock, true);
    }
};

OperationQueue::OperationQueue(QString name, int maxConcurrentOperationCount)
    : name_(std::move(name)), state_(std::make_shared<State>())
{
    state_->maxConcurrent = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    std::unique_lock lock(state_->mutex);
    state_->observer = nullptr;
    // An observer call still under way may name the queue's owner: wait for it too.
    state_->changed.wait(lock, [this] { return state_->active.empty() && state_->notifying == 0; });
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::unique_lock lock(state_->mutex);
    state_->maxConcurrent = count;
    state_->settle(lock, false);
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->maxConcurrent;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    std::unique_lock lock(state_->mutex);
    state_->waiting.push_back(std::move(operation));
    state_->settle(lock, true);
}

void OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    addOperation(std::make_shared<Operation>([block = std::move(block)](const Operation&) { block(); }));
}

void OperationQueue::setSuspended(bool suspended)
{
    std::unique_lock lock(state_->mutex);
    state_->suspended = suspended;
    state_->settle(lock, false);
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(state_->mutex);
    return state_->suspended;
}

void OperationQueue::cancelAllOperations()
{
    std::unique_lock lock(state_->mutex);
    for (auto& operation : state_->active)
        operation->cancel();
    const bool hadWaiting = !state_->waiting.empty();
    for (auto& operation : state_->waiting)
        operation->cancel();
    state_->waiting.clear();
    state_->settle(lock, hadWaiting);
}

int OperationQueue::operationCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->countLocked();
}

void OperationQueue::setOperationCountObserver(std::function<void(int)> observer)
{
    std::lock_guard lock(state_->mutex);
    state_->observer = std::move(observer);
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->countLocked() == 0; });
}
