// A virtual time of day for the platform ticks: tests move it by hand.
#pragma once

#include "native/codecs/platform/mplatform.h"

class FakeTime {
public:
    FakeTime(int64_t seconds = 1000, int64_t microseconds = 0) { Set(seconds, microseconds); }
    ~FakeTime() { MTimeSetSource(nullptr, nullptr); }

    // Installs this clock and forgets both tick bases.
    void Install() { MTimeSetSource(&FakeTime::Read, this); }
    void Set(int64_t seconds, int64_t microseconds) { m_now = seconds * 1000000 + microseconds; }
    void AdvanceMs(int64_t ms) { m_now += ms * 1000; }

private:
    static void Read(void* user, MTimeOfDay* now)
    {
        auto* self = static_cast<FakeTime*>(user);
        now->seconds = self->m_now / 1000000;
        now->microseconds = self->m_now % 1000000;
    }
    int64_t m_now = 0;
};
