#include "native/codecs/platform/cmmediaclock.h"

#include "native/codecs/platform/mtick_internal.h"

namespace {
MTickBase g_classTickBase;
}

void MTickForgetClassBase()
{
    MTickBaseForget(&g_classTickBase);
}

uint32_t CMTimeGetTick()
{
    return static_cast<uint32_t>(MTickBaseElapsed(&g_classTickBase));
}

CMMediaClock::CMMediaClock() : m_startValue(0), m_currentTime(0), m_lastTick(0), m_paused(0), m_rate(1), m_started(0)
{}

CMMediaClock::~CMMediaClock() = default;

void CMMediaClock::Reset()
{
    m_mutex.Lock();
    m_startValue = 0;
    m_currentTime = 0;
    m_lastTick = 0;
    m_paused = 0;
    m_started.store(0, std::memory_order_release);
    m_mutex.Unlock();
}

void CMMediaClock::Start(int32_t value, int32_t paused)
{
    Reset();
    m_mutex.Lock();
    m_startValue = value;
    m_currentTime = value;
    m_paused = paused;
    m_lastTick = CMTimeGetTick();
    m_started.store(1, std::memory_order_release);
    m_mutex.Unlock();
}

void CMMediaClock::Pause()
{
    m_mutex.Lock();
    if (!m_paused) {
        const uint32_t now = CMTimeGetTick();
        m_currentTime += static_cast<int32_t>(now - m_lastTick) * m_rate;
        m_lastTick = now;
        m_paused = 1;
    }
    m_mutex.Unlock();
}

void CMMediaClock::Resume()
{
    m_mutex.Lock();
    if (m_paused) {
        m_lastTick = CMTimeGetTick();
        m_paused = 0;
    }
    m_mutex.Unlock();
}

int32_t CMMediaClock::GetTime()
{
    if (!IsStarted()) {
        return 0;
    }
    m_mutex.Lock();
    if (!m_paused) {
        uint32_t now = CMTimeGetTick();
        if (now < m_lastTick) {
            now = m_lastTick;
        }
        m_currentTime += static_cast<int32_t>(now - m_lastTick) * m_rate;
        m_lastTick = now;
    }
    const int32_t time = m_currentTime;
    m_mutex.Unlock();
    return time;
}

void CMMediaClock::SetTime(int32_t value)
{
    m_mutex.Lock();
    m_currentTime = value;
    m_lastTick = CMTimeGetTick();
    m_mutex.Unlock();
}
