// Thin classes over the platform functions: a mutex, an event and the base class of every engine
// thread. None of them is copyable.
#pragma once

#include "native/codecs/platform/mplatform.h"

#include <atomic>
#include <cstdint>

// Owns one platform mutex. When it could not be created the object still exists and its
// operations return 2.
class CMMutex {
public:
    CMMutex();
    virtual ~CMMutex();
    CMMutex(const CMMutex&) = delete;
    CMMutex& operator=(const CMMutex&) = delete;

    int32_t Lock();   // 0, or 2 without a platform mutex
    int32_t Unlock(); // 0, or 2 without a platform mutex

private:
    MMutex* m_mutex;
};

// Owns one platform event (auto-reset: a signal stays pending until a -1 wait consumes it).
class CMEvent {
public:
    CMEvent();
    virtual ~CMEvent();
    CMEvent(const CMEvent&) = delete;
    CMEvent& operator=(const CMEvent&) = delete;

    // -1 blocks until signalled (0); any other time-out returns 1 at once.
    int32_t Wait(int32_t timeout);
    int32_t Signal(); // wakes one waiter, or keeps the signal for the next one
    int32_t Reset();  // 0; no effect

private:
    MEvent* m_event;
};

// Base of every engine thread. A subclass overrides Run as its body: it loops while
// StopRequested() is false, doing one unit of work and sleeping a few milliseconds, and returns
// by calling CMThread::Run, whose signal releases Stop.
//
// Start, Stop and the destructor are called by the owning thread, never from the body.
// A subclass must call Stop in its own destructor: the base destructor's Stop runs after the
// subclass's members are gone.
class CMThread {
public:
    CMThread();
    virtual ~CMThread();
    CMThread(const CMThread&) = delete;
    CMThread& operator=(const CMThread&) = delete;

    // 1 when a thread runs afterwards (also when one was already running: no second thread is
    // started); 0 when the platform thread could not be created.
    int32_t Start();
    // Asks the body to stop, waits for its exit signal, joins the thread and deletes the owned
    // object. Returns 1. Does not block when no thread was started.
    int32_t Stop();
    int32_t Resume();                    // 1; threads run from their start
    int32_t Sleep(int32_t milliseconds); // 0; sleeps the calling thread
    virtual int32_t Run();               // base body: signals the exit event, returns 0

    bool StopRequested() const { return m_stop.load(std::memory_order_acquire) != 0; }
    bool IsStarted() const { return m_thread != nullptr; }

    // Hands an object to the thread; Stop deletes it with `delete`.
    template <typename T>
    void SetOwnedObject(T* object)
    {
        DeleteOwned();
        m_owned = object;
        m_ownedDeleter = [](void* p) { delete static_cast<T*>(p); };
    }

protected:
    // 1 once a stop was asked for, 0 while running is wanted; a body may raise it on exit.
    std::atomic<int32_t> m_stop;
    MThreadHandle m_thread; // NULL while no thread runs

private:
    static int32_t ThreadMain(void* self);
    void DeleteOwned();

    void* m_owned;
    void (*m_ownedDeleter)(void*);
    CMEvent* m_exitEvent; // made by Start, deleted by Stop
};
