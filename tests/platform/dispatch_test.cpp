#include "tests/support/idle_wait.h"
#include "tests/support/luvo_test.h"

#include "platform/dispatch_idle.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace {

QThread* mainThread()
{
    return QCoreApplication::instance()->thread();
}

TEST(Dispatch, GlobalWorkHandsItsResultBackToTheMainThread)
{
    QThread* workedOn = nullptr;
    QThread* resultOn = nullptr;
    int result = 0;
    Dispatch::global([&] {
        workedOn = QThread::currentThread();
        const int computed = 6 * 7;
        Dispatch::main([&, computed] {
            resultOn = QThread::currentThread();
            result = computed;
        });
    });
    ASSERT_TRUE(runUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(workedOn, mainThread());
    EXPECT_EQ(resultOn, mainThread());
}

TEST(Dispatch, MainTasksRunInPostingOrderAndDieWithTheirContext)
{
    std::vector<int> order;
    auto context = std::make_unique<QObject>();
    Dispatch::main([&] { order.push_back(1); });
    Dispatch::main(context.get(), [&] { order.push_back(99); });
    Dispatch::main([&] { order.push_back(2); });
    context.reset();
    drainMainQueue();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Dispatch, MainSyncRunsOnTheMainThreadAndWaits)
{
    std::atomic<bool> after{false};
    QThread* ranOn = nullptr;
    Dispatch::global([&] {
        Dispatch::mainSync([&] { ranOn = QThread::currentThread(); });
        after = ranOn != nullptr; // already set: mainSync returned only after the call
    });
    ASSERT_TRUE(runUntil([&] { return after.load(); }));
    EXPECT_EQ(ranOn, mainThread());
}

TEST(Dispatch, IdleOnlyOnceGlobalWorkAndWhatItPostsHaveRun)
{
    ASSERT_TRUE(runUntilIdle());
    std::atomic<bool> release{false};
    bool handedBack = false;
    Dispatch::global([&] {
        while (!release.load())
            QThread::yieldCurrentThread();
        Dispatch::global([&] { Dispatch::main([&] { Dispatch::main([&] { handedBack = true; }); }); });
    });
    EXPECT_FALSE(dispatchQueuesIdle()); // the worker is held
    release = true;
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(handedBack); // the second hop back ran before the queues counted as idle
}

int threadsOfThisProcess()
{
    int threads = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

// A worker still ending while the process exits runs its thread-exit cleanup beside the exit's own
// teardown and can corrupt the heap. The application's teardown ends and joins every worker.
TEST(DispatchDeathTest, TheGlobalQueuesWorkersAreJoinedWhenTheApplicationGoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int before = threadsOfThisProcess();
            std::atomic<int> started{0};
            for (int i = 0; i < 4; ++i) {
                Dispatch::global([&] {
                    ++started;
                    while (started.load() < 4) // all four at once: four workers
                        QThread::yieldCurrentThread();
                });
            }
            Dispatch::waitForGlobal(-1);
            const bool hadWorkers = threadsOfThisProcess() >= before + 4;
            // The application object lives on main's stack; its teardown runs here and the
            // process ends at once, before anything could use it again.
            QCoreApplication::instance()->~QCoreApplication();
            _exit(hadWorkers && threadsOfThisProcess() <= before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SerialQueue, RunsOneTaskAtATimeInOrder)
{
    std::vector<int> order; // unguarded on purpose: the queue must serialise the writes
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        SerialQueue queue(QStringLiteral("test"));
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
        int seen = -1;
        queue.sync([&] { seen = int(order.size()); });
        EXPECT_EQ(seen, 200);
    } // destruction waits for the queue
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

} // namespace
