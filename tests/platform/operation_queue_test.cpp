#include "tests/support/luvo_test.h"

#include "platform/operation_queue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Holds the operations that reach it until the test lets them go.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
        arrivals_.notify_all();
        opened_.wait(lock, [this] { return open_; });
    }
    void waitForArrivals(int count)
    {
        std::unique_lock lock(mutex_);
        arrivals_.wait(lock, [&] { return arrived_ >= count; });
    }
    int arrived() const
    {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrivals_, opened_;
    int arrived_ = 0;
    bool open_ = false;
};

TEST(OperationQueue, RunsNoMoreThanTheLimitAtOnceAndEveryOperationInTheEnd)
{
    for (int limit : {1, 2, 4}) {
        SCOPED_TRACE(limit);
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(limit);
        Gate gate;
        std::atomic<int> running{0}, most{0}, done{0};
        for (int i = 0; i < 8; ++i) {
            queue.addOperationWithBlock([&] {
                const int now = ++running;
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                gate.pass();
                --running;
                ++done;
            });
        }
        gate.waitForArrivals(limit);
        EXPECT_EQ(queue.operationCount(), 8);
        gate.open();
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(done, 8);
        EXPECT_EQ(most, limit);
        EXPECT_EQ(queue.operationCount(), 0);
    }
}

TEST(OperationQueue, OneAtATimeKeepsArrivalOrder)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::vector<int> order; // written by one operation at a time
    for (int i = 0; i < 20; ++i)
        queue.addOperationWithBlock([&order, i] { order.push_back(i); });
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(OperationQueue, ASuspendedQueueKeepsItsOperationsUntilResumed)
{
    OperationQueue queue;
    queue.setSuspended(true);
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i)
        queue.addOperationWithBlock([&] { ++done; });
    EXPECT_TRUE(queue.isSuspended());
    EXPECT_EQ(queue.operationCount(), 3);
    EXPECT_EQ(done, 0);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, 3);
}

TEST(OperationQueue, CancellingDropsTheWaitingOnesAndTellsTheRunningOne)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Gate gate;
    std::atomic<bool> sawCancel{false};
    std::atomic<int> laterRan{0};
    queue.addOperation(std::make_shared<Operation>([&](const Operation& self) {
        gate.pass();
        sawCancel = self.isCancelled();
    }));
    for (int i = 0; i < 3; ++i)
        queue.addOperationWithBlock([&] { ++laterRan; });
    gate.waitForArrivals(1);
    queue.cancelAllOperations();
    EXPECT_EQ(queue.operationCount(), 1); // the running one goes on until its body returns
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(laterRan, 0);

    // The queue still takes new work afterwards.
    queue.addOperationWithBlock([&] { ++laterRan; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(laterRan, 1);
}

TEST(OperationQueue, TheObserverSeesTheCountRiseAndEndsAtZero)
{
    std::mutex mutex;
    std::vector<int> counts;
    {
        OperationQueue queue;
        queue.setSuspended(true);
        queue.setMaxConcurrentOperationCount(2);
        queue.setOperationCountObserver([&](int count) {
            std::lock_guard lock(mutex);
            counts.push_back(count);
        });
        for (int i = 0; i < 4; ++i)
            queue.addOperationWithBlock([] {});
        queue.setSuspended(false);
        queue.waitUntilAllOperationsAreFinished();
    } // the destructor waits for observer calls still under way
    // Reports from workers may overtake one another; the overtaken ones are dropped, never told late.
    ASSERT_GE(counts.size(), 5u);
    EXPECT_EQ((std::vector<int>(counts.begin(), counts.begin() + 4)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(counts.back(), 0);
}

TEST(OperationQueue, DestroyingTheQueueWaitsForTheRunningOperation)
{
    Gate gate;
    std::atomic<bool> finished{false};
    std::atomic<bool> destroying{false};
    auto queue = std::make_unique<OperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    queue->addOperationWithBlock([&] {
        gate.pass();
        finished = true;
    });
    queue->addOperationWithBlock([] { FAIL() << "a waiting operation ran after its queue was destroyed"; });
    gate.waitForArrivals(1);
    // The running one is let go only once the destructor has cancelled the waiting one.
    queue->setOperationCountObserver([&](int count) {
        if (destroying && count == 1)
            gate.open();
    });
    destroying = true;
    queue.reset();
    EXPECT_TRUE(finished);
}

} // namespace
