// Waits of worker threads on the platform clock. A worker that must let time pass (a gift shown
// for four seconds) blocks here instead of sleeping, so that on virtual time the wait lasts until
// the main thread has advanced the clock that far, and a test runs it in no time:
//
//   WorkerSleep::sleepOnWorker(4000);         // worker: four seconds of clock time
//
//   WorkerSleep pause;                        // a wait that another thread can end early
//   if (!pause.sleep(4000)) return;           // worker: woken before the time was up
//   pause.wake();                             // any thread; later waits return at once
//
// Never on the main thread, which would wait for itself on virtual time. Switching the clock
// between real and virtual time ends every wait in progress (the time it counted on is gone).
#pragma once

#include <QtGlobal>

#include <memory>

class WorkerSleep {
public:
    WorkerSleep();
    ~WorkerSleep();
    WorkerSleep(const WorkerSleep&) = delete;
    WorkerSleep& operator=(const WorkerSleep&) = delete;

    // Blocks the calling worker until `ms` of clock time have passed.
    static void sleepOnWorker(qint64 ms);
    // Workers blocked in a clock wait right now (tests wait for this before advancing the clock,
    // so that every wait starts at a known moment).
    static int sleepingWorkerCount();
    // Ends every wait in progress (the clock switching modes).
    static void endAllWaits();

    // Worker thread only. True when the full time passed, false when woken. Several workers may
    // wait on one object at once, each for its own time.
    bool sleep(qint64 ms);
    // Any thread.
    void wake();
    bool isWoken() const;

    struct State; // opaque; the waits in progress refer to it

private:
    std::shared_ptr<State> state_;
};
