/*
 * Wraps platform mutex and event handles, and runs the life cycle of a thread around a stop flag
 * and an exit event. Start creates the event and a thread that enters the virtual Run; a body ends
 * through the base Run, which signals the event. Stop raises the flag, waits for that signal,
 * joins, and then deletes the owned object.
 */
#include "native/codecs/platform/cmthread.h"

// ---- CMMutex ------------------------------------------------------------------------------

CMMutex::CMMutex() : m_mutex(MMutexCreate())
{}

CMMutex::~CMMutex()
{
    MMutexDestroy(m_mutex);
}

int32_t CMMutex::Lock()
{
    return MMutexLock(m_mutex);
}

int32_t CMMutex::Unlock()
{
    return MMutexUnlock(m_mutex);
}

// ---- CMEvent ------------------------------------------------------------------------------

CMEvent::CMEvent() : m_event(MEventCreate())
{}

CMEvent::~CMEvent()
{
    MEventDestroy(m_event);
}

int32_t CMEvent::Wait(int32_t timeout)
{
    return MEventWait(m_event, timeout);
}

int32_t CMEvent::Signal()
{
    return MEventSignal(m_event);
}

int32_t CMEvent::Reset()
{
    return MEventReset(m_event);
}

// ---- CMThread -----------------------------------------------------------------------------

CMThread::CMThread() : m_stop(0), m_thread(nullptr), m_owned(nullptr), m_ownedDeleter(nullptr), m_exitEvent(nullptr)
{}

CMThread::~CMThread()
{
    if (m_stop.load() == 0) {
        Stop();
    }
    DeleteOwned();
}

int32_t CMThread::ThreadMain(void* self)
{
    if (!self) {
        return -1;
    }
    return static_cast<CMThread*>(self)->Run();
}

int32_t CMThread::Start()
{
    if (m_thread) {
        return 1;
    }
    // Cleared before the thread exists, so on a restart the new body does not see the flag left by
    // the last Stop.
    m_stop.store(0);
    if (!m_exitEvent) {
        m_exitEvent = new CMEvent();
    }
    m_thread = MThreadCreate(&CMThread::ThreadMain, this);
    return m_thread ? 1 : 0;
}

int32_t CMThread::Stop()
{
    // Pairs with the acquire load in StopRequested: a body that sees the flag also sees what the
    // stopping thread wrote before it.
    m_stop.store(1, std::memory_order_release);
    if (m_exitEvent) {
        if (m_thread) {
            MThreadResume(m_thread);
            // The event keeps a signal given before this wait, so a body that already ended
            // cannot leave Stop waiting.
            m_exitEvent->Wait(-1);
        }
        delete m_exitEvent;
        m_exitEvent = nullptr;
    }
    if (m_thread) {
        MThreadJoin(m_thread);
        m_thread = nullptr;
    }
    // Comes after the join, when the body can no longer be using the object.
    DeleteOwned();
    return 1;
}

int32_t CMThread::Resume()
{
    MThreadResume(m_thread);
    return 1;
}

int32_t CMThread::Sleep(int32_t milliseconds)
{
    return MThreadSleep(nullptr, milliseconds);
}

int32_t CMThread::Run()
{
    if (m_exitEvent) {
        m_exitEvent->Signal();
    }
    return 0;
}

void CMThread::DeleteOwned()
{
    if (m_owned) {
        m_ownedDeleter(m_owned);
        // Clearing the pointer makes a repeated call harmless, as when the destructor follows
        // Stop.
        m_owned = nullptr;
        m_ownedDeleter = nullptr;
    }
}
