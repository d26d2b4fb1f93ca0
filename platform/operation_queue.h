// Operation queues in the platform's manner: operations wait in arrival order and run on the global
// queue's workers, at most `maxConcurrentOperationCount` at a time. A queue can be suspended (waiting
// operations stay, running ones go on), and cancelling removes the waiting operations while a running
// one only sees its `isCancelled` turn true and ends when its body returns.
//
//   OperationQueue animations;
//   animations.setMaxConcurrentOperationCount(1);
//   animations.addOperationWithBlock([] { playOneGift(); });   // blocks its worker while it plays
//
// The operation count (waiting plus running) can be observed; the observer is called on the thread
// that changed it (the adding thread, or a worker when an operation ends), so screens forward it to
// the main queue themselves.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class Operation {
public:
    explicit Operation(std::function<void(const Operation&)> body);
    // Any thread. A waiting operation then never runs; a running one reads it and ends early.
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    friend class OperationQueue;
    std::function<void(const Operation&)> body_;
    std::atomic<bool> cancelled_{false};
};

class OperationQueue {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1; // as many as the pool gives

    explicit OperationQueue(QString name = {}, int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount);
    // Cancels every operation and waits for the running ones. Never from one of its own operations.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const QString& name() const { return name_; }

    // Any thread.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    void addOperation(std::shared_ptr<Operation> operation);
    void addOperationWithBlock(std::function<void()> block);
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Marks every operation cancelled: the waiting ones leave the queue, the running ones end on
    // their own.
    void cancelAllOperations();
    // Waiting plus running operations.
    int operationCount() const;
    // Told the new count after every change. Called without the queue's lock held.
    void setOperationCountObserver(std::function<void(int)> observer);
    // Blocks until no operation waits or runs (a suspended queue with waiting ones blocks until it is
    // resumed or they are cancelled).
    void waitUntilAllOperationsAreFinished();

private:
    struct State;
    QString name_;
    std::shared_ptr<State> state_;
};
