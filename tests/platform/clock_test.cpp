/*
 * Pins down how time behaves for the code built on the clock: delays, repeating timers, screen
 * refreshes and waits on worker threads. Most tests use virtual time, which stands still until the
 * test advances it, so exact milliseconds can be compared; a log notes what ran and the time it
 * saw. One test repeats the basics on the real clock with loose bounds, and the last covers the
 * conversion of doubles to epoch milliseconds.
 */
#include "tests/support/luvo_test.h"

#include "platform/epoch_time.h"
#include "platform/worker_sleep.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace {

using ClockTest = VirtualClockTest;

// What ran, and the virtual time it saw.
struct Log {
    std::vector<std::pair<QString, qint64>> entries;
    // The returned closure reads the clock when it runs, not when it is made, and notes the time
    // relative to the virtual start. It keeps a pointer to this log, so the log must outlive
    // whatever is scheduled with it.
    std::function<void()> record(const QString& what)
    {
        return [this, what] { entries.emplace_back(what, Clock::now() - Clock::kDefaultVirtualStart); };
    }
};

TEST_F(ClockTest, DelaysRunInDueOrderEachAtItsOwnTime)
{
    Log log;
    // Scheduled out of order; "b" and "c" fall due together and keep their scheduling order.
    Clock::after(300, nullptr, log.record("d"));
    Clock::after(100, nullptr, log.record("b"));
    Clock::after(100, nullptr, log.record("c"));
    Clock::after(0, nullptr, log.record("a"));
    Clock::after(1000, nullptr, log.record("e"));

    // One millisecond short of "d": the clock ends at 299, not at the last task's 100.
    advance(299);
    EXPECT_EQ(log.entries, (std::vector<std::pair<QString, qint64>>{{"a", 0}, {"b", 100}, {"c", 100}}));
    EXPECT_EQ(now() - Clock::kDefaultVirtualStart, 299);

    // One long step, yet "d" sees 300 and "e" 1000: the clock stops at each due time on the way
    // instead of jumping to the end first.
    advance(10'000);
    ASSERT_EQ(log.entries.size(), 5u);
    EXPECT_EQ(log.entries[3], std::make_pair(QString("d"), qint64(300)));
    EXPECT_EQ(log.entries[4], std::make_pair(QString("e"), qint64(1000)));
    EXPECT_EQ(Clock::pendingTaskCount(), 0);
}

TEST_F(ClockTest, TasksScheduledByTasksRunInTheSameAdvanceWhenDue)
{
    Log log;
    // "inner" is scheduled from within the advance and counts from the 100 its parent sees, not
    // from the advance's end at 200. It falls due at 150, after "other" at 120 although both run
    // in the same advance.
    Clock::after(100, nullptr, [&] {
        log.record("outer")();
        Clock::after(50, nullptr, log.record("inner")); // due at 150
        Dispatch::main(log.record("posted"));           // delivered before the next task
    });
    Clock::after(120, nullptr, log.record("other"));
    advance(200);
    EXPECT_EQ(log.entries, (std::vector<std::pair<QString, qint64>>{
                               {"outer", 100}, {"posted", 100}, {"other", 120}, {"inner", 150}}));
}

// Whatever steps with the screen's refreshes lands on the same ones, however far apart it was
// started: a sixtieth of a second (16 or 17 ms) apart, never now, 60 in any second.
TEST_F(ClockTest, RefreshesAreOneGridForEveryone)
{
    std::vector<qint64> seen;
    // Forty starts, 3 ms apart, cover about 120 ms, so several starts fall between the same two
    // refreshes and must all name the same moment.
    for (int started = 0; started < 40; ++started) {
        const qint64 wait = Clock::untilRefresh();
        EXPECT_GE(wait, 1);
        EXPECT_LE(wait, 17);
        const qint64 at = now() + wait;
        if (!seen.empty() && seen.back() != at) {
            EXPECT_TRUE(at - seen.back() == 16 || at - seen.back() == 17) << at - seen.back();
        }
        if (seen.empty() || seen.back() != at)
            seen.push_back(at);
        const qint64 next = Clock::untilRefresh(2) - wait; // the refresh after that one
        EXPECT_TRUE(next == 16 || next == 17) << next;
        advance(3);
    }
    int refreshes = 0;
    // The end is fixed once, a second ahead; each step lands exactly on a refresh, from where the
    // next wait is again at least 1 ms, so the loop cannot stall.
    for (const qint64 end = now() + 1000; now() + Clock::untilRefresh() <= end; ++refreshes)
        advance(Clock::untilRefresh());
    EXPECT_EQ(refreshes, 60);
}

TEST_F(ClockTest, RepeatingHeartbeatInterleavesWithDelays)
{
    Log log;
    Timer heartbeat(300'000, true, nullptr, log.record("beat"));
    Clock::after(450'000, nullptr, log.record("timeout"));
    // A tick due exactly at the end of the advance still runs, hence the third beat at 900'000;
    // the next date is then one interval further, at 1'200'000.
    advance(900'000);
    EXPECT_EQ(log.entries, (std::vector<std::pair<QString, qint64>>{
                               {"beat", 300'000}, {"timeout", 450'000}, {"beat", 600'000}, {"beat", 900'000}}));
    EXPECT_EQ(heartbeat.fireDate() - Clock::kDefaultVirtualStart, 1'200'000);

    heartbeat.invalidate();
    advance(900'000);
    EXPECT_EQ(log.entries.size(), 4u);
    EXPECT_FALSE(heartbeat.isValid());
}

TEST_F(ClockTest, OneShotTimerTicksOnceAndFireTicksAtOnce)
{
    int ticks = 0;
    // A timer that does not repeat becomes invalid by its own tick; nobody has to invalidate it.
    Timer once(1000, false, nullptr, [&] { ++ticks; });
    advance(5000);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(once.isValid());

    Timer repeating(1000, true, nullptr, [&] { ++ticks; });
    repeating.fire(); // outside the schedule: the next tick stays where it was
    EXPECT_EQ(ticks, 2);
    advance(1000);
    EXPECT_EQ(ticks, 3);
}

TEST_F(ClockTest, PausedTimerKeepsWhatWasLeft)
{
    // Pause with 7 s left, resume a minute later: the tick comes 7 s after the resume.
    int ticks = 0;
    Timer timer(10'000, true, nullptr, [&] { ++ticks; });
    advance(3000);
    const qint64 remaining = timer.fireDate() - now();
    EXPECT_EQ(remaining, 7000);
    // Pausing is moving the fire date out of reach. The timer stays valid, and the remainder must
    // be read before this line, since the old date is lost with it.
    timer.setFireDate(Timer::kDistantFuture);
    advance(60'000);
    EXPECT_EQ(ticks, 0);
    timer.setFireDate(now() + remaining);
    advance(6999);
    EXPECT_EQ(ticks, 0);
    advance(1);
    EXPECT_EQ(ticks, 1);
    advance(10'000); // and then on its interval again
    EXPECT_EQ(ticks, 2);
}

TEST_F(ClockTest, CancelledAndOrphanedWorkNeverRuns)
{
    int runs = 0;
    auto context = std::make_unique<QObject>();
    // Three ways for work to be dropped: a delay and a timer whose context object is destroyed,
    // and a delay cancelled through its handle. The timer object outlives its context here and
    // must report itself invalid.
    Clock::after(100, context.get(), [&] { ++runs; });
    Timer bound(100, true, context.get(), [&] { ++runs; });
    TaskHandle handle = Clock::after(100, nullptr, [&] { ++runs; });
    EXPECT_TRUE(handle.isPending());
    handle.cancel();
    EXPECT_FALSE(handle.isPending());
    context.reset();
    advance(1000);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(bound.isValid());
}

TEST_F(ClockTest, TickMayDestroyItsOwnTimer)
{
    int ticks = 0;
    std::unique_ptr<Timer> timer;
    // The tick destroys the timer that is calling it, so the timer must not touch its own members
    // after the callback returns. Without the reset, 1000 ms would bring ten ticks.
    timer = std::make_unique<Timer>(100, true, nullptr, [&] {
        ++ticks;
        timer.reset();
    });
    advance(1000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(Clock::pendingTaskCount(), 0);
}

TEST_F(ClockTest, TaskScheduledFromAWorkerRunsOnTheMainThread)
{
    QThread* ranOn = nullptr;
    Dispatch::global([&] { Clock::after(500, nullptr, [&] { ranOn = QThread::currentThread(); }); });
    // Waiting for the worker first makes sure the delay is scheduled before the clock moves;
    // otherwise the 500 ms could start counting from a later moment.
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    advance(499);
    EXPECT_EQ(ranOn, nullptr);
    advance(1);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST_F(ClockTest, TasksAlreadyDueRunWhenTheLoopTurns)
{
    bool ran = false;
    Clock::after(0, nullptr, [&] { ran = true; });
    // Only the event loop turns here, with no advance: work due now needs no movement of the
    // clock.
    EXPECT_TRUE(runUntil([&] { return ran; }));
    EXPECT_EQ(now(), Clock::kDefaultVirtualStart); // time itself did not move
}

// Worker waits count virtual time: each ends when the main thread has advanced the clock by its
// own length from the moment it began, a wake ends it early, and switching the clock's mode ends
// every wait still in progress instead of leaving the worker blocked for good.
TEST_F(ClockTest, WorkerWaitsFollowTheClock)
{
    std::atomic<int> finished{0};
    std::atomic<qint64> endedAt{0};
    Dispatch::global([&] {
        WorkerSleep::sleepOnWorker(1500);
        endedAt = Clock::now() - Clock::kDefaultVirtualStart;
        ++finished;
    });
    // The clock may move only once the worker is really asleep. If it advanced earlier, the wait
    // would begin at the later time and the 1500 ms would end later than the test expects.
    ASSERT_TRUE(runUntil([] { return WorkerSleep::sleepingWorkerCount() == 1; }));
    advance(1499);
    drainMainQueue();
    EXPECT_EQ(finished.load(), 0);
    advance(1);
    ASSERT_TRUE(runUntil([&] { return finished == 1; }));
    EXPECT_EQ(endedAt.load(), 1500);

    WorkerSleep stopped;
    std::atomic<int> fullTime{-1};
    // sleep tells whether the full time passed; -1 stands for not yet returned, so a woken sleep
    // (0) can be told from one still going on.
    Dispatch::global([&] { fullTime = stopped.sleep(60'000) ? 1 : 0; });
    ASSERT_TRUE(runUntil([] { return WorkerSleep::sleepingWorkerCount() == 1; }));
    stopped.wake();
    ASSERT_TRUE(runUntil([&] { return fullTime != -1; }));
    EXPECT_EQ(fullTime.load(), 0);

    Dispatch::global([&] {
        WorkerSleep::sleepOnWorker(3'600'000);
        ++finished;
    });
    ASSERT_TRUE(runUntil([] { return WorkerSleep::sleepingWorkerCount() == 1; }));
    // Setting virtual time again counts as a switch, even though the clock is virtual already. The
    // hour's wait ends without any advance and brings the count from 1 to 2.
    Clock::useVirtualTime();
    EXPECT_TRUE(runUntil([&] { return finished == 2; }));
    EXPECT_EQ(WorkerSleep::sleepingWorkerCount(), 0);
}

TEST(RealClock, DelaysAndTimersRunOnTheMainLoop)
{
    EXPECT_FALSE(Clock::isVirtual());
    std::vector<int> order;
    // The longer delay is scheduled first, so the order 1, 2 can only come from the due times.
    Clock::after(20, nullptr, [&] { order.push_back(2); });
    Clock::after(0, nullptr, [&] { order.push_back(1); });
    int ticks = 0;
    Timer timer(5, true, nullptr, [&] { ++ticks; });
    EXPECT_TRUE(runUntil([&] { return order.size() == 2 && ticks >= 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(std::abs(Clock::now() - wall), 1000);
}

} // namespace

TEST(EpochMs, AnyDoubleBecomesAMomentADateCanHold)
{
    // 8.64e15 ms is 100 million days of 86'400'000 ms, to either side of 1970. Values beyond it
    // are held at the limit, fractions are cut towards zero (-1.9 gives -1), and NaN gives 0. The
    // limits matter because converting a double outside the integer's range is undefined in C++.
    constexpr qint64 kEnd = 8'640'000'000'000'000;
    const struct {
        double ms;
        qint64 expected;
    } cases[] = {
        {1797192000000.0, 1797192000000},
        {1.9, 1},
        {-1.9, -1},
        {1e300, kEnd},
        {-1e300, -kEnd},
        {std::numeric_limits<double>::infinity(), kEnd},
        {-std::numeric_limits<double>::infinity(), -kEnd},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(epochMs(c.ms), c.expected);
        EXPECT_TRUE(QDateTime::fromMSecsSinceEpoch(epochMs(c.ms), Qt::UTC).isValid());
    }
}
