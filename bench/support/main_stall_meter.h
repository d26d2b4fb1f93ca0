// The longest gap between two runs of a task that re-posts itself on the main queue: how long the
// main thread was held at once while the meter lived. A gap still open when it is read counts too.
// The task keeps its state alive: one run may still be queued when the meter goes.
//
//   MainStallMeter stall;
//   ... the work being measured, with the event loop running ...
//   printf("%.1f ms\n", stall.longestMs());
#pragma once

#include "platform/dispatch.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

class MainStallMeter {
public:
    MainStallMeter() : state_(std::make_shared<State>())
    {
        state_->clock.start();
        state_->last = state_->clock.nsecsElapsed();
        tick(state_);
    }
    ~MainStallMeter() { state_->running = false; }
    MainStallMeter(const MainStallMeter&) = delete;
    MainStallMeter& operator=(const MainStallMeter&) = delete;

    double longestMs() const
    {
        return std::max(state_->longestMs, (state_->clock.nsecsElapsed() - state_->last) / 1e6);
    }

private:
    struct State {
        QElapsedTimer clock;
        qint64 last = 0;
        double longestMs = 0;
        bool running = true;
    };
    static void tick(const std::shared_ptr<State>& state)
    {
        Dispatch::main([state] {
            const qint64 now = state->clock.nsecsElapsed();
            state->longestMs = std::max(state->longestMs, (now - state->last) / 1e6);
            state->last = now;
            if (state->running)
                tick(state);
        });
    }
    std::shared_ptr<State> state_;
};
