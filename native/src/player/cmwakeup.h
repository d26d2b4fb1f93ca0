// A nap that ends early: an engine thread waits on it for at most a given time, and another
// thread cuts the wait short (new data, a state request, a stop). A wake given while nobody waits
// is kept for the next wait, so it cannot be missed between a thread's check and its nap.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CMWakeup {
public:
    // Sleeps up to `milliseconds` (at least 1); true when woken before that.
    bool WaitFor(int32_t milliseconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool woken = m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds < 1 ? 1 : milliseconds),
                                              [this] { return m_woken; });
        m_woken = false;
        return woken;
    }
    void Wake()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_woken = true;
        }
        m_changed.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_woken = false;
};
