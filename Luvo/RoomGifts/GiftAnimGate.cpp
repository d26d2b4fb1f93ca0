#include "Luvo/RoomGifts/GiftAnimGate.h"

#include "platform/dispatch.h"

#include <condition_variable>
#include <mutex>

struct GiftAnimGate::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
};

GiftAnimGate::GiftAnimGate() : state_(std::make_shared<State>())
{}

GiftAnimGate::~GiftAnimGate() = default;

bool GiftAnimGate::runOnMain(const std::function<void()>& fn)
{
    if (Dispatch::isMainThread()) {
        if (isClosed())
            return false;
        fn();
        return true;
    }
    struct Call {
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        if (state->closed)
            return false;
    }
    // The task runs on the main thread, where the gate is closed too: a closed gate never runs it,
    // so `fn` (and what it refers to) is only touched while this worker still waits for it.
    Dispatch::main([state, call, &fn] {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed)
                return;
        }
        fn();
        std::lock_guard lock(state->mutex);
        call->done = true;
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return call->done || state->closed; });
    return call->done;
}

bool GiftAnimGate::sleep(qint64 ms)
{
    return !isClosed() && sleep_.sleep(ms) && !isClosed();
}

void GiftAnimGate::close()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        state_->changed.notify_all();
    }
    sleep_.wake();
}

bool GiftAnimGate::isClosed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}
