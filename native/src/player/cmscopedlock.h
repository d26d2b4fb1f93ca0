// Holds a CMMutex for one scope.
#pragma once

#include "native/codecs/platform/cmthread.h"

class CMScopedLock {
public:
    explicit CMScopedLock(CMMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~CMScopedLock() { m_mutex.Unlock(); }
    CMScopedLock(const CMScopedLock&) = delete;
    CMScopedLock& operator=(const CMScopedLock&) = delete;

private:
    CMMutex& m_mutex;
};
