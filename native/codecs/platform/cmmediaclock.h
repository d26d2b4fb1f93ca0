// The class layer's millisecond tick and the player's presentation clock.
#pragma once

#include "native/codecs/platform/cmthread.h"

#include <atomic>
#include <cstdint>

// Milliseconds since its own first call (0 on that call); a base separate from MTimeGetTick's.
// Only differences of its values are meaningful.
uint32_t CMTimeGetTick();

// A millisecond presentation clock that advances with CMTimeGetTick while running. Every
// operation takes the clock's mutex, so one thread may drive it while others read it.
class CMMediaClock {
public:
    CMMediaClock();
    ~CMMediaClock();
    CMMediaClock(const CMMediaClock&) = delete;
    CMMediaClock& operator=(const CMMediaClock&) = delete;

    void Reset();                              // back to not started (time 0)
    void Start(int32_t value, int32_t paused); // starts at value, running or paused
    void Pause();                              // freezes the time
    void Resume();                             // continues from the frozen time
    int32_t GetTime();                         // ms; 0 before Start
    void SetTime(int32_t value);               // moves the time; the paused state stays
    bool IsStarted() const { return m_started.load(std::memory_order_acquire) != 0; }

private:
    int32_t m_startValue;
    int32_t m_currentTime;
    uint32_t m_lastTick;
    int32_t m_paused;
    int32_t m_rate;
    std::atomic<int32_t> m_started;
    CMMutex m_mutex;
};
