// The main-queue steps and clock waits of a gift worker, which the main thread can abandon at
// once when the room goes: a worker blocked in a plain synchronous dispatch would otherwise wait
// for a main thread that is itself waiting for the worker's queue to finish.
//
//   GiftAnimGate gate;                                   // shared by the worker and the room
//   if (!gate.runOnMain([&] { addBanner(); })) return;   // worker: the room has gone
//   gate.sleep(2000);                                    // worker, on the platform clock
//   gate.close();                                        // main thread, as the room goes
#pragma once

#include "platform/worker_sleep.h"

#include <functional>
#include <memory>

class GiftAnimGate {
public:
    GiftAnimGate();
    ~GiftAnimGate();
    GiftAnimGate(const GiftAnimGate&) = delete;
    GiftAnimGate& operator=(const GiftAnimGate&) = delete;

    // Runs `fn` on the main thread and waits for it (at once when already there). False, and `fn`
    // not run, once the gate is closed.
    bool runOnMain(const std::function<void()>& fn);
    // Worker thread: waits `ms` of clock time; false when the gate closed meanwhile.
    bool sleep(qint64 ms);
    // Main thread: every wait ends now, and nothing more runs through the gate.
    void close();
    bool isClosed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    WorkerSleep sleep_;
};
