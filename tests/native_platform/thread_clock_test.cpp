// Thread start/stop (guarded by a time-out so a hang fails instead of blocking), the exit
// signal that must not be lost, and the media clock on an injected time of day.
#include "native/codecs/platform/cmmediaclock.h"
#include "native/codecs/platform/cmthread.h"

#include "tests/native_platform/fake_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

// Runs `step` on another thread and aborts the test program when it does not finish in time:
// a hang is a failure, never a blocked test run.
template <typename F>
void FinishesInTime(F step, const char* what)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([step, done]() mutable {
        step();
        done->set_value();
    }).detach();
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish\n", what);
        std::abort();
    }
}

// A body that loops until asked to stop, as engine threads do.
class LoopingThread : public CMThread {
public:
    ~LoopingThread() override { Stop(); }
    int32_t Run() override
    {
        while (!StopRequested()) {
            turns.fetch_add(1);
            Sleep(1);
        }
        return CMThread::Run();
    }
    std::atomic<int> turns{0};
};

// A body that ends on its own before anybody calls Stop.
class ShortThread : public CMThread {
public:
    ~ShortThread() override { Stop(); }
    int32_t Run() override
    {
        const int32_t rc = CMThread::Run();
        ended.set_value();
        return rc;
    }
    std::promise<void> ended;
};

struct DeletionTracker {
    explicit DeletionTracker(bool* flag) : deleted(flag) {}
    ~DeletionTracker() { *deleted = true; }
    bool* deleted;
};

TEST(CMThread, StartsOnceAndStopsALoopingBody)
{
    LoopingThread thread;
    bool ownedDeleted = false;
    thread.SetOwnedObject(new DeletionTracker(&ownedDeleted));
    EXPECT_EQ(thread.Start(), 1);
    EXPECT_EQ(thread.Start(), 1); // no second thread
    EXPECT_TRUE(thread.IsStarted());
    while (thread.turns.load() == 0) {
        std::this_thread::yield();
    }
    FinishesInTime([&] { EXPECT_EQ(thread.Stop(), 1); }, "Stop of a running thread");
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(thread.StopRequested());
    EXPECT_TRUE(ownedDeleted);

    // A stopped thread starts again with a new exit event.
    EXPECT_EQ(thread.Start(), 1);
    FinishesInTime([&] { thread.Stop(); }, "Stop after a restart");
}

TEST(CMThread, StopAfterTheBodyAlreadyEndedDoesNotHang)
{
    ShortThread thread;
    std::future<void> ended = thread.ended.get_future();
    ASSERT_EQ(thread.Start(), 1);
    ended.wait(); // the exit signal was given before Stop waits for it
    FinishesInTime([&] { thread.Stop(); }, "Stop after the body ended");
}

TEST(CMThread, StopWithoutStartDeletesTheOwnedObjectAndReturns)
{
    CMThread thread;
    bool ownedDeleted = false;
    thread.SetOwnedObject(new DeletionTracker(&ownedDeleted));
    FinishesInTime([&] { EXPECT_EQ(thread.Stop(), 1); }, "Stop of a never-started thread");
    EXPECT_TRUE(ownedDeleted);
    EXPECT_EQ(thread.Resume(), 1);
    EXPECT_EQ(thread.Sleep(0), 0);
}

TEST(CMThread, DestructorStopsARunningThread)
{
    FinishesInTime(
        [] {
            LoopingThread thread;
            thread.Start();
        },
        "destruction of a running thread");
}

TEST(CMEvent, WrapsThePlatformEvent)
{
    CMEvent event;
    EXPECT_EQ(event.Wait(1), 1);
    EXPECT_EQ(event.Signal(), 0);
    EXPECT_EQ(event.Wait(-1), 0);
    EXPECT_EQ(event.Reset(), 0);
    CMMutex mutex;
    EXPECT_EQ(mutex.Lock(), 0);
    EXPECT_EQ(mutex.Unlock(), 0);
}

TEST(CMMutex, WithoutAPlatformMutexOperationsGiveTwo)
{
    MMemSetFailHook([](void*, int32_t) { return 1; }, nullptr);
    CMMutex mutex;
    CMEvent event;
    MMemSetFailHook(nullptr, nullptr);
    EXPECT_EQ(mutex.Lock(), 2);
    EXPECT_EQ(mutex.Unlock(), 2);
    EXPECT_EQ(event.Signal(), 2);
    EXPECT_EQ(event.Wait(-1), 2);
}

// ---- Media clock --------------------------------------------------------------------------

class MediaClockTest : public ::testing::Test {
protected:
    void SetUp() override { time.Install(); }
    FakeTime time;
    CMMediaClock clock;
};

TEST_F(MediaClockTest, RunsPausesAndResumesOnTheTick)
{
    EXPECT_EQ(clock.GetTime(), 0);
    EXPECT_FALSE(clock.IsStarted());
    clock.Start(0, 0);
    EXPECT_TRUE(clock.IsStarted());
    time.AdvanceMs(1000);
    EXPECT_EQ(clock.GetTime(), 1000);
    clock.Pause();
    time.AdvanceMs(500);
    EXPECT_EQ(clock.GetTime(), 1000);
    clock.Resume();
    EXPECT_EQ(clock.GetTime(), 1000); // the paused time is skipped
    time.AdvanceMs(200);
    EXPECT_EQ(clock.GetTime(), 1200);
    clock.Reset();
    EXPECT_EQ(clock.GetTime(), 0);
    EXPECT_FALSE(clock.IsStarted());
}

TEST_F(MediaClockTest, SetTimeKeepsThePausedState)
{
    clock.Start(300, 1);
    time.AdvanceMs(700);
    EXPECT_EQ(clock.GetTime(), 300); // started paused
    clock.SetTime(5000);
    time.AdvanceMs(400);
    EXPECT_EQ(clock.GetTime(), 5000);
    clock.Resume();
    time.AdvanceMs(250);
    EXPECT_EQ(clock.GetTime(), 5250);
    clock.SetTime(100); // while running it moves on from the new value
    time.AdvanceMs(50);
    EXPECT_EQ(clock.GetTime(), 150);
}

TEST_F(MediaClockTest, ATickThatWentBackwardsDoesNotMoveTheTimeBack)
{
    clock.Start(0, 0);
    time.AdvanceMs(100);
    EXPECT_EQ(clock.GetTime(), 100);
    time.AdvanceMs(-60);
    EXPECT_EQ(clock.GetTime(), 100);
    time.AdvanceMs(80); // 20 ms past the last tick the clock saw
    EXPECT_EQ(clock.GetTime(), 120);
}

TEST(CMTimeGetTick, KeepsABaseOfItsOwn)
{
    FakeTime time(50, 0);
    time.Install();
    EXPECT_EQ(MTimeGetTick(), 0);
    time.AdvanceMs(300);
    EXPECT_EQ(CMTimeGetTick(), 0u); // its first call
    time.AdvanceMs(200);
    EXPECT_EQ(MTimeGetTick(), 500);
    EXPECT_EQ(CMTimeGetTick(), 200u);
}

// A time of day that holds the driving thread where a clock operation reads the tick, which every
// operation does with the clock's mutex held: there it lets a reader thread call GetTime and gives
// it a while to get through. A reader that gets through then ran in the middle of the operation.
class HeldTime {
public:
    HeldTime() { MTimeSetSource(&HeldTime::Read, this); }
    ~HeldTime()
    {
        MTimeSetSource(nullptr, nullptr);
        if (m_reader.joinable())
            m_reader.join();
    }
    HeldTime(const HeldTime&) = delete;
    HeldTime& operator=(const HeldTime&) = delete;

    void AdvanceMs(int64_t ms) { m_now += ms * 1000; }
    // The next tick read on this thread starts `clock`'s reader first.
    void HoldNextRead(CMMediaClock& clock)
    {
        m_clock = &clock;
        m_driver = std::this_thread::get_id();
        m_held = true;
    }
    // After the held operation: whether the reader finished while it was held, and what it read.
    bool ReaderGotThrough() const { return m_gotThrough; }
    int32_t ReaderTime()
    {
        m_reader.join();
        return m_readerTime;
    }

private:
    static void Read(void* user, MTimeOfDay* now)
    {
        auto* self = static_cast<HeldTime*>(user);
        if (self->m_held && std::this_thread::get_id() == self->m_driver) {
            self->m_held = false;
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> finished = done->get_future();
            self->m_reader = std::thread([self, done] {
                self->m_readerTime = self->m_clock->GetTime();
                done->set_value();
            });
            self->m_gotThrough = finished.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
        }
        const int64_t t = self->m_now;
        now->seconds = t / 1000000;
        now->microseconds = t % 1000000;
    }

    std::atomic<int64_t> m_now{int64_t(1000) * 1000000};
    std::atomic<bool> m_held{false};
    std::thread::id m_driver;
    CMMediaClock* m_clock = nullptr;
    std::thread m_reader;
    int32_t m_readerTime = -1;
    bool m_gotThrough = false;
};

// One thread drives the clock while another reads it: the reader waits until the operation is
// done and then sees its result, never a time half moved.
TEST(CMMediaClock, AReaderWaitsForTheOperationInHandAndSeesItsResult)
{
    const struct {
        const char* name;
        int32_t start;
        int32_t paused;
        void (*operation)(CMMediaClock&);
        int32_t seen; // by the reader, 100 ms after the start
    } cases[] = {
        {"SetTime", 0, 0, [](CMMediaClock& c) { c.SetTime(5000); }, 5000},
        {"Pause", 0, 0, [](CMMediaClock& c) { c.Pause(); }, 100},
        {"Resume", 300, 1, [](CMMediaClock& c) { c.Resume(); }, 300},
        {"GetTime", 0, 0, [](CMMediaClock& c) { c.GetTime(); }, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldTime time;
        CMMediaClock clock;
        clock.Start(c.start, c.paused);
        time.AdvanceMs(100);
        time.HoldNextRead(clock);
        c.operation(clock);
        EXPECT_FALSE(time.ReaderGotThrough());
        EXPECT_EQ(time.ReaderTime(), c.seen);
    }
}

} // namespace
